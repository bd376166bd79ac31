/*
 * Welds in one pass: each position is hashed to a bucket, compared with the vertices kept so far
 * in that bucket, then either mapped to the match or appended to the kept front part of the same
 * array. The index rewrite comes last because it needs the finished remap.
 */
#include "Runtime/Math/VertexWeld.h"

#include <bit>
#include <cstring>

namespace
{
uint32_t PositionHash(const Vector3f& p)
{
    // Works on the raw bits, so 0.0 and -0.0 stay separate vertices, in line with SameBits; the
    // unsigned arithmetic wraps without harm.
    const uint32_t h = (std::bit_cast<uint32_t>(p.x) + std::bit_cast<uint32_t>(p.y) * 11u -
                        std::bit_cast<uint32_t>(p.z) * 17u) &
                       0x7FFFFFFFu;
    return h ^ (h >> 12) ^ (h >> 22);
}

bool SameBits(const Vector3f& a, const Vector3f& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

void WeldVertexArray(dynamic_array<Vector3f>& positions, dynamic_array<Vector3f>* extra,
                     dynamic_array<uint16_t>& indices, dynamic_array<int>& remap)
{
    const size_t count = positions.size();
    size_t tableSize = 1;
    // A power of two lets the bucket be taken with a mask: 5 vertices give 8 buckets and mask 7.
    // With no vertices the size stays 1.
    while (tableSize < count)
        tableSize <<= 1;
    // Chains of kept vertices per bucket: head per bucket, next per kept vertex, -1 ends.
    dynamic_array<int> heads(tableSize, -1, kMemTempAlloc);
    dynamic_array<int> next(count, -1, kMemTempAlloc);
    remap.resize_initialized(count, 0);

    size_t kept = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const Vector3f p = positions[i];
        const uint32_t bucket = PositionHash(p) & uint32_t(tableSize - 1);
        int found = -1;
        for (int k = heads[bucket]; k != -1; k = next[k])
            if (SameBits(positions[k], p))
            {
                found = k;
                break;
            }
        if (found == -1)
        {
            found = int(kept);
            // Writing in place is sound because kept never exceeds i. Positions A B A C give remap
            // 0 1 0 2 and kept 3, with C moved from slot 3 to slot 2.
            positions[kept] = p;
            if (extra)
                (*extra)[kept] = (*extra)[i];
            next[kept] = heads[bucket];
            heads[bucket] = found;
            ++kept;
        }
        remap[i] = found;
    }
    positions.resize_uninitialized(kept);
    if (extra)
        extra->resize_uninitialized(kept);
    // An index at or beyond the old vertex count has no remap entry and stays as it is.
    for (uint16_t& index : indices)
        if (index < count)
            index = uint16_t(remap[index]);
}

/*
 * Finds the sections of a tile block, reverses their byte order in place and checks the indices
 * they hold. OffsetsOf and NavMeshTileDataSize each spell out the section order and record sizes,
 * so a change of layout has to reach both, and the swap loops as well. A foreign block needs its
 * header swapped first, because the section swap takes its counts from a native header; turning a
 * native block foreign runs the other way, sections first and header last. The index checks walk
 * the sections by the header's counts, so they come after the size check.
 */
#include "Runtime/Navigation/NavMeshTileFormat.h"

#include <cstring>

namespace nav
{
namespace
{
void Swap2(unsigned char* p)
{
    const unsigned char t = p[0];
    p[0] = p[1];
    p[1] = t;
}

void Swap4(unsigned char* p)
{
    unsigned char t = p[0];
    p[0] = p[3];
    p[3] = t;
    t = p[1];
    p[1] = p[2];
    p[2] = t;
}

// Copying the bytes out lets p have any alignment.
uint32_t Read32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint32_t ByteSwapped(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Byte offsets from the start of the block, header included.
struct SectionOffsets
{
    size_t verts, polys, detailMeshes, detailVerts, detailTris, bvTree;
};

// The counts must already be known to be non-negative, as size_t would turn a negative one into a
// huge offset. With 4 vertices, 1 polygon, 1 detail mesh, no detail vertices and 2 triangles the
// offsets are 72, 120, 152, 164, 164 and 180.
SectionOffsets OffsetsOf(const NavMeshTileHeader& h)
{
    SectionOffsets o;
    o.verts = sizeof(NavMeshTileHeader);
    o.polys = o.verts + 12 * size_t(h.vertCount);
    o.detailMeshes = o.polys + sizeof(NavMeshPoly) * size_t(h.polyCount);
    o.detailVerts = o.detailMeshes + sizeof(NavMeshPolyDetail) * size_t(h.detailMeshCount);
    o.detailTris = o.detailVerts + 12 * size_t(h.detailVertCount);
    o.bvTree = o.detailTris + kNavDetailTriSize * size_t(h.detailTriCount);
    return o;
}
} // namespace

bool NavMeshTileDataSize(const NavMeshTileHeader& h, uint64_t* size)
{
    // In 64 bits with negative counts refused, so that no set of counts can wrap around to
    // the length of a shorter block.
    const int32_t counts[] = {h.vertCount, h.polyCount, h.detailMeshCount, h.detailVertCount, h.detailTriCount,
                              h.bvNodeCount};
    for (int32_t c : counts)
        if (c < 0)
            return false;
    *size = sizeof(NavMeshTileHeader) + 12 * uint64_t(h.vertCount) + sizeof(NavMeshPoly) * uint64_t(h.polyCount) +
            sizeof(NavMeshPolyDetail) * uint64_t(h.detailMeshCount) + 12 * uint64_t(h.detailVertCount) +
            kNavDetailTriSize * uint64_t(h.detailTriCount) + sizeof(NavMeshBVNode) * uint64_t(h.bvNodeCount);
    return true;
}

NavMeshTileSections GetNavMeshTileSections(unsigned char* data, const NavMeshTileHeader& header)
{
    const SectionOffsets o = OffsetsOf(header);
    NavMeshTileSections s;
    s.verts = reinterpret_cast<float*>(data + o.verts);
    s.polys = reinterpret_cast<NavMeshPoly*>(data + o.polys);
    s.detailMeshes = reinterpret_cast<NavMeshPolyDetail*>(data + o.detailMeshes);
    s.detailVerts = reinterpret_cast<float*>(data + o.detailVerts);
    s.detailTris = reinterpret_cast<uint16_t*>(data + o.detailTris);
    s.bvTree = header.bvNodeCount > 0 ? reinterpret_cast<NavMeshBVNode*>(data + o.bvTree) : nullptr;
    return s;
}

bool dtNavMeshHeaderSwapEndian(unsigned char* data)
{
    const uint32_t magic = Read32(data), version = Read32(data + 4);
    const bool native = magic == kNavMeshMagic && version == kNavMeshVersion;
    // Version 16 read in the other order is 0x10000000; magic and version must agree on the order.
    const bool foreign = magic == kNavMeshForeignMagic && version == ByteSwapped(kNavMeshVersion);
    if (!native && !foreign)
        return false;
    // Every header field is four bytes wide, floats included, so 18 plain word swaps cover it.
    for (size_t at = 0; at < sizeof(NavMeshTileHeader); at += 4)
        Swap4(data + at);
    return true;
}

bool dtNavMeshDataSwapEndian(unsigned char* data, size_t length)
{
    NavMeshTileHeader h;
    std::memcpy(&h, data, sizeof(h));
    // The header stays native throughout, so a second call passes the same checks and undoes the
    // first.
    if (h.magic != kNavMeshMagic || h.version != kNavMeshVersion)
        return false;
    uint64_t expected;
    // Checked before the first write, so a refused block is left whole.
    if (!NavMeshTileDataSize(h, &expected) || expected != length)
        return false;
    const SectionOffsets o = OffsetsOf(h);
    for (size_t i = 0; i < size_t(h.vertCount) * 3; i++)
        Swap4(data + o.verts + i * 4);
    for (int32_t i = 0; i < h.polyCount; i++)
    {
        unsigned char* p = data + o.polys + size_t(i) * sizeof(NavMeshPoly);
        // Six corners and six edge codes, bytes 0 to 23.
        for (int k = 0; k < 2 * kNavMaxVertsPerPoly; k++)
            Swap2(p + 2 * k);
        Swap4(p + 24); // flags; vertCount, area and the reserved bytes are single bytes
    }
    for (int32_t i = 0; i < h.detailMeshCount; i++)
    {
        unsigned char* p = data + o.detailMeshes + size_t(i) * sizeof(NavMeshPolyDetail);
        Swap4(p);
        Swap4(p + 4);
        Swap2(p + 8);
        Swap2(p + 10);
    }
    for (size_t i = 0; i < size_t(h.detailVertCount) * 3; i++)
        Swap4(data + o.detailVerts + i * 4);
    for (size_t i = 0; i < size_t(h.detailTriCount) * 4; i++)
        Swap2(data + o.detailTris + i * 2);
    for (int32_t i = 0; i < h.bvNodeCount; i++)
    {
        unsigned char* p = data + o.bvTree + size_t(i) * sizeof(NavMeshBVNode);
        for (int k = 0; k < 6; k++)
            Swap2(p + 2 * k);
        Swap4(p + 12);
    }
    return true;
}

bool NavMeshTileIndicesValid(const NavMeshTileHeader& h, const NavMeshTileSections& s)
{
    // References carry 16 bits of polygon index.
    if (h.polyCount > 0x10000 || h.detailMeshCount < h.polyCount)
        return false;
    for (int32_t i = 0; i < h.polyCount; i++)
    {
        const NavMeshPoly& p = s.polys[i];
        // Checked before the corner loop, which uses the count to index arrays of six.
        if (p.vertCount < 3 || p.vertCount > kNavMaxVertsPerPoly)
            return false;
        for (int j = 0; j < p.vertCount; j++)
        {
            if (p.verts[j] >= h.vertCount)
                return false;
            // With 10 polygons, code 10 names polygon 9 and passes while 11 fails; 0x8007 is
            // border side 7 and 0x8008 fails.
            const uint16_t code = p.neis[j];
            if (code & kNavExternalLink)
            {
                if ((code & 0xFF) > 7)
                    return false;
            }
            else if (code > h.polyCount)
                return false;
        }
        const NavMeshPolyDetail& d = s.detailMeshes[i];
        // Added in 64 bits: a base of 0xFFFFFFFF plus 1 would wrap to 0 in 32 bits and pass.
        if (uint64_t(d.vertBase) + d.vertCount > uint64_t(h.detailVertCount) ||
            uint64_t(d.triBase) + d.triCount > uint64_t(h.detailTriCount))
            return false;
        for (uint32_t t = 0; t < d.triCount; t++)
        {
            const uint16_t* tri = s.detailTris + (size_t(d.triBase) + t) * 4;
            // Local indices count the polygon's corners first, then its extra vertices: 4 corners
            // and 2 extras allow 0 to 5.
            for (int k = 0; k < 3; k++)
                if (tri[k] >= p.vertCount + d.vertCount)
                    return false;
        }
    }
    for (int32_t n = 0; n < h.bvNodeCount; n++)
    {
        const int64_t i = s.bvTree[n].i;
        // For an inner node n - i is the node after its subtree, which may equal the node count
        // but not exceed it: node 2 with -3 leads to 5, the end of a five-node tree.
        if (i >= 0 ? i >= h.polyCount : n - i > h.bvNodeCount)
            return false;
    }
    return true;
}
} // namespace nav

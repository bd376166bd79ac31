/*
 * Packs a polygon mesh description into one contiguous tile block: header, vertices, polygons,
 * detail meshes and, on request, a bounding volume tree. The input is checked before anything is
 * allocated, because the later loops index with its values unchecked. The header's counts then fix
 * the block's size and the place of each section. The tree comes last, since its boxes are read
 * back from the sections already filled. The outputs stay null and 0 unless the whole build
 * succeeds.
 */
#include "Runtime/Navigation/NavMeshTileBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshTileFormat.h"

namespace nav
{
namespace
{
struct BVItem
{
    uint16_t bmin[3], bmax[3];
    int32_t poly;
};

// Lower bounds round down and upper bounds round up, so a quantised box never shrinks: 3.2 becomes
// 3 as a minimum and 4 as a maximum. Clamping comes before the cast, as converting an out-of-range
// float is undefined.
uint16_t QuantiseDown(float v)
{
    const float f = std::floor(v);
    return f > 0 ? (f < 65535.0f ? uint16_t(f) : uint16_t(65535)) : uint16_t(0);
}

uint16_t QuantiseUp(float v)
{
    const float c = std::ceil(v);
    return c > 0 ? (c < 65535.0f ? uint16_t(c) : uint16_t(65535)) : uint16_t(0);
}

// Depth first, parent before children; an inner node stores minus its subtree's node count.
void Subdivide(BVItem* items, int begin, int end, NavMeshBVNode* nodes, int& next)
{
    // The slot is claimed before recursing, which puts the parent ahead of its children.
    const int at = next++;
    NavMeshBVNode& node = nodes[at];
    // The range must not be empty; halving two or more items always leaves at least one on each
    // side, so recursion ends here. A leaf's index is zero or more, an inner node's value
    // negative.
    if (end - begin == 1)
    {
        std::memcpy(node.bmin, items[begin].bmin, sizeof(node.bmin));
        std::memcpy(node.bmax, items[begin].bmax, sizeof(node.bmax));
        node.i = items[begin].poly;
        return;
    }
    for (int k = 0; k < 3; k++)
    {
        node.bmin[k] = items[begin].bmin[k];
        node.bmax[k] = items[begin].bmax[k];
        for (int i = begin + 1; i < end; i++)
        {
            node.bmin[k] = std::min(node.bmin[k], items[i].bmin[k]);
            node.bmax[k] = std::max(node.bmax[k], items[i].bmax[k]);
        }
    }
    // Splits along the longest side; on a tie the lower axis stays.
    int axis = 0;
    for (int k = 1; k < 3; k++)
        if (node.bmax[k] - node.bmin[k] > node.bmax[axis] - node.bmin[axis])
            axis = k;
    // Minimum plus maximum is twice the centre, which orders the same without a division; the sum
    // is done in int and cannot wrap.
    std::sort(items + begin, items + end, [axis](const BVItem& a, const BVItem& b) {
        return a.bmin[axis] + a.bmax[axis] < b.bmin[axis] + b.bmax[axis];
    });
    const int split = begin + (end - begin) / 2;
    Subdivide(items, begin, split, nodes, next);
    Subdivide(items, split, end, nodes, next);
    // With three items the root is node 0, its left leaf 1, its right child 2 with leaves 3 and 4.
    // Node 2 stores -3 and the root -5, the step past a whole subtree.
    nodes[at].i = -(next - at);
}

int CornerCount(const uint16_t* poly)
{
    int n = 0;
    while (n < kNavMaxVertsPerPoly && poly[n] != kNavNullIndex)
        n++;
    return n;
}
} // namespace

bool BuildNavMeshTile(const NavMeshTileBuildParams& in, unsigned char** data, size_t* size)
{
    *data = nullptr;
    *size = 0;
    if (in.polyCount < 0 || in.polyCount > 0x7FFF || in.vertCount < 0 || in.vertCount > 0xFFFF ||
        (in.polyCount > 0 && (!in.polys || !in.verts)) || in.detailVertCount < 0 || in.detailTriCount < 0)
        return false;
    int fanTris = 0;
    for (int i = 0; i < in.polyCount; i++)
    {
        const uint16_t* p = &in.polys[i * 2 * kNavMaxVertsPerPoly];
        const int n = CornerCount(p);
        // An area above 31 would overflow the 1u << area flag written later.
        if (n < 3 || (in.areas && in.areas[i] > 31))
            return false;
        for (int j = 0; j < n; j++)
        {
            const uint16_t code = p[kNavMaxVertsPerPoly + j];
            // A vertex index must stay below vertCount, but an internal neighbour code may equal
            // polyCount.
            if (p[j] >= in.vertCount || ((code & kNavExternalLink) ? (code & 0xFF) > 7 : code > in.polyCount))
                return false;
        }
        fanTris += n - 2;
        if (in.detailMeshes)
        {
            const uint32_t* d = &in.detailMeshes[i * 4];
            // The sums are widened to 64 bits so that a huge base cannot wrap past the test; the
            // counts must also fit their 16-bit fields.
            if (uint64_t(d[0]) + d[1] > uint64_t(in.detailVertCount) ||
                uint64_t(d[2]) + d[3] > uint64_t(in.detailTriCount) || d[1] > 0xFFFF || d[3] > 0xFFFF)
                return false;
            for (uint32_t t = 0; t < d[3]; t++)
                for (int k = 0; k < 3; k++)
                    if (in.detailTris[(size_t(d[2]) + t) * 4 + k] >= n + d[1])
                        return false;
        }
    }

    NavMeshTileHeader h;
    std::memset(&h, 0, sizeof(h));
    h.magic = kNavMeshMagic;
    h.version = kNavMeshVersion;
    h.x = in.x;
    h.y = in.y;
    h.layer = in.layer;
    h.polyCount = in.polyCount;
    h.vertCount = in.vertCount;
    h.detailMeshCount = in.polyCount;
    h.detailVertCount = in.detailMeshes ? in.detailVertCount : 0;
    h.detailTriCount = in.detailMeshes ? in.detailTriCount : fanTris;
    // A binary tree with one polygon per leaf has 2n - 1 nodes.
    h.bvNodeCount = in.buildBvTree && in.polyCount > 0 ? in.polyCount * 2 - 1 : 0;
    std::memcpy(h.bmin, in.bmin, sizeof(h.bmin));
    std::memcpy(h.bmax, in.bmax, sizeof(h.bmax));
    float range = 0;
    for (int k = 0; k < 3; k++)
        range = std::max(range, in.bmax[k] - in.bmin[k]);
    float quant = in.cellSize > 0 ? 1.0f / in.cellSize : 1.0f;
    // Caps the scale so that the widest side fits 16 bits: a range of 1000 with cells of 0.01
    // would need 100000 steps, so the factor drops to 65.534.
    if (range * quant > 65534.0f)
        quant = 65534.0f / range;
    h.bvQuantFactor = quant;

    uint64_t total;
    if (!NavMeshTileDataSize(h, &total))
        return false;
    unsigned char* block = static_cast<unsigned char*>(NavAlloc(size_t(total)));
    if (!block)
        return false;
    // Whatever is not written below, such as unused corner slots, reads as zero.
    std::memset(block, 0, size_t(total));
    std::memcpy(block, &h, sizeof(h));
    const NavMeshTileSections s = GetNavMeshTileSections(block, h);
    if (in.vertCount)
        std::memcpy(s.verts, in.verts, sizeof(float) * 3 * size_t(in.vertCount));
    int triAt = 0;
    for (int i = 0; i < in.polyCount; i++)
    {
        const uint16_t* src = &in.polys[i * 2 * kNavMaxVertsPerPoly];
        NavMeshPoly& p = s.polys[i];
        const int n = CornerCount(src);
        for (int j = 0; j < n; j++)
        {
            p.verts[j] = src[j];
            p.neis[j] = src[kNavMaxVertsPerPoly + j];
        }
        p.vertCount = uint8_t(n);
        p.area = in.areas ? in.areas[i] : 0;
        p.flags = 1u << p.area;
        NavMeshPolyDetail& d = s.detailMeshes[i];
        if (in.detailMeshes)
        {
            d.vertBase = in.detailMeshes[i * 4];
            d.vertCount = uint16_t(in.detailMeshes[i * 4 + 1]);
            d.triBase = in.detailMeshes[i * 4 + 2];
            d.triCount = uint16_t(in.detailMeshes[i * 4 + 3]);
            continue;
        }
        // A fan over the corners; edge flags mark the polygon's boundary edges.
        d.triBase = uint32_t(triAt);
        d.triCount = uint16_t(n - 2);
        for (int k = 0; k < n - 2; k++, triAt++)
        {
            uint16_t* t = &s.detailTris[size_t(triAt) * 4];
            t[0] = 0;
            t[1] = uint16_t(k + 1);
            t[2] = uint16_t(k + 2);
            // Each edge has two bits: 1 for the first, 4 for the second, 0x10 for the third. The
            // second always lies on the boundary, the others only in the first and last triangle,
            // so a pentagon's three triangles get 5, 4 and 20.
            t[3] = uint16_t(4 + (k == 0 ? 1 : 0) + (k == n - 3 ? 0x10 : 0));
        }
    }
    if (in.detailMeshes)
    {
        if (in.detailVertCount)
            std::memcpy(s.detailVerts, in.detailVerts, sizeof(float) * 3 * size_t(in.detailVertCount));
        if (in.detailTriCount)
            std::memcpy(s.detailTris, in.detailTris, kNavDetailTriSize * size_t(in.detailTriCount));
    }

    if (h.bvNodeCount > 0)
    {
        BVItem* items = static_cast<BVItem*>(NavTempAlloc(sizeof(BVItem) * size_t(in.polyCount)));
        if (!items)
        {
            NavFree(block);
            return false;
        }
        for (int i = 0; i < in.polyCount; i++)
        {
            const NavMeshPoly& p = s.polys[i];
            float lo[3], hi[3];
            for (int k = 0; k < 3; k++)
                lo[k] = hi[k] = s.verts[p.verts[0] * 3 + k];
            auto grow = [&](const float* v) {
                for (int k = 0; k < 3; k++)
                {
                    lo[k] = std::min(lo[k], v[k]);
                    hi[k] = std::max(hi[k], v[k]);
                }
            };
            for (int j = 1; j < p.vertCount; j++)
                grow(&s.verts[p.verts[j] * 3]);
            // Detail vertices can lie outside the corners' height range, so they widen the box
            // too; a fan has none.
            const NavMeshPolyDetail& d = s.detailMeshes[i];
            for (uint32_t v = 0; v < d.vertCount; v++)
                grow(&s.detailVerts[(size_t(d.vertBase) + v) * 3]);
            for (int k = 0; k < 3; k++)
            {
                // Bounds are relative to the tile's minimum corner. At a factor of 2, offsets 1.3
                // to 1.8 become 2 to 4.
                items[i].bmin[k] = QuantiseDown((lo[k] - h.bmin[k]) * quant);
                items[i].bmax[k] = QuantiseUp((hi[k] - h.bmin[k]) * quant);
            }
            items[i].poly = i;
        }
        int next = 0;
        // Reorders items, which is harmless as each carries its polygon index.
        Subdivide(items, 0, in.polyCount, s.bvTree, next);
        NavTempFree(items);
    }
    *data = block;
    *size = size_t(total);
    return true;
}
} // namespace nav

// Fuzz target over navmesh tile blocks as a loader meets them: a foreign block is turned native
// (header, then sections), a native one goes to the other order and back; then the block is
// inserted into a fresh mesh, searched for its nearest polygon, visited over its bounds, given
// an off-mesh link across it, walked by the query (a path search with corners, a ray, a slide,
// a neighbourhood and walls), and removed.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/NavMeshTileFormat.h"

namespace
{
struct CountVisitor final : nav::dtQueryCallback
{
    void visit(const nav::dtMeshTile*, const nav::NavMeshPoly* const*, const nav::NavPolyRef*, int count) override
    {
        polys += count;
    }
    int polys = 0;
};
/// The query's walks from the polygon nearest the tile's centre towards its far corner.
void WalkTheQuery(const nav::dtNavMesh& mesh, nav::NavPolyRef start, nav::NavPolyRef last, const float* from,
                  const float* to)
{
    nav::dtNavMeshQuery* query = nav::CreateNavMeshQuery(&mesh, 64);
    if (!query)
        return;
    const nav::dtQueryFilter filter;
    nav::NavPolyRef path[64];
    int count = 0;
    if (query->beginPathSearch(start, last, from, to, filter) == nav::kNavInProgress)
    {
        query->continuePathSearch(1000, nullptr);
        query->finishPathSearch(&count);
        query->copyPath(path, &count, 64);
        float corners[16 * 3];
        uint8_t flags[16];
        nav::NavPolyRef refs[16];
        int corner = 0;
        query->findPathCorners(from, to, path, count, corners, flags, refs, &corner, 16);
    }
    nav::NavRaycastHit hit;
    query->castRay(start, from, to, filter, &hit, path, &count, 64);
    float slid[3];
    query->slideAlongSurface(start, from, to, filter, slid, path, &count, 64);
    nav::NavPolyRef parents[64];
    query->findNearbyPolys(start, from, filter, path, parents, &count, 64, 5);
    float segments[32 * 6];
    query->wallSegments(start, filter, segments, path, &count, 32);
    float height;
    query->polyHeightAt(start, to, &height);
    nav::DestroyNavMeshQuery(query);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < sizeof(nav::NavMeshTileHeader) || size > (64u << 20))
        return 0;
    // The mesh reads the block in place: give it the alignment a loaded asset's bytes have.
    unsigned char* data = static_cast<unsigned char*>(nav::NavAlloc(size));
    if (!data)
        return 0;
    std::memcpy(data, bytes, size);
    uint32_t magic;
    std::memcpy(&magic, data, 4);
    if (magic == nav::kNavMeshForeignMagic)
    {
        if (nav::dtNavMeshHeaderSwapEndian(data))
            nav::dtNavMeshDataSwapEndian(data, size);
    }
    else if (nav::dtNavMeshDataSwapEndian(data, size))
    {
        nav::dtNavMeshHeaderSwapEndian(data);
        nav::dtNavMeshHeaderSwapEndian(data);
        nav::dtNavMeshDataSwapEndian(data, size);
    }

    nav::dtNavMesh* mesh = nav::CreateNavMesh();
    // The parameters the seeds were baked with.
    const nav::NavMeshParams params = {3.2f, 2.0f, 0.5f, 0.4f, 0.1f};
    nav::NavPolyRef tile = 0;
    if (mesh && mesh->init(params) == nav::kNavSuccess &&
        mesh->insertTile(data, size, nav::kNavTileFreeData, 1, &tile) == nav::kNavSuccess)
    {
        data = nullptr; // the mesh owns it now
        const nav::NavMeshTileHeader& h = *mesh->tileFromRef(tile)->header;
        const float centre[3] = {(h.bmin[0] + h.bmax[0]) / 2, (h.bmin[1] + h.bmax[1]) / 2, (h.bmin[2] + h.bmax[2]) / 2};
        const float extents[3] = {(h.bmax[0] - h.bmin[0]) / 2, (h.bmax[1] - h.bmin[1]) / 2 + 1, (h.bmax[2] - h.bmin[2]) / 2};
        float nearest[3];
        const nav::NavPolyRef poly = mesh->findNearestPoly(centre, extents, nearest);
        CountVisitor visitor;
        mesh->visitPolysInBox(centre, extents, &visitor);
        float outline[3 * nav::kNavMaxVertsPerPoly];
        nav::NavPolyRef neis[nav::kNavMaxVertsPerPoly * 2];
        for (int i = 0; i < h.polyCount && i < 256; i++)
            mesh->polyOutline(tile | nav::NavPolyRef(i), outline, neis, 2);
        nav::OffMeshLinkParams link = {};
        std::memcpy(link.start, h.bmin, sizeof(link.start));
        std::memcpy(link.end, h.bmax, sizeof(link.end));
        link.direction = 1;
        if (poly)
        {
            std::memcpy(link.start, nearest, sizeof(link.start));
            link.end[1] = nearest[1];
        }
        const nav::NavPolyRef offMesh = mesh->addOffMeshLink(link);
        float a[3], b[3];
        mesh->offMeshLinkEndpoints(poly, offMesh, a, b);
        if (poly && h.polyCount > 0)
            WalkTheQuery(*mesh, poly, tile | nav::NavPolyRef(h.polyCount - 1), nearest, h.bmax);
        mesh->detachTile(tile, nullptr, nullptr);
        mesh->removeOffMeshLink(offMesh);
    }
    nav::DestroyNavMesh(mesh);
    nav::NavFree(data);
    return 0;
}

// Writes the seed corpus of fuzz/navmesh_tile: the baker's tiles of a two-tile level in both
// byte orders, those tiles rebuilt with a seeded set of boxes and capsules carved out, and a small
// tile of the tile writer with its detail vertices, without a BV tree.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Navigation/Carving/NavMeshCarving.h"
#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshTileBuilder.h"
#include "Runtime/Navigation/NavMeshTileFormat.h"
#include "Tools/NavMeshBaker/NavMeshBaker.h"

namespace
{
// True only if every byte was written and the close succeeded, so an error that shows up on
// flushing is not lost.
bool Save(const std::string& path, const unsigned char* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

/// A box or capsule at a seeded place over the level, turned about y.
nav::CarveShape SeededShape(unsigned& state, int kind)
{
    // Steps a generator that wraps at 32 bits and scales its upper 24 bits, which a float holds
    // exactly, to a fraction from 0 to just under 1. A state of 0x80000000 gives 0.5, so a range
    // of 0 to 6.4 yields 3.2.
    auto next = [&state](float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(state >> 8) / float(1u << 24);
    };
    nav::CarveShape s;
    s.kind = kind;
    s.centre = Vector3f(next(0, 6.4f), next(-0.2f, 0.6f), next(0, 3.2f));
    const float radius = next(0.1f, 0.6f);
    // A box draws each extent by itself. A capsule has its radius in x and z, and its y extent
    // includes the radius: radius 0.3 with a draw of 0.2 gives (0.3, 0.5, 0.3).
    s.extents = kind == nav::kCarveShapeBox ? Vector3f(radius, next(0.1f, 0.5f), next(0.1f, 0.6f))
                                            : Vector3f(radius, next(0.1f, 0.5f) + radius, radius);
    const float yaw = next(0, 3.1415927f);
    // The three axes stay at right angles and of unit length; yaw 0 gives the world axes.
    s.xAxis = Vector3f(std::cos(yaw), 0, std::sin(yaw));
    s.yAxis = Vector3f(0, 1, 0);
    s.zAxis = Vector3f(-std::sin(yaw), 0, std::cos(yaw));
    // The bounds must enclose the turned shape, so a box needs all three axes, while for a capsule
    // the y axis is enough.
    const Vector3f half = kind == nav::kCarveShapeBox ? nav::GetBoxHalfExtents(s.extents, s.xAxis, s.yAxis, s.zAxis)
                                                      : nav::GetCapsuleHalfExtents(s.extents, s.yAxis);
    s.bounds = MinMaxAABB(s.centre - half, s.centre + half);
    return s;
}

/// Saves the tile rebuilt with each of a few seeded sets of one to three shapes; counts the saved.
bool SaveCarved(const std::string& name, const BakedNavMeshTile& tile, const nav::NavMeshParams& params, int& saved)
{
    bool ok = true;
    // Each tile starts from its own state, so the tiles do not get the same shapes: tile (0, 0)
    // starts at 17, tile (1, 0) at 48.
    unsigned state = unsigned(17 + tile.x * 31 + tile.y);
    for (int set = 0; set < 6; set++)
    {
        std::vector<nav::CarveShape> shapes;
        // Sets 0 to 5 hold 1, 2, 3, 1, 2 and 3 shapes, and the kinds alternate within a set. Set 0
        // is a lone box and set 3 a lone capsule.
        for (int k = 0; k <= set % 3; k++)
            shapes.push_back(SeededShape(state, (set + k) % 2 ? nav::kCarveShapeCapsule : nav::kCarveShapeBox));
        // The carver gets the shapes in the order of CompareCarveShapes, not in the order they
        // were drawn.
        std::sort(shapes.begin(), shapes.end(), nav::CompareCarveShapes);
        unsigned char* bytes = nullptr;
        uint32_t size = 0;
        const int32_t status = nav::CarveNavMeshTile(&bytes, &size, tile.data.data(), tile.data.size(),
                                                     int(shapes.size()), shapes.data(), params.walkableHeight,
                                                     params.walkableRadius, params.tileSize);
        // Any other status just leaves this set without a file and does not clear ok; main checks
        // that at least one set was saved.
        if (status == nav::kCarveTileBuilt && bytes)
        {
            ok = Save(name + "-carved-" + std::to_string(set), bytes, size) && ok;
            saved++;
        }
        nav::NavFree(bytes);
    }
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    // Two tiles of 3.2 m side by side, with a step between them.
    NavMeshBakeGeometry level;
    const float floorMin[3] = {0.1f, -0.2f, 0.1f}, floorMax[3] = {6.3f, 0, 3.1f};
    const float stepMin[3] = {3.6f, 0, 0.8f}, stepMax[3] = {4.6f, 0.3f, 1.8f};
    level.AddBox(floorMin, floorMax);
    level.AddBox(stepMin, stepMax);
    NavMeshBakeSettings settings;
    settings.tileSize = 32;
    NavMeshBakeResult result;
    std::string error;
    // A bake that succeeds with another number of tiles may leave error empty, hence the fallback
    // text below.
    if (!BakeNavMesh(level, settings, false, &result, &error) || result.tiles.size() != 2)
    {
        std::fprintf(stderr, "navmesh_tile_seeds: %s\n", error.empty() ? "expected two tiles" : error.c_str());
        return 1;
    }
    bool ok = true;
    int carved = 0;
    for (BakedNavMeshTile& tile : result.tiles)
    {
        const std::string name = out + "/baked-" + std::to_string(tile.x) + "-" + std::to_string(tile.y);
        // The native copy and the carved tiles must come before the swap, which turns this same
        // block foreign in place.
        ok = Save(name + "-native", tile.data.data(), tile.data.size()) && ok;
        ok = SaveCarved(name, tile, result.params, carved) && ok;
        ok = nav::dtNavMeshDataSwapEndian(tile.data.data(), tile.data.size()) &&
             nav::dtNavMeshHeaderSwapEndian(tile.data.data()) && ok;
        ok = Save(name + "-foreign", tile.data.data(), tile.data.size()) && ok;
    }

    if (carved == 0)
    {
        std::fprintf(stderr, "navmesh_tile_seeds: no shape cut a tile\n");
        ok = false;
    }

    // A square of 3.2 m on the ground; the two polygons below split it along the diagonal from
    // vertex 0 to vertex 2.
    const float verts[] = {0, 0, 0, 0, 0, 3.2f, 3.2f, 0, 3.2f, 3.2f, 0, 0};
    // Each polygon has six vertex slots, unused ones 0xFFFF, then six edge slots. An inner edge
    // holds the neighbour's index plus one: the shared diagonal is 2 in polygon 0 and 1 in polygon
    // 1. The values with 0x8000 set stand on the four outer sides.
    const uint16_t polys[] = {0, 1, 2, 0xFFFF, 0xFFFF, 0xFFFF, 0x8004, 0x8002, 2, 0, 0, 0,
                              0, 2, 3, 0xFFFF, 0xFFFF, 0xFFFF, 1, 0x8000, 0x8006, 0, 0, 0};
    const uint8_t areas[] = {0, 3};
    // Four numbers per polygon: first detail vertex, vertex count, first triangle, triangle count.
    // Polygon 0 has one vertex and triangles 0 to 2, polygon 1 only triangle 3, which must add up
    // to the counts passed below.
    const uint32_t meshes[] = {0, 1, 0, 3, 1, 0, 3, 1};
    const float detailVerts[] = {1, 0.2f, 2};
    // The first three of each four numbers are corners: 0 to 2 are the polygon's own vertices, and
    // 3 is its first detail vertex. Polygon 0 is thus a fan of three triangles around the raised
    // point.
    const uint16_t detailTris[] = {0, 1, 3, 1, 1, 2, 3, 4, 2, 0, 3, 16, 0, 1, 2, 21};
    nav::NavMeshTileBuildParams p;
    p.bmax[0] = p.bmax[2] = 3.2f;
    // The height range of -1 to 1 takes in both the flat corners at 0 and the detail vertex at
    // 0.2.
    p.bmin[1] = -1;
    p.bmax[1] = 1;
    p.verts = verts;
    p.vertCount = 4;
    p.polys = polys;
    p.areas = areas;
    p.polyCount = 2;
    p.detailMeshes = meshes;
    p.detailVerts = detailVerts;
    p.detailVertCount = 1;
    p.detailTris = detailTris;
    p.detailTriCount = 4;
    p.buildBvTree = false;
    unsigned char* data = nullptr;
    size_t size = 0;
    // Built and saved even if a baked tile failed before, since ok is tested last.
    ok = nav::BuildNavMeshTile(p, &data, &size) && Save(out + "/written-two-triangles", data, size) && ok;
    nav::NavFree(data);
    return ok ? 0 : 1;
}

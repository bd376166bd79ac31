// Writes the seed corpus of fuzz/navmesh_tile: the baker's tiles of a two-tile level in both
// byte orders, and a small tile of the tile writer with its detail vertices, without a BV tree.
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshTileBuilder.h"
#include "Runtime/Navigation/NavMeshTileFormat.h"
#include "Tools/NavMeshBaker/NavMeshBaker.h"

namespace
{
bool Save(const std::string& path, const unsigned char* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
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
    if (!BakeNavMesh(level, settings, false, &result, &error) || result.tiles.size() != 2)
    {
        std::fprintf(stderr, "navmesh_tile_seeds: %s\n", error.empty() ? "expected two tiles" : error.c_str());
        return 1;
    }
    bool ok = true;
    for (BakedNavMeshTile& tile : result.tiles)
    {
        const std::string name = out + "/baked-" + std::to_string(tile.x) + "-" + std::to_string(tile.y);
        ok = Save(name + "-native", tile.data.data(), tile.data.size()) && ok;
        ok = nav::dtNavMeshDataSwapEndian(tile.data.data(), tile.data.size()) &&
             nav::dtNavMeshHeaderSwapEndian(tile.data.data()) && ok;
        ok = Save(name + "-foreign", tile.data.data(), tile.data.size()) && ok;
    }

    const float verts[] = {0, 0, 0, 0, 0, 3.2f, 3.2f, 0, 3.2f, 3.2f, 0, 0};
    const uint16_t polys[] = {0, 1, 2, 0xFFFF, 0xFFFF, 0xFFFF, 0x8004, 0x8002, 2, 0, 0, 0,
                              0, 2, 3, 0xFFFF, 0xFFFF, 0xFFFF, 1, 0x8000, 0x8006, 0, 0, 0};
    const uint8_t areas[] = {0, 3};
    const uint32_t meshes[] = {0, 1, 0, 3, 1, 0, 3, 1};
    const float detailVerts[] = {1, 0.2f, 2};
    const uint16_t detailTris[] = {0, 1, 3, 1, 1, 2, 3, 4, 2, 0, 3, 16, 0, 1, 2, 21};
    nav::NavMeshTileBuildParams p;
    p.bmax[0] = p.bmax[2] = 3.2f;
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
    ok = nav::BuildNavMeshTile(p, &data, &size) && Save(out + "/written-two-triangles", data, size) && ok;
    nav::NavFree(data);
    return ok ? 0 : 1;
}

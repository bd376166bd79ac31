#pragma once
// Writes one tile block from plain arrays: the baker's output and the tests' fixtures.
#include <cstddef>
#include <cstdint>

#include "Runtime/Navigation/NavMeshTypes.h"

namespace nav
{
/// Marks the unused corners of a polygon record.
constexpr uint16_t kNavNullIndex = 0xFFFF;

struct NavMeshTileBuildParams
{
    int x = 0, y = 0, layer = 0;
    float bmin[3] = {0, 0, 0};
    float bmax[3] = {0, 0, 0};
    /// Sets the BV tree's resolution (1 / cellSize, lowered when the tile would not fit 16 bits).
    float cellSize = 0.1f;

    const float* verts = nullptr; ///< 3 per vertex, world space
    int vertCount = 0;
    /// 12 per polygon: six corners (kNavNullIndex after the last), then one edge code per corner
    /// (0 wall, polygon index + 1, or kNavExternalLink | side).
    const uint16_t* polys = nullptr;
    const uint8_t* areas = nullptr; ///< per polygon, 0..31; flags become 1 << area
    int polyCount = 0;

    /// Optional: 4 per polygon {vertBase, vertCount, triBase, triCount} over the extra detail
    /// vertices and the triangles; without it every polygon gets a fan over its corners.
    const uint32_t* detailMeshes = nullptr;
    const float* detailVerts = nullptr;
    int detailVertCount = 0;
    const uint16_t* detailTris = nullptr; ///< 4 per triangle: local indices and edge flags
    int detailTriCount = 0;

    bool buildBvTree = true;
};

/// A native block allocated with NavAlloc (free it with NavFree, or hand it to the mesh with
/// kNavTileFreeData), or false with null and 0 when the arrays do not make a valid tile.
bool BuildNavMeshTile(const NavMeshTileBuildParams& params, unsigned char** data, size_t* size);
} // namespace nav

#pragma once
// The navmesh baker: world-space triangles voxelised tile by tile with Recast, each tile's
// polygon mesh and detail mesh written in our tile format. For the benchmark references the
// same polygon meshes can also come out as Detour tiles. Recast's headers stay in the source.
#include <string>
#include <vector>

#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshTypes.h"

struct NavMeshBakeSettings
{
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float agentClimb = 0.4f;
    float agentSlope = 45.0f; ///< degrees
    float cellSize = 0.1f;
    float cellHeight = 0.1f;
    int tileSize = 64; ///< cells along a tile's edge
    bool heightMesh = false; ///< also keep the detail triangles as one height mesh
};

struct NavMeshBakeGeometry
{
    std::vector<float> verts; ///< 3 per vertex
    std::vector<int> tris;    ///< 3 per triangle; walkable where (v1 - v0) x (v2 - v0) points up

    /// An axis-aligned box of 12 triangles facing out.
    void AddBox(const float* bmin, const float* bmax);
};

/// The sample game's chase arena as boxes: a 24 x 24 m floor from x -72 to -48, a 12 m wall
/// along z = 0 and two posts; the level the navigation tests and benchmarks walk.
void AddChaseArenaGeometry(NavMeshBakeGeometry& geometry);

struct BakedNavMeshTile
{
    int x = 0, y = 0;
    std::vector<unsigned char> data;       ///< our block, native byte order
    std::vector<unsigned char> detourData; ///< the same poly mesh as a Detour tile, when asked for
};

struct NavMeshBakeResult
{
    nav::NavMeshParams params = {};
    std::vector<BakedNavMeshTile> tiles; ///< tiles with polygons only, by row then column
    HeightMeshData heightMesh;           ///< the detail triangles of every tile, when asked for
};

/// Orders the mesh's triangles and builds its bounds and its tree, depth first with parents
/// before children, leaves of at most leafSize triangles.
void BuildHeightMeshTree(HeightMeshData& mesh, int leafSize = 4);

/// False with a reason for settings out of range or geometry with bad indices.
bool BakeNavMesh(const NavMeshBakeGeometry& geometry, const NavMeshBakeSettings& settings, bool withDetourTiles,
                 NavMeshBakeResult* result, std::string* error);

/// Moves the bake into the asset: its parameters, its tiles and (when baked) its height mesh.
void StoreBakeInNavMeshData(NavMeshBakeResult& result, NavMeshData& data);

/// Reads "v x y z" and "f a b c ..." lines (1-based indices; faces become fans); "#" starts a
/// comment and other lines are refused.
bool ReadBakeGeometry(const std::string& text, NavMeshBakeGeometry* geometry, std::string* error);

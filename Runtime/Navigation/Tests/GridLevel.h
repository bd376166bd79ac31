#pragma once
// The flat level of the agent and obstacle tests: 40 x 40 squares of 1 m from the origin in one
// tile, baked with the test parameters (walkableRadius 0.5, walkableHeight 2).
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/Tests/NavMeshTestTiles.h"

namespace navtest
{
constexpr int kGridCells = 40;

inline void FillGrid(NavMeshData& data)
{
    data.SetNavMeshParams(TestParams(float(kGridCells)));
    const TileBlock block = GridTile(0, 0, float(kGridCells), kGridCells).Build();
    NavMeshTileData tile;
    tile.m_MeshData.assign(block.data.get(), block.data.get() + block.size);
    data.GetNavMeshTiles().push_back(tile);
}
} // namespace navtest

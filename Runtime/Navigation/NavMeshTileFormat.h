#pragma once
// The tile block: header, the six sections in place, the exact size rule, the byte-order
// swaps, and the index checks a tile passes before the mesh takes it.
#include <cstddef>
#include <cstdint>

#include "Runtime/Navigation/NavMeshTypes.h"

namespace nav
{
/// Pointers to the six sections of a block whose header has passed the size rule.
struct NavMeshTileSections
{
    float* verts;
    NavMeshPoly* polys;
    NavMeshPolyDetail* detailMeshes;
    float* detailVerts;
    uint16_t* detailTris; ///< four per triangle
    NavMeshBVNode* bvTree; ///< null when bvNodeCount is 0
};

/// The block length the header's counts ask for, in 64 bits; false for a negative count.
bool NavMeshTileDataSize(const NavMeshTileHeader& header, uint64_t* size);

/// Points into data (which must hold the sizes the header's counts ask for).
NavMeshTileSections GetNavMeshTileSections(unsigned char* data, const NavMeshTileHeader& header);

/// Toggles the byte order of the 72-byte header at data (which must hold 72 bytes). False, and
/// nothing changed, unless the magic reads in either order with version 16 in the same order.
bool dtNavMeshHeaderSwapEndian(unsigned char* data);

/// Swaps the six sections after a native header in place. False, and nothing changed, when
/// the header is not native or length breaks the size rule.
bool dtNavMeshDataSwapEndian(unsigned char* data, size_t length);

/// Whether every index of a block of valid size stays inside its sections: polygon corners,
/// corner counts, internal edge codes and border sides, detail ranges and triangle indices,
/// BV leaves and escape distances.
bool NavMeshTileIndicesValid(const NavMeshTileHeader& header, const NavMeshTileSections& sections);
} // namespace nav

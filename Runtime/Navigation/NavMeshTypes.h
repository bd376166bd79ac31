#pragma once
// The records of the navigation mesh: status words, references, the tile layout (header and
// sections, used in place), parameters, links and off-mesh links.
#include <cstddef>
#include <cstdint>

namespace nav
{
/// 64-bit reference to a polygon or an off-mesh link: salt (bits 48..63), tile slot (20..47),
/// kind (16..19), index (0..15); 0 is null.
typedef uint64_t NavPolyRef;

/// One of failure, success or in progress, with detail bits in the low bits.
typedef uint32_t NavStatus;

constexpr NavStatus kNavFailure = 0x80000000u;
constexpr NavStatus kNavSuccess = 0x40000000u;
constexpr NavStatus kNavInProgress = 0x20000000u;
constexpr NavStatus kNavWrongMagic = 1;
constexpr NavStatus kNavWrongVersion = 2;
constexpr NavStatus kNavOutOfMemory = 4;
constexpr NavStatus kNavInvalidParam = 8;
constexpr NavStatus kNavBufferTooSmall = 16;
constexpr NavStatus kNavOutOfNodes = 32;
constexpr NavStatus kNavPartialResult = 64;
/// The detail bits under the three outcome bits.
constexpr NavStatus kNavDetailMask = 0x00FFFFFFu;

inline bool NavStatusFailed(NavStatus s) { return (s & kNavFailure) != 0; }
inline bool NavStatusSucceeded(NavStatus s) { return (s & kNavSuccess) != 0; }

constexpr uint32_t kNavMeshMagic = 0x444E4156;        // "VAND" as little-endian bytes
constexpr uint32_t kNavMeshForeignMagic = 0x56414E44; // the same read in the other byte order
constexpr uint32_t kNavMeshVersion = 16;

constexpr int kNavMaxVertsPerPoly = 6;
/// Edge code bit of an edge on the tile border; the low byte names the side 0..7.
constexpr uint16_t kNavExternalLink = 0x8000;
/// The side of links inside a tile and of links to or from off-mesh links.
constexpr uint8_t kNavLinkNoSide = 0xFF;
/// Tile flag: the mesh owns the data block and frees it on removal.
constexpr int kNavTileFreeData = 1;
/// Reference kinds.
constexpr unsigned kNavPolyKindGround = 0;
constexpr unsigned kNavPolyKindOffMesh = 1;

struct NavMeshTileHeader
{
    uint32_t magic;
    uint32_t version;
    int32_t x;
    int32_t y;
    int32_t layer;
    int32_t polyCount;
    int32_t vertCount;
    int32_t detailMeshCount;
    int32_t detailVertCount;
    int32_t detailTriCount;
    int32_t bvNodeCount;
    float bmin[3];
    float bmax[3];
    float bvQuantFactor;
};
static_assert(sizeof(NavMeshTileHeader) == 72, "the tile header is 72 bytes on every platform");

struct NavMeshPoly
{
    uint16_t verts[kNavMaxVertsPerPoly];
    uint16_t neis[kNavMaxVertsPerPoly]; ///< 0 wall, 1..0x7FFF polygon code - 1, 0x8000 | side
    uint32_t flags;                     ///< 1 << area
    uint8_t vertCount;                  ///< 3..6
    uint8_t area;
    uint8_t reserved[2];
};
static_assert(sizeof(NavMeshPoly) == 32, "polygon records are 32 bytes");

struct NavMeshPolyDetail
{
    uint32_t vertBase;
    uint32_t triBase;
    uint16_t vertCount;
    uint16_t triCount;
};
static_assert(sizeof(NavMeshPolyDetail) == 12, "detail-mesh records are 12 bytes");

struct NavMeshBVNode
{
    uint16_t bmin[3];
    uint16_t bmax[3];
    int32_t i; ///< leaf: polygon index; inner node: minus its subtree's node count
};
static_assert(sizeof(NavMeshBVNode) == 16, "BV nodes are 16 bytes");

/// Detail triangles are four u16: three polygon-local vertex indices and an edge-flag word.
constexpr size_t kNavDetailTriSize = 8;

/// The bake parameters every tile of a mesh shares.
struct NavMeshParams
{
    float tileSize;
    float walkableHeight;
    float walkableRadius;
    float walkableClimb;
    float cellSize;
};

/// One entry of the mesh's shared link pool.
struct NavMeshLink
{
    NavPolyRef ref;   ///< target
    int32_t next;     ///< next link of the owner's list, -1 ends it
    uint8_t edge;     ///< owner's edge; for off-mesh links the end (0 start, 1 end)
    uint8_t side;     ///< 0..7 across a tile border, kNavLinkNoSide otherwise
    uint8_t bmin;     ///< linked part of the edge, 0..255 of its length
    uint8_t bmax;
};

/// The run-time record of an off-mesh link.
struct NavMeshOffMeshLink
{
    float start[3];
    float snappedStart[3];
    NavPolyRef startRef; ///< 0 while the start is unlinked
    float end[3];
    float snappedEnd[3];
    NavPolyRef endRef;
    float radius;
    float costOverride; ///< -1: the area's cost
    uint32_t direction; ///< bit 0: usable from end to start too
    uint32_t flags;
    uint8_t area;
    uint16_t linkType;
    uint32_t userId;
    int32_t firstLink;
    uint32_t salt;
    int32_t next; ///< free list or active list
};

struct OffMeshLinkParams
{
    float start[3];
    float end[3];
    float radius;
    float costOverride;
    uint32_t direction;
    uint32_t flags;
    uint8_t area;
    uint16_t linkType;
    uint32_t userId;
};
} // namespace nav

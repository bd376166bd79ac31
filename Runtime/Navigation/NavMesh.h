#pragma once
// The tiled navigation mesh: tiles of the block format laid on a square xz grid per surface
// ID, references with salts, the shared link pool, off-mesh links, box visits and the nearest
// polygon. Changed on the main thread only; never logs, answers with status words.
#include <cstddef>
#include <cstdint>

#include "Runtime/Navigation/NavMeshTypes.h"

namespace nav
{
/// One tile slot of the mesh's pool.
struct dtMeshTile
{
    int32_t surfaceID;
    int32_t salt; ///< 16 significant bits, never 0
    NavMeshTileHeader* header; ///< null while the slot is free
    int32_t* polyLinks; ///< first link per polygon, -1 for none; owned
    /// The external edges as polygon << 3 | edge, side by side in polygon and edge order; in
    /// the polyLinks block. Side s has borderEdges[borderStart[s] .. borderStart[s + 1]).
    const uint32_t* borderEdges;
    int32_t borderStart[9];
    float* verts;
    NavMeshPoly* polys;
    NavMeshPolyDetail* detailMeshes;
    float* detailVerts;
    uint16_t* detailTris;
    NavMeshBVNode* bvTree;
    unsigned char* data;
    size_t dataSize;
    int32_t flags; ///< kNavTileFreeData
    int32_t next;  ///< lookup chain or free list
};

/// Receives the polygons of a box visit, at most 32 of one tile at a time.
class dtQueryCallback
{
public:
    virtual void visit(const dtMeshTile* tile, const NavMeshPoly* const* polys, const NavPolyRef* refs,
                       int count) = 0;

protected:
    ~dtQueryCallback() = default;
};

class dtNavMesh
{
public:
    static constexpr int kLookupSize = 1024;
    static constexpr int kMaxTilesPerCell = 32;
    static constexpr int kVisitBatch = 32;
    static constexpr int kMaxEdgePoints = 16;
    static constexpr int kMaxBorderMatches = 4;

    dtNavMesh();
    ~dtNavMesh();
    dtNavMesh(const dtNavMesh&) = delete;
    dtNavMesh& operator=(const dtNavMesh&) = delete;

    NavStatus init(const NavMeshParams& params);
    const NavMeshParams& getParams() const { return m_Params; }

    /// Takes the block in place (owned when flags has kNavTileFreeData) and links it.
    NavStatus insertTile(unsigned char* data, size_t size, int flags, int surfaceID, NavPolyRef* result);
    /// Unlinks and removes a tile; hands back the data it does not own (null and 0 when owned).
    NavStatus detachTile(NavPolyRef tileRef, unsigned char** data, size_t* size);

    dtMeshTile* findTile(int surfaceID, int x, int y) const;
    NavPolyRef findTileRef(int surfaceID, int x, int y) const;
    int collectTilesAt(int x, int y, dtMeshTile** tiles, int maxTiles) const;
    int collectNeighbourTiles(int x, int y, int side, dtMeshTile** tiles, int maxTiles) const;
    dtMeshTile* tileFromRef(NavPolyRef ref) const;
    NavPolyRef tileRefBase(const dtMeshTile* tile) const;
    int tileCount() const { return m_TileCount; }
    int tileCapacity() const { return m_TileCapacity; }
    const dtMeshTile* tileAt(int slot) const { return slot >= 0 && slot < m_TileCapacity ? &m_Tiles[slot] : nullptr; }

    NavStatus resolveRef(NavPolyRef ref, const dtMeshTile** tile, const NavMeshPoly** poly) const;
    void resolveRefUnchecked(NavPolyRef ref, const dtMeshTile** tile, const NavMeshPoly** poly) const;
    bool isValidRef(NavPolyRef ref) const;

    const NavMeshLink* firstLinkOf(NavPolyRef ref) const;
    /// The pool entry a link's next names, null for -1.
    const NavMeshLink* linkAt(int32_t index) const
    {
        return index >= 0 && index < m_LinkCapacity ? &m_Links[index] : nullptr;
    }
    uint32_t polyFlagsOf(NavPolyRef ref) const;
    uint8_t polyAreaOf(NavPolyRef ref) const;
    void polyFlagsAndAreaOf(NavPolyRef ref, uint32_t* flags, uint8_t* area) const;
    /// Corners (3 floats each, room for 6) and, when neis is given, maxPerEdge polygon links per edge.
    int polyOutline(NavPolyRef ref, float* verts, NavPolyRef* neis, int maxPerEdge) const;

    NavPolyRef addOffMeshLink(const OffMeshLinkParams& params);
    NavStatus removeOffMeshLink(NavPolyRef ref);
    const NavMeshOffMeshLink* offMeshLinkFromRef(NavPolyRef ref) const;
    NavStatus offMeshLinkEndpoints(NavPolyRef prevRef, NavPolyRef linkRef, float* start, float* end) const;
    NavStatus setOffMeshLinkCost(NavPolyRef ref, float cost);
    NavStatus setOffMeshLinkFlags(NavPolyRef ref, uint32_t flags);
    NavStatus offMeshLinkUserId(NavPolyRef ref, uint32_t* userId) const;
    uint32_t offMeshChangeCount() const { return m_OffMeshChangeCount; }

    NavStatus visitPolysInBox(const float* centre, const float* halfExtents, dtQueryCallback* visitor) const;
    void visitPolysInTile(const dtMeshTile* tile, const float* qmin, const float* qmax,
                          dtQueryCallback* visitor) const;
    NavPolyRef findNearestPoly(const float* centre, const float* halfExtents, float* nearest) const;
    /// The closest point over the polygon's detail triangles; returns its squared distance
    /// (FLT_MAX, closest = pos, for a polygon without triangles).
    float closestPointOnDetail(const dtMeshTile* tile, const NavMeshPoly* poly, const float* pos,
                               float* closest) const;

    // Linking (NavMeshLinking.cpp).
    /// Allocates the first-link array with the border edge lists (false when it cannot) and
    /// links the tile's own edges.
    bool linkInteriorEdges(dtMeshTile* tile);
    /// Links the tile's edges on the side (0 .. 7) to the target's facing edges.
    void linkBorderEdges(dtMeshTile* tile, dtMeshTile* target, int side);
    /// The polygons of the target whose border edges on the side match the polyline, at most
    /// maxMatches, each with its shared interval along the border; edges are those that
    /// collectBorderEdges gathered for the target and side.
    int findBorderMatches(const float* polyline, int count, const dtMeshTile* target, int side, int edgeCount,
                          NavPolyRef* refs, float* intervals, int maxMatches);
    /// Gathers the target's external edges on the side, in polygon and edge order, into the
    /// scratch list; their profiles are made when first compared. -1 when it cannot grow.
    int collectBorderEdges(const dtMeshTile* target, int side);
    NavStatus edgeDetailPolyline(const dtMeshTile* tile, int polyIndex, int edge, float* points, int* count,
                                 int maxPoints) const;
    void removeLinkTo(NavPolyRef from, NavPolyRef to);
    void unlinkTile(dtMeshTile* tile);
    void unlinkOffMeshLinksOfTile(dtMeshTile* tile);
    void linkOffMeshLink(int slot);
    void unlinkOffMeshLink(int slot);
    void linkPendingOffMeshLinks();

private:
    int32_t allocLink();
    void freeLink(int32_t index);
    int32_t* linkHeadOf(NavPolyRef ref) const;
    NavMeshOffMeshLink* offMeshSlotOf(NavPolyRef ref) const;
    NavPolyRef offMeshRefOf(int slot) const;
    bool growTiles();
    bool growOffMesh();

    NavMeshParams m_Params;
    int32_t* m_Lookup;

    dtMeshTile* m_Tiles;
    int32_t m_NextFreeTile;
    int32_t m_TileCapacity;
    int32_t m_TileCount;

    NavMeshLink* m_Links;
    int32_t m_NextFreeLink;
    int32_t m_LinkCapacity;

    struct BorderEdge;
    BorderEdge* m_BorderEdges;
    int32_t m_BorderEdgeCapacity;

    NavMeshOffMeshLink* m_OffMesh;
    int32_t m_NextFreeOffMesh;
    int32_t m_OffMeshCapacity;
    int32_t m_FirstActiveOffMesh;
    uint32_t m_OffMeshChangeCount;

    int32_t m_TileMinX, m_TileMinY, m_TileMaxX, m_TileMaxY;
};

/// A new mesh with empty pools (call init), or null.
dtNavMesh* CreateNavMesh();
void DestroyNavMesh(dtNavMesh* mesh);

/// tileSize, walkableHeight, walkableRadius and walkableClimb each within 1e-5.
bool AreNavMeshParamsCompatible(const NavMeshParams& a, const NavMeshParams& b);

/// Projects an edge polyline onto the border of side as (u, height) pairs by increasing u.
void ProjectEdgeProfile(float* pairs, const float* polyline, int count, int side);

inline unsigned NavRefTileIndex(NavPolyRef ref) { return unsigned((ref >> 20) & 0x0FFFFFFF); }
inline unsigned NavRefKind(NavPolyRef ref) { return unsigned((ref >> 16) & 0xF); }
inline unsigned NavRefIndex(NavPolyRef ref) { return unsigned(ref & 0xFFFF); }
inline unsigned NavRefSalt(NavPolyRef ref) { return unsigned(ref >> 48); }
} // namespace nav

#pragma once
// Questions about one navigation mesh: projection onto polygons, surface heights, the nearest
// polygon, an incremental A* search over polygons that can be spread over frames, and the walks
// along a found corridor (corners, sliding, rays, neighbourhoods, walls). One thread per query;
// the mesh must not change while a call runs.
#include <cstdint>

#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshQueryFilter.h"

namespace nav
{
constexpr uint32_t kNavNodeParentMask = 0x3FFFFFFFu;
constexpr uint32_t kNavNodeOpen = 1u << 30;
constexpr uint32_t kNavNodeClosed = 1u << 31;

/// One search node.
struct NavNode
{
    float pos[3];
    float cost;  ///< from the start
    float total; ///< cost + heuristic
    uint32_t parentAndState; ///< parent's pool index + 1 (0 none), kNavNodeOpen, kNavNodeClosed
    NavPolyRef id;

    uint32_t parentIndex() const { return parentAndState & kNavNodeParentMask; }
    void setParentIndex(uint32_t index) { parentAndState = (parentAndState & ~kNavNodeParentMask) | index; }
};

uint32_t HashNavPolyRef(NavPolyRef ref);

/// Nodes handed out in array order, found again through 16-bit hash chains; cleared as a whole.
class NavNodePool
{
public:
    static constexpr uint16_t kNullIndex = 0xFFFF;
    static constexpr int kMaxNodes = 65535;

    NavNodePool() = default;
    ~NavNodePool();
    NavNodePool(const NavNodePool&) = delete;
    NavNodePool& operator=(const NavNodePool&) = delete;

    /// hashSize must be a power of two; false when the sizes are out of range or memory runs out.
    bool init(int maxNodes, int hashSize);
    void clear();
    /// The node of ref, a fresh one when it has none, null when the pool is full.
    NavNode* getNode(NavPolyRef ref);
    NavNode* findNode(NavPolyRef ref) const;
    /// Turns the parent chain ending at last around so that it runs forward, walking at most
    /// nodeCount() nodes (a chain must end even over a cycle); answers the new head's index + 1
    /// and, in count, the length.
    uint32_t reverseChain(NavNode* last, int* count);
    /// Pool index + 1, 0 for null.
    uint32_t indexOf(const NavNode* node) const { return node ? uint32_t(node - m_Nodes) + 1 : 0; }
    NavNode* nodeAt(uint32_t index) const
    {
        return index > 0 && index <= uint32_t(m_NodeCount) ? &m_Nodes[index - 1] : nullptr;
    }
    int nodeCount() const { return m_NodeCount; }
    int maxNodes() const { return m_MaxNodes; }
    int hashSize() const { return m_HashSize; }

private:
    NavNode* m_Nodes = nullptr;
    uint16_t* m_First = nullptr;
    uint16_t* m_Next = nullptr;
    int m_MaxNodes = 0;
    int m_HashSize = 0;
    int m_NodeCount = 0;
};

/// Binary min-heap of nodes by total; on equal totals the left child is taken.
class NavNodeQueue
{
public:
    NavNodeQueue() = default;
    ~NavNodeQueue();
    NavNodeQueue(const NavNodeQueue&) = delete;
    NavNodeQueue& operator=(const NavNodeQueue&) = delete;

    bool init(int capacity);
    void clear() { m_Count = 0; }
    bool empty() const { return m_Count == 0; }
    NavNode* top() const { return m_Heap[0]; }
    /// Ignored when the heap is full.
    void push(NavNode* node);
    NavNode* pop();
    /// After the node's total dropped.
    void modify(NavNode* node);
    int count() const { return m_Count; }

private:
    void siftUp(int i, NavNode* node);
    void siftDown(int i, NavNode* node);

    NavNode** m_Heap = nullptr;
    int m_Capacity = 0;
    int m_Count = 0;
};

/// What castRay reports.
struct NavRaycastHit
{
    float t;
    float normal[2]; ///< xz, unit length; 0 when nothing was hit
    float pathCost;
    NavPolyRef lastPoly;
    NavPolyRef blockingPoly; ///< 0 for a wall, lastPoly when the ray ended inside it
};

/// Corner flags of findPathCorners.
constexpr uint8_t kNavCornerStart = 1;
constexpr uint8_t kNavCornerEnd = 2;
constexpr uint8_t kNavCornerOffMeshEntry = 4;

/// One piece of an edge in units of 1/255 of its length.
struct NavPortalInterval
{
    NavPolyRef ref;
    int16_t start;
    int16_t end;
};
constexpr int kNavMaxPortalIntervals = 16;

/// Inserts before the first entry whose start is at least end; nothing when the list is full.
void InsertPortalInterval(NavPortalInterval* list, int& count, int start, int end, NavPolyRef ref);

class dtNavMeshQuery
{
public:
    static constexpr int kSmallPoolNodes = 64;
    static constexpr int kSmallPoolBuckets = 32;
    static constexpr float kHeuristicScale = 0.999f;

    dtNavMeshQuery() = default;
    dtNavMeshQuery(const dtNavMeshQuery&) = delete;
    dtNavMeshQuery& operator=(const dtNavMeshQuery&) = delete;

    /// The small pool always; with nodeCount > 0 (at most 65,535) the main pool and open list.
    NavStatus init(const dtNavMesh* mesh, int nodeCount);
    const dtNavMesh* mesh() const { return m_Mesh; }

    // ---- projection and height ----
    NavStatus projectToPoly(NavPolyRef ref, const float* pos, float* closest) const;
    void projectToTilePoly(const dtMeshTile* tile, const NavMeshPoly* poly, NavPolyRef ref, const float* pos,
                           float* closest) const;
    NavStatus polyHeightAt(NavPolyRef ref, const float* pos, float* height) const;
    NavStatus projectToPolyBoundary(NavPolyRef ref, const float* pos, float* closest) const;
    NavStatus findNearestPoly(const float* centre, const float* halfExtents, const dtQueryFilter& filter,
                              NavPolyRef* nearestRef, float* nearestPoint) const;

    // ---- path search ----
    NavStatus beginPathSearch(NavPolyRef startRef, NavPolyRef endRef, const float* startPos, const float* endPos,
                              const dtQueryFilter& filter);
    NavStatus continuePathSearch(int maxIterations, int* iterationsDone);
    NavStatus finishPathSearch(int* count);
    NavStatus finishPartialPathSearch(int* count, const NavPolyRef* existing, int existingCount);
    NavStatus copyPath(NavPolyRef* path, int* count, int maxPath);

    float traversalCost(const dtQueryFilter& filter, NavPolyRef ref) const;
    NavStatus portalBetween(NavPolyRef from, NavPolyRef to, float* left, float* right) const;

    // ---- corridor walks: small pool and stack storage only ----
    NavStatus findPathCorners(const float* startPos, const float* endPos, const NavPolyRef* path, int pathCount,
                              float* corners, uint8_t* flags, NavPolyRef* refs, int* count, int maxCorners) const;
    NavStatus slideAlongSurface(NavPolyRef startRef, const float* startPos, const float* endPos,
                                const dtQueryFilter& filter, float* resultPos, NavPolyRef* visited,
                                int* visitedCount, int maxVisited);
    NavStatus castRay(NavPolyRef startRef, const float* startPos, const float* endPos, const dtQueryFilter& filter,
                      NavRaycastHit* hit, NavPolyRef* path, int* pathCount, int maxPath) const;
    NavStatus findNearbyPolys(NavPolyRef startRef, const float* centre, const dtQueryFilter& filter, NavPolyRef* refs,
                              NavPolyRef* parents, int* count, int maxCount, float radius);
    NavStatus wallSegments(NavPolyRef ref, const dtQueryFilter& filter, float* segments, NavPolyRef* segmentRefs,
                           int* count, int maxSegments) const;

    const NavNodePool* mainPool() const { return m_NodeCount > 0 ? &m_Pool : nullptr; }

private:
    class NearestQuery;

    void resetSearch();
    /// The portal of link, one of from's links, to to.
    NavStatus portalOfLink(NavPolyRef from, NavPolyRef to, const NavMeshLink& link, float* left, float* right) const;
    void relaxNeighbour(const NavMeshLink& link, NavPolyRef parentRef, NavPolyRef bestRef, NavNode* bestNode);
    /// The main pool's reverseChain, leaving the head in the search; returns the length.
    int reverseChain(NavNode* last);
    bool passes(const dtQueryFilter& filter, NavPolyRef ref) const
    {
        return filter.passFilter(m_Mesh->polyFlagsOf(ref));
    }

    const dtNavMesh* m_Mesh = nullptr;
    NavNodePool m_SmallPool;
    NavNodePool m_Pool;
    NavNodeQueue m_Open;
    int m_NodeCount = 0;

    struct Search
    {
        NavStatus status = 0;
        NavPolyRef startRef = 0, endRef = 0;
        float startPos[3] = {0, 0, 0}, endPos[3] = {0, 0, 0};
        dtQueryFilter filter;
        NavNode* lastBest = nullptr;
        float lastBestHeuristic = 0;
        NavNode* first = nullptr;
        float endCost = 1;  ///< per unit inside the end polygon
        float bestCost = 1; ///< per unit inside the node being expanded
    } m_Search;
};

/// A query over mesh with nodeCount main-pool nodes, or null.
dtNavMeshQuery* CreateNavMeshQuery(const dtNavMesh* mesh, int nodeCount);
void DestroyNavMeshQuery(dtNavMeshQuery* query);
} // namespace nav

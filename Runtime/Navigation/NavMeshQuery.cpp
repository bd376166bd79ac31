/*
 * Answers spatial questions about the tiled navmesh (nearest polygon, projected point, height,
 * shared portal) and runs a resumable A* search over its links. A search goes through
 * beginPathSearch, continuePathSearch as often as needed, one of the two finish calls, then
 * copyPath. Its state lives in m_Search, the node pool and the open queue, so one query object
 * carries one search at a time. Nodes are keyed by polygon ref, and their parent indices form the
 * path, which finishing turns round to read from start to end.
 */
#include "Runtime/Navigation/NavMeshQuery.h"

#include <cfloat>
#include <cstring>
#include <new>

#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshGeometry.h"
#include "Runtime/Navigation/NavMeshVector.h"

namespace nav
{
namespace
{
// Rounds up to the power of two that the node pool's bucket mask needs: 5 gives 8, 1024 stays
// 1024, and 0 or 1 gives 1.
int NextPowerOfTwo(int v)
{
    int p = 1;
    while (p < v)
        p <<= 1;
    return p;
}
} // namespace

// ---- nodes ----------------------------------------------------------------------------------

uint32_t HashNavPolyRef(NavPolyRef ref)
{
    // The steps spread the high bits of the ref into the low ones, because the pool keeps only the
    // low bits through its mask.
    uint64_t a = (uint64_t(ref) << 18) + ~uint64_t(ref);
    a ^= a >> 31;
    a *= 21;
    a ^= a >> 11;
    a *= 65;
    a ^= a >> 22;
    return uint32_t(a);
}

NavNodePool::~NavNodePool()
{
    NavFree(m_Nodes);
    NavFree(m_First);
    NavFree(m_Next);
}

// May be called again: the old arrays go first and the counts drop to zero, so a refused size
// leaves an empty pool. hashSize must be a power of two because lookups mask with hashSize - 1. If
// an allocation fails, whatever was obtained is freed by the destructor or the next init.
bool NavNodePool::init(int maxNodes, int hashSize)
{
    NavFree(m_Nodes);
    NavFree(m_First);
    NavFree(m_Next);
    m_Nodes = nullptr;
    m_First = m_Next = nullptr;
    m_MaxNodes = m_HashSize = m_NodeCount = 0;
    if (maxNodes <= 0 || maxNodes > kMaxNodes || hashSize <= 0 || (hashSize & (hashSize - 1)) != 0)
        return false;
    m_Nodes = static_cast<NavNode*>(NavAlloc(sizeof(NavNode) * size_t(maxNodes)));
    m_First = static_cast<uint16_t*>(NavAlloc(sizeof(uint16_t) * size_t(hashSize)));
    m_Next = static_cast<uint16_t*>(NavAlloc(sizeof(uint16_t) * size_t(maxNodes)));
    if (!m_Nodes || !m_First || !m_Next)
        return false;
    m_MaxNodes = maxNodes;
    m_HashSize = hashSize;
    clear();
    return true;
}

void NavNodePool::clear()
{
    // Bytes of 0xFF make each 16-bit bucket head 0xFFFF, which has to equal kNullIndex for the
    // lookups to stop. Nodes and m_Next need no reset, since they are reached only through the
    // heads.
    if (m_First)
        std::memset(m_First, 0xFF, sizeof(uint16_t) * size_t(m_HashSize));
    m_NodeCount = 0;
}

// Looks up without creating, so finishPartialPathSearch can ask about polygons the search never
// touched and not use up nodes.
NavNode* NavNodePool::findNode(NavPolyRef ref) const
{
    if (!m_First)
        return nullptr;
    for (uint16_t i = m_First[HashNavPolyRef(ref) & uint32_t(m_HashSize - 1)]; i != kNullIndex; i = m_Next[i])
        if (m_Nodes[i].id == ref)
            return &m_Nodes[i];
    return nullptr;
}

// Returns the ref's existing node or takes the next unused one; null means the pool is full. A new
// node has no parent and neither the open nor the closed flag, which is how relaxNeighbour
// recognises a first visit.
NavNode* NavNodePool::getNode(NavPolyRef ref)
{
    if (!m_First)
        return nullptr;
    const uint32_t bucket = HashNavPolyRef(ref) & uint32_t(m_HashSize - 1);
    for (uint16_t i = m_First[bucket]; i != kNullIndex; i = m_Next[i])
        if (m_Nodes[i].id == ref)
            return &m_Nodes[i];
    if (m_NodeCount >= m_MaxNodes)
        return nullptr;
    const uint16_t i = uint16_t(m_NodeCount++);
    NavNode& node = m_Nodes[i];
    node.pos[0] = node.pos[1] = node.pos[2] = 0;
    node.cost = node.total = 0;
    node.parentAndState = 0;
    node.id = ref;
    // The old head has to be linked behind the new node before the bucket is overwritten, or the
    // rest of the chain would be lost.
    m_Next[i] = m_First[bucket];
    m_First[bucket] = i;
    return &node;
}

// Turns the parent links round in place and returns the index of the new first node. With C's
// parent B and B's parent A, reversing from C leaves A pointing to B, B to C and C to nothing, and
// returns A's index with a count of 3.
uint32_t NavNodePool::reverseChain(NavNode* last, int* count)
{
    // Bounded by the pool: costs from data may be zero or negative, and a chain must still end.
    uint32_t previous = 0;
    int n = 0;
    for (NavNode* node = last; node && n < m_NodeCount; n++)
    {
        // The parent has to be read before the next line overwrites it.
        NavNode* next = nodeAt(node->parentIndex());
        node->setParentIndex(previous);
        previous = indexOf(node);
        node = next;
    }
    if (count)
        *count = n;
    return previous;
}

NavNodeQueue::~NavNodeQueue() { NavFree(m_Heap); }

bool NavNodeQueue::init(int capacity)
{
    NavFree(m_Heap);
    m_Count = m_Capacity = 0;
    m_Heap = static_cast<NavNode**>(NavAlloc(sizeof(NavNode*) * (size_t(capacity) + 1)));
    if (!m_Heap)
        return false;
    m_Capacity = capacity;
    return true;
}

// Treats slot i as a hole and pulls costlier parents down into it until the node fits. Equal
// totals do not swap.
void NavNodeQueue::siftUp(int i, NavNode* node)
{
    while (i > 0)
    {
        const int parent = (i - 1) / 2;
        if (!(m_Heap[parent]->total > node->total))
            break;
        m_Heap[i] = m_Heap[parent];
        i = parent;
    }
    m_Heap[i] = node;
}

// Moves the hole down to a leaf along the cheaper children, then lets siftUp raise the node to its
// place. For a node taken from the end of the heap that place is usually near the bottom.
void NavNodeQueue::siftDown(int i, NavNode* node)
{
    int child = i * 2 + 1;
    while (child < m_Count)
    {
        if (child + 1 < m_Count && m_Heap[child + 1]->total < m_Heap[child]->total)
            child++;
        m_Heap[i] = m_Heap[child];
        i = child;
        child = i * 2 + 1;
    }
    siftUp(i, node);
}

void NavNodeQueue::push(NavNode* node)
{
    // The array has one slot more than the capacity, so the count may reach capacity + 1 and the
    // write still stays inside it.
    if (m_Count > m_Capacity)
        return;
    m_Count++;
    siftUp(m_Count - 1, node);
}

// The queue must not be empty; continuePathSearch checks that first. After the decrement,
// m_Heap[m_Count] is the former last entry, which is put back in from the root.
NavNode* NavNodeQueue::pop()
{
    NavNode* result = m_Heap[0];
    m_Count--;
    if (m_Count > 0)
        siftDown(0, m_Heap[m_Count]);
    return result;
}

// Finds the node by a linear scan and only moves it up, so its total must have dropped.
// relaxNeighbour keeps to that by changing a seen node only when the new total is lower.
void NavNodeQueue::modify(NavNode* node)
{
    for (int i = 0; i < m_Count; i++)
        if (m_Heap[i] == node)
        {
            siftUp(i, node);
            return;
        }
}

// ---- creation -------------------------------------------------------------------------------

dtNavMeshQuery* CreateNavMeshQuery(const dtNavMesh* mesh, int nodeCount)
{
    // Raw memory plus placement new matches DestroyNavMeshQuery, which runs the destructor by hand
    // before NavFree. A failed init goes the same way, so pools already allocated are released
    // too.
    void* memory = NavAlloc(sizeof(dtNavMeshQuery));
    if (!memory)
        return nullptr;
    dtNavMeshQuery* query = new (memory) dtNavMeshQuery();
    if (NavStatusFailed(query->init(mesh, nodeCount)))
    {
        DestroyNavMeshQuery(query);
        return nullptr;
    }
    return query;
}

void DestroyNavMeshQuery(dtNavMeshQuery* query)
{
    if (!query)
        return;
    query->~dtNavMeshQuery();
    NavFree(query);
}

NavStatus dtNavMeshQuery::init(const dtNavMesh* mesh, int nodeCount)
{
    m_Mesh = mesh;
    m_NodeCount = 0;
    resetSearch();
    if (!mesh || nodeCount < 0 || nodeCount > NavNodePool::kMaxNodes)
        return kNavFailure | kNavInvalidParam;
    if (!m_SmallPool.init(kSmallPoolNodes, kSmallPoolBuckets))
        return kNavFailure | kNavOutOfMemory;
    // Zero nodes is a valid choice: such a query still projects and measures but has no main pool
    // to search with.
    if (nodeCount == 0)
        return kNavSuccess;
    // Aims at four nodes per bucket: 4096 nodes get 1024 buckets, and 3 nodes get a single one.
    if (!m_Pool.init(nodeCount, NextPowerOfTwo(nodeCount / 4)) || !m_Open.init(nodeCount))
        return kNavFailure | kNavOutOfMemory;
    // Set last, so after a failed init beginPathSearch still sees zero nodes and refuses a real
    // search.
    m_NodeCount = nodeCount;
    return kNavSuccess;
}

// ---- projection and height ------------------------------------------------------------------

namespace
{
// Detail indices count the polygon's own corners first and its extra detail vertices after them.
// With 5 corners, index 7 is detail vertex vertBase + 2.
const float* DetailVertex(const dtMeshTile* tile, const NavMeshPoly* poly, const NavMeshPolyDetail& d, uint16_t index)
{
    return index < poly->vertCount ? &tile->verts[poly->verts[index] * 3]
                                   : &tile->detailVerts[(size_t(d.vertBase) + (index - poly->vertCount)) * 3];
}

// Returns the height on the first detail triangle that HeightOnTriangle accepts for pos. Failing
// that, it takes the height at the nearest triangle edge in xz. FLT_MAX comes back only when there
// are no triangles to measure, and callers have to expect it.
float HeightOnDetail(const dtMeshTile* tile, const NavMeshPoly* poly, const float* pos)
{
    const NavMeshPolyDetail& d = tile->detailMeshes[poly - tile->polys];
    for (uint32_t j = 0; j < d.triCount; j++)
    {
        const uint16_t* t = &tile->detailTris[(size_t(d.triBase) + j) * 4];
        float h;
        if (HeightOnTriangle(pos, DetailVertex(tile, poly, d, t[0]), DetailVertex(tile, poly, d, t[1]),
                             DetailVertex(tile, poly, d, t[2]), h))
            return h;
    }
    float best = FLT_MAX, height = FLT_MAX;
    for (uint32_t j = 0; j < d.triCount; j++)
    {
        const uint16_t* t = &tile->detailTris[(size_t(d.triBase) + j) * 4];
        for (int k = 0; k < 3; k++)
        {
            const float* a = DetailVertex(tile, poly, d, t[k]);
            const float* b = DetailVertex(tile, poly, d, t[(k + 1) % 3]);
            float s;
            const float dist = DistancePointSegmentSqr2D(pos, a, b, s);
            if (dist < best)
            {
                best = dist;
                // Height is interpolated along the edge: from 1 to 3 at s = 0.25 it is 1.5.
                height = a[1] + (b[1] - a[1]) * s;
            }
        }
    }
    return height;
}

/// The polygon's corners; true when pos lies inside in xz, else closest is on the nearest edge.
bool ClosestOnOutline(const dtMeshTile* tile, const NavMeshPoly* poly, const float* pos, float* closest)
{
    float verts[kNavMaxVertsPerPoly * 3], ed[kNavMaxVertsPerPoly], et[kNavMaxVertsPerPoly];
    const int n = poly->vertCount;
    // Fewer than three corners enclose no area, so the point is handed back unchanged and counted
    // as inside.
    if (n < 3)
    {
        VCopy(closest, pos);
        return true;
    }
    for (int i = 0; i < n; i++)
        VCopy(&verts[i * 3], &tile->verts[poly->verts[i] * 3]);
    // Also fills ed and et with the squared distance to each edge and the position along it, which
    // the search below uses. An inside point keeps its own y; an outside one gets the edge's.
    if (DistancePointPolygonEdgesSqr(pos, verts, n, ed, et))
    {
        VCopy(closest, pos);
        return true;
    }
    int imin = 0;
    for (int i = 1; i < n; i++)
        if (ed[i] < ed[imin])
            imin = i;
    // The modulo lets the last edge run back to corner 0.
    VLerp(closest, &verts[imin * 3], &verts[((imin + 1) % n) * 3], et[imin]);
    return false;
}

const float* NearerEnd(const NavMeshOffMeshLink& link, const float* pos)
{
    return VDistSqr(pos, link.snappedStart) < VDistSqr(pos, link.snappedEnd) ? link.snappedStart : link.snappedEnd;
}
} // namespace

// An off-mesh link projects to one of its two snapped ends, never to a point between them. On a
// polygon the result also gets the detail surface's height, unlike projectToPolyBoundary, which
// skips that step.
NavStatus dtNavMeshQuery::projectToPoly(NavPolyRef ref, const float* pos, float* closest) const
{
    if (NavRefKind(ref) == kNavPolyKindOffMesh)
    {
        const NavMeshOffMeshLink* link = m_Mesh->offMeshLinkFromRef(ref);
        if (!link)
            return kNavFailure | kNavInvalidParam;
        VCopy(closest, NearerEnd(*link, pos));
        return kNavSuccess;
    }
    const dtMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavStatusFailed(m_Mesh->resolveRef(ref, &tile, &poly)))
        return kNavFailure | kNavInvalidParam;
    projectToTilePoly(tile, poly, ref, pos, closest);
    return kNavSuccess;
}

void dtNavMeshQuery::projectToTilePoly(const dtMeshTile* tile, const NavMeshPoly* poly, NavPolyRef, const float* pos,
                                       float* closest) const
{
    // The height is sampled at the projected point and not at pos, so the outline step has to come
    // first.
    ClosestOnOutline(tile, poly, pos, closest);
    // Without detail triangles the projected point keeps its own height rather than FLT_MAX.
    const float h = HeightOnDetail(tile, poly, closest);
    if (h != FLT_MAX)
        closest[1] = h;
}

// A position outside the polygon gets the height of the nearest detail edge, not an error; a
// polygon without detail triangles gives FLT_MAX. With a null height the call only checks the ref.
NavStatus dtNavMeshQuery::polyHeightAt(NavPolyRef ref, const float* pos, float* height) const
{
    if (NavRefKind(ref) == kNavPolyKindOffMesh)
    {
        const NavMeshOffMeshLink* link = m_Mesh->offMeshLinkFromRef(ref);
        if (!link)
            return kNavFailure | kNavInvalidParam;
        const float d0 = VDist(pos, link->snappedStart), d1 = VDist(pos, link->snappedEnd);
        const float s = link->snappedStart[1], e = link->snappedEnd[1];
        // Weights the two end heights by distance: 1 from a start at height 0 and 3 from an end at
        // height 4 gives 1. The sum is zero only when both ends lie on pos, and then the start's
        // height avoids dividing by zero.
        if (height)
            *height = d0 + d1 > 0 ? s + (e - s) * d0 / (d0 + d1) : s;
        return kNavSuccess;
    }
    const dtMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavStatusFailed(m_Mesh->resolveRef(ref, &tile, &poly)))
        return kNavFailure | kNavInvalidParam;
    if (height)
        *height = HeightOnDetail(tile, poly, pos);
    return kNavSuccess;
}

NavStatus dtNavMeshQuery::projectToPolyBoundary(NavPolyRef ref, const float* pos, float* closest) const
{
    if (NavRefKind(ref) == kNavPolyKindOffMesh)
        return projectToPoly(ref, pos, closest);
    const dtMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavStatusFailed(m_Mesh->resolveRef(ref, &tile, &poly)))
        return kNavFailure | kNavInvalidParam;
    ClosestOnOutline(tile, poly, pos, closest);
    return kNavSuccess;
}

// Collects the closest passing polygon while the mesh hands over batches for findNearestPoly. It
// keeps references and the caller's centre pointer, so it must not outlive that call.
class dtNavMeshQuery::NearestQuery final : public dtQueryCallback
{
public:
    NearestQuery(const dtNavMeshQuery& query, const dtQueryFilter& filter, const float* centre)
        : m_Query(query), m_Filter(filter), m_Centre(centre)
    {
    }
    void visit(const dtMeshTile* tile, const NavMeshPoly* const* polys, const NavPolyRef* refs, int count) override
    {
        for (int i = 0; i < count; i++)
        {
            if (!m_Filter.passFilter(polys[i]->flags))
                continue;
            float pt[3];
            m_Query.projectToTilePoly(tile, polys[i], refs[i], m_Centre, pt);
            // The distance is three-dimensional, so a floor 2 below the centre (4 squared) loses
            // to a polygon 1 to the side (1 squared). On a tie the first one visited stays.
            const float d = VDistSqr(m_Centre, pt);
            if (d < m_Distance)
            {
                m_Distance = d;
                m_Nearest = refs[i];
                VCopy(m_Point, pt);
            }
        }
    }

    const dtNavMeshQuery& m_Query;
    const dtQueryFilter& m_Filter;
    const float* m_Centre;
    float m_Distance = FLT_MAX;
    NavPolyRef m_Nearest = 0;
    float m_Point[3] = {0, 0, 0};
};

// When nothing passes the filter the ref is 0 and the point (0, 0, 0), while the status is still
// whatever the mesh visit returned. Callers have to test the ref to know whether something was
// found.
NavStatus dtNavMeshQuery::findNearestPoly(const float* centre, const float* halfExtents, const dtQueryFilter& filter,
                                          NavPolyRef* nearestRef, float* nearestPoint) const
{
    NearestQuery query(*this, filter, centre);
    const NavStatus status = m_Mesh->visitPolysInBox(centre, halfExtents, &query);
    if (nearestRef)
        *nearestRef = query.m_Nearest;
    if (nearestPoint)
        VCopy(nearestPoint, query.m_Point);
    return status;
}

// ---- costs and portals ----------------------------------------------------------------------

float dtNavMeshQuery::traversalCost(const dtQueryFilter& filter, NavPolyRef ref) const
{
    // The result multiplies distance. An override of 0 counts as set and makes the link free to
    // cross; an off-mesh ref that finds no link is priced as area 0.
    if (NavRefKind(ref) == kNavPolyKindOffMesh)
    {
        const NavMeshOffMeshLink* link = m_Mesh->offMeshLinkFromRef(ref);
        if (!link)
            return filter.getAreaCost(0);
        // Any negative override means the area's cost: setOffMeshLinkCost stores -1 for them.
        return link->costOverride >= 0 ? link->costOverride : filter.getAreaCost(link->area);
    }
    return filter.getAreaCost(m_Mesh->polyAreaOf(ref));
}

NavStatus dtNavMeshQuery::portalOfLink(NavPolyRef from, NavPolyRef to, const NavMeshLink& link, float* left,
                                       float* right) const
{
    if (NavRefKind(from) == kNavPolyKindOffMesh || NavRefKind(to) == kNavPolyKindOffMesh)
    {
        const NavMeshOffMeshLink* off =
            m_Mesh->offMeshLinkFromRef(NavRefKind(from) == kNavPolyKindOffMesh ? from : to);
        if (!off)
            return kNavFailure | kNavInvalidParam;
        // An off-mesh portal is a single point, the end named by the link's edge, so left and
        // right come out equal.
        const float* end = link.edge == 0 ? off->snappedStart : off->snappedEnd;
        VCopy(left, end);
        VCopy(right, end);
        return kNavSuccess;
    }
    const dtMeshTile* tile;
    const NavMeshPoly* poly;
    // Nothing is checked here: from has to be a live ref, which portalBetween tests first and the
    // search tests when it pops a node.
    m_Mesh->resolveRefUnchecked(from, &tile, &poly);
    const int n = poly->vertCount;
    if (link.edge >= n)
        return kNavFailure | kNavInvalidParam;
    const float* v0 = &tile->verts[poly->verts[link.edge] * 3];
    const float* v1 = &tile->verts[poly->verts[(link.edge + 1) % n] * 3];
    // bmin and bmax cut the edge down to the part the link covers, in 255ths: 51 and 204 keep the
    // stretch from 0.2 to 0.8. Links without a side or with the full range copy the corners
    // exactly, with no interpolation.
    if (link.side != kNavLinkNoSide && !(link.bmin == 0 && link.bmax == 255))
    {
        const float s = link.bmin / 255.0f, e = link.bmax / 255.0f;
        VLerp(left, v0, v1, s > 0 ? s : 0);
        VLerp(right, v0, v1, e < 1 ? e : 1);
    }
    else
    {
        VCopy(left, v0);
        VCopy(right, v1);
    }
    return kNavSuccess;
}

NavStatus dtNavMeshQuery::portalBetween(NavPolyRef from, NavPolyRef to, float* left, float* right) const
{
    const bool offMesh = NavRefKind(from) == kNavPolyKindOffMesh || NavRefKind(to) == kNavPolyKindOffMesh;
    if (!offMesh && (!m_Mesh->isValidRef(from) || !m_Mesh->isValidRef(to)))
        return kNavFailure | kNavInvalidParam;
    for (const NavMeshLink* l = m_Mesh->firstLinkOf(from); l; l = m_Mesh->linkAt(l->next))
        if (l->ref == to)
            return portalOfLink(from, to, *l, left, right);
    // Two valid polygons with no link between them count as a bad argument, while a pair with an
    // off-mesh link in it reports plain failure.
    return offMesh ? kNavFailure : kNavFailure | kNavInvalidParam;
}

// ---- path search ----------------------------------------------------------------------------

void dtNavMeshQuery::resetSearch() { m_Search = Search(); }

// Each outcome is also stored in the search status, so the later calls see a refused start and
// decline in turn. Success straight away means start and end are the same polygon; no node is
// made, and the finish calls and copyPath treat that case separately.
NavStatus dtNavMeshQuery::beginPathSearch(NavPolyRef startRef, NavPolyRef endRef, const float* startPos,
                                          const float* endPos, const dtQueryFilter& filter)
{
    resetSearch();
    Search& s = m_Search;
    s.status = kNavFailure;
    s.startRef = startRef;
    s.endRef = endRef;
    VCopy(s.startPos, startPos);
    VCopy(s.endPos, endPos);
    s.filter = filter;
    if (!startRef || !endRef || !m_Mesh->isValidRef(startRef) || !m_Mesh->isValidRef(endRef))
        return s.status = kNavFailure | kNavInvalidParam;
    if (!passes(filter, startRef))
        return s.status = kNavFailure;
    if (startRef == endRef)
        return s.status = kNavSuccess;
    // A query made without a main pool can only answer the trivial search above.
    if (m_NodeCount == 0)
        return s.status = kNavFailure | kNavInvalidParam;

    // The queue holds pointers into the pool, so both have to be emptied together. The getNode
    // below then cannot fail, since the pool has at least one node.
    m_Pool.clear();
    m_Open.clear();
    s.endCost = traversalCost(filter, endRef);
    float projected[3];
    projectToPoly(startRef, endPos, projected);
    NavNode* start = m_Pool.getNode(startRef);
    VCopy(start->pos, startPos);
    start->cost = 0;
    start->total = kHeuristicScale * VDist(endPos, projected);
    start->parentAndState = kNavNodeOpen;
    m_Open.push(start);
    // Starting with the start node as best means that a search stopped early still has a path to
    // report.
    s.lastBest = start;
    s.lastBestHeuristic = start->total;
    return s.status = kNavInProgress;
}

// Takes at most maxIterations nodes off the queue and leaves the search in progress if work
// remains, so it can be spread over several calls. Once the status is no longer in progress it is
// returned unchanged.
NavStatus dtNavMeshQuery::continuePathSearch(int maxIterations, int* iterationsDone)
{
    Search& s = m_Search;
    int iterations = 0;
    if (iterationsDone)
        *iterationsDone = 0;
    if (!(s.status & kNavInProgress))
        return s.status;
    // The mesh may have changed since the last call, so both ends are checked again, and so is
    // each popped node other than the end before its links are followed.
    if (!m_Mesh->isValidRef(s.startRef) || !m_Mesh->isValidRef(s.endRef))
        return s.status = kNavFailure;
    while (iterations < maxIterations && !m_Open.empty())
    {
        NavNode* best = m_Open.pop();
        best->parentAndState = (best->parentAndState & ~kNavNodeOpen) | kNavNodeClosed;
        iterations++;
        // The search ends when the end polygon is popped, not when it is first seen, because a
        // cheaper way in may still turn up while it waits in the queue.
        if (best->id == s.endRef)
        {
            s.lastBest = best;
            s.status = kNavSuccess | (s.status & kNavDetailMask);
            break;
        }
        if (!m_Mesh->isValidRef(best->id))
        {
            s.status = kNavFailure;
            break;
        }
        const NavNode* parent = m_Pool.nodeAt(best->parentIndex());
        const NavPolyRef parentRef = parent ? parent->id : 0;
        // Stored once per popped node, because relaxNeighbour charges this rate for crossing the
        // polygon to each of its neighbours.
        s.bestCost = traversalCost(s.filter, best->id);
        for (const NavMeshLink* l = m_Mesh->firstLinkOf(best->id); l; l = m_Mesh->linkAt(l->next))
            relaxNeighbour(*l, parentRef, best->id, best);
    }
    // An exhausted queue also counts as success; finishPathSearch notices that the end was not
    // reached and marks the result partial.
    if ((s.status & kNavInProgress) && m_Open.empty())
        s.status = kNavSuccess | (s.status & kNavDetailMask);
    if (iterationsDone)
        *iterationsDone = iterations;
    return s.status;
}

// Offers one neighbour a route through bestNode and keeps it if it is new or its total drops. The
// parent is skipped, since stepping straight back cannot help.
void dtNavMeshQuery::relaxNeighbour(const NavMeshLink& link, NavPolyRef parentRef, NavPolyRef bestRef,
                                    NavNode* bestNode)
{
    Search& s = m_Search;
    const NavPolyRef target = link.ref;
    if (!target || target == parentRef)
        return;
    // Link targets are live while the mesh does not change, so they resolve without checks.
    const dtMeshTile* tile = nullptr;
    const NavMeshPoly* poly = nullptr;
    const NavMeshOffMeshLink* offMesh = nullptr;
    if (NavRefKind(target) == kNavPolyKindOffMesh)
    {
        offMesh = m_Mesh->offMeshLinkFromRef(target);
        if (!offMesh || !s.filter.passFilter(offMesh->flags))
            return;
    }
    else
    {
        m_Mesh->resolveRefUnchecked(target, &tile, &poly);
        if (!s.filter.passFilter(poly->flags))
            return;
    }
    NavNode* node = m_Pool.getNode(target);
    if (!node)
    {
        // A full pool does not stop the search: the neighbour is dropped, the flag is kept for the
        // final status, and nodes already held can still be improved.
        s.status |= kNavOutOfNodes;
        return;
    }
    const bool seen = (node->parentAndState & (kNavNodeOpen | kNavNodeClosed)) != 0;
    if (!seen)
    {
        float left[3], right[3];
        if (NavStatusFailed(portalOfLink(bestRef, target, link, left, right)))
            return;
        // The limit is on the squared length, so a portal no longer than 0.01 is treated as a
        // point.
        if (VDistSqr(left, right) > 1e-4f)
        {
            float t;
            DistancePointSegmentSqr2D(bestNode->pos, left, right, t);
            // The node sits at the portal point nearest to the previous position, held 5% away
            // from the corners: t = 0 becomes 0.05. This is fixed at the first visit, and later
            // routes into the polygon are measured to the same point.
            VLerp(node->pos, left, right, t < 0.05f ? 0.05f : (t > 0.95f ? 0.95f : t));
        }
        else
            VCopy(node->pos, left);
    }
    // The stretch up to the portal lies in the polygon being left, so that polygon's rate applies:
    // cost 4 so far, distance 3 and rate 2 make 10.
    float cost = bestNode->cost + VDist(bestNode->pos, node->pos) * s.bestCost;
    float heuristic = 0;
    // Entering the end polygon adds the last leg to the end position at that polygon's own rate.
    // Nothing is left to estimate, so the heuristic stays 0.
    if (target == s.endRef)
        cost += VDist(node->pos, s.endPos) * s.endCost;
    // A node's heuristic never changes and was weighed against the best one when it was first
    // seen: without a lower cost its total cannot drop, so the projection is skipped.
    else if (seen && !(cost < node->cost))
        return;
    else
    {
        float boundary[3];
        if (offMesh)
            VCopy(boundary, NearerEnd(*offMesh, s.endPos));
        else
            ClosestOnOutline(tile, poly, s.endPos, boundary);
        heuristic = kHeuristicScale * VDist(s.endPos, boundary);
    }
    // Remembers the node estimated nearest to the end, which is where a partial path will stop.
    if (heuristic < s.lastBestHeuristic)
    {
        s.lastBestHeuristic = heuristic;
        s.lastBest = node;
    }
    const float total = cost + heuristic;
    if (seen && !(total < node->total))
        return;
    node->setParentIndex(m_Pool.indexOf(bestNode));
    // A closed node that became cheaper is opened again, so the gain reaches its neighbours. The
    // new total has to be stored before modify or push, because the heap orders by it.
    node->parentAndState &= ~kNavNodeClosed;
    node->cost = cost;
    node->total = total;
    if (node->parentAndState & kNavNodeOpen)
        m_Open.modify(node);
    else
    {
        node->parentAndState |= kNavNodeOpen;
        m_Open.push(node);
    }
}

// Parents lead from the end back to the start; after this they lead forward from m_Search.first.
// The search tree is used up by it, so both finish calls set a success status that keeps
// continuePathSearch from going on.
int dtNavMeshQuery::reverseChain(NavNode* last)
{
    int count = 0;
    m_Search.first = m_Pool.nodeAt(m_Pool.reverseChain(last, &count));
    return count;
}

// Also accepts a search still in progress and ends it at the best node so far. Call it once per
// search: the reversal leaves lastBest without a parent, so a second call would see a path of one
// node.
NavStatus dtNavMeshQuery::finishPathSearch(int* count)
{
    Search& s = m_Search;
    *count = 0;
    if (NavStatusFailed(s.status) || !(s.status & (kNavSuccess | kNavInProgress)))
    {
        resetSearch();
        return kNavFailure;
    }
    NavStatus detail = s.status & kNavDetailMask;
    if (s.startRef == s.endRef)
    {
        *count = 1;
        return kNavSuccess | detail;
    }
    if (!s.lastBest)
    {
        resetSearch();
        return kNavFailure;
    }
    if (s.lastBest->id != s.endRef)
        detail |= kNavPartialResult;
    *count = reverseChain(s.lastBest);
    s.status = kNavSuccess | detail;
    return s.status;
}

// Ends the path at the last polygon of an existing path that the search has reached. With existing
// A, B, C, D and only A to C visited, the result runs from the start to C. If none was reached it
// fails and leaves the search as it was.
NavStatus dtNavMeshQuery::finishPartialPathSearch(int* count, const NavPolyRef* existing, int existingCount)
{
    Search& s = m_Search;
    *count = 0;
    if (!existing || existingCount <= 0)
        return kNavFailure;
    if (NavStatusFailed(s.status) || !(s.status & (kNavSuccess | kNavInProgress)))
    {
        resetSearch();
        return kNavFailure;
    }
    const NavStatus detail = s.status & kNavDetailMask;
    if (s.startRef == s.endRef)
    {
        *count = 1;
        return kNavSuccess | detail;
    }
    for (int i = existingCount - 1; i >= 0; i--)
    {
        NavNode* node = m_Pool.findNode(existing[i]);
        // A node can exist without either flag when its portal could not be found; it has no
        // parent chain and must not be used.
        if (node && (node->parentAndState & (kNavNodeOpen | kNavNodeClosed)))
        {
            s.lastBest = node;
            *count = reverseChain(node);
            s.status = kNavSuccess | detail;
            return s.status;
        }
    }
    return kNavFailure;
}

// Hands over the path and resets the search, so a result can be copied once. A null or empty
// buffer is refused before the reset, and the caller can try again.
NavStatus dtNavMeshQuery::copyPath(NavPolyRef* path, int* count, int maxPath)
{
    Search& s = m_Search;
    *count = 0;
    if (NavStatusFailed(s.status) || s.status == 0)
    {
        resetSearch();
        return kNavFailure;
    }
    if (!path || maxPath <= 0)
        return kNavFailure | kNavInvalidParam;
    NavStatus detail = s.status & kNavDetailMask;
    int n = 0;
    if (s.startRef == s.endRef && (s.status & kNavSuccess))
        path[n++] = s.startRef;
    else
    {
        // first is set only by the finish calls, so a search that was not finished has nothing to
        // copy.
        if (!s.first)
            return kNavFailure;
        for (const NavNode* node = s.first; node && n < m_Pool.nodeCount(); node = m_Pool.nodeAt(node->parentIndex()))
        {
            path[n++] = node->id;
            // When the buffer fills up, the polygons nearest the start are the ones kept.
            if (n == maxPath)
            {
                detail |= kNavBufferTooSmall;
                break;
            }
        }
    }
    resetSearch();
    *count = n;
    return kNavSuccess | detail;
}
} // namespace nav

// The walks along the surface: corners of a corridor, sliding, rays, neighbourhoods and walls.
// They run every frame for every agent, so they use the small pool and stack storage only.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/NavMeshGeometry.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/NavMeshVector.h"

namespace nav
{
namespace
{
// Ring slots of a WalkQueue. A polygon pushed while the ring is full is dropped, so this limits
// how wide a walk may spread.
constexpr int kWalkQueueSize = 48;
// Neighbours kept per outline edge; those of edge j fill neis[j * 4] to neis[j * 4 + 3], and a 0
// is skipped as unused.
constexpr int kNeisPerEdge = 4;
// A ray over a broken tile could hop between polygons forever; no real ray crosses this many.
constexpr int kMaxRaySteps = 1 << 16;
// 2^-28: corners closer than this are one corner.
constexpr float kCornerToleranceSqr = 1.0f / 268435456.0f;

// Both sides are squared, so the actual distance is 2^-14, about 0.00006 units.
inline bool SameCorner(const float* a, const float* b) { return VDistSqr(a, b) < kCornerToleranceSqr; }

/// Signed xz area of (apex, a, b).
inline float SideArea(const float* apex, const float* a, const float* b)
{
    // This is twice the triangle's area with heights ignored, and the funnel uses only its sign.
    // With the apex at the origin, a at x 1 and b at z 1 it is 0 * 0 - 1 * 1 = -1; swapping a and
    // b gives +1.
    return (b[0] - apex[0]) * (a[2] - apex[2]) - (a[0] - apex[0]) * (b[2] - apex[2]);
}

/// First in, first out over a fixed ring.
class WalkQueue
{
public:
    bool empty() const { return m_Count == 0; }
    // The free slot lies m_Count places after the head and wraps: with the head at 47 and two
    // nodes queued it is (47 + 2) % 48 = 1. A full ring drops the node without telling the caller.
    void push(NavNode* node)
    {
        if (m_Count < kWalkQueueSize)
            m_Items[(m_Head + m_Count++) % kWalkQueueSize] = node;
    }
    // Needs a non-empty queue; the walks test empty() before the call.
    NavNode* pop()
    {
        NavNode* node = m_Items[m_Head];
        m_Head = (m_Head + 1) % kWalkQueueSize;
        m_Count--;
        return node;
    }

private:
    // Not initialised: only the m_Count slots from m_Head on, wrapping, hold nodes.
    NavNode* m_Items[kWalkQueueSize];
    int m_Head = 0;
    int m_Count = 0;
};

/// Appends corners and stops the funnel when the output is full.
struct CornerOutput
{
    // The caller's arrays, not owned: three floats per corner here, one entry per corner in flags
    // and refs, either of which may be null.
    float* points;
    uint8_t* flags;
    NavPolyRef* refs;
    int max;
    int count = 0;

    bool full() const { return count >= max; }
    // Needs at least one corner, which holds because findPathCorners stores the start before
    // anything else.
    const float* last() const { return &points[(count - 1) * 3]; }
    // Does not test for room. Callers check full() first, except for the start corner, which fits
    // because maxCorners is known to be above 0.
    void append(const float* p, uint8_t flag, NavPolyRef ref)
    {
        VCopy(&points[count * 3], p);
        if (flags)
            flags[count] = flag;
        if (refs)
            refs[count] = ref;
        count++;
    }
    // Keeps the point and replaces its flag and ref, for a new corner that falls on the previous
    // one.
    void overwriteLast(uint8_t flag, NavPolyRef ref)
    {
        if (flags)
            flags[count - 1] = flag;
        if (refs)
            refs[count - 1] = ref;
    }
};
} // namespace

// Places the new interval before the first one that starts at or after its end, which keeps the
// list in order. With 51..204 in the list, -1..0 goes in front because 51 is not below 0, and
// 255..256 goes behind because 51 is below 256. A full list stays as it is.
void InsertPortalInterval(NavPortalInterval* list, int& count, int start, int end, NavPolyRef ref)
{
    if (count >= kNavMaxPortalIntervals)
        return;
    int at = 0;
    while (at < count && list[at].start < end)
        at++;
    std::memmove(&list[at + 1], &list[at], sizeof(NavPortalInterval) * size_t(count - at));
    list[at].ref = ref;
    list[at].start = int16_t(start);
    list[at].end = int16_t(end);
    count++;
}

// Pulls a string through the corridor: a funnel from the current apex narrows portal by portal,
// and when one side crosses the other, the crossed side's point becomes a corner and the next
// apex. The first corner is startPos; in an unbroken corridor the last is endPos with ref 0, if it
// fits. kNavBufferTooSmall is set whenever the output ends up full, even if the last corner just
// fitted.
NavStatus dtNavMeshQuery::findPathCorners(const float* startPos, const float* endPos, const NavPolyRef* path,
                                          int pathCount, float* corners, uint8_t* flags, NavPolyRef* refs,
                                          int* count, int maxCorners) const
{
    *count = 0;
    if (!path || pathCount <= 0 || !path[0] || !corners || maxCorners <= 0)
        return kNavFailure | kNavInvalidParam;
    CornerOutput out{corners, flags, refs, maxCorners};
    out.append(startPos, kNavCornerStart, path[0]);

    if (pathCount > 1)
    {
        // The funnel: the apex and its two sides, each with the polygon that follows it.
        struct Side
        {
            float point[3];
            // The polygon entered through the portal this point came from; 0 for the goal, which
            // is how the corner code below recognises the end.
            NavPolyRef ref;
            bool offMesh;
            // The portal this point came from, needed to restart the walk if the point becomes the
            // apex.
            int index;
        };
        float apex[3];
        VCopy(apex, startPos);
        Side sides[2]; // right, left
        for (Side& side : sides)
        {
            VCopy(side.point, startPos);
            side.ref = path[0];
            side.offMesh = false;
            side.index = 0;
        }

        for (int i = 0; i < pathCount; i++)
        {
            float portal[2][3]; // right, left
            bool offMesh = false;
            const bool last = i + 1 >= pathCount;
            if (last)
            {
                // The goal acts as a portal of zero width, so the last bends are found by the same
                // tests as the others.
                VCopy(portal[0], endPos);
                VCopy(portal[1], endPos);
            }
            else
            {
                if (NavStatusFailed(portalBetween(path[i], path[i + 1], portal[1], portal[0])))
                {
                    // The corridor breaks here: end on the last polygon that is still good.
                    float closest[3];
                    // Projects the goal onto this polygon instead. The corner gets no end flag,
                    // and kNavPartialResult tells the caller that the goal was not reached.
                    if (NavStatusFailed(projectToPolyBoundary(path[i], endPos, closest)))
                        return kNavFailure | kNavInvalidParam;
                    if (!out.full())
                        out.append(closest, 0, path[i]);
                    *count = out.count;
                    return kNavSuccess | kNavPartialResult | (out.full() ? kNavBufferTooSmall : 0);
                }
                offMesh = NavRefKind(path[i + 1]) == kNavPolyKindOffMesh;
                float t;
                // A start within 0.001 units of the first portal (the limit is squared) would give
                // the funnel sides without a useful direction, so that portal is skipped. An
                // off-mesh connection behind it still gets its entry corner, or it would be
                // missing from the output.
                if (i == 0 && DistancePointSegmentSqr2D(apex, portal[1], portal[0], t) < 1.0000001e-6f)
                {
                    if (offMesh)
                    {
                        if (SameCorner(out.last(), portal[1]))
                            out.overwriteLast(kNavCornerOffMeshEntry, path[1]);
                        else if (!out.full())
                            out.append(portal[1], kNavCornerOffMeshEntry, path[1]);
                    }
                    continue;
                }
            }
            const NavPolyRef nextRef = last ? 0 : path[i + 1];

            // The right side tightens while the new point lies to its left (area <= 0); the left
            // side is the mirror image. A point past the other side makes that side the apex.
            for (int k = 0; k < 2; k++)
            {
                Side& side = sides[k];
                const Side& other = sides[1 - k];
                // Flips the area for the left side, so one pair of tests serves both.
                const float sign = k == 0 ? 1.0f : -1.0f;
                if (sign * SideArea(apex, side.point, portal[k]) > 0)
                    continue;
                // A side that still sits on the apex has no direction and takes the point as it
                // is, which happens at the start and after a restart. Otherwise the point must not
                // have crossed the other side.
                if (SameCorner(apex, side.point) || sign * SideArea(apex, other.point, portal[k]) > 0)
                {
                    VCopy(side.point, portal[k]);
                    side.ref = nextRef;
                    side.offMesh = offMesh;
                    side.index = i;
                    continue;
                }
                // The apex moves onto the other side: a corner of its own unless it equals the
                // last one; the walk ends there at the end or when the output is full.
                VCopy(apex, other.point);
                const uint8_t flag =
                    other.ref == 0 ? kNavCornerEnd : (other.offMesh ? kNavCornerOffMeshEntry : 0);
                if (SameCorner(out.last(), apex))
                    out.overwriteLast(flag, other.ref);
                else
                {
                    if (!out.full())
                        out.append(apex, flag, other.ref);
                    if (out.full() || other.ref == 0)
                    {
                        *count = out.count;
                        return kNavSuccess | (out.full() ? kNavBufferTooSmall : 0);
                    }
                }
                const int apexIndex = other.index;
                // Both sides shrink to the new apex, so the next portal sets them afresh.
                for (Side& collapsed : sides)
                {
                    VCopy(collapsed.point, apex);
                    collapsed.index = apexIndex;
                }
                // The loop's i++ then goes on with the portal after the corner's own. Portals
                // between there and the old i are walked again, because they were judged from the
                // old apex.
                i = apexIndex;
                break;
            }
        }
    }

    // A corner already on the goal gives way to the end corner, which avoids a double and frees a
    // slot in a full output. In a one-polygon corridor whose start equals the goal, only the end
    // corner remains.
    if (SameCorner(out.last(), endPos))
        out.count--;
    if (!out.full())
        out.append(endPos, kNavCornerEnd, 0);
    *count = out.count;
    return kNavSuccess | (out.full() ? kNavBufferTooSmall : 0);
}

// Spreads breadth first from startRef and stops at the polygon that holds endPos in xz. If none is
// reached, the result is the point nearest to endPos on the edges that led no further. visited
// runs from startRef to the polygon of the result. The small pool is cleared, so nodes of an
// earlier walk are lost; on failure resultPos is not written.
NavStatus dtNavMeshQuery::slideAlongSurface(NavPolyRef startRef, const float* startPos, const float* endPos,
                                            const dtQueryFilter& filter, float* resultPos, NavPolyRef* visited,
                                            int* visitedCount, int maxVisited)
{
    *visitedCount = 0;
    if (!startRef || !m_Mesh->isValidRef(startRef))
        return kNavFailure | kNavInvalidParam;
    if (!passes(filter, startRef))
        return kNavFailure;

    m_SmallPool.clear();
    NavNode* start = m_SmallPool.getNode(startRef);
    start->parentAndState = kNavNodeClosed;
    WalkQueue queue;
    queue.push(start);

    float centre[3];
    VLerp(centre, startPos, endPos, 0.5f);
    // The search circle spans the move: from x 0 to x 4 it is centred on x 2 with radius 2 +
    // 0.001. Edges outside it are not crossed, which keeps the walk local.
    const float radius = VDist(startPos, endPos) * 0.5f + 0.001f;
    const float radiusSqr = radius * radius;
    float bestPos[3];
    VCopy(bestPos, startPos);
    float bestDist = FLT_MAX;
    NavNode* bestNode = nullptr;

    while (!queue.empty())
    {
        NavNode* cur = queue.pop();
        float verts[kNavMaxVertsPerPoly * 3];
        NavPolyRef neis[kNavMaxVertsPerPoly * kNeisPerEdge];
        const int nv = m_Mesh->polyOutline(cur->id, verts, neis, kNeisPerEdge);
        if (nv == 0)
            continue;
        if (PointInConvexPolygon2D(endPos, verts, nv))
        {
            bestNode = cur;
            // The point keeps the height of endPos; it is not lifted or lowered to the polygon.
            VCopy(bestPos, endPos);
            break;
        }
        for (int i = 0, j = nv - 1; i < nv; j = i++)
        {
            const float* vj = &verts[j * 3];
            const float* vi = &verts[i * 3];
            int counted = 0;
            for (int k = 0; k < kNeisPerEdge; k++)
            {
                const NavPolyRef ref = neis[j * kNeisPerEdge + k];
                if (!ref)
                    continue;
                NavNode* node = m_SmallPool.getNode(ref);
                if (!node || (node->parentAndState & kNavNodeClosed) || !passes(filter, ref))
                    continue;
                float t;
                if (DistancePointSegmentSqr2D(centre, vj, vi, t) > radiusSqr)
                    continue;
                counted++;
                node->setParentIndex(m_SmallPool.indexOf(cur));
                // Closed when queued, not when popped, so two polygons that share a neighbour
                // cannot queue it twice.
                node->parentAndState |= kNavNodeClosed;
                queue.push(node);
            }
            // Nothing was queued through this edge: it may be a wall, lie outside the circle, or
            // lead to a refused or already reached polygon. Its point nearest to endPos competes
            // for the result.
            if (counted == 0)
            {
                float t;
                const float d = DistancePointSegmentSqr2D(endPos, vj, vi, t);
                if (d < bestDist)
                {
                    VLerp(bestPos, vj, vi, t);
                    bestDist = d;
                    bestNode = cur;
                }
            }
        }
    }

    NavStatus status = kNavSuccess;
    // With no candidate at all, as for a start without an outline, the result is startPos and
    // visited stays empty.
    if (bestNode)
    {
        // Parents lead from the result back to the start. Once the chain is reversed,
        // parentIndex() names the next polygon and the loop lists them in walking order.
        const uint32_t head = m_SmallPool.reverseChain(bestNode, nullptr);
        int n = 0;
        for (const NavNode* node = m_SmallPool.nodeAt(head); node; node = m_SmallPool.nodeAt(node->parentIndex()))
        {
            if (n >= maxVisited)
            {
                status |= kNavBufferTooSmall;
                break;
            }
            visited[n++] = node->id;
            // Reaching the limit counts as too small even if this was the last node.
            if (n == maxVisited)
            {
                status |= kNavBufferTooSmall;
                break;
            }
        }
        *visitedCount = n;
    }
    VCopy(resultPos, bestPos);
    return status;
}

// Follows the segment in xz from polygon to polygon through the edge it leaves by. hit->t is the
// covered fraction, 1 if the segment ends inside a polygon. When an edge stops the ray, lastPoly
// is the polygon it was in and blockingPoly the one the filter refused, or 0 if nothing lies
// behind the edge. The filter is asked about polygons to be entered, not about startRef.
NavStatus dtNavMeshQuery::castRay(NavPolyRef startRef, const float* startPos, const float* endPos,
                                  const dtQueryFilter& filter, NavRaycastHit* hit, NavPolyRef* path, int* pathCount,
                                  int maxPath) const
{
    std::memset(hit, 0, sizeof(*hit));
    if (pathCount)
        *pathCount = 0;
    if (!startRef || !m_Mesh->isValidRef(startRef))
        return kNavFailure | kNavInvalidParam;

    NavPolyRef cur = startRef, prev = startRef, blocking = 0;
    float t = 0, cost = 0;
    int n = 0;
    NavStatus status = kNavSuccess;
    for (int step = 0; step < kMaxRaySteps; step++)
    {
        float verts[kNavMaxVertsPerPoly * 3];
        const int nv = m_Mesh->polyOutline(cur, verts, nullptr, 0);
        if (nv == 0)
        {
            blocking = cur;
            break;
        }
        float tmin, tmax;
        int segMin, segMax;
        if (!IntersectSegmentPolygon2D(startPos, endPos, verts, nv, tmin, tmax, segMin, segMax) && segMax != -1)
        {
            blocking = cur;
            break;
        }
        if (tmax > t)
        {
            // Stretches are weighted as fractions of the ray and the length is multiplied in at
            // the end: 10 units, half at cost 1 and half at cost 2, give (0.5 + 1) * 10 = 15.
            cost += (tmax - t) * filter.getAreaCost(m_Mesh->polyAreaOf(cur));
            t = tmax;
        }
        if (path)
        {
            // A full path drops further polygons, but the ray goes on, so t and the cost still
            // cover all of it.
            if (n < maxPath)
                path[n++] = cur;
            else
                status |= kNavBufferTooSmall;
        }
        // Without an exit edge the segment ends here, and this polygon is reported as both last
        // and blocking.
        if (segMax == -1)
        {
            t = 1;
            prev = blocking = cur;
            break;
        }

        const float* v0 = &verts[segMax * 3];
        // The modulo closes the outline: with four vertices, edge 3 runs from vertex 3 to vertex
        // 0.
        const float* v1 = &verts[((segMax + 1) % nv) * 3];
        NavPolyRef next = 0;
        for (const NavMeshLink* l = m_Mesh->firstLinkOf(cur); l; l = m_Mesh->linkAt(l->next))
        {
            if (l->edge != segMax || !l->ref || NavRefKind(l->ref) == kNavPolyKindOffMesh)
                continue;
            bool crosses = l->side == kNavLinkNoSide || (l->bmin == 0 && l->bmax == 255);
            // Sides 0 and 4 are measured along z, 2 and 6 along x. A partial link on another side
            // gets -1 and is not crossed.
            const int axis = (l->side == 0 || l->side == 4) ? 2 : ((l->side == 2 || l->side == 6) ? 0 : -1);
            if (!crosses && axis >= 0)
            {
                // bmin and bmax bound the linked part of the edge in 255ths. On an edge from z 0
                // to z 10, 51 and 204 give 2 to 8, so a ray leaving at z 7 passes and one at z 9
                // does not.
                float lo = v0[axis] + (v1[axis] - v0[axis]) * (l->bmin / 255.0f);
                float hi = v0[axis] + (v1[axis] - v0[axis]) * (l->bmax / 255.0f);
                // The edge may run down the axis, and the range test needs the smaller value
                // first.
                if (lo > hi)
                {
                    const float swap = lo;
                    lo = hi;
                    hi = swap;
                }
                const float at = startPos[axis] + (endPos[axis] - startPos[axis]) * tmax;
                crosses = at >= lo && at <= hi;
            }
            if (crosses)
            {
                next = l->ref;
                break;
            }
        }
        if (next && passes(filter, next))
        {
            prev = cur;
            cur = next;
            continue;
        }
        const float dx = v1[0] - v0[0], dz = v1[2] - v0[2];
        const float len = std::sqrt(dx * dx + dz * dz);
        if (len > 0)
        {
            // The edge direction (dx, dz) turned by a quarter: (0, 2) gives (1, 0). An edge of no
            // length leaves the zeros of the memset.
            hit->normal[0] = dz / len;
            hit->normal[1] = -dx / len;
        }
        prev = cur;
        blocking = next;
        break;
    }
    hit->t = t;
    hit->pathCost = cost * VDist(startPos, endPos);
    hit->lastPoly = prev;
    hit->blockingPoly = blocking;
    if (pathCount)
        *pathCount = n;
    return status;
}

// Collects startRef and the polygons reachable from it through portals within radius of centre in
// xz, breadth first. A polygon that overlaps one already kept is left out, so an upper floor
// reached by stairs does not land on top of the floor below. parents, if given, names the polygon
// an entry was reached from, 0 for startRef. Clears the small pool.
NavStatus dtNavMeshQuery::findNearbyPolys(NavPolyRef startRef, const float* centre, const dtQueryFilter& filter,
                                          NavPolyRef* refs, NavPolyRef* parents, int* count, int maxCount,
                                          float radius)
{
    *count = 0;
    if (!startRef || !m_Mesh->isValidRef(startRef))
        return kNavFailure | kNavInvalidParam;
    m_SmallPool.clear();
    NavNode* start = m_SmallPool.getNode(startRef);
    start->parentAndState = kNavNodeClosed;
    WalkQueue queue;
    queue.push(start);

    NavStatus status = kNavSuccess;
    int n = 0;
    if (maxCount <= 0)
        status |= kNavBufferTooSmall;
    else
    {
        refs[0] = startRef;
        if (parents)
            parents[0] = 0;
        n = 1;
    }
    const float radiusSqr = radius * radius;

    while (!queue.empty())
    {
        NavNode* cur = queue.pop();
        for (const NavMeshLink* l = m_Mesh->firstLinkOf(cur->id); l; l = m_Mesh->linkAt(l->next))
        {
            const NavPolyRef target = l->ref;
            if (!target || NavRefKind(target) == kNavPolyKindOffMesh)
                continue;
            NavNode* node = m_SmallPool.getNode(target);
            if (!node || (node->parentAndState & kNavNodeClosed) || !passes(filter, target))
                continue;
            float left[3], right[3], t;
            if (NavStatusFailed(portalOfLink(cur->id, target, *l, left, right)) ||
                DistancePointSegmentSqr2D(centre, left, right, t) > radiusSqr)
                continue;
            // Closed before the overlap test, so a rejected polygon is not tried again through
            // another portal.
            node->parentAndState |= kNavNodeClosed;
            node->setParentIndex(m_SmallPool.indexOf(cur));

            float verts[kNavMaxVertsPerPoly * 3];
            const int nv = m_Mesh->polyOutline(target, verts, nullptr, 0);
            bool overlaps = false;
            for (int k = 0; k < n && !overlaps; k++)
            {
                // Kept polygons that cur links to are spared the overlap test.
                bool linked = false;
                for (const NavMeshLink* c = m_Mesh->firstLinkOf(cur->id); c && !linked; c = m_Mesh->linkAt(c->next))
                    linked = c->ref == refs[k];
                if (linked)
                    continue;
                float other[kNavMaxVertsPerPoly * 3];
                const int no = m_Mesh->polyOutline(refs[k], other, nullptr, 0);
                overlaps = nv >= 3 && no >= 3 && OverlapConvexPolygons2D(verts, nv, other, no);
            }
            if (overlaps)
                continue;
            // A polygon that finds no room is still queued, so the walk goes on past it and only
            // the status shows the loss.
            if (n < maxCount)
            {
                refs[n] = target;
                if (parents)
                    parents[n] = cur->id;
                n++;
            }
            else
                status |= kNavBufferTooSmall;
            queue.push(node);
        }
    }
    *count = n;
    return status;
}

// Writes edges of the polygon as six floats, two end points. Without segmentRefs only walls are
// stored; with it portals come too, carrying the neighbour's ref, and walls carry 0. An off-mesh
// connection is refused as an invalid parameter.
NavStatus dtNavMeshQuery::wallSegments(NavPolyRef ref, const dtQueryFilter& filter, float* segments,
                                       NavPolyRef* segmentRefs, int* count, int maxSegments) const
{
    *count = 0;
    const dtMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavRefKind(ref) == kNavPolyKindOffMesh || NavStatusFailed(m_Mesh->resolveRef(ref, &tile, &poly)))
        return kNavFailure | kNavInvalidParam;
    NavStatus status = kNavSuccess;
    int n = 0;
    // Segments beyond maxSegments are dropped and leave only the status bit, so count never
    // exceeds the arrays.
    auto store = [&](const float* a, const float* b, NavPolyRef segmentRef) {
        if (n >= maxSegments)
        {
            status |= kNavBufferTooSmall;
            return;
        }
        VCopy(&segments[n * 6], a);
        VCopy(&segments[n * 6 + 3], b);
        if (segmentRefs)
            segmentRefs[n] = segmentRef;
        n++;
    };
    const NavPolyRef base = m_Mesh->tileRefBase(tile);
    const int nv = poly->vertCount;
    for (int i = 0, j = nv - 1; i < nv; j = i++)
    {
        const float* vj = &tile->verts[poly->verts[j] * 3];
        const float* vi = &tile->verts[poly->verts[i] * 3];
        // Slot j belongs to the edge from vertex j to vertex i, which is why j trails i and starts
        // at the last vertex.
        const uint16_t code = poly->neis[j];
        if (!(code & kNavExternalLink))
        {
            // The code is the neighbour's index plus one: 5 means polygon 4 of the same tile, 0
            // means no neighbour.
            const NavPolyRef neighbour = code ? (base | NavPolyRef(code - 1)) : 0;
            if (segmentRefs)
                store(vj, vi, neighbour);
            else if (!neighbour || !passes(filter, neighbour))
                store(vj, vi, 0);
            continue;
        }
        // An external edge can have several neighbours, with each link covering bmin to bmax of
        // it, so the walls are the gaps between the sorted intervals.
        NavPortalInterval intervals[kNavMaxPortalIntervals];
        int ni = 0;
        for (const NavMeshLink* l = m_Mesh->firstLinkOf(ref); l; l = m_Mesh->linkAt(l->next))
            if (l->edge == j && l->ref && NavRefKind(l->ref) != kNavPolyKindOffMesh && passes(filter, l->ref))
                InsertPortalInterval(intervals, ni, l->bmin, l->bmax, l->ref);
        // Guards just outside the edge turn the stretches before the first link and after the last
        // into ordinary gaps. A single link over 51..204 leaves walls from 0 to 0.2 and from 0.8
        // to 1 of the edge; without links the whole edge is one wall.
        InsertPortalInterval(intervals, ni, -1, 0, 0);
        InsertPortalInterval(intervals, ni, 255, 256, 0);
        for (int k = 1; k < ni; k++)
        {
            const NavPortalInterval& prev = intervals[k - 1];
            const NavPortalInterval& cur = intervals[k];
            float a[3], b[3];
            // The guards have ref 0 and are therefore not stored as portals.
            if (segmentRefs && cur.ref)
            {
                VLerp(a, vj, vi, cur.start / 255.0f);
                VLerp(b, vj, vi, cur.end / 255.0f);
                store(a, b, cur.ref);
            }
            if (prev.end != cur.start)
            {
                VLerp(a, vj, vi, prev.end / 255.0f);
                VLerp(b, vj, vi, cur.start / 255.0f);
                store(a, b, 0);
            }
        }
    }
    *count = n;
    return status;
}
} // namespace nav

// How links are made and unmade: inside a tile, across tile borders (matched by the height
// profiles of the edges' detail polylines) and between polygons and off-mesh links.
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshGeometry.h"

namespace nav
{
namespace
{
// Serves as the largest gap across the border between matching edges and as the amount trimmed
// from each end of an overlap, so edges that merely meet at a corner do not link.
constexpr float kBorderMargin = 0.01f;
// Counts the two corners as well, so at most 62 detail vertices of an edge are considered.
constexpr int kMaxPolylineEntries = 64;

// NaN fails the first comparison and becomes 0, which keeps the later conversion to a byte
// defined.
inline float Clamp01(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

// The border axis of a side: x for the sides facing along x (0, 4), z for 2 and 6.
inline bool FacesAlongX(int side) { return side == 0 || side == 4; }
inline bool FacesAlongZ(int side) { return side == 2 || side == 6; }

float BorderPosition(const float* p, int side)
{
    if (FacesAlongX(side))
        return p[0];
    if (FacesAlongZ(side))
        return p[2];
    return 0;
}

// The low 20 bits of a reference hold the polygon index, so clearing them leaves the tile's base.
// The kind test keeps off-mesh references out.
inline bool InTile(NavPolyRef ref, NavPolyRef tileBase)
{
    return ref != 0 && NavRefKind(ref) == kNavPolyKindGround && (ref & ~NavPolyRef(0xFFFFF)) == tileBase;
}
} // namespace

// Turns a polyline into (position along the border, height) pairs running in ascending position,
// so that edges of facing tiles can be compared whichever way they run. On side 0, points at z =
// 5, 3, 1 come out as 1, 3, 5. Only the two end points decide the direction. pairs needs room for
// count * 2 floats.
void ProjectEdgeProfile(float* pairs, const float* polyline, int count, int side)
{
    if (!FacesAlongX(side) && !FacesAlongZ(side))
    {
        for (int i = 0; i < count * 2; i++)
            pairs[i] = 0;
        return;
    }
    const int axis = FacesAlongX(side) ? 2 : 0; // along the border: z for sides 0 and 4
    const bool forward = count > 0 && polyline[axis] < polyline[(count - 1) * 3 + axis];
    for (int i = 0; i < count; i++)
    {
        const float* p = &polyline[(forward ? i : count - 1 - i) * 3];
        pairs[i * 2] = p[axis];
        pairs[i * 2 + 1] = p[1];
    }
}

// Indexes the tile's border edges by side, then links polygons that share an inner edge. It has to
// run before linkBorderEdges, which uses both the index and the list heads made here. False means
// the block could not be allocated; running out of links merely leaves edges unlinked.
bool dtNavMesh::linkInteriorEdges(dtMeshTile* tile)
{
    const int polyCount = tile->header->polyCount;
    // The border edges by side (a counting sort keeps polygon and edge order within a side),
    // so that linking a side visits its edges alone.
    int32_t* start = tile->borderStart;
    // Nine entries for eight sides: side s owns the border edges from start[s] up to, but not
    // including, start[s + 1].
    for (int s = 0; s < 9; s++)
        start[s] = 0;
    for (int i = 0; i < polyCount; i++)
    {
        const NavMeshPoly& p = tile->polys[i];
        for (int j = 0; j < p.vertCount; j++)
            if (p.neis[j] & kNavExternalLink)
                start[(p.neis[j] & 0xFF) + 1]++;
    }
    // Counts were stored one slot late, so a running sum turns them into starts. Two edges on side
    // 0 and three on side 2 give 0, 2, 2, 5, 5 and so on: side 1 is empty and start[8] is the
    // total.
    for (int s = 0; s < 8; s++)
        start[s + 1] += start[s];
    if (polyCount > 0)
    {
        // One block holds a list head per polygon followed by the border entries. borderEdges
        // points into it and must not be freed on its own.
        tile->polyLinks = static_cast<int32_t*>(NavAlloc(sizeof(int32_t) * (size_t(polyCount) + size_t(start[8]))));
        if (!tile->polyLinks)
            return false;
        for (int i = 0; i < polyCount; i++)
            tile->polyLinks[i] = -1;
        uint32_t* border = reinterpret_cast<uint32_t*>(tile->polyLinks + polyCount);
        tile->borderEdges = border;
        // Separate write positions, because start has to keep the beginnings of the sides.
        int32_t next[8];
        for (int s = 0; s < 8; s++)
            next[s] = start[s];
        for (int i = 0; i < polyCount; i++)
        {
            const NavMeshPoly& p = tile->polys[i];
            // An entry packs the polygon index above three bits of edge number: polygon 5, edge 2
            // is stored as 42.
            for (int j = 0; j < p.vertCount; j++)
                if (p.neis[j] & kNavExternalLink)
                    border[next[p.neis[j] & 0xFF]++] = uint32_t(i) << 3 | uint32_t(j);
        }
    }
    const NavPolyRef base = tileRefBase(tile);
    for (int i = 0; i < polyCount; i++)
    {
        const NavMeshPoly& p = tile->polys[i];
        // Links are pushed at the front of the list, so walking the edges backwards leaves them in
        // ascending edge order.
        for (int j = p.vertCount - 1; j >= 0; j--)
        {
            // An inner code is the neighbour's polygon index plus one, which frees 0 to mean no
            // neighbour: code 8 leads to polygon 7.
            const uint16_t code = p.neis[j];
            if (code == 0 || (code & kNavExternalLink))
                continue;
            const int32_t index = allocLink();
            if (index < 0)
                continue;
            NavMeshLink& l = m_Links[index];
            l.ref = base | NavPolyRef(code - 1);
            l.edge = uint8_t(j);
            l.side = kNavLinkNoSide;
            l.bmin = l.bmax = 0;
            l.next = tile->polyLinks[i];
            tile->polyLinks[i] = index;
        }
    }
    return true;
}

/// A border edge of a target tile, with its height profile along the border once made.
struct dtNavMesh::BorderEdge
{
    int32_t poly, edge;
    float border;         ///< position across the border line
    float lo, hi;         ///< span of its corners along the border
    int32_t profileCount; ///< -1 until the profile is made; 0 for an edge without a polyline
    float profile[kMaxEdgePoints * 2];
};

// Links go one way, from tile to target; the way back takes a second call with the tiles swapped
// and the opposite side. Tiles of different surfaces are left unconnected.
void dtNavMesh::linkBorderEdges(dtMeshTile* tile, dtMeshTile* target, int side)
{
    if (!tile || !target || tile->surfaceID != target->surfaceID || side < 0 || side > 7 || !tile->borderEdges)
        return;
    // Opposite sides are four apart, modulo eight: side 6 faces side 2.
    const int targetSide = (side + 4) & 7;
    // The target's edges facing back, gathered once for every edge of the tile on this side.
    const int edgeCount = collectBorderEdges(target, targetSide);
    // Covers both a target without usable edges (0) and a scratch buffer that could not grow (-1).
    if (edgeCount <= 0)
        return;
    const int axis = FacesAlongZ(side) ? 0 : 2;
    for (int32_t e = tile->borderStart[side]; e < tile->borderStart[side + 1]; e++)
    {
        const int i = int(tile->borderEdges[e] >> 3), j = int(tile->borderEdges[e] & 7);
        const NavMeshPoly& p = tile->polys[i];
        float polyline[kMaxEdgePoints * 3];
        int count = 0;
        // If this fails, count stays 0 and the search below finds no matches.
        edgeDetailPolyline(tile, i, j, polyline, &count, kMaxEdgePoints);
        NavPolyRef refs[kMaxBorderMatches];
        float intervals[kMaxBorderMatches * 2];
        const int matches =
            findBorderMatches(polyline, count, target, targetSide, edgeCount, refs, intervals, kMaxBorderMatches);
        const float* a = &tile->verts[p.verts[j] * 3];
        const float* b = &tile->verts[p.verts[(j + 1) % p.vertCount] * 3];
        for (int k = 0; k < matches; k++)
        {
            const int32_t index = allocLink();
            if (index < 0)
                continue;
            // Converts the shared span from border coordinates to fractions of the edge from a to
            // b. An edge running downwards yields them swapped, hence the ordering below. From z =
            // 10 to z = 2 with the span 4 to 8, t0 is 0.75 and t1 is 0.25, stored as bmin 63 and
            // bmax 191.
            const float t0 = (intervals[k * 2] - a[axis]) / (b[axis] - a[axis]);
            const float t1 = (intervals[k * 2 + 1] - a[axis]) / (b[axis] - a[axis]);
            NavMeshLink& l = m_Links[index];
            l.ref = refs[k];
            l.edge = uint8_t(j);
            l.side = uint8_t(side);
            l.bmin = uint8_t(255.0f * Clamp01(t0 < t1 ? t0 : t1));
            l.bmax = uint8_t(255.0f * Clamp01(t0 < t1 ? t1 : t0));
            l.next = tile->polyLinks[i];
            tile->polyLinks[i] = index;
        }
    }
}

// Fills the scratch array m_BorderEdges with the target's edges on one side and returns their
// number, or -1 when memory runs out. Each successful gathering overwrites the previous one, so
// findBorderMatches must be used before another target or side is collected.
int dtNavMesh::collectBorderEdges(const dtMeshTile* target, int side)
{
    // Diagonal sides have no border line to match along; such edges stay unlinked.
    if (!target || !target->borderEdges || (!FacesAlongX(side) && !FacesAlongZ(side)))
        return 0;
    const int n = target->borderStart[side + 1] - target->borderStart[side];
    if (n > m_BorderEdgeCapacity)
    {
        // The array grows to 64 entries or more and is reused by later calls. The member is
        // replaced only after success, so a failed reallocation does not overwrite it with null.
        const int32_t capacity = n > 64 ? n : 64;
        void* grown = NavRealloc(m_BorderEdges, sizeof(BorderEdge) * size_t(capacity));
        if (!grown)
            return -1;
        m_BorderEdges = static_cast<BorderEdge*>(grown);
        m_BorderEdgeCapacity = capacity;
    }
    const int axis = FacesAlongX(side) ? 2 : 0;
    for (int c = 0; c < n; c++)
    {
        const uint32_t entry = target->borderEdges[target->borderStart[side] + c];
        const int i = int(entry >> 3), k = int(entry & 7);
        const NavMeshPoly& p = target->polys[i];
        const float* v0 = &target->verts[p.verts[k] * 3];
        const float* v1 = &target->verts[p.verts[(k + 1) % p.vertCount] * 3];
        BorderEdge& e = m_BorderEdges[c];
        e.poly = i;
        e.edge = k;
        // One corner is enough, as the edge is taken to run along the border line.
        e.border = BorderPosition(v0, side);
        e.lo = v0[axis] < v1[axis] ? v0[axis] : v1[axis];
        e.hi = v0[axis] > v1[axis] ? v0[axis] : v1[axis];
        // Profiles are left to findBorderMatches, so edges rejected by position or span never cost
        // a detail polyline.
        e.profileCount = -1;
    }
    return n;
}

// Finds the target polygons whose edges meet the given polyline, going from cheap tests on
// position and span to a comparison of height profiles. m_BorderEdges must hold the edges
// collected for this same target and side, with edgeCount as returned. Matches beyond maxMatches
// are dropped.
int dtNavMesh::findBorderMatches(const float* polyline, int count, const dtMeshTile* target, int side, int edgeCount,
                                 NavPolyRef* refs, float* intervals, int maxMatches)
{
    if (count <= 1 || !target || (!FacesAlongX(side) && !FacesAlongZ(side)))
        return 0;
    count = count < kMaxEdgePoints ? count : kMaxEdgePoints;
    const float h = m_Params.cellSize;
    float profileA[kMaxEdgePoints * 2];
    ProjectEdgeProfile(profileA, polyline, count, side);
    const float borderA = BorderPosition(polyline, side);
    float minA = profileA[0], maxA = profileA[0];
    // Every point is scanned because the profile's direction was chosen from its ends alone; inner
    // points are not guaranteed to lie between them.
    for (int i = 1; i < count; i++)
    {
        minA = profileA[i * 2] < minA ? profileA[i * 2] : minA;
        maxA = profileA[i * 2] > maxA ? profileA[i * 2] : maxA;
    }
    const NavPolyRef base = tileRefBase(target);
    int found = 0;
    int matchedPoly = -1; // a polygon matches once, by its first matching edge
    for (int c = 0; c < edgeCount; c++)
    {
        BorderEdge& e = m_BorderEdges[c];
        // Remembering just the last matched polygon is enough because the border index keeps the
        // edges of one polygon next to each other.
        if (e.poly == matchedPoly || std::fabs(e.border - borderA) > kBorderMargin)
            continue;
        // Every point of B's polyline lies within 0.01 of its corners' span along the border,
        // and touching segments overlap by 0.02: edges that end short of A cannot match.
        if (e.hi + kBorderMargin < minA || e.lo - kBorderMargin > maxA)
            continue;
        // The profile is made on first use and kept in the scratch entry, so further edges of the
        // tile compare against it without rebuilding it.
        if (e.profileCount < 0)
        {
            float polylineB[kMaxEdgePoints * 3];
            int countB = 0;
            edgeDetailPolyline(target, e.poly, e.edge, polylineB, &countB, kMaxEdgePoints);
            if (countB > 0)
                ProjectEdgeProfile(e.profile, polylineB, countB, side);
            e.profileCount = countB;
        }
        const int countB = e.profileCount;
        if (countB == 0)
            continue;
        const float* profileB = e.profile;
        bool matched = false;
        for (int sa = 0; sa + 1 < count && !matched; sa++)
        {
            const float* a0 = &profileA[sa * 2];
            const float* a1 = &profileA[sa * 2 + 2];
            for (int sb = 0; sb + 1 < countB && !matched; sb++)
            {
                const float* b0 = &profileB[sb * 2];
                const float* b1 = &profileB[sb * 2 + 2];
                // The overlap of the two segments, shortened at both ends. Passing the test below
                // requires both segments to be about 0.02 long or more, which also keeps the slope
                // divisions away from zero.
                const float lo = (a0[0] > b0[0] ? a0[0] : b0[0]) + kBorderMargin;
                const float hi = (a1[0] < b1[0] ? a1[0] : b1[0]) - kBorderMargin;
                if (lo > hi)
                    continue;
                const float slopeA = (a1[1] - a0[1]) / (a1[0] - a0[0]);
                const float slopeB = (b1[1] - b0[1]) / (b1[0] - b0[0]);
                const float dLo = (b0[1] + (lo - b0[0]) * slopeB) - (a0[1] + (lo - a0[0]) * slopeA);
                const float dHi = (b0[1] + (hi - b0[0]) * slopeB) - (a0[1] + (hi - a0[0]) * slopeA);
                // Heights match when the profiles cross within the overlap or come within one cell
                // size at either end. With h = 0.2, differences of 0.5 and -0.4 match by crossing
                // and 0.5 and 0.1 by the near end, but 0.5 and 0.3 do not match.
                if (dLo * dHi < 0 || dHi * dHi <= h * h || dLo * dLo <= h * h)
                    matched = true;
            }
        }
        if (!matched)
            continue;
        matchedPoly = e.poly;
        if (found < maxMatches)
        {
            refs[found] = base | NavPolyRef(e.poly);
            // The interval spans the overlap of the whole profiles, not just of the segments that
            // matched, and is not shortened by the margin.
            const float firstA = profileA[0], firstB = profileB[0];
            const float lastA = profileA[(count - 1) * 2], lastB = profileB[(countB - 1) * 2];
            intervals[found * 2] = firstA > firstB ? firstA : firstB;
            intervals[found * 2 + 1] = lastA < lastB ? lastA : lastB;
            found++;
        }
    }
    return found;
}

// Builds the edge's outline from its two corners and the detail vertices lying on it in xz,
// ordered from the first corner to the second, then thins it to maxPoints. points needs room for
// maxPoints * 3 floats. Invalid arguments leave count at 0.
NavStatus dtNavMesh::edgeDetailPolyline(const dtMeshTile* tile, int polyIndex, int edge, float* points, int* count,
                                        int maxPoints) const
{
    *count = 0;
    if (!tile || polyIndex < 0 || polyIndex >= tile->header->polyCount || maxPoints < 2)
        return kNavFailure | kNavInvalidParam;
    const NavMeshPoly& p = tile->polys[polyIndex];
    if (edge < 0 || edge >= p.vertCount)
        return kNavFailure | kNavInvalidParam;
    const float* a = &tile->verts[p.verts[edge] * 3];
    const float* b = &tile->verts[p.verts[(edge + 1) % p.vertCount] * 3];
    const float dx = b[0] - a[0], dz = b[2] - a[2];
    const float length = std::sqrt(dx * dx + dz * dz);
    // For an edge without length every t becomes 0, so no detail vertex passes the range test and
    // the two corners remain.
    const float inv = length > 0 ? 1.0f / length : 0.0f;

    struct Entry
    {
        float t;
        float p[3];
    };
    Entry list[kMaxPolylineEntries];
    int n = 2;
    list[0] = {0.0f, {a[0], a[1], a[2]}};
    list[1] = {1.0f, {b[0], b[1], b[2]}};
    const NavMeshPolyDetail& d = tile->detailMeshes[polyIndex];
    for (uint32_t v = 0; v < d.vertCount; v++)
    {
        const float* q = &tile->detailVerts[(size_t(d.vertBase) + v) * 3];
        float segT;
        // The limit is a squared distance, so a vertex may lie up to 0.01 off the edge. The
        // negated comparison also rejects NaN.
        if (!(DistancePointSegmentSqr2D(q, a, b, segT) < 1e-4f) || n >= kMaxPolylineEntries)
            continue;
        const float qx = q[0] - a[0], qz = q[2] - a[2];
        const float t = inv * std::sqrt(qx * qx + qz * qz);
        // Vertices at the ends would repeat the corners already in the list.
        if (!(t >= 1e-4f && t <= 0.9999f))
            continue;
        // As t lies strictly between 0 and 1, the insertion point falls between the corners, which
        // therefore stay first and last.
        int at = 0;
        while (at < n && list[at].t < t)
            at++;
        std::memmove(&list[at + 1], &list[at], sizeof(Entry) * size_t(n - at));
        list[at] = {t, {q[0], q[1], q[2]}};
        n++;
    }
    // Removes the inner point nearest to the line between its neighbours, the one whose loss
    // changes the shape least, and measures again after each removal. Corners are never
    // candidates, and since maxPoints is at least 2 an inner point exists whenever the loop runs.
    while (n > maxPoints)
    {
        int drop = 1;
        float best = 0;
        for (int i = 1; i + 1 < n; i++)
        {
            float segT;
            const float dist = DistancePointSegmentSqr(list[i].p, list[i - 1].p, list[i + 1].p, segT);
            if (i == 1 || dist < best)
            {
                best = dist;
                drop = i;
            }
        }
        std::memmove(&list[drop], &list[drop + 1], sizeof(Entry) * size_t(n - drop - 1));
        n--;
    }
    for (int i = 0; i < n; i++)
        std::memcpy(&points[i * 3], list[i].p, sizeof(float) * 3);
    *count = n;
    return kNavSuccess;
}

// Removes the first link in the list of from that leads to to, and does nothing if there is none.
// Two links between the same pair need two calls, which the callers make by calling once per link
// they remove.
void dtNavMesh::removeLinkTo(NavPolyRef from, NavPolyRef to)
{
    int32_t* head = linkHeadOf(from);
    if (!head)
        return;
    // Walking by the address of the pointer that leads to each link lets the head be unhooked like
    // any other link.
    for (int32_t* at = head; *at != -1; at = &m_Links[*at].next)
    {
        const int32_t index = *at;
        if (m_Links[index].ref != to)
            continue;
        *at = m_Links[index].next;
        if (NavRefKind(from) == kNavPolyKindOffMesh)
        {
            // A link owned by an off-mesh link stores its end number in edge, 0 for the start.
            // Clearing that end's reference makes it pending again, and it must happen before the
            // link is freed.
            NavMeshOffMeshLink* o = offMeshSlotOf(from);
            (m_Links[index].edge == 0 ? o->startRef : o->endRef) = 0;
        }
        freeLink(index);
        return;
    }
}

void dtNavMesh::unlinkTile(dtMeshTile* tile)
{
    const NavPolyRef base = tileRefBase(tile);
    for (int i = 0; i < tile->header->polyCount; i++)
    {
        // The list is taken off the polygon first, so a link back to itself finds nothing.
        int32_t index = tile->polyLinks[i];
        tile->polyLinks[i] = -1;
        while (index != -1)
        {
            // Read before the link is freed, since its fields cannot be relied on afterwards.
            const int32_t next = m_Links[index].next;
            removeLinkTo(m_Links[index].ref, base | NavPolyRef(i));
            freeLink(index);
            index = next;
        }
    }
}

// Detaches off-mesh ends resting on the tile by searching from the off-mesh side. This also
// reaches ends to which the polygon has no link back, such as the far end of a one-way link, which
// unlinkTile cannot find from the polygon lists.
void dtNavMesh::unlinkOffMeshLinksOfTile(dtMeshTile* tile)
{
    const NavPolyRef base = tileRefBase(tile);
    for (int32_t slot = m_FirstActiveOffMesh; slot != -1; slot = m_OffMesh[slot].next)
    {
        NavMeshOffMeshLink& o = m_OffMesh[slot];
        const NavPolyRef offRef = offMeshRefOf(slot);
        for (int end = 0; end < 2; end++)
        {
            NavPolyRef& endRef = end == 0 ? o.startRef : o.endRef;
            if (!InTile(endRef, base))
                continue;
            // The position advances only past links that are kept; after a removal it already
            // refers to the next one.
            for (int32_t* at = &o.firstLink; *at != -1;)
            {
                const int32_t index = *at;
                if (m_Links[index].edge != end)
                {
                    at = &m_Links[index].next;
                    continue;
                }
                // Saved first, because the link is freed before the polygon's link back is
                // removed.
                const NavPolyRef target = m_Links[index].ref;
                *at = m_Links[index].next;
                freeLink(index);
                removeLinkTo(target, offRef);
            }
            // Pending again, also when its link could not be made.
            endRef = 0;
        }
    }
}

// Tries to attach each end that is still pending to the nearest polygon within the walkable radius
// and climb. An attached end is skipped, so repeated calls do not link it twice.
void dtNavMesh::linkOffMeshLink(int slot)
{
    NavMeshOffMeshLink& o = m_OffMesh[slot];
    const NavPolyRef offRef = offMeshRefOf(slot);
    const float r = m_Params.walkableRadius, climb = m_Params.walkableClimb;
    const float extents[3] = {r, climb, r};
    for (int end = 0; end < 2; end++)
    {
        NavPolyRef& endRef = end == 0 ? o.startRef : o.endRef;
        if (endRef != 0)
            continue;
        const float* point = end == 0 ? o.start : o.end;
        float nearest[3];
        const NavPolyRef poly = findNearestPoly(point, extents, nearest);
        if (!poly)
            continue;
        const float dx = nearest[0] - point[0], dz = nearest[2] - point[2];
        // The search box reaches further at its corners than the radius allows, so the distance is
        // checked again. With r = 0.5, an offset of 0.4 in both x and z gives 0.32, above 0.25,
        // and is refused.
        if (!(dx * dx + dz * dz <= r * r) || !(std::fabs(nearest[1] - point[1]) <= climb))
            continue;
        int32_t* polyHead = linkHeadOf(poly);
        if (!polyHead)
            continue;
        // Without its own link the end stays pending, so the next tile addition retries it.
        const int32_t own = allocLink();
        if (own < 0)
            continue;
        NavMeshLink& l = m_Links[own];
        l.ref = poly;
        // Here edge holds the end number rather than a polygon edge; removal depends on it to tell
        // the ends apart.
        l.edge = uint8_t(end);
        l.side = kNavLinkNoSide;
        l.bmin = l.bmax = 0;
        l.next = o.firstLink;
        o.firstLink = own;
        std::memcpy(end == 0 ? o.snappedStart : o.snappedEnd, nearest, sizeof(nearest));
        endRef = poly;
        // The polygon at the start always gets a link onto the connection. The one at the end gets
        // it only when bit 0 of direction is set, which opens the way back.
        if (end == 0 || (o.direction & 1))
        {
            const int32_t back = allocLink();
            if (back < 0)
                continue;
            polyHead = linkHeadOf(poly);
            NavMeshLink& lb = m_Links[back];
            lb.ref = offRef;
            lb.edge = uint8_t(end);
            lb.side = kNavLinkNoSide;
            lb.bmin = lb.bmax = 0;
            lb.next = *polyHead;
            *polyHead = back;
        }
    }
}

// Removes the off-mesh link's own links and those leading to it from polygons. startRef and endRef
// keep their values, so this alone does not make the ends pending.
void dtNavMesh::unlinkOffMeshLink(int slot)
{
    NavMeshOffMeshLink& o = m_OffMesh[slot];
    const NavPolyRef offRef = offMeshRefOf(slot);
    int32_t index = o.firstLink;
    o.firstLink = -1;
    while (index != -1)
    {
        const int32_t next = m_Links[index].next;
        removeLinkTo(m_Links[index].ref, offRef);
        freeLink(index);
        index = next;
    }
}

// Goes through the active off-mesh links and retries those with an unattached end, marked by a
// zero reference. Ends that still find no polygon stay pending for a later call.
void dtNavMesh::linkPendingOffMeshLinks()
{
    for (int32_t slot = m_FirstActiveOffMesh; slot != -1; slot = m_OffMesh[slot].next)
        if (m_OffMesh[slot].startRef == 0 || m_OffMesh[slot].endRef == 0)
            linkOffMeshLink(slot);
}
} // namespace nav

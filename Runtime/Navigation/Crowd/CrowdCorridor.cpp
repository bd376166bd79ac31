/*
 * Keeps an agent's polygon path in step with its position on the navmesh. Slides, rays and
 * searches start from the first polygon together with the position, so the two have to match; the
 * merge functions replace only the start of the path and shift the tail behind it. SetCorridor
 * installs a whole path, MovePosition advances it, FindCorners reads the next turns from it and
 * the two optimisers shorten its start. A stamp taken from the mesh's off-mesh change count tells
 * when the path is out of date. The path buffer is owned here, the mesh is only referenced.
 */
#include "Runtime/Navigation/Crowd/CrowdCorridor.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshVector.h"

namespace nav
{
namespace
{
// Corners this close to the agent (squared, xz) are reached already.
constexpr float kReachedCornerDistSqr = 1e-4f;
// Fraction of the ray that must be free for its end to count as visible; just under 1 leaves room
// for rounding.
constexpr float kVisibleRayT = 0.99f;

/// The furthest polygon of path that visited also holds, and the earliest visited index of it.
bool FindFurthestCommon(const NavPolyRef* path, int count, const NavPolyRef* visited, int visitedCount,
                        int& furthestPath, int& furthestVisited)
{
    // The path is scanned from its end, so the first match is the furthest. The inner loop runs on
    // after a match, which leaves the lowest visited index when a polygon was visited twice.
    for (int i = count - 1; i >= 0; i--)
    {
        bool found = false;
        for (int j = visitedCount - 1; j >= 0; j--)
            if (path[i] == visited[j])
            {
                furthestPath = i;
                furthestVisited = j;
                found = true;
            }
        if (found)
            return true;
    }
    return false;
}

/// Moves path[orig ..] to path[req ..] within the capacity; returns the new count.
int ShiftTail(NavPolyRef* path, int count, int capacity, int& req, int orig)
{
    // req is clamped in place because the callers then write that many entries at the front. When
    // start and tail together exceed the capacity, the end of the tail is cut.
    if (req > capacity)
        req = capacity;
    int size = count - orig;
    if (size < 0)
        size = 0;
    if (req + size > capacity)
        size = capacity - req;
    if (size > 0)
        std::memmove(path + req, path + orig, sizeof(NavPolyRef) * size_t(size));
    return req + size;
}
} // namespace

int MergeCorridorStartMoved(NavPolyRef* path, int count, int capacity, const NavPolyRef* visited,
                            int visitedCount)
{
    int furthestPath = -1, furthestVisited = -1;
    if (!FindFurthestCommon(path, count, visited, visitedCount, furthestPath, furthestVisited))
        return count;
    // The visited polygons from the common one on are written backwards, so the polygon reached
    // last comes first. Path A B C D with visited A B C gives req 1 and orig 3, hence C D; path A
    // B C with visited A X gives X A B C, a way back to the old path.
    int req = visitedCount - furthestVisited;
    const int orig = furthestPath + 1 < count ? furthestPath + 1 : count;
    const int n = ShiftTail(path, count, capacity, req, orig);
    for (int i = 0; i < req; i++)
        path[i] = visited[visitedCount - 1 - i];
    return n;
}

int MergeCorridorStartShortcut(NavPolyRef* path, int count, int capacity, const NavPolyRef* visited,
                               int visitedCount)
{
    int furthestPath = -1, furthestVisited = -1;
    // Without a common polygon, or with it first in visited, there is nothing to put in front of
    // it.
    if (!FindFurthestCommon(path, count, visited, visitedCount, furthestPath, furthestVisited) ||
        furthestVisited <= 0)
        return count;
    int req = furthestVisited;
    // The common polygon stays as the first of the tail, so visited is copied only up to it. Path
    // A B C D with visited A X D gives req 2 and the new path A X D.
    const int n = ShiftTail(path, count, capacity, req, furthestPath);
    for (int i = 0; i < req; i++)
        path[i] = visited[i];
    return n;
}

int32_t CrowdCorridor::CurrentStamp() const
{
    // Without a mesh this is 0, the value that IsStale also takes as the mark for stale.
    return m_Mesh ? int32_t(m_Mesh->offMeshChangeCount()) : 0;
}

bool CrowdCorridor::Init(const dtNavMesh* mesh, int capacity)
{
    // Frees an earlier buffer first, so Init can be called again on a corridor in use.
    Release();
    m_Mesh = mesh;
    if (capacity <= 0)
        return false;
    m_Path = static_cast<NavPolyRef*>(NavAlloc(sizeof(NavPolyRef) * size_t(capacity)));
    if (!m_Path)
        return false;
    m_Capacity = m_GrowthStep = capacity;
    m_Count = 0;
    m_Flags = kCrowdCorridorValid;
    m_Stamp = CurrentStamp();
    return true;
}

void CrowdCorridor::Release()
{
    NavFree(m_Path);
    m_Path = nullptr;
    m_Capacity = 0;
    m_Count = 0;
}

void CrowdCorridor::Reset(NavPolyRef ref, const float* position)
{
    // The path gets one entry even for ref 0, so Count() is 1 then and validity has to be read
    // from the flags.
    if (m_Path)
    {
        m_Path[0] = ref;
        m_Count = 1;
    }
    m_Stamp = CurrentStamp();
    if (ref)
    {
        VCopy(m_Position, position);
        VCopy(m_Target, position);
        m_Flags = kCrowdCorridorValid;
    }
    else
        m_Flags = 0;
}

void CrowdCorridor::Invalidate()
{
    if (m_Path)
    {
        m_Path[0] = 0;
        m_Count = 1;
    }
    m_Flags = 0;
    m_Stamp = CurrentStamp();
}

void CrowdCorridor::JumpToTarget()
{
    if (!m_Path)
        return;
    VCopy(m_Position, m_Target);
    // LastPoly depends on m_Count, so it must be read before the count becomes 1.
    m_Path[0] = LastPoly();
    m_Count = 1;
}

void CrowdCorridor::SetCorridor(const float* target, const dtNavMeshQuery& query, const NavPolyRef* refs,
                                int n, bool partial)
{
    if (n < 0)
        n = 0;
    // Growing comes before the copy, as it may replace m_Path and raise m_Capacity. Without a
    // growth step from Init the capacity stays as it is.
    if (m_GrowthStep > 0)
        NavGrowInSteps(m_Path, m_Capacity, n, m_GrowthStep);
    // A failed growth keeps the start of the path rather than writing past the buffer.
    if (n > m_Capacity)
        n = m_Capacity;
    VCopy(m_Target, target);
    if (n > 0)
        std::memmove(m_Path, refs, sizeof(NavPolyRef) * size_t(n));
    m_Count = n;
    m_Flags = uint8_t((n > 0 ? kCrowdCorridorValid : 0) | (partial ? kCrowdCorridorPartial : 0));
    // The target takes the surface height of the last polygon; when that lookup fails it keeps the
    // height passed in.
    float height;
    if (n > 0 && NavStatusSucceeded(query.polyHeightAt(m_Path[n - 1], m_Target, &height)))
        m_Target[1] = height;
}

void CrowdCorridor::SetValid(bool valid)
{
    m_Flags = uint8_t(valid ? (m_Flags | kCrowdCorridorValid) : (m_Flags & ~kCrowdCorridorValid));
}

void CrowdCorridor::SetStale(bool stale)
{
    m_Stamp = stale ? 0 : CurrentStamp();
}

bool CrowdCorridor::IsStale() const
{
    return m_Stamp == 0 || m_Stamp != CurrentStamp();
}

bool CrowdCorridor::Retarget(NavPolyRef ref, const float* point)
{
    // A target on another polygon would no longer match the end of the path, so the caller gets
    // false and nothing changes.
    if (m_Count <= 0 || LastPoly() != ref || IsStale())
        return false;
    VCopy(m_Target, point);
    return true;
}

void CrowdCorridor::MovePosition(const float* p, dtNavMeshQuery& query, const dtQueryFilter& filter)
{
    // Only x and z count as movement; a change in height alone leaves the corridor untouched.
    if (p[0] == m_Position[0] && p[2] == m_Position[2])
        return;
    float result[3];
    NavPolyRef visited[kMaxSlideVisited];
    int visitedCount = 0;
    if (m_Count <= 0 || NavStatusFailed(query.slideAlongSurface(m_Path[0], m_Position, p, filter, result,
                                                                visited, &visitedCount, kMaxSlideVisited)))
    {
        SetValid(false);
        return;
    }
    // After the merge the path starts with the polygon the slide ended on, which is why the height
    // is looked up on m_Path[0] only now. If that fails, the old height stays.
    m_Count = MergeCorridorStartMoved(m_Path, m_Count, m_Capacity, visited, visitedCount);
    float height = m_Position[1];
    if (NavStatusFailed(query.polyHeightAt(m_Path[0], result, &height)))
        height = m_Position[1];
    m_Position[0] = result[0];
    m_Position[1] = height;
    m_Position[2] = result[2];
}

bool CrowdCorridor::MoveOverOffMeshLink(NavPolyRef link, float* start, float* end,
                                        const dtNavMeshQuery& query)
{
    int at = 0;
    while (at < m_Count && m_Path[at] != link)
        at++;
    // True both when the link is not in the path and when it is the last entry, since a polygon to
    // land on must follow it.
    if (at >= m_Count - 1)
        return false;
    // The polygon before the link tells from which side it is entered, and has to be read before
    // the move overwrites it. For path A B L C with link L, prev is B and only C remains.
    const NavPolyRef prev = at > 0 ? m_Path[at - 1] : 0;
    const int removed = at + 1;
    std::memmove(m_Path, m_Path + removed, sizeof(NavPolyRef) * size_t(m_Count - removed));
    m_Count -= removed;
    if (NavStatusFailed(query.mesh()->offMeshLinkEndpoints(prev, link, start, end)))
        return false;
    VCopy(m_Position, end);
    return true;
}

NavStatus CrowdCorridor::FindCorners(float* points, uint8_t* flags, NavPolyRef* refs, int* count, int max,
                                     const dtNavMeshQuery& query) const
{
    *count = 0;
    if (!points || !flags)
        return kNavFailure | kNavInvalidParam;
    int n = 0;
    const NavStatus status =
        query.findPathCorners(m_Position, m_Target, m_Path, m_Count, points, flags, refs, &n, max);
    // Taken before corners are dropped, so the partial bit survives even when none of them is
    // left.
    const NavStatus partial = n > 0 ? (status & kNavPartialResult) : 0;
    int dropped = 0;
    // Leading corners within 0.01 units in xz are skipped so that the agent does not steer at a
    // point it stands on. An off-mesh entry is kept however near it is, because the link still has
    // to be taken.
    while (dropped < n && !(flags[dropped] & kNavCornerOffMeshEntry) &&
           VDistSqr2D(&points[dropped * 3], m_Position) <= kReachedCornerDistSqr)
        dropped++;
    if (dropped > 0)
    {
        n -= dropped;
        std::memmove(points, points + dropped * 3, sizeof(float) * 3 * size_t(n));
        std::memmove(flags, flags + dropped, size_t(n));
        if (refs)
            std::memmove(refs, refs + dropped, sizeof(NavPolyRef) * size_t(n));
    }
    // Corners behind a link start from its far side, so the list ends with the link's entry.
    for (int i = 0; i < n; i++)
        if (flags[i] & kNavCornerOffMeshEntry)
        {
            n = i + 1;
            break;
        }
    *count = n;
    return kNavSuccess | partial;
}

void CrowdCorridor::OptimizePathVisibility(const float* next, const dtNavMeshQuery& query,
                                           const dtQueryFilter& filter)
{
    if (m_Count <= 0)
        return;
    NavRaycastHit hit;
    NavPolyRef visited[kMaxRayVisited];
    int visitedCount = 0;
    query.castRay(m_Path[0], m_Position, next, filter, &hit, visited, &visitedCount, kMaxRayVisited);
    // A ray that stays in one polygon offers no shortcut, and one stopped by a wall says nothing
    // about the way to next.
    if (visitedCount > 1 && hit.t > kVisibleRayT)
        m_Count = MergeCorridorStartShortcut(m_Path, m_Count, m_Capacity, visited, visitedCount);
}

bool CrowdCorridor::OptimizePathTopology(dtNavMeshQuery& query, const dtQueryFilter& filter)
{
    // A path of one or two polygons has nothing in between to improve.
    if (m_Count <= 2)
        return false;
    // The search state lives in the query between these calls, so begin, continue and finish must
    // follow each other without another sliced search on the same query.
    NavStatus status = query.beginPathSearch(m_Path[0], m_Path[m_Count - 1], m_Position, m_Target, filter);
    if (!NavStatusFailed(status))
        status = query.continuePathSearch(kTopologyIterations, nullptr);
    if (!NavStatusSucceeded(status))
        return false;
    NavPolyRef result[kMaxTopologyPath];
    int resultCount = 0, found = 0;
    // The current path is passed in so that the result can end on one of its polygons; a short
    // result is enough, as the merge keeps the tail from there on.
    if (NavStatusSucceeded(query.finishPartialPathSearch(&found, m_Path, m_Count)))
        query.copyPath(result, &resultCount, kMaxTopologyPath);
    if (resultCount == 0)
        return false;
    m_Count = MergeCorridorStartShortcut(m_Path, m_Count, m_Capacity, result, resultCount);
    return true;
}

float CrowdRemainingDistance(const float* position, int cornerCount, const uint8_t* cornerFlags,
                             const float* corners, const CrowdCorridor& corridor)
{
    const float infinity = std::numeric_limits<float>::infinity();
    if (cornerCount > 0)
    {
        // The last corner is not the end of the path, so the length beyond it is unknown.
        if (!(cornerFlags[cornerCount - 1] & kNavCornerEnd))
            return infinity;
        float d = VDist(position, corners);
        for (int i = 1; i < cornerCount; i++)
            d += VDist(&corners[(i - 1) * 3], &corners[i * 3]);
        return d;
    }
    // No corners are left when the agent has reached them all; the straight distance is exact only
    // inside a single polygon.
    return corridor.Count() == 1 ? VDist(position, corridor.Target()) : infinity;
}

float CrowdDistanceToCornerEnd(const float* position, int cornerCount, const uint8_t* cornerFlags,
                               const float* corners, const CrowdCorridor& corridor, float limit)
{
    float d;
    if (cornerCount > 0)
    {
        if (!(cornerFlags[cornerCount - 1] & kNavCornerEnd))
            return limit;
        // Straight line to the last corner, not the way along the corners, so it can be shorter
        // than CrowdRemainingDistance: legs of 3 and 4 at a right angle give 5 here and 7 there.
        d = std::sqrt(VDistSqr2D(position, &corners[(cornerCount - 1) * 3]));
    }
    else
        d = std::sqrt(VDistSqr2D(position, corridor.Target()));
    return d < limit ? d : limit;
}
} // namespace nav

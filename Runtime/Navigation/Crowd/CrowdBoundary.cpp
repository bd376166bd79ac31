/*
 * Collects the walls around an agent into a short list sorted by squared xz distance. Update sets
 * the centre, asks the query for the polygons near it and hands their closed edges to AddSegment,
 * which finds the place for each. AddSegment relies on the list being sorted already and keeps it
 * so.
 */
#include "Runtime/Navigation/Crowd/CrowdBoundary.h"

#include <cfloat>
#include <cstring>

#include "Runtime/Navigation/NavMeshGeometry.h"
#include "Runtime/Navigation/NavMeshVector.h"

namespace nav
{
void CrowdBoundary::Reset()
{
    m_Centre[0] = m_Centre[1] = m_Centre[2] = FLT_MAX;
    m_Count = 0;
}

void CrowdBoundary::AddSegment(float d, const float* segment)
{
    int at;
    if (m_Count == 0)
        at = 0;
    else if (!(d < m_Segments[m_Count - 1].d))
    {
        // Not nearer than the last entry, equal distance included, so a full list has no place for
        // it.
        if (m_Count >= kMaxSegments)
            return;
        at = m_Count;
    }
    else
    {
        at = 0;
        while (at < m_Count && d > m_Segments[at].d)
            at++;
        // A full list loses its farthest entry: with 8 stored and at 2, 5 entries move up and the
        // one at index 7 is overwritten.
        const int moved = (m_Count < kMaxSegments ? m_Count : kMaxSegments - 1) - at;
        if (moved > 0)
            std::memmove(&m_Segments[at + 1], &m_Segments[at], sizeof(CrowdBoundarySegment) * size_t(moved));
    }
    std::memcpy(m_Segments[at].s, segment, sizeof(float) * 6);
    m_Segments[at].d = d;
    if (m_Count < kMaxSegments)
        m_Count++;
}

void CrowdBoundary::Update(NavPolyRef ref, const float* pos, dtNavMeshQuery& query,
                           const dtQueryFilter& filter, float range)
{
    if (!ref)
    {
        Reset();
        return;
    }
    VCopy(m_Centre, pos);
    NavPolyRef polys[kMaxPolys];
    int polyCount = 0;
    query.findNearbyPolys(ref, pos, filter, polys, nullptr, &polyCount, kMaxPolys, range);
    m_Count = 0;
    const float rangeSqr = range * range;
    const dtNavMesh* mesh = query.mesh();
    for (int i = 0; i < polyCount; i++)
    {
        float segments[kMaxPolySegments * 6];
        NavPolyRef neighbours[kMaxPolySegments];
        int n = 0;
        query.wallSegments(polys[i], filter, segments, neighbours, &n, kMaxPolySegments);
        for (int k = 0; k < n; k++)
        {
            // An edge with a neighbour counts as a wall only when the filter rejects that
            // neighbour's flags.
            if (neighbours[k] && filter.passFilter(mesh->polyFlagsOf(neighbours[k])))
                continue;
            const float* s = &segments[k * 6];
            float t;
            const float d = DistancePointSegmentSqr2D(pos, s, s + 3, t);
            if (d <= rangeSqr)
                AddSegment(d, s);
        }
    }
}
} // namespace nav

#pragma once
// The walls near one agent: at most 8 segments of the navmesh nearest a centre point, kept in
// distance order until the agent has moved away from that centre. Fixed storage.
#include "Runtime/Navigation/NavMeshQuery.h"

namespace nav
{
struct CrowdBoundarySegment
{
    float s[6]; ///< start and end
    float d;    ///< squared xz distance from the centre
};

class CrowdBoundary
{
public:
    static constexpr int kMaxSegments = 8;
    static constexpr int kMaxPolys = 16;
    static constexpr int kMaxPolySegments = 18;

    CrowdBoundary() { Reset(); }

    /// Empty, with the centre so far away that the next update always gathers again.
    void Reset();
    /// Gathers the walls within range of pos around ref: edges without a neighbour and portals
    /// to polygons the filter's include mask keeps out. ref 0 resets.
    void Update(NavPolyRef ref, const float* pos, dtNavMeshQuery& query, const dtQueryFilter& filter,
                float range);
    /// Keeps the segment when it is among the 8 nearest; a tie goes before the stored one.
    void AddSegment(float d, const float* segment);

    const float* Centre() const { return m_Centre; }
    int SegmentCount() const { return m_Count; }
    const CrowdBoundarySegment& Segment(int i) const { return m_Segments[i]; }

private:
    float m_Centre[3];
    CrowdBoundarySegment m_Segments[kMaxSegments];
    int m_Count = 0;
};
} // namespace nav

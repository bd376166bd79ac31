#pragma once
// Local avoidance for one agent at a time: what lies near it (other agents as moving circles,
// walls as segments, obstacles as moving thick edges) is collected, and candidate velocities
// around the desired one are tried in an adaptive pattern; the one with the lowest penalty for
// deviating and for the earliest impact wins. Fixed storage; one sampler per job.
#include <cstdint>

namespace nav
{
struct CrowdAvoidanceParams
{
    float velocityBias;
    float weightDesiredVelocity;
    float weightCurrentVelocity;
    float weightTimeOfImpact;
    uint8_t divisions; ///< samples per ring, used as 1..7
    uint8_t rings;     ///< used as 1..3
    uint8_t depth;     ///< refinement levels
};

constexpr int kCrowdAvoidanceTypes = 5;

/// The five sets by avoidance type, from cheapest to best: type 0 (avoidance off) and 4 sample
/// 7 x 3 at depth 3, types 1 to 3 (5, 2, 1), (5, 2, 2) and (7, 2, 3).
void GetDefaultCrowdAvoidanceParams(CrowdAvoidanceParams (&sets)[kCrowdAvoidanceTypes]);

struct CrowdAvoidanceCircle
{
    float p[2], vel[2]; ///< x, z
    float radius;       ///< the agent's and the other's together
    float weight;       ///< this agent's share of the avoidance
};

struct CrowdAvoidanceSegment
{
    float p[2], q[2];
    float weight;
    bool touching;
};

struct CrowdAvoidanceEdge
{
    float p[2], q[2], vel[2];
    float mid[2], dir[2];
    float halfLength;
    float radius;
    float weight;
};

class CrowdAvoidance
{
public:
    static constexpr int kMaxCircles = 104;
    static constexpr int kMaxSegments = 104;
    static constexpr int kMaxEdges = 104;
    static constexpr int kMaxPattern = 1 + 7 * 3;

    /// Empties the sampler for the agent at position.
    void Reset(const float* position, float radius, float height);
    void AddCircle(const float* position, const float* velocity, float radius, float weight);
    /// A wall of 6 floats; kept when the agent touches it or stands on its front side.
    void AddSegment(const float* segment);
    /// A moving thick edge of an obstacle's slice.
    void AddEdge(const float* start, const float* end, const float* velocity, float radius, float weight);
    /// The capsule's slice at the agent's span as circles and, when it is a 2D capsule, an edge.
    void AddCapsuleObstacle(const float* position, const float* size, const float* axisY, const float* velocity);
    /// The hull edges of the box's slice at the agent's span that face the agent, with circles
    /// at their corners.
    void AddBoxObstacle(const float* position, const float* size, const float* axisX, const float* axisY,
                        const float* axisZ, const float* velocity);

    /// The new velocity (y 0) and the number of candidates evaluated.
    int SampleVelocity(const float* currentVelocity, const float* desiredVelocity, float* newVelocity,
                       const CrowdAvoidanceParams& params, float desiredSpeed, float horizon);
    /// The penalty of a candidate with the parameters of the sampling in progress.
    float Penalty(const float* v, const float* position, const float* currentVelocity,
                  const float* desiredVelocity) const;

    int CircleCount() const { return m_CircleCount; }
    int SegmentCount() const { return m_SegmentCount; }
    int EdgeCount() const { return m_EdgeCount; }
    const CrowdAvoidanceCircle& Circle(int i) const { return m_Circles[i]; }
    const CrowdAvoidanceSegment& Segment(int i) const { return m_Segments[i]; }

private:
    /// The penalty, or a value of at least bound as soon as it cannot come under bound.
    float PenaltyBelow(const float* v, const float* a, const float* vcur, const float* vdes,
                       float bound) const;
    float TimeOfImpact(const float* v, const float* a, const float* vcur, float tbound) const;

    CrowdAvoidanceCircle m_Circles[kMaxCircles];
    CrowdAvoidanceSegment m_Segments[kMaxSegments];
    CrowdAvoidanceEdge m_Edges[kMaxEdges];
    int m_CircleCount = 0, m_SegmentCount = 0, m_EdgeCount = 0;
    float m_Position[3] = {0, 0, 0};
    float m_Radius = 0, m_Height = 0;
    CrowdAvoidanceParams m_Params = {};
    float m_Horizon = 0, m_InvHorizon = 0, m_InvDesiredSpeed = 0;
};
} // namespace nav

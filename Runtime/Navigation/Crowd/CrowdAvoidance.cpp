/*
 * Chooses a velocity for one crowd agent by scoring sample velocities against nearby obstacles in
 * the xz-plane. Reset must come first, because the Add methods widen shapes by the stored radius
 * and slice them by the stored position and height. They fill fixed arrays of circles, wall
 * segments and moving edges. SampleVelocity then completes the edges, stores the weights and
 * horizon, and refines a ring pattern of candidates. Each is scored by PenaltyBelow, which takes
 * the earliest hit from TimeOfImpact. Penalty reads the same stored values, so it depends on an
 * earlier SampleVelocity that got past its early returns.
 */
#include "Runtime/Navigation/Crowd/CrowdAvoidance.h"

#include <cfloat>
#include <cmath>

#include "Runtime/Navigation/Carving/ObstacleSlices.h"
#include "Runtime/Navigation/NavMeshGeometry.h"

namespace nav
{
namespace
{
// Squared, to be compared with squared distances: an agent within 0.05 of a wall touches it.
constexpr float kTouchDistSqr = 0.05f * 0.05f;
// Hit times are divided by this, so a wall 1 time unit away counts as 2 away.
constexpr float kSegmentWeight = 0.5f;
// Below a relative speed of 0.01 no sweep is made, which also keeps the division by the squared
// speed well away from zero.
constexpr float kMinRelativeSpeedSqr = 1e-4f;
constexpr float kTiny = 1e-6f;
constexpr float kPi = 3.14159265358979323846f;

/// The times [t0, t1] at which a circle at s (relative to the agent) of radius r is within
/// reach moving at vab; false when never.
bool SweepCircle(const float* s, float r, const float* vab, float& t0, float& t1)
{
    const float a = vab[0] * vab[0] + vab[1] * vab[1];
    if (a < kMinRelativeSpeedSqr)
        return false;
    // Solves |vab * t - s| = r as a quadratic with the halved middle term. For s = (5, 0), r = 1
    // and vab = (1, 0): a = 1, b = 5, c = 24, disc = 1, giving times 4 and 6. Both can be
    // negative, which the caller has to sort out.
    const float b = s[0] * vab[0] + s[1] * vab[1];
    const float c = s[0] * s[0] + s[1] * s[1] - r * r;
    const float disc = b * b - a * c;
    if (disc < 0)
        return false;
    const float root = std::sqrt(disc);
    t0 = (b - root) / a;
    t1 = (b + root) / a;
    return true;
}

/// Narrows [lo, hi] to the times at which |x0 + rate * t| <= half.
void Slab(float x0, float rate, float half, float& lo, float& hi)
{
    // The rate must not be zero; callers test it against kTiny first. For x0 = -5, rate 1 and half
    // 1 the times are 4 and 6. A negative rate gives them in reverse, hence the swap. If lo ends
    // above hi, the ranges have no time in common.
    float a = (-half - x0) / rate, b = (half - x0) / rate;
    if (a > b)
    {
        const float t = a;
        a = b;
        b = t;
    }
    if (a > lo)
        lo = a;
    if (b < hi)
        hi = b;
}
} // namespace

void GetDefaultCrowdAvoidanceParams(CrowdAvoidanceParams (&sets)[kCrowdAvoidanceTypes])
{
    // The sets share their first four values and differ just in these three; the first and last
    // rows are equal.
    static const uint8_t kShape[kCrowdAvoidanceTypes][3] = {
        {7, 3, 3}, {5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int i = 0; i < kCrowdAvoidanceTypes; i++)
        sets[i] = {0.7f, 0.2f, 0.1f, 2.0f, kShape[i][0], kShape[i][1], kShape[i][2]};
}

void CrowdAvoidance::Reset(const float* position, float radius, float height)
{
    // Clearing the counts is enough, since old entries are overwritten as new ones arrive.
    m_CircleCount = m_SegmentCount = m_EdgeCount = 0;
    m_Position[0] = position[0];
    m_Position[1] = position[1];
    m_Position[2] = position[2];
    m_Radius = radius;
    m_Height = height;
}

void CrowdAvoidance::AddCircle(const float* position, const float* velocity, float radius, float weight)
{
    // Once the array is full further circles are dropped, so the order of the calls decides which
    // ones count.
    if (m_CircleCount >= kMaxCircles)
        return;
    CrowdAvoidanceCircle& c = m_Circles[m_CircleCount++];
    c.p[0] = position[0];
    c.p[1] = position[2];
    c.vel[0] = velocity[0];
    c.vel[1] = velocity[2];
    // The agent's radius is added here, which lets the sweeps treat the agent as a point. Callers
    // pass the obstacle's own radius.
    c.radius = m_Radius + radius;
    c.weight = weight;
}

void CrowdAvoidance::AddSegment(const float* segment)
{
    if (m_SegmentCount >= kMaxSegments)
        return;
    const float* p = segment;
    const float* q = segment + 3;
    const float* a = m_Position;
    float t;
    // The sign of the cross product below gives the side. For a wall from (0, 0) to (1, 0) in xz,
    // an agent at z = 1 gets -1 and the wall is dropped, while one at z = -1 keeps it. Swapping
    // the end points swaps the sides.
    const float d = DistancePointSegmentSqr2D(a, p, q, t);
    // A wall the agent does not touch matters only from its front side.
    if (d >= kTouchDistSqr && (a[0] - p[0]) * (q[2] - p[2]) - (q[0] - p[0]) * (a[2] - p[2]) < 0)
        return;
    CrowdAvoidanceSegment& s = m_Segments[m_SegmentCount++];
    s.p[0] = p[0];
    s.p[1] = p[2];
    s.q[0] = q[0];
    s.q[1] = q[2];
    s.weight = kSegmentWeight;
    s.touching = d < kTouchDistSqr;
}

// Cuts the capsule to the agent's height span, which leaves no circle, one, or two joined by an
// edge. The edge fills the gap between the two circles.
void CrowdAvoidance::AddCapsuleObstacle(const float* position, const float* size, const float* axisY,
                                        const float* velocity)
{
    Vector2f points[2];
    float sliceRadius = 0;
    const int n = CapsuleSlice2D(points, sliceRadius, Vector3f(position), Vector3f(size), Vector3f(axisY),
                                 m_Position[1], m_Position[1] + m_Height);
    float p[2][3];
    for (int i = 0; i < n; i++)
    {
        p[i][0] = points[i].x;
        p[i][1] = 0;
        p[i][2] = points[i].y;
        AddCircle(p[i], velocity, sliceRadius, 1.0f);
    }
    // AddCircle adds the agent's radius itself but AddEdge does not, so it is added here.
    if (n == 2)
        AddEdge(p[0], p[1], velocity, sliceRadius + m_Radius, 1.0f);
}

void CrowdAvoidance::AddBoxObstacle(const float* position, const float* size, const float* axisX,
                                    const float* axisY, const float* axisZ, const float* velocity)
{
    Vector3f corners[8];
    OrientedBoxCorners(corners[0].GetPtr(), position, size, axisX, axisY, axisZ);
    float offsetEdges[kMaxBoxSlicePoints][4];
    Vector2f hull[kMaxBoxSlicePoints];
    const int n = BoxSliceEdges(offsetEdges, hull, corners, m_Position[1], m_Position[1] + m_Height, m_Radius);
    // No hull means that the box has no part within the agent's height span, so nothing is added.
    if (n <= 0)
        return;
    const float ax = m_Position[0], az = m_Position[2];
    // An edge faces the agent when it stands on its outer side or touches its pushed-out copy.
    bool marked[kMaxBoxSlicePoints];
    for (int j = 0; j < n; j++)
    {
        // Edge i runs from corner i to its successor j. Starting with j = 0 handles the closing
        // edge from the last corner to the first.
        const int i = j == 0 ? n - 1 : j - 1;
        const Vector2f& pi = hull[i];
        const Vector2f& pj = hull[j];
        // Zero or negative is the outer side. For the edge from (-1, -1) to (-1, 1) of a square,
        // an agent at (-2, 0) gives -1 * 2 = -2.
        const float side = (ax - pi.x) * (pj.y - pi.y) - (pj.x - pi.x) * (az - pi.y);
        const float* e = offsetEdges[i];
        float t;
        const float a[3] = {ax, 0, az}, s0[3] = {e[0], 0, e[1]}, s1[3] = {e[2], 0, e[3]};
        marked[i] = side <= 0.0f || DistancePointSegmentSqr2D(a, s0, s1, t) < 0.0025f;
    }
    // A second pass, because corner j also needs the mark of the edge that starts there. An agent
    // facing one side of a square gets that edge and a circle at both its ends.
    for (int j = 0; j < n; j++)
    {
        const int i = j == 0 ? n - 1 : j - 1;
        const float pi[3] = {hull[i].x, 0, hull[i].y};
        const float pj[3] = {hull[j].x, 0, hull[j].y};
        if (marked[i])
            AddEdge(pi, pj, velocity, m_Radius, 1.0f);
        // Radius 0 becomes the agent's radius in AddCircle and rounds the corner between the
        // widened edges.
        if (marked[i] || marked[j])
            AddCircle(pj, velocity, 0.0f, 1.0f);
    }
}

// The radius must already include the agent's. Edges beyond kMaxEdges are dropped.
void CrowdAvoidance::AddEdge(const float* start, const float* end, const float* velocity, float radius,
                             float weight)
{
    if (m_EdgeCount >= kMaxEdges)
        return;
    CrowdAvoidanceEdge& e = m_Edges[m_EdgeCount++];
    e.p[0] = start[0];
    e.p[1] = start[2];
    e.q[0] = end[0];
    e.q[1] = end[2];
    e.vel[0] = velocity[0];
    e.vel[1] = velocity[2];
    e.radius = radius;
    e.weight = weight;
    // Filled in by SampleVelocity before any candidate is traced.
    e.mid[0] = e.mid[1] = e.dir[0] = e.dir[1] = e.halfLength = 0;
}

float CrowdAvoidance::TimeOfImpact(const float* v, const float* a, const float* vcur, float tbound) const
{
    // The result is capped at the horizon. The loops stop as soon as tmin falls below tbound, and
    // then the value says no more than that; the exact earliest time is not known.
    float tmin = m_Horizon;
    for (int i = 0; i < m_CircleCount && tmin >= tbound; i++)
    {
        const CrowdAvoidanceCircle& c = m_Circles[i];
        const float w = c.weight;
        // The weight shares out the avoiding. With v = vcur = (1, 0) and the other at (-1, 0),
        // weight 1 gives a relative speed of 2, while weight 0.5 gives 1, as if the other did
        // half.
        const float vab[2] = {v[0] - ((1 - w) * vcur[0] + w * c.vel[0]),
                              v[1] - ((1 - w) * vcur[1] + w * c.vel[1])};
        const float s[2] = {c.p[0] - a[0], c.p[1] - a[1]};
        float t0, t1;
        if (!SweepCircle(s, c.radius, vab, t0, t1))
            continue;
        // Already overlapping: the deeper, the earlier.
        if (t0 < 0 && t1 > 0)
            t0 = -2 * t0 / t1;
        // A start of -1 and an end of 3 became 2 / 3 above, but -3 and 1 became 6: an agent about
        // to leave the overlap is hardly held back. Contacts wholly in the past stay negative and
        // are ignored here.
        if (t0 >= 0 && t0 < tmin)
            tmin = t0;
    }
    for (int i = 0; i < m_EdgeCount && tmin >= tbound; i++)
    {
        const CrowdAvoidanceEdge& e = m_Edges[i];
        const float w = e.weight;
        const float vab[2] = {v[0] - ((1 - w) * vcur[0] + w * e.vel[0]),
                              v[1] - ((1 - w) * vcur[1] + w * e.vel[1])};
        const float am[2] = {a[0] - e.mid[0], a[1] - e.mid[1]};
        float t0 = -FLT_MAX, t1 = FLT_MAX;
        // An edge this short has no usable direction and is swept as a circle around its middle.
        if (e.halfLength < kTiny)
        {
            const float s[2] = {-am[0], -am[1]};
            if (!SweepCircle(s, e.radius, vab, t0, t1))
                continue;
        }
        else
        {
            bool used = false;
            const float along = vab[0] * e.dir[0] + vab[1] * e.dir[1];
            if (std::fabs(along) > kTiny)
            {
                // In the edge's own frame the obstacle is a rectangle, halfLength along it and
                // radius across. Each axis narrows the common time range; the round ends come from
                // the circles added with the edge.
                Slab(am[0] * e.dir[0] + am[1] * e.dir[1], along, e.halfLength, t0, t1);
                used = true;
            }
            const float across = e.dir[0] * vab[1] - e.dir[1] * vab[0];
            if (std::fabs(across) > kTiny)
            {
                Slab(e.dir[0] * am[1] - e.dir[1] * am[0], across, e.radius, t0, t1);
                used = true;
            }
            if (!used || t0 > t1)
                continue;
        }
        if (t1 > 0 && t0 < 0)
            t0 = -2 * t0 / t1;
        // Hits near the middle of the edge count as earlier than hits near its ends.
        const float pq[2] = {e.q[0] - e.p[0], e.q[1] - e.p[1]};
        // This is the squared length, which makes u the fraction along the edge, from 0 to 1.
        const float len = pq[0] * pq[0] + pq[1] * pq[1];
        float u = 0;
        if (len > 0)
        {
            const float hx = a[0] + vab[0] * t0 - e.p[0], hz = a[1] + vab[1] * t0 - e.p[1];
            u = (hx * pq[0] + hz * pq[1]) / len;
            u = u < 0 ? 0 : (u > 1 ? 1 : u);
        }
        // The factor is 1 at both ends and 0.5 in the middle; at u = 0.25 it is 0.625.
        t0 *= (1 - 2 * u) * (1 - 2 * u) * 0.5f + 0.5f;
        if (t0 >= 0 && t0 < tmin)
            tmin = t0;
    }
    for (int i = 0; i < m_SegmentCount && tmin >= tbound; i++)
    {
        const CrowdAvoidanceSegment& s = m_Segments[i];
        const float ex = s.q[0] - s.p[0], ez = s.q[1] - s.p[1];
        if (s.touching)
        {
            // Moving away from a touched wall is free; into it stops everything.
            if (ez * v[0] - ex * v[1] > 0)
                continue;
            // The test above is strict, so standing still or sliding exactly along the wall also
            // ends here. Nothing can be earlier than 0, hence the break.
            tmin = 0;
            break;
        }
        // Walls stand still, so the candidate velocity itself is used. For a wall from (0, 0) to
        // (1, 0), an agent at (0.5, -2) and v = (0, 1): g = 1, along = 2 as the time and at = 0.5
        // as the place on the wall. After the weight the hit counts as 4.
        const float g = ex * v[1] - ez * v[0];
        float hit = FLT_MAX;
        if (std::fabs(g) >= kTiny)
        {
            const float dx = a[0] - s.p[0], dz = a[1] - s.p[1];
            const float along = (ez * dx - ex * dz) / g;
            const float at = (dx * v[1] - dz * v[0]) / g;
            if (along >= 0 && at >= 0 && at <= 1)
                hit = along;
        }
        // A miss overflows to infinity here and still fails the comparison.
        hit /= s.weight;
        if (hit < tmin)
            tmin = hit;
    }
    return tmin;
}

// Returns bound itself when the candidate cannot beat it, so callers must compare with a strict
// less-than.
float CrowdAvoidance::PenaltyBelow(const float* v, const float* a, const float* vcur, const float* vdes,
                                   float bound) const
{
    const float dx = v[0] - vdes[0], dz = v[1] - vdes[1];
    const float cx = v[0] - vcur[0], cz = v[1] - vcur[1];
    const float speedPenalty =
        m_Params.weightDesiredVelocity * std::sqrt(dx * dx + dz * dz) * m_InvDesiredSpeed +
        m_Params.weightCurrentVelocity * std::sqrt(cx * cx + cz * cz) * m_InvDesiredSpeed;
    // The impact term falls as tmin grows, so a candidate that cannot beat bound even with
    // nothing in its way is not traced, and the trace stops once it cannot win any more. The
    // cut-off lies a little below the exact threshold so that no winner is lost to rounding.
    float tbound = -1;
    if (bound < FLT_MAX)
    {
        const float room = bound - speedPenalty;
        if (room <= 0)
            return bound;
        // Solves room = weight / (t / horizon + 0.1) for t. With weight 2, room 4 and horizon 2, a
        // winner must stay free for about 0.8. As no time exceeds the horizon, a larger threshold
        // cannot be met.
        tbound = (m_Params.weightTimeOfImpact / room - 0.1f) * m_Horizon * 0.999f - 1e-6f;
        if (tbound > m_Horizon)
            return bound;
    }
    const float tmin = TimeOfImpact(v, a, vcur, tbound);
    if (tmin < tbound)
        return bound;
    // The 0.1 keeps an immediate hit finite: with weight 2 the term is 20 at time 0 and about 1.82
    // at the full horizon.
    return speedPenalty + m_Params.weightTimeOfImpact / (tmin * m_InvHorizon + 0.1f);
}

float CrowdAvoidance::Penalty(const float* v, const float* position, const float* currentVelocity,
                              const float* desiredVelocity) const
{
    const float v2[2] = {v[0], v[2]}, a[2] = {position[0], position[2]};
    const float vcur[2] = {currentVelocity[0], currentVelocity[2]},
                vdes[2] = {desiredVelocity[0], desiredVelocity[2]};
    // With FLT_MAX as the bound nothing is cut short and the full penalty comes back.
    return PenaltyBelow(v2, a, vcur, vdes, FLT_MAX);
}

int CrowdAvoidance::SampleVelocity(const float* currentVelocity, const float* desiredVelocity,
                                   float* newVelocity, const CrowdAvoidanceParams& params, float desiredSpeed,
                                   float horizon)
{
    // Edges need no test of their own, since the capsule and box methods add circles along with
    // them.
    if (horizon < 1e-5f || (m_CircleCount == 0 && m_SegmentCount == 0))
    {
        newVelocity[0] = desiredVelocity[0];
        newVelocity[1] = desiredVelocity[1];
        newVelocity[2] = desiredVelocity[2];
        return 0;
    }
    newVelocity[0] = newVelocity[1] = newVelocity[2] = 0;
    // Leaves the agent standing and keeps the division by desiredSpeed below valid.
    if (desiredSpeed < 1e-5f)
        return 0;

    for (int i = 0; i < m_EdgeCount; i++)
    {
        CrowdAvoidanceEdge& e = m_Edges[i];
        e.mid[0] = (e.p[0] + e.q[0]) * 0.5f;
        e.mid[1] = (e.p[1] + e.q[1]) * 0.5f;
        const float dx = e.q[0] - e.p[0], dz = e.q[1] - e.p[1];
        const float len = std::sqrt(dx * dx + dz * dz);
        if (len < kTiny)
            e.dir[0] = e.dir[1] = e.halfLength = 0;
        else
        {
            e.dir[0] = dx / len;
            e.dir[1] = dz / len;
            e.halfLength = len * 0.5f;
        }
    }
    m_Params = params;
    m_Horizon = horizon;
    m_InvHorizon = 1.0f / horizon;
    m_InvDesiredSpeed = 1.0f / desiredSpeed;

    // The limits hold the pattern to at most 1 + 3 * 7 = 22 points.
    const int divisions = params.divisions < 1 ? 1 : (params.divisions > 7 ? 7 : params.divisions);
    const int rings = params.rings < 1 ? 1 : (params.rings > 3 ? 3 : params.rings);
    float pattern[kMaxPattern * 2];
    int points = 1;
    pattern[0] = pattern[1] = 0;
    const float heading = std::atan2(desiredVelocity[2], desiredVelocity[0]);
    const float step = 2 * kPi / float(divisions);
    for (int k = 0; k < rings; k++)
    {
        // Rings run from the outside in: three of them have radii 1, 2/3 and 1/3. Odd ones are
        // turned by half a step, 36 degrees with 5 divisions, so that their points fall between
        // those of their neighbours.
        const float radius = float(rings - k) / float(rings);
        const float start = heading + ((k & 1) ? kPi / float(divisions) : 0.0f);
        for (int m = 0; m < divisions; m++)
        {
            const float angle = start + float(m) * step;
            pattern[points * 2] = radius * std::cos(angle);
            pattern[points * 2 + 1] = radius * std::sin(angle);
            points++;
        }
    }

    const float bias = params.velocityBias;
    const float a[2] = {m_Position[0], m_Position[2]};
    const float vcur[2] = {currentVelocity[0], currentVelocity[2]};
    const float vdes[2] = {desiredVelocity[0], desiredVelocity[2]};
    // The 0.04 terms shift the centre slightly sideways, so that left and right are not mirror
    // images. For a desired (1, 0) and bias 0.5 it is (0.5, -0.04).
    float c[2] = {bias * vdes[0] + 0.04f * vdes[1], bias * vdes[1] - 0.04f * vdes[0]};
    float cr = (1 - bias) * desiredSpeed;
    // The margin lets the desired velocity through despite rounding.
    const float maxSpeedSqr = (desiredSpeed + 0.001f) * (desiredSpeed + 0.001f);
    int evaluated = 0;
    for (int level = 0; level < params.depth; level++)
    {
        float bestPenalty = FLT_MAX;
        float best[2] = {0, 0};
        for (int m = 0; m < points; m++)
        {
            float v[2];
            // The desired velocity takes the place of the centre sample, which gives the
            // candidates after it a bound to beat.
            if (level == 0 && m == 0)
            {
                v[0] = vdes[0];
                v[1] = vdes[1];
            }
            else
            {
                v[0] = c[0] + cr * pattern[m * 2];
                v[1] = c[1] + cr * pattern[m * 2 + 1];
            }
            if (v[0] * v[0] + v[1] * v[1] > maxSpeedSqr)
                continue;
            evaluated++;
            // Later candidates can be given up early against the best so far, and on a tie the
            // earlier one stays.
            const float penalty = PenaltyBelow(v, a, vcur, vdes, bestPenalty);
            if (penalty < bestPenalty)
            {
                bestPenalty = penalty;
                best[0] = v[0];
                best[1] = v[1];
            }
        }
        // The next level searches half as wide around the winner. Its point 0 is that winner
        // again, so a level cannot end worse than the one before.
        c[0] = best[0];
        c[1] = best[1];
        cr *= 0.5f;
    }
    newVelocity[0] = c[0];
    newVelocity[2] = c[1];
    return evaluated;
}
} // namespace nav

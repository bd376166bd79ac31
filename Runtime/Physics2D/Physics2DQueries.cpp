/*
 * Answers point, ray, circle-cast and 3D-ray queries against the Box2D world. The public functions
 * fetch the world, build a query object on the stack and let the broad-phase propose fixtures,
 * which Visible filters by trigger, layer and depth. Hits are reduced to one per collider and
 * sorted, so the variants with a fixed-size array gather everything first and then copy out the
 * leading maxCount entries. With no world they report zero hits. The 3D ray reuses the 2D ray on
 * its XY projection, then tests the colliders found at their own depth planes.
 */
#include "Runtime/Physics2D/Physics2DQueries.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <box2d/b2_broad_phase.h>
#include <box2d/b2_distance.h>
#include <box2d/b2_time_of_impact.h>
#include <box2d/box2d.h>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"

namespace
{
// This is 2^-46, the square of 2^-23 (about 1.2e-7), so it is compared with a squared length and
// needs no root. A ray this short or shorter is handled as a point.
constexpr float kMinimumRayLengthSquared = 1.0f / float(1ull << 46);
constexpr float kLargest = std::numeric_limits<float>::max();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A closed depth interval that takes its bounds in either order; both ends count as inside.
struct DepthRange
{
    float minimum, maximum;
    DepthRange(float lo, float hi)
    {
        // An open end becomes the largest finite float, so a collider at any finite depth still
        // fits.
        minimum = lo == -kInfinity ? -kLargest : lo;
        maximum = hi == kInfinity ? kLargest : hi;
        // Reversed bounds are swapped: (5, -3) is kept as -3 to 5. GetRayIntersectionAll depends
        // on this, as it passes the start and end z of a ray that may go down.
        if (!(minimum < maximum))
            std::swap(minimum, maximum);
    }
    bool Contains(float z) const { return z >= minimum && z <= maximum; }
};

// Counts as on while there is no settings object, as does QueriesStartInColliders. The query
// classes read this once, when constructed, so one query uses one value throughout.
bool QueriesHitTriggers()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return !settings || settings->GetQueriesHitTriggers();
}

bool QueriesStartInColliders()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return !settings || settings->GetQueriesStartInColliders();
}

/// The fixture's collider when the query may see it: triggers, mask and depth.
Collider2D* Visible(const b2Fixture* fixture, int layerMask, const DepthRange& depth, bool hitTriggers)
{
    if (fixture->IsSensor() && !hitTriggers)
        return nullptr;
    // The user data carries the collider's address as an integer. The null checks must come before
    // GetGameObject() is used below.
    auto* collider = reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
    if (!collider || !collider->GetGameObjectPtr())
        return nullptr;
    // One shared bit is enough to pass; a mask of 0 sees nothing and -1 sees every layer.
    if (!(collider->GetGameObject().GetLayerMask() & uint32_t(layerMask)))
        return nullptr;
    return depth.Contains(collider->GetDepth()) ? collider : nullptr;
}

/// Stable; the few hits of a query sort in place, without the buffer a stable sort takes.
template <class T, class Less> void SortHits(T* first, T* last, Less less)
{
    if (last - first < 2)
        return; // an empty list may have no storage to step through
    if (last - first > 16)
    {
        std::stable_sort(first, last, less);
        return;
    }
    // An insertion sort that moves an element only past strictly greater ones, so equal elements
    // keep their order. Raycast2DQuery needs that to hold its start hits in depth order when it
    // sorts by fraction.
    for (T* i = first + 1; i < last; ++i)
        for (T* j = i; j > first && less(*j, *(j - 1)); --j)
            std::swap(*j, *(j - 1));
}

// A zero vector stays zero instead of dividing by zero. A ray without direction therefore ends at
// its origin and is treated as a degenerate one.
Vector2f Normalized(const Vector2f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0 ? Vector2f(v.x / length, v.y / length) : Vector2f(0, 0);
}

// Collects the colliders that contain a point, lowest depth first. Results go straight into the
// caller's array, which must outlive the query object.
class OverlapPointQuery2D : public b2QueryCallback
{
public:
    OverlapPointQuery2D(const Vector2f& point, int layerMask, const DepthRange& depth, dynamic_array<Collider2D*>& out)
        : m_Point(point.x, point.y), m_LayerMask(layerMask), m_Depth(depth), m_Out(out), m_HitTriggers(QueriesHitTriggers())
    {
    }
    void Run(b2World& world)
    {
        m_Out.clear();
        b2AABB box;
        // A box of no size is enough, because the broad-phase returns every proxy whose box
        // contains the point. Those boxes are larger than the shapes, so ReportFixture still has
        // to test the shape itself.
        box.lowerBound = box.upperBound = m_Point;
        world.QueryAABB(this, box);
        SortHits(m_Out.begin(), m_Out.end(),
                 [](const Collider2D* a, const Collider2D* b) { return a->GetDepth() < b->GetDepth(); });
    }
    bool ReportFixture(b2Fixture* fixture) override
    {
        Collider2D* collider = Visible(fixture, m_LayerMask, m_Depth, m_HitTriggers);
        // A collider can own several fixtures, and one fixture several proxies; the search keeps
        // it to one entry. It is added only after a successful TestPoint, so a miss on one fixture
        // leaves the others their chance.
        if (collider && std::find(m_Out.begin(), m_Out.end(), collider) == m_Out.end() && fixture->TestPoint(m_Point))
            m_Out.push_back(collider);
        // True keeps the walk going; false would end it at the first fixture.
        return true;
    }

private:
    b2Vec2 m_Point;
    int m_LayerMask;
    DepthRange m_Depth;
    dynamic_array<Collider2D*>& m_Out;
    bool m_HitTriggers;
};

/// A ray through the world's broad-phase: one walk of the proxies the segment crosses finds
/// both the colliders containing the origin (the start-inside pass, OverlapPointAll's rules)
/// and the fixtures the ray hits; a degenerate ray falls back to a point query at the origin.
class Raycast2DQuery
{
public:
    Raycast2DQuery(const Vector2f& start, const Vector2f& end, int layerMask, const DepthRange& depth,
                   dynamic_array<RaycastHit2D>& out)
        : m_Start(start), m_End(end), m_LayerMask(layerMask), m_Depth(depth), m_Out(out), m_HitTriggers(QueriesHitTriggers())
    {
    }
    // Runs one query from a clean state. With startInside, colliders containing the origin are
    // reported at distance 0; without it, a degenerate ray finds nothing.
    int RunQuery(b2World& world, bool startInside)
    {
        m_Out.clear();
        m_StartHits = 0;
        const Vector2f ray(m_End.x - m_Start.x, m_End.y - m_Start.y);
        const float lengthSquared = ray.x * ray.x + ray.y * ray.y;
        const bool hasLength = lengthSquared > kMinimumRayLengthSquared;
        m_StartInside = startInside;
        // There is no surface to take a normal from at the origin, so start hits get the direction
        // back along the ray: a ray going (1, 0) gives (-1, 0). A degenerate ray gives (0, 0).
        m_StartNormal = hasLength ? Normalized(Vector2f(-ray.x, -ray.y)) : Vector2f(0, 0);
        // Walking the broad-phase directly, not through the world's ray cast, hands the callbacks
        // the proxy id that ReportStartInside needs for its box test. The pointer must be set
        // before either walk starts.
        m_BroadPhase = &world.GetContactManager().m_broadPhase;
        if (hasLength)
        {
            b2RayCastInput input;
            input.p1.Set(m_Start.x, m_Start.y);
            input.p2.Set(m_End.x, m_End.y);
            input.maxFraction = 1;
            m_BroadPhase->RayCast(this, input);
        }
        else if (startInside)
        {
            b2AABB box;
            box.lowerBound = box.upperBound = b2Vec2(m_Start.x, m_Start.y);
            m_BroadPhase->Query(this, box);
        }
        // The start hits come first, by depth; then everything by fraction, the start hits' order kept.
        SortHits(m_Out.begin(), m_Out.begin() + m_StartHits, [](const RaycastHit2D& a, const RaycastHit2D& b) {
            return a.collider->GetDepth() < b.collider->GetDepth();
        });
        // Start hits have fraction 0 and already stand in front, so the stable sort leaves them
        // there in depth order. A degenerate ray has only start hits, hence no second sort.
        if (hasLength)
            SortHits(m_Out.begin(), m_Out.end(),
                     [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
        return int(m_Out.size());
    }

    /// The broad-phase's ray callback: each proxy whose box the segment crosses.
    float RayCastCallback(const b2RayCastInput& input, int32 proxyId)
    {
        const auto* proxy = static_cast<const b2FixtureProxy*>(m_BroadPhase->GetUserData(proxyId));
        b2Fixture* fixture = proxy->fixture;
        // Box2D's shape ray casts report no hit when the ray starts inside the shape, so
        // containment needs this separate test.
        if (m_StartInside)
            ReportStartInside(fixture, proxyId);
        b2RayCastOutput output;
        // The fraction runs along the full segment: from (0, 0) to (10, 0), 0.25 gives the point
        // (2.5, 0).
        if (fixture->RayCast(&output, input, proxy->childIndex))
        {
            const float f = output.fraction;
            ReportHit(fixture, (1.0f - f) * input.p1 + f * input.p2, output.normal, f);
        }
        return input.maxFraction; // the ray goes on at full length: every fixture along it counts
    }
    /// The broad-phase's query callback of a degenerate ray.
    bool QueryCallback(int32 proxyId)
    {
        ReportStartInside(static_cast<const b2FixtureProxy*>(m_BroadPhase->GetUserData(proxyId))->fixture, proxyId);
        return true;
    }

private:
    // Records the collider as a start hit if the fixture contains the origin. The first
    // m_StartHits entries of m_Out must stay the start hits, so both ways of adding one below move
    // a ray hit out of the way.
    void ReportStartInside(b2Fixture* fixture, int32 proxyId)
    {
        const b2AABB& box = m_BroadPhase->GetFatAABB(proxyId);
        // The walk visits proxies all along the segment, and this cheap box test drops those far
        // from the origin before the exact one.
        if (m_Start.x < box.lowerBound.x || m_Start.x > box.upperBound.x || m_Start.y < box.lowerBound.y ||
            m_Start.y > box.upperBound.y)
            return;
        Collider2D* collider = Visible(fixture, m_LayerMask, m_Depth, m_HitTriggers);
        if (!collider || !fixture->TestPoint(b2Vec2(m_Start.x, m_Start.y)))
            return;
        for (size_t i = 0; i < m_StartHits; ++i)
            if (m_Out[i].collider == collider)
                return;
        const RaycastHit2D hit{m_Start, m_Start, m_StartNormal, 0, 0, collider};
        // A start hit wins over a ray hit of the same collider found before it.
        for (size_t i = m_StartHits; i < m_Out.size(); ++i)
            if (m_Out[i].collider == collider)
            {
                // The first ray hit moves into the freed slot and the start hit takes its place.
                // With one start hit S and ray hits R1, R2, where R2 is this collider, [S, R1, R2]
                // becomes [S, H, R1].
                m_Out[i] = m_Out[m_StartHits];
                m_Out[m_StartHits++] = hit;
                return;
            }
        m_Out.push_back(hit);
        // Appending and swapping keeps the start hits together: [S, R1, R2] grows to [S, R1, R2,
        // H] and then becomes [S, H, R2, R1]. The disturbed order of the ray hits does not matter,
        // as RunQuery sorts them by fraction afterwards.
        std::swap(m_Out[m_StartHits++], m_Out.back());
    }
    // Keeps the nearest ray hit of each collider, whichever of its fixtures it came from.
    void ReportHit(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction)
    {
        Collider2D* collider = Visible(fixture, m_LayerMask, m_Depth, m_HitTriggers);
        if (!collider)
            return;
        const float dx = point.x - m_Start.x, dy = point.y - m_Start.y;
        const RaycastHit2D hit{Vector2f(0, 0), Vector2f(point.x, point.y), Vector2f(normal.x, normal.y),
                               fraction > 0 ? std::sqrt(dx * dx + dy * dy) : 0.0f, fraction, collider};
        for (size_t i = 0; i < m_Out.size(); ++i)
            if (m_Out[i].collider == collider)
            {
                // A start hit is left alone, since the collider already counts at distance 0.
                // Otherwise only a strictly smaller fraction replaces the entry.
                if (i >= m_StartHits && fraction < m_Out[i].fraction)
                    m_Out[i] = hit;
                return;
            }
        m_Out.push_back(hit);
    }

    Vector2f m_Start, m_End;
    int m_LayerMask;
    DepthRange m_Depth;
    dynamic_array<RaycastHit2D>& m_Out;
    bool m_HitTriggers;
    bool m_StartInside = false;
    Vector2f m_StartNormal;
    size_t m_StartHits = 0; ///< the first m_StartHits entries are the start hits
    // Set by RunQuery and used by the callbacks, so these work only during a run.
    const b2BroadPhase* m_BroadPhase = nullptr;
};

/// The ray's end: a length that overflows falls back to the infinite-ray length.
Vector2f RayEnd(const Vector2f& origin, const Vector2f& unit, float length)
{
    // The check below squares the length, so it fails long before the end point itself overflows:
    // a length of 1e20 squares to 1e40, beyond a float, and the fallback is used.
    Vector2f end(origin.x + unit.x * length, origin.y + unit.y * length);
    const float dx = end.x - origin.x, dy = end.y - origin.y;
    if (!std::isfinite(std::sqrt(dx * dx + dy * dy)))
        end = Vector2f(origin.x + unit.x * Physics2DQueries::kInfiniteRayLength,
                       origin.y + unit.y * Physics2DQueries::kInfiniteRayLength);
    return end;
}

// The shared path of Raycast and RaycastAll. The output is cleared before the world is looked up,
// so a caller's old hits never survive a call.
int RunRay(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask,
           dynamic_array<RaycastHit2D>& hits, float minDepth, float maxDepth)
{
    hits.clear();
    b2World* world = GetPhysics2DWorld();
    if (!world)
        return 0;
    const bool infinite = distance == kInfinity;
    const Vector2f end =
        RayEnd(origin, Normalized(direction), infinite ? Physics2DQueries::kInfiniteRayLength : distance);
    Raycast2DQuery query(origin, end, layerMask, DepthRange(minDepth, maxDepth), hits);
    const int count = query.RunQuery(*world, QueriesStartInColliders());
    // An infinite ray has no length to be a fraction of, so its fractions are scaled into distance
    // units. The factor is the same for all hits, so the order holds.
    if (infinite)
        for (RaycastHit2D& hit : hits)
            hit.fraction *= Physics2DQueries::kInfiniteRayLength;
    return count;
}

/// The manifold of the cast circle at its pose against one child of a shape.
bool CircleManifold(const b2Shape& shape, int child, const b2Transform& shapeTransform, const b2CircleShape& circle,
                    const b2Transform& circleTransform, b2Manifold& manifold)
{
    // Cleared here so that a shape type the switch does not handle returns false.
    manifold.pointCount = 0;
    switch (shape.GetType())
    {
    case b2Shape::e_circle:
        b2CollideCircles(&manifold, static_cast<const b2CircleShape*>(&shape), shapeTransform, &circle, circleTransform);
        break;
    case b2Shape::e_polygon:
        b2CollidePolygonAndCircle(&manifold, static_cast<const b2PolygonShape*>(&shape), shapeTransform, &circle,
                                  circleTransform);
        break;
    case b2Shape::e_edge:
        b2CollideEdgeAndCircle(&manifold, static_cast<const b2EdgeShape*>(&shape), shapeTransform, &circle,
                               circleTransform);
        break;
    case b2Shape::e_chain:
    {
        // A chain is collided one segment at a time, so the child is copied into a temporary edge;
        // the manifold does not refer to it afterwards.
        b2EdgeShape edge;
        static_cast<const b2ChainShape&>(shape).GetChildEdge(&edge, child);
        b2CollideEdgeAndCircle(&manifold, &edge, shapeTransform, &circle, circleTransform);
        break;
    }
    default:
        break;
    }
    return manifold.pointCount > 0;
}

// Sweeps a circle from start to end. The broad-phase collects candidates first, then RunQuery
// computes when the circle meets each one, sorts by that time and works out the contact for the
// first usable hit per collider.
class CircleCast2DQuery : public b2QueryCallback
{
public:
    // One fixture on its way through the cast. ReportFixture fills in only the fixture and
    // collider; the remaining fields are written when RunQuery finds a hit.
    struct Candidate
    {
        b2Fixture* fixture;
        Collider2D* collider;
        int child;
        b2Vec2 position;
        float distance;
        float fraction;
    };

    CircleCast2DQuery(const Vector2f& start, const Vector2f& end, float radius, int layerMask, const DepthRange& depth)
        : m_Start(start.x, start.y), m_End(end.x, end.y), m_LayerMask(layerMask), m_Depth(depth),
          m_HitTriggers(QueriesHitTriggers())
    {
        m_Circle.m_radius = radius;
        // The circle sits at its local origin, so the position of a transform given to it is the
        // circle's centre.
        m_Circle.m_p.SetZero();
    }

    int RunQuery(b2World& world, bool startInside, dynamic_array<RaycastHit2D>& out)
    {
        out.clear();
        m_Candidates.clear();
        b2AABB atStart, atEnd, swept;
        // The union of the boxes at both ends covers the whole path, and for a diagonal cast much
        // more; the exact tests below remove the surplus.
        m_Circle.ComputeAABB(&atStart, b2Transform(m_Start, b2Rot(0)), 0);
        m_Circle.ComputeAABB(&atEnd, b2Transform(m_End, b2Rot(0)), 0);
        swept.Combine(atStart, atEnd);
        world.QueryAABB(this, swept);

        b2DistanceProxy castProxy;
        castProxy.Set(&m_Circle, 0);
        dynamic_array<Candidate> hits(kMemTempAlloc);
        for (Candidate candidate : m_Candidates)
        {
            const b2Shape* shape = candidate.fixture->GetShape();
            const b2Transform& bodyTransform = candidate.fixture->GetBody()->GetTransform();
            bool hit = false;
            for (int child = 0; child < shape->GetChildCount(); ++child)
            {
                b2DistanceProxy proxy;
                proxy.Set(shape, child);
                // A negative time means no hit yet; a real one lies between 0 and 1.
                float time = -1;
                if (startInside)
                {
                    b2DistanceInput input;
                    input.proxyA = castProxy;
                    input.proxyB = proxy;
                    input.transformA = b2Transform(m_Start, b2Rot(0));
                    input.transformB = bodyTransform;
                    // With the radii applied, the distance is between the surfaces and is 0 when
                    // the shapes overlap, so a small tolerance decides that the circle starts in
                    // contact.
                    input.useRadii = true;
                    b2SimplexCache cache;
                    cache.count = 0;
                    b2DistanceOutput output;
                    b2Distance(&output, &cache, &input);
                    if (output.distance <= 0.000025f)
                        time = 0;
                }
                if (time < 0)
                {
                    b2TOIInput input;
                    input.proxyA = castProxy;
                    input.proxyB = proxy;
                    // The circle moves from start to end while the body's start and end poses are
                    // equal, so it counts as standing still. With a zero local centre, c is the
                    // body's origin and not its centre of mass. As tMax is 1, the resulting time
                    // is directly the fraction of the cast.
                    input.sweepA.localCenter.SetZero();
                    input.sweepA.c0 = m_Start;
                    input.sweepA.c = m_End;
                    input.sweepA.a0 = input.sweepA.a = 0;
                    input.sweepA.alpha0 = 0;
                    input.sweepB.localCenter.SetZero();
                    input.sweepB.c0 = input.sweepB.c = bodyTransform.p;
                    input.sweepB.a0 = input.sweepB.a = bodyTransform.q.GetAngle();
                    input.sweepB.alpha0 = 0;
                    input.tMax = 1;
                    b2TOIOutput output;
                    b2TimeOfImpact(&output, &input);
                    // An overlapped result has no usable time, so it counts as a hit at 0, and
                    // only if starting inside colliders is allowed. In other states the time stays
                    // negative.
                    if (output.state == b2TOIOutput::e_touching ||
                        (output.state == b2TOIOutput::e_overlapped && startInside))
                        time = output.state == b2TOIOutput::e_touching ? output.t : 0;
                }
                if (time < 0)
                    continue;
                hit = true;
                candidate.child = child;
                // This is the circle's centre, not the contact: at time 0.3 from (0, 0) to (10, 0)
                // it is (3, 0), and the distance is 3.
                candidate.position = m_Start + time * (m_End - m_Start);
                candidate.distance = (candidate.position - m_Start).Length();
                candidate.fraction = time;
            }
            if (hit)
                hits.push_back(candidate);
        }
        SortHits(hits.begin(), hits.end(), [](const Candidate& a, const Candidate& b) { return a.fraction < b.fraction; });
        for (const Candidate& candidate : hits)
        {
            // The same collider can occur repeatedly, through several fixtures or because a chain
            // is reported once per proxy.
            auto existing = std::find_if(out.begin(), out.end(),
                                         [&](const RaycastHit2D& h) { return h.collider == candidate.collider; });
            if (existing != out.end())
                continue; // sorted: the kept one has the smaller fraction
            b2Manifold manifold;
            const b2Transform circleTransform(candidate.position, b2Rot(0));
            const b2Transform& bodyTransform = candidate.fixture->GetBody()->GetTransform();
            // Without contact points there is no point or normal to report. Nothing has been
            // stored for the collider yet, so a later candidate of it can still provide the hit.
            if (!CircleManifold(*candidate.fixture->GetShape(), candidate.child, bodyTransform, m_Circle,
                                circleTransform, manifold))
                continue;
            // From here on this name hides the b2World parameter.
            b2WorldManifold world;
            world.Initialize(&manifold, bodyTransform, candidate.fixture->GetShape()->m_radius, circleTransform,
                             m_Circle.m_radius);
            // The manifold's A is the collider, so its normal already points to the circle.
            out.push_back(RaycastHit2D{Vector2f(candidate.position.x, candidate.position.y),
                                       Vector2f(world.points[0].x, world.points[0].y),
                                       Vector2f(world.normal.x, world.normal.y), candidate.distance,
                                       candidate.fraction, candidate.collider});
        }
        return int(out.size());
    }

    bool ReportFixture(b2Fixture* fixture) override
    {
        if (Collider2D* collider = Visible(fixture, m_LayerMask, m_Depth, m_HitTriggers))
            m_Candidates.push_back(Candidate{fixture, collider, 0, b2Vec2(0, 0), 0, 0});
        return true;
    }

private:
    b2Vec2 m_Start, m_End;
    int m_LayerMask;
    DepthRange m_Depth;
    bool m_HitTriggers;
    b2CircleShape m_Circle;
    dynamic_array<Candidate> m_Candidates{kMemTempAlloc};
};

// Copies the leading hits and returns how many were copied, not how many were found: with 5 hits
// and room for 2 it returns 2. The count must not be negative, and hits needs room for maxCount
// entries.
int FirstOf(const dynamic_array<RaycastHit2D>& all, RaycastHit2D* hits, int maxCount)
{
    const int count = std::min(maxCount, int(all.size()));
    std::copy(all.begin(), all.begin() + count, hits);
    return count;
}
} // namespace

namespace Physics2DQueries
{
int Raycast(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask, RaycastHit2D* hits,
            int maxCount, float minDepth, float maxDepth)
{
    if (maxCount <= 0)
        return 0;
    dynamic_array<RaycastHit2D> all(kMemTempAlloc);
    RunRay(origin, direction, distance, layerMask, all, minDepth, maxDepth);
    return FirstOf(all, hits, maxCount);
}

int RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask,
               dynamic_array<RaycastHit2D>& hits, float minDepth, float maxDepth)
{
    return RunRay(origin, direction, distance, layerMask, hits, minDepth, maxDepth);
}

int CircleCast(const Vector2f& origin, const Vector2f& direction, int layerMask, RaycastHit2D* hits, int maxCount,
               float radius, float distance, float minDepth, float maxDepth)
{
    b2World* world = GetPhysics2DWorld();
    // Written as a negated comparison so that a NaN radius is refused too.
    if (!(radius > 0.0001f) || maxCount <= 0 || !world)
        return 0;
    const bool infinite = distance == kInfinity;
    const Vector2f end = RayEnd(origin, Normalized(direction), infinite ? kInfiniteRayLength : distance);
    dynamic_array<RaycastHit2D> all(kMemTempAlloc);
    CircleCast2DQuery query(origin, end, radius, layerMask, DepthRange(minDepth, maxDepth));
    query.RunQuery(*world, QueriesStartInColliders(), all);
    // Same rescaling as in RunRay: only the fraction changes, while the distance is already in
    // world units.
    if (infinite)
        for (RaycastHit2D& hit : all)
            hit.fraction *= kInfiniteRayLength;
    return FirstOf(all, hits, maxCount);
}

int OverlapPointAll(const Vector2f& point, int layerMask, dynamic_array<Collider2D*>& colliders, float minDepth,
                    float maxDepth)
{
    colliders.clear();
    b2World* world = GetPhysics2DWorld();
    if (!world)
        return 0;
    OverlapPointQuery2D query(point, layerMask, DepthRange(minDepth, maxDepth), colliders);
    query.Run(*world);
    return int(colliders.size());
}

// Finds the colliders a 3D ray passes through, each taken as a flat shape in the plane z = its
// depth. From (0, 0, -10) along (0.6, 0, 0.8), a collider at depth 0 is reached at t = 10 / 0.8 =
// 12.5, at the point (7.5, 0).
int GetRayIntersectionAll(const Ray& ray, int layerMask, dynamic_array<RaycastHit2D>& hits, float distance)
{
    hits.clear();
    b2World* world = GetPhysics2DWorld();
    const Vector3f& d = ray.direction;
    const float length3 = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!world || !(length3 > 0))
        return 0;
    const Vector3f unit(d.x / length3, d.y / length3, d.z / length3);
    const bool infinite = distance == kInfinity;
    const float length = infinite ? kInfiniteRayLength : distance;
    const Vector3f& origin = ray.origin;
    const Vector3f end(origin.x + unit.x * length, origin.y + unit.y * length, origin.z + unit.z * length);
    // A ray that stays in one z plane crosses no depth plane. Leaving here also guarantees that
    // unit.z is not zero in the division below.
    if (!(std::fabs(end.z - origin.z) > 0.000001f))
        return 0;

    dynamic_array<RaycastHit2D> candidates(kMemTempAlloc);
    // Any crossing point lies on the projected segment, so the 2D ray finds every collider that
    // could contain one. The depth range drops those whose plane is beyond either end.
    Raycast2DQuery query(Vector2f(origin.x, origin.y), Vector2f(end.x, end.y), layerMask,
                         DepthRange(origin.z, end.z), candidates);
    // Always includes start hits, whatever the setting says. A ray straight along z projects to a
    // single point, and only the start-inside pass can find colliders there.
    query.RunQuery(*world, true);
    const bool climbs = end.z > origin.z;
    // Replaces the order along the projection with the order in which the ray meets the planes:
    // rising depth when it climbs, falling depth when it descends.
    SortHits(candidates.begin(), candidates.end(), [climbs](const RaycastHit2D& a, const RaycastHit2D& b) {
        return climbs ? a.collider->GetDepth() < b.collider->GetDepth() : a.collider->GetDepth() > b.collider->GetDepth();
    });
    for (RaycastHit2D hit : candidates)
    {
        // The plane z = depth, faced against the ray.
        const float t = (hit.collider->GetDepth() - origin.z) / unit.z;
        if (!(t >= 0) || !std::isfinite(t))
            continue;
        const Vector2f at(origin.x + unit.x * t, origin.y + unit.y * t);
        // The 2D pass only shows that the projection touches the collider somewhere; this tests
        // the one point where the ray crosses its plane.
        if (!hit.collider->OverlapPoint(at))
            continue;
        // Overwrites the point from the 2D pass, which lies on the collider's outline or at the
        // ray's start. The normal is still the one from that pass.
        hit.point = at;
        hit.distance = hit.fraction = infinite ? t : t / distance;
        hits.push_back(hit);
    }
    return int(hits.size());
}

int GetRayIntersection(const Ray& ray, int layerMask, RaycastHit2D* hits, int maxCount, float distance)
{
    // All hits must be gathered before cutting to maxCount, because the order along the ray is
    // known only after sorting.
    dynamic_array<RaycastHit2D> all(kMemTempAlloc);
    GetRayIntersectionAll(ray, layerMask, all, distance);
    return FirstOf(all, hits, maxCount);
}
} // namespace Physics2DQueries

// The 2D queries over real Box2D fixtures: ray set-up and its fractions, hits at the start,
// one hit per collider, the circle cast, points, 3D rays, screen rays, triggers, masks and
// depths, and the layer filter of contacts.
#include <gtest/gtest.h>

#include <limits>

#include <box2d/box2d.h>

#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/Tests/Physics2DTestWorld.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
namespace Q = Physics2DQueries;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

class Physics2DQueriesTest : public ::testing::Test
{
protected:
    // Makes a collider with no rigidbody of its own. The z of the centre is the depth used by the
    // depth filters and 3D rays; the first shape list takes circles, left empty here, and the
    // second takes boxes with half sizes.
    TestShapeCollider2D& Box(const char* name, const Vector3f& center, const Vector2f& halfSize, bool trigger = false)
    {
        Orvex::GameObject& gameObject = world.MakeGameObject(name, center);
        return world.AddCollider(gameObject, {}, {{Vector2f(0, 0), halfSize}}, trigger);
    }
    // The defaults filter nothing: a mask of -1 has every layer bit set, and distance and depths
    // are unbounded. The hits are copied into a std::vector, so that a test can keep and reassign
    // them.
    std::vector<RaycastHit2D> All(const Vector2f& origin, const Vector2f& direction, float distance = kInfinity,
                                  int mask = -1, float minDepth = -kInfinity, float maxDepth = kInfinity)
    {
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        Q::RaycastAll(origin, direction, distance, mask, hits, minDepth, maxDepth);
        return std::vector<RaycastHit2D>(hits.begin(), hits.end());
    }

    physics2dtest::World world;
};

TEST_F(Physics2DQueriesTest, RayFractionsFollowTheRayLengthAndAnInfiniteRayReportsItsDistance)
{
    // The centre at 30.5 less the half width of 0.5 puts the near face at x = 30, the distance
    // expected of each hit.
    TestShapeCollider2D& wall = Box("Wall", Vector3f(30.5f, 0, 0), Vector2f(0.5f, 0.5f));
    struct Case
    {
        float distance;
        Vector2f direction;
        // A negative value marks a case that must miss.
        float fraction;
    };
    // An infinite ray reports the distance itself, 30, as its fraction, and a ray of 60 gives 30 /
    // 60 = 0.5. The direction (7, 0) gives the same, so its length does not matter. A ray of 29
    // stops short of the face, and the last one points away.
    for (Case c : {Case{kInfinity, Vector2f(1, 0), 30}, {60, Vector2f(1, 0), 0.5f}, {60, Vector2f(7, 0), 0.5f},
                   {29, Vector2f(1, 0), -1}, {kInfinity, Vector2f(-1, 0), -1}})
    {
        SCOPED_TRACE(c.distance);
        RaycastHit2D hit{};
        const int count = Q::Raycast(Vector2f(0, 0), c.direction, c.distance, -1, &hit, 1, -kInfinity, kInfinity);
        if (c.fraction < 0)
        {
            EXPECT_EQ(count, 0);
            continue;
        }
        ASSERT_EQ(count, 1);
        EXPECT_EQ(hit.collider, &wall);
        EXPECT_NEAR(hit.fraction, c.fraction, 1e-4f);
        EXPECT_NEAR(hit.distance, 30, 1e-4f);
        EXPECT_NEAR(hit.point.x, 30, 1e-4f);
        EXPECT_EQ(hit.normal.x, -1.0f);
    }
    RaycastHit2D none{};
    EXPECT_EQ(Q::Raycast(Vector2f(0, 0), Vector2f(1, 0), kInfinity, -1, &none, 0, -kInfinity, kInfinity), 0)
        << "a maximum count of 0";
}

TEST_F(Physics2DQueriesTest, ARayStartingInsideReportsThatColliderFirstWithTheReversedDirection)
{
    TestShapeCollider2D& inside = Box("Inside", Vector3f(0, 0, 0), Vector2f(1, 1));
    TestShapeCollider2D& ahead = Box("Ahead", Vector3f(10, 0, 0), Vector2f(1, 1));
    // The origin lies within the first box, which spans x from -1 to 1, and the ray of 20 goes on
    // to reach the second.
    std::vector<RaycastHit2D> hits = All(Vector2f(0.5f, 0), Vector2f(1, 0), 20);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider, &inside);
    EXPECT_EQ(hits[0].fraction, 0.0f);
    EXPECT_EQ(hits[0].distance, 0.0f);
    EXPECT_EQ(hits[0].point, Vector2f(0.5f, 0));
    EXPECT_EQ(hits[0].startPoint, Vector2f(0.5f, 0));
    // No surface is crossed at the start, so the normal is the ray's direction reversed.
    EXPECT_EQ(hits[0].normal, Vector2f(-1, 0));
    EXPECT_EQ(hits[1].collider, &ahead);
    // The near face of the second box is at 10 - 1 = 9, which is 8.5 from the origin at 0.5.
    EXPECT_NEAR(hits[1].distance, 8.5f, 1e-4f);

    // A zero direction: only the start-inside pass, with no normal.
    hits = All(Vector2f(0.5f, 0), Vector2f(0, 0), 20);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].normal, Vector2f(0, 0));

    // A second fixture of the collider the ray starts in does not add a hit of its own.
    Orvex::GameObject& twoObject = world.MakeGameObject("Two", Vector3f(0, 10, 0));
    // The fixture the ray starts in is listed second and the far one first, so the result cannot
    // rest on the first fixture given.
    TestShapeCollider2D& two =
        world.AddCollider(twoObject, {}, {{Vector2f(6, 0), Vector2f(0.5f, 0.5f)}, {Vector2f(0, 0), Vector2f(1, 1)}});
    // The ray to the right also crosses the far fixture and the one to the left does not; both
    // must give the single hit at the start.
    for (const Vector2f& direction : {Vector2f(1, 0), Vector2f(-1, 0)})
    {
        hits = All(Vector2f(0.5f, 10), direction, 20);
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].collider, &two);
        EXPECT_EQ(hits[0].fraction, 0.0f);
    }

    // From here on a fixture that contains the origin gives no hit, but other fixtures of the same
    // collider still can.
    world.settings->SetQueriesStartInColliders(false);
    hits = All(Vector2f(0.5f, 0), Vector2f(1, 0), 20);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].collider, &ahead);
    hits = All(Vector2f(0.5f, 10), Vector2f(1, 0), 20);
    ASSERT_EQ(hits.size(), 1u);
    // The far fixture is centred at x = 6 with a half width of 0.5, so its near face is at 5.5.
    EXPECT_NEAR(hits[0].point.x, 5.5f, 1e-4f) << "the far fixture, hit from outside";
}

TEST_F(Physics2DQueriesTest, AColliderOfTwoFixturesIsReportedOnceAtTheNearerOne)
{
    Orvex::GameObject& gameObject = world.MakeGameObject("Pair", Vector3f(0, 0, 0));
    // The farther box is given first, so that reporting fixtures in their order of creation would
    // yield the wrong point.
    TestShapeCollider2D& pair = world.AddCollider(
        gameObject, {}, {{Vector2f(10, 0), Vector2f(0.5f, 0.5f)}, {Vector2f(5, 0), Vector2f(0.5f, 0.5f)}});
    TestShapeCollider2D& beyond = Box("Beyond", Vector3f(20, 0, 0), Vector2f(0.5f, 0.5f));
    const std::vector<RaycastHit2D> hits = All(Vector2f(0, 0), Vector2f(1, 0), 100);
    // The ray crosses three fixtures but only two colliders.
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider, &pair);
    EXPECT_NEAR(hits[0].point.x, 4.5f, 1e-4f);
    // The nearer box starts at 5 - 0.5 = 4.5, and 4.5 / 100 = 0.045.
    EXPECT_NEAR(hits[0].fraction, 0.045f, 1e-5f);
    EXPECT_EQ(hits[1].collider, &beyond);
}

TEST_F(Physics2DQueriesTest, CircleCastsReportTheImpactAndIgnoreTinyCircles)
{
    TestShapeCollider2D& wall = Box("Wall", Vector3f(5, 0, 0), Vector2f(0.5f, 2));
    RaycastHit2D hit{};
    // The mask comes before the results here and the radius and distance after them, unlike in
    // Raycast, where the distance precedes the mask. The wall's face is at 4.5, so a circle of
    // radius 0.5 stops with its centre at 4, and 4 / 10 = 0.4.
    ASSERT_EQ(Q::CircleCast(Vector2f(0, 0), Vector2f(1, 0), -1, &hit, 1, 0.5f, 10, -kInfinity, kInfinity), 1);
    EXPECT_EQ(hit.collider, &wall);
    EXPECT_NEAR(hit.startPoint.x, 4.0f, 0.01f) << "the circle's centre at impact";
    EXPECT_NEAR(hit.distance, 4.0f, 0.01f);
    EXPECT_NEAR(hit.fraction, 0.4f, 0.001f);
    EXPECT_NEAR(hit.point.x, 4.5f, 0.01f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f) << "from the collider towards the circle";

    // The wall is well within the distance of 10, so only the tiny radius can be the reason for
    // the miss.
    EXPECT_EQ(Q::CircleCast(Vector2f(0, 0), Vector2f(1, 0), -1, &hit, 1, 0.0001f, 10, -kInfinity, kInfinity), 0);
    // After 3 units the circle's front edge is at 3.5, still 1 short of the face at 4.5.
    EXPECT_EQ(Q::CircleCast(Vector2f(0, 0), Vector2f(1, 0), -1, &hit, 1, 0.5f, 3, -kInfinity, kInfinity), 0)
        << "too short to reach";
    // Starting inside reports a hit at time 0.
    ASSERT_EQ(Q::CircleCast(Vector2f(5, 0), Vector2f(1, 0), -1, &hit, 1, 0.5f, 10, -kInfinity, kInfinity), 1);
    EXPECT_EQ(hit.fraction, 0.0f);
}

TEST_F(Physics2DQueriesTest, SensorsVanishFromEveryQueryWhenQueriesMissTriggers)
{
    TestShapeCollider2D& sensor = Box("Sensor", Vector3f(5, 0, 0), Vector2f(1, 1), true);
    RaycastHit2D hit{};
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    // Runs the three queries against the current setting, so that one call before the change and
    // one after it cover them all. A braced list is evaluated in order, so afterwards hit holds
    // the circle cast's result if that cast found something.
    auto counts = [&] {
        return std::vector<int>{
            Q::Raycast(Vector2f(0, 0), Vector2f(1, 0), 20, -1, &hit, 1, -kInfinity, kInfinity),
            Q::CircleCast(Vector2f(0, 0), Vector2f(1, 0), -1, &hit, 1, 0.25f, 20, -kInfinity, kInfinity),
            Q::OverlapPointAll(Vector2f(5, 0), -1, found, -kInfinity, kInfinity)};
    };
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(hit.collider, &sensor);
    world.settings->SetQueriesHitTriggers(false);
    EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0}));
}

TEST_F(Physics2DQueriesTest, PointsSortByDepthAndMasksAndDepthRangesFilter)
{
    // The boxes are made in the order far, near, middle, so that neither the order of creation nor
    // its reverse matches the order by depth expected below.
    TestShapeCollider2D& far = Box("Far", Vector3f(0, 0, 9), Vector2f(1, 1));
    TestShapeCollider2D& near = Box("Near", Vector3f(0, 0, -2), Vector2f(1, 1));
    TestShapeCollider2D& middle = Box("Middle", Vector3f(0, 0, 4), Vector2f(1, 1));
    middle.GetGameObject().SetLayer(8);
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    ASSERT_EQ(Q::OverlapPointAll(Vector2f(0.5f, 0.5f), -1, found, -kInfinity, kInfinity), 3);
    EXPECT_EQ(found[0], &near);
    EXPECT_EQ(found[1], &middle);
    EXPECT_EQ(found[2], &far);
    // The mask clears the bit of layer 8 only, which drops the middle box and keeps the other two.
    EXPECT_EQ(Q::OverlapPointAll(Vector2f(0.5f, 0.5f), ~(1 << 8), found, -kInfinity, kInfinity), 2);
    // The range is ordered and takes its ends.
    ASSERT_EQ(Q::OverlapPointAll(Vector2f(0.5f, 0.5f), -1, found, 9, 4), 2);
    EXPECT_EQ(found[0], &middle);
    EXPECT_EQ(Q::OverlapPointAll(Vector2f(3, 3), -1, found, -kInfinity, kInfinity), 0);
    // Asks this one collider and does not search the world, so the other boxes over the same point
    // play no part.
    EXPECT_TRUE(far.OverlapPoint(Vector2f(0.9f, -0.9f)));
    far.GetGameObject().SetActive(false);
    EXPECT_FALSE(far.OverlapPoint(Vector2f(0.9f, -0.9f)));
}

TEST_F(Physics2DQueriesTest, ThreeDimensionalRaysMeetTheCollidersInTheirPlanesAlongTheRay)
{
    TestShapeCollider2D& back = Box("Back", Vector3f(0, 0, 10), Vector2f(1, 1));
    TestShapeCollider2D& front = Box("Front", Vector3f(0, 0, 5), Vector2f(1, 1));
    TestShapeCollider2D& ball = world.MakeBall("Ball", Vector2f(6, 0), 0.5f);
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // The direction has length 2, yet the distance expected for the box at z = 5 is 10 units from
    // z = -5, not the ray parameter 5.
    ASSERT_EQ(Q::GetRayIntersectionAll(Ray(Vector3f(0.5f, 0, -5), Vector3f(0, 0, 2)), -1, hits, kInfinity), 2);
    EXPECT_EQ(hits[0].collider, &front);
    EXPECT_NEAR(hits[0].distance, 10, 1e-4f);
    EXPECT_EQ(hits[1].collider, &back);
    // From behind, the far side first; a finite distance gives t over the distance.
    ASSERT_EQ(Q::GetRayIntersectionAll(Ray(Vector3f(0.5f, 0, 20), Vector3f(0, 0, -1)), -1, hits, 20), 2);
    EXPECT_EQ(hits[0].collider, &back);
    // From z = 20 to the box at z = 10 is 10 units, and 10 / 20 = 0.5.
    EXPECT_NEAR(hits[0].fraction, 0.5f, 1e-5f);
    EXPECT_EQ(Q::GetRayIntersectionAll(Ray(Vector3f(0.5f, 0, 0), Vector3f(1, 0, 0)), -1, hits, kInfinity), 0)
        << "parallel to the plane";

    // The camera's ray answers the collider's GameObject, or its body's.
    EXPECT_EQ(world.manager->RaycastFirstGameObject(Ray(Vector3f(0.5f, 0, -5), Vector3f(0, 0, 1)), kInfinity, -1),
              &front.GetGameObject());
    EXPECT_EQ(world.manager->RaycastFirstGameObject(Ray(Vector3f(6, 0, -5), Vector3f(0, 0, 1)), kInfinity, -1),
              &ball.GetGameObject());
    // A mask of 0 selects no layer, so the same ray that found the front box above finds nothing.
    EXPECT_EQ(world.manager->RaycastFirstGameObject(Ray(Vector3f(0.5f, 0, -5), Vector3f(0, 0, 1)), kInfinity, 0),
              nullptr);
}

TEST_F(Physics2DQueriesTest, ScreenRaysCastCirclesAndOffsetTheirPointsByThePenetrationSetting)
{
    TestShapeCollider2D& wall = Box("Wall", Vector3f(5, 0, 0), Vector2f(0.5f, 2));
    TestShapeCollider2D& ball = world.MakeBall("Ball", Vector2f(0, 10), 0.5f);
    // Each ray has an identifier, a start, an end and a radius. The first runs into the wall and
    // the third into the ball, while the second passes at y = 5, above the wall's top at 2.
    const ScreenRay2D rays[3] = {{7, Vector3f(0, 0, 99), Vector3f(10, 0, 3), 0.1f},
                                 {8, Vector3f(0, 5, 0), Vector3f(1, 5, 0), 0.1f},
                                 {9, Vector3f(-5, 10, 0), Vector3f(5, 10, 0), 0.1f}};
    ScreenRayHit2D results[3] = {};
    // The results are packed: the missed second ray leaves no gap, so results[1] belongs to ray 9
    // and the identifier is what links a result to its ray.
    ASSERT_EQ(world.manager->RaycastScreenRays(rays, 3, results, -1, 3), 2);
    EXPECT_EQ(results[0].identifier, 7u);
    RaycastHit2D cast{};
    // The same cast made directly serves as the reference, so the check does not depend on Box2D's
    // exact contact point.
    ASSERT_EQ(Q::CircleCast(Vector2f(0, 0), Vector2f(10, 0), -1, &cast, 1, 0.1f, 10, -kInfinity, kInfinity), 1);
    EXPECT_FLOAT_EQ(results[0].point.x, cast.point.x + cast.normal.x * 0.01f);
    EXPECT_EQ(results[0].normal, cast.normal);
    // The depth is that of the ray's end, 3, and not of its start, 99.
    EXPECT_EQ(results[0].point.z, 3.0f);
    EXPECT_EQ(results[0].colliderInstanceID, wall.GetInstanceID());
    // The wall has no rigidbody, so its collider's ID stands in for the body's.
    EXPECT_EQ(results[0].bodyInstanceID, wall.GetInstanceID());
    EXPECT_EQ(results[1].identifier, 9u);
    EXPECT_EQ(results[1].bodyInstanceID, ball.GetAttachedRigidbody(false)->GetInstanceID());
    EXPECT_EQ(world.manager->RaycastScreenRays(rays, 3, results, -1, 1), 1) << "stops at the maximum";
}

TEST_F(Physics2DQueriesTest, IgnoredLayersAndDisabledCollidersNeverTouch)
{
    TestShapeCollider2D& floor = Box("Floor", Vector3f(0, 0, 0), Vector2f(5, 0.5f));
    world.AddRecorder(floor.GetGameObject());
    TestShapeCollider2D& ball = world.MakeBall("Ball", Vector2f(0, 1.5f), 0.5f);
    ball.GetGameObject().SetLayer(3);
    // Layers 0 and 3 share one bit in each other's row. Both are cleared, so that the matrix stays
    // symmetric.
    world.settings->GetLayerCollisionMatrix()[0] &= ~(1u << 3);
    world.settings->GetLayerCollisionMatrix()[3] &= ~1u;
    world.Step(60);
    EXPECT_TRUE(physics2dtest::TakeMessages().empty());
    // Below -1 the ball's top is under the floor's underside at -0.5, so it has passed through
    // completely.
    EXPECT_LT(ball.GetAttachedRigidbody(false)->GetBody()->GetPosition().y, -1.0f) << "fell through";
    EXPECT_FALSE(world.manager->IsIgnoredPair(&ball, &ball));
    EXPECT_FALSE(world.manager->IsIgnoredPair(&ball, nullptr));
    // Pairs ignored by layer are not pairs ignored by collider: this query stays false although
    // the two never touched.
    EXPECT_FALSE(world.manager->IsIgnoredPair(&ball, &floor));
}
} // namespace

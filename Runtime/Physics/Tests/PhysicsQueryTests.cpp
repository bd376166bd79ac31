// Scene queries over real Bullet: the closest and all-hits rays, the capsule sweep and the
// sphere overlap with their filter (layers, triggers, bodies without collision detection), and
// the same queries through the engine's IRaycast.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/Tests/PhysicsSceneFixture.h"

namespace
{
using namespace physicstest;

// Passed as a distance for a query without a limit.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Bit n of a mask lets layer n through. -1 has all bits set; -5 is 0xFFFFFFFB, with only bit 2
// clear.
constexpr int kAllLayers = -1, kAllButLayer2 = -5;

class PhysicsQueryTest : public PhysicsSceneTest
{
protected:
    // The collider keeps its default size of side 1, on which the distances in the tests rest: a
    // box at z 5 has its near face at 4.5.
    BoxCollider& Box(const char* name, const Vector3f& position)
    {
        return Add<BoxCollider>(MakeGameObject(name, position));
    }
    // Goes through the manager on each call, so that the queries use its current settings.
    PhysicsQuery& Query() { return m_Manager->GetQuery(); }
    static Ray Forward() { return Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)); }
};

// The box around the origin reaches from -0.5 to 0.5, so the ray starts inside it and the filter
// must drop it instead of reporting distance 0.
TEST_F(PhysicsQueryTest, ARayFromInsideABoxReportsTheNextShapeBehindIt)
{
    BoxCollider& inside = Box("inside", Vector3f(0, 0, 0));
    BoxCollider& behind = Box("behind", Vector3f(0, 0, 5));
    RaycastHit hit;
    ASSERT_TRUE(Query().Raycast(Forward(), hit, 100, kAllLayers, 0));
    EXPECT_EQ(hit.collider, &behind);
    EXPECT_NE(hit.collider, &inside);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    ExpectNear(hit.point, Vector3f(0, 0, 4.5f), 1e-4f);
    ExpectNear(hit.normal, Vector3f(0, 0, -1), 1e-4f);
    EXPECT_EQ(hit.faceIndex, 0xFFFFFFFFu) << "a box has no source triangle";

    // RaycastAll returns a reference to its result, which is read here before another query is
    // made.
    const std::vector<RaycastHit>& all = Query().RaycastAll(Forward(), 100, kAllLayers, 0);
    ASSERT_EQ(all.size(), 1u) << "touches starting inside are dropped too";
    EXPECT_EQ(all[0].collider, &behind);
}

// The box lies far out so that a limit lost or cut short on the way would miss it. The distances
// are compared exactly, as both calls should run the same query.
TEST_F(PhysicsQueryTest, AnInfiniteDistanceBehavesAsTheLargestFiniteOne)
{
    Box("far", Vector3f(0, 0, 1e6f));
    RaycastHit infinite, largest;
    ASSERT_TRUE(Query().Raycast(Forward(), infinite, kInfinity, kAllLayers, 0));
    ASSERT_TRUE(Query().Raycast(Forward(), largest, std::numeric_limits<float>::max(), kAllLayers, 0));
    EXPECT_EQ(infinite.collider, largest.collider);
    EXPECT_EQ(infinite.distance, largest.distance);
    EXPECT_EQ(Query().RaycastAll(Forward(), kInfinity, kAllLayers, 0).size(), 1u);
}

TEST_F(PhysicsQueryTest, TheLayerMaskDecidesByTheLayerBitOfFilterWordZero)
{
    BoxCollider& box = Box("layer2", Vector3f(0, 0, 5));
    // The layer changes after the collider exists, so the change has to reach the filter data of a
    // shape already made.
    box.GetGameObject().SetLayer(2);
    RaycastHit hit;
    EXPECT_FALSE(Query().Raycast(Forward(), hit, 100, kAllButLayer2, 0));
    EXPECT_TRUE(Query().Raycast(Forward(), hit, 100, kAllLayers, 0));
    EXPECT_TRUE(Query().RaycastAll(Forward(), 100, kAllButLayer2, 0).empty());
    EXPECT_TRUE(Query().OverlapSphere(Vector3f(0, 0, 5), 1, kAllButLayer2, 0).empty());
    // The mask 1 << 2 has only layer 2 and finds the box, so the empty results above come from the
    // mask and not from the place.
    EXPECT_EQ(Query().OverlapSphere(Vector3f(0, 0, 5), 1, 1 << 2, 0).size(), 1u);
}

TEST_F(PhysicsQueryTest, TriggersFollowTheSettingUnderOptionZeroAndTheOptionOtherwise)
{
    BoxCollider& trigger = Box("trigger", Vector3f(0, 0, 5));
    trigger.SetIsTrigger(true);
    // Option 0 follows the manager's setting, 1 hides triggers even when the setting shows them,
    // and 2 shows them even when it hides them.
    struct Case
    {
        bool setting;
        int option;
        bool visible;
    } cases[] = {{false, 0, false}, {true, 0, true}, {true, 1, false}, {false, 2, true}, {true, 2, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "setting " << c.setting << " option " << c.option);
        m_Manager->SetQueriesHitTriggers(c.setting);
        RaycastHit hit;
        EXPECT_EQ(Query().Raycast(Forward(), hit, 100, kAllLayers, c.option), c.visible);
        EXPECT_EQ(Query().RaycastAll(Forward(), 100, kAllLayers, c.option).size(), c.visible ? 1u : 0u);
        // Equal end points make the capsule a sphere, here of radius 0.25.
        EXPECT_EQ(Query().CapsuleCast(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.25f, Vector3f(0, 0, 1), hit, 100,
                                      kAllLayers, c.option),
                  c.visible);
        EXPECT_EQ(Query().OverlapSphere(Vector3f(0, 0, 5), 1, kAllLayers, c.option).size(), c.visible ? 1u : 0u);
    }
}

TEST_F(PhysicsQueryTest, ABodyThatDetectsNoCollisionsIsInvisible)
{
    Rigidbody& body = MakeBody("ghost", Vector3f(0, 0, 5));
    body.SetIsKinematic(true);
    RaycastHit hit;
    // The body must be seen first, so that the miss below can only come from switching its
    // collision detection off.
    ASSERT_TRUE(Query().Raycast(Forward(), hit, 100, kAllLayers, 0));
    body.SetDetectCollisions(false);
    EXPECT_FALSE(Query().Raycast(Forward(), hit, 100, kAllLayers, 0));
    EXPECT_TRUE(Query().OverlapSphere(Vector3f(0, 0, 5), 1, kAllLayers, 0).empty());
}

TEST_F(PhysicsQueryTest, RaycastAllReturnsEveryBoxAndTheNextCallStartsAfresh)
{
    BoxCollider& near = Box("near", Vector3f(0, 0, 5));
    BoxCollider& overlapping = Box("overlapping", Vector3f(0, 0, 5.5f));
    // Copied, not held by reference, because the next RaycastAll starts its result afresh.
    std::vector<RaycastHit> all = Query().RaycastAll(Forward(), 100, kAllLayers, 0);
    ASSERT_EQ(all.size(), 2u);
    // The boxes cover z 4.5 to 5.5 and 5 to 6. The hits come in no promised order, so both orders
    // pass.
    EXPECT_TRUE((all[0].collider == &near && all[1].collider == &overlapping) ||
                (all[0].collider == &overlapping && all[1].collider == &near));
    EXPECT_TRUE(Query().RaycastAll(Ray(Vector3f(0, 0, 0), Vector3f(0, 1, 0)), 100, kAllLayers, 0).empty());

    // Through the interface the hits are appended to what the caller holds.
    ASSERT_NE(GetIRaycast(), nullptr);
    // One entry is there before the call; the two hits are added to it, which makes three.
    std::vector<RaycastHit> held(1);
    GetIRaycast()->RaycastAll(Forward(), kAllLayers, 0, held, 100);
    EXPECT_EQ(held.size(), 3u);
}

// The boxes stand at z 2, 4 and so on up to 400, so none overlap. The exact count catches both a
// batch that is lost and one that is delivered twice.
TEST_F(PhysicsQueryTest, MoreTouchesThanOneBufferHoldsAllArrive)
{
    for (int i = 0; i < 200; ++i)
        Box("row", Vector3f(0, 0, 2.0f + 2.0f * i));
    EXPECT_EQ(Query().RaycastAll(Forward(), kInfinity, kAllLayers, 0).size(), 200u);
    EXPECT_EQ(Query().OverlapSphere(Vector3f(0, 0, 200), 1000, kAllLayers, 0).size(), 200u);
}

// The capsule's own axis is X, so the pose must turn X onto the segment. Without a length there is
// no direction to turn to, and the pose is the fixed half turn about Z, (0, 0, 1, 0).
TEST_F(PhysicsQueryTest, ACapsuleIsTurnedOntoItsSegmentAndASphereCastIsAHalfTurnWithoutHeight)
{
    pkit::Transform pose;
    pkit::CapsuleGeometry sphere =
        PhysicsQuery::CapsuleGeometryBetween(Vector3f(1, 2, 3), Vector3f(1, 2, 3), 0.5f, pose);
    EXPECT_EQ(sphere.halfHeight, 0);
    EXPECT_EQ(sphere.radius, 0.5f);
    EXPECT_EQ(pose.q.x, 0);
    EXPECT_EQ(pose.q.y, 0);
    EXPECT_EQ(pose.q.z, 1);
    EXPECT_EQ(pose.q.w, 0);
    ExpectNear(V(pose.p), Vector3f(1, 2, 3));

    // Includes -X, exactly opposite to the capsule's axis, where a turn from one direction onto
    // the other has no unique axis.
    const Vector3f directions[] = {Vector3f(0, 2, 0), Vector3f(0, 0, -4), Vector3f(1, 1, 1), Vector3f(-2, 0, 0)};
    for (const Vector3f& d : directions)
    {
        pkit::CapsuleGeometry capsule = PhysicsQuery::CapsuleGeometryBetween(Vector3f(0, 0, 0), d, 0.1f, pose);
        // For (0, 2, 0) the half height is 1 and the centre (0, 1, 0). The radius is not part of
        // the half height.
        EXPECT_NEAR(capsule.halfHeight, Magnitude(d) / 2, 1e-5f);
        ExpectNear(V(pose.rotate(pkit::Vec3(1, 0, 0))), Normalize(d), 1e-5f);
        ExpectNear(V(pose.p), d * 0.5f);
    }
}

TEST_F(PhysicsQueryTest, ASphereCastStopsAtTheFirstFaceAndOneStartingInsideIsDropped)
{
    BoxCollider& wall = Box("wall", Vector3f(0, 0, 5));
    RaycastHit hit;
    ASSERT_TRUE(Query().CapsuleCast(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.5f, Vector3f(0, 0, 1), hit, kInfinity,
                                    kAllLayers, 0));
    EXPECT_EQ(hit.collider, &wall);
    // The distance is that of the sphere's centre: the face is at 4.5, less the radius 0.5. The
    // hit point lies on the face itself.
    EXPECT_NEAR(hit.distance, 4.0f, 1e-2f);
    EXPECT_NEAR(hit.point.z, 4.5f, 1e-2f);
    EXPECT_EQ(hit.barycentricU, 0);
    EXPECT_EQ(hit.faceIndex, 0xFFFFFFFFu);
    EXPECT_FALSE(Query().CapsuleCast(Vector3f(0, 0, 5), Vector3f(0, 0, 5), 0.5f, Vector3f(0, 0, 1), hit, 100,
                                     kAllLayers, 0))
        << "the post-filter drops a start inside";
    // The sphere would have to travel 4 to touch the wall, so a limit of 3 misses.
    EXPECT_FALSE(Query().CapsuleCast(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.5f, Vector3f(0, 0, 1), hit, 3,
                                     kAllLayers, 0));
}

TEST_F(PhysicsQueryTest, TheInterfaceAnswersTheManagersQueriesAndTheHitsGameObject)
{
    Rigidbody& body = MakeBody("body", Vector3f(0, 0, 5));
    body.SetIsKinematic(true);
    // The child has a collider but no body of its own, so its shape belongs to the parent's body.
    GameObject& child = MakeGameObject("child", Vector3f(0, 0, 10), &body.GetGameObject().GetTransform());
    BoxCollider& childBox = Add<BoxCollider>(child);
    IRaycast* raycast = GetIRaycast();
    ASSERT_NE(raycast, nullptr);
    RaycastHit hit;
    ASSERT_TRUE(raycast->Raycast(Forward(), kAllLayers, 0, hit, 100));
    EXPECT_EQ(raycast->GetHitGameObject(hit), &body.GetGameObject());
    // Starts at z 7, beyond the body's own box, so that the child's collider is what the ray
    // meets.
    ASSERT_TRUE(raycast->Raycast(Ray(Vector3f(0, 0, 7), Vector3f(0, 0, 1)), kAllLayers, 0, hit, 100));
    EXPECT_EQ(hit.collider, &childBox);
    EXPECT_EQ(raycast->GetHitGameObject(hit), &body.GetGameObject()) << "the body's GameObject, not the child's";
    // A hit without a collider gives null instead of failing.
    EXPECT_EQ(raycast->GetHitGameObject(RaycastHit()), nullptr);
}

// Results are packed: only rays that hit fill an entry, and rayIndex tells which ray it was. Here
// rays 0 and 2 hit, so two entries are written.
TEST_F(PhysicsQueryTest, ScreenRaysFindTheNearestNonTriggerHitPerRay)
{
    BoxCollider& nearBox = Box("near", Vector3f(0, 0, 5));
    Box("far", Vector3f(0, 0, 8));
    BoxCollider& trigger = Box("trigger", Vector3f(3, 0, 3));
    trigger.SetIsTrigger(true);
    Box("aside", Vector3f(3, 0, 8));
    std::vector<ScreenRay> rays(4);
    rays[0].start = Vector3f(0, 0, 0), rays[0].end = Vector3f(0, 0, 20);
    rays[1].start = Vector3f(-5, 0, 0), rays[1].end = Vector3f(-5, 0, 20); // misses
    rays[2].start = Vector3f(3, 0, 0), rays[2].end = Vector3f(3, 0, 20);   // through the trigger
    rays[3].start = Vector3f(0, 0, 0), rays[3].end = Vector3f(0, 0, 0);    // no length
    std::vector<ScreenRayHit> results(rays.size());
    IRaycast* raycast = GetIRaycast();
    ASSERT_EQ(raycast->RaycastScreenRays(rays, results.data(), kAllLayers, true, 16, 2, false), 2);
    EXPECT_EQ(results[0].rayIndex, 0);
    EXPECT_EQ(results[0].colliderInstanceID, nearBox.GetInstanceID());
    // The box has no body, so the owner is the collider itself.
    EXPECT_EQ(results[0].ownerInstanceID, nearBox.GetInstanceID());
    ExpectNear(results[0].point, Vector3f(0, 0, 4.5f), 1e-4f);
    EXPECT_EQ(results[1].rayIndex, 2);
    // The trigger at z 3 lies in front on this ray; the hit is the near face of the box at z 8.
    EXPECT_NEAR(results[1].point.z, 7.5f, 1e-4f) << "the trigger is skipped";
    // With 0 in place of 16 no result is given, and neither is one with a layer mask of 0, though
    // the same rays hit above.
    EXPECT_EQ(raycast->RaycastScreenRays(rays, results.data(), kAllLayers, true, 0, 2, false), 0);
    EXPECT_EQ(raycast->RaycastScreenRays(rays, results.data(), 0, true, 16, 2, false), 0);
}
} // namespace

// Start-up and release, materials, shapes' refusals, bounds, rays and mass properties.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/PhysicsKit/KitPoints.h"
#include "Platform/PhysicsKit/Tests/KitTestScene.h"

using namespace kittest;
using pkit::Transform;
using pkit::Vec3;

// Walks through one whole life of the kit, from refused starts to the last release. The order
// matters: each object needs the ones made before it, and they are let go in reverse at the end.
TEST(PhysicsKitStart, VersionFaultsAndAllocationsThroughTheHost)
{
    // Declared first so that both outlive everything created with them.
    CountingAllocator allocator;
    RecordingErrors errors;
    // A wrong version must be refused with null and exactly one message to the host.
    EXPECT_EQ(pkit::PxCreateFoundation(0x03030000, allocator, errors), nullptr);
    EXPECT_EQ(errors.messages.size(), 1u);

    // A forced fault stays set until it is cleared, so each one is reset to None before the next
    // real call; otherwise that call would fail as well.
    pkit::SetKitFaultForTests(pkit::KitFault::Foundation);
    EXPECT_EQ(pkit::PxCreateFoundation(pkit::PX_PHYSICS_VERSION, allocator, errors), nullptr);
    pkit::SetKitFaultForTests(pkit::KitFault::None);

    pkit::Foundation* foundation = pkit::PxCreateFoundation(pkit::PX_PHYSICS_VERSION, allocator, errors);
    ASSERT_NE(foundation, nullptr);
    EXPECT_EQ(pkit::PxCreateFoundation(pkit::PX_PHYSICS_VERSION, allocator, errors), nullptr); // one at a time
    // The foundation is valid here, so the wrong version alone is the cause of the refusal.
    EXPECT_EQ(pkit::PxCreateBasePhysics(0x03040000, *foundation, pkit::TolerancesScale()), nullptr);
    pkit::SetKitFaultForTests(pkit::KitFault::Physics);
    EXPECT_EQ(pkit::PxCreateBasePhysics(pkit::PX_PHYSICS_VERSION, *foundation, pkit::TolerancesScale()), nullptr);
    pkit::SetKitFaultForTests(pkit::KitFault::None);

    pkit::TolerancesScale scale;
    scale.speed = 10;
    pkit::Physics* physics = pkit::PxCreateBasePhysics(pkit::PX_PHYSICS_VERSION, *foundation, scale);
    ASSERT_NE(physics, nullptr);
    // Registering is accepted for all four features, yet creating a height field is still refused
    // further down.
    pkit::PxRegisterArticulations(*physics);
    pkit::PxRegisterHeightFields(*physics);
    pkit::PxRegisterCloth(*physics);
    pkit::PxRegisterParticles(*physics);
    pkit::SetKitFaultForTests(pkit::KitFault::Extensions);
    EXPECT_FALSE(pkit::PxInitExtensions(*physics));
    pkit::SetKitFaultForTests(pkit::KitFault::None);
    // Succeeds after the forced failure just before, so a failed start must not block a later one.
    EXPECT_TRUE(pkit::PxInitExtensions(*physics));
    pkit::Cooking* cooking = pkit::PxCreateCooking(pkit::PX_PHYSICS_VERSION, *foundation, pkit::CookingParams(scale));
    ASSERT_NE(cooking, nullptr);
    EXPECT_TRUE(pkit::PxInitVehicleSDK(*physics));

    pkit::Material* first = physics->createMaterial(0.6f, 0.6f, 0);
    // A second material is made so that the list has an order to check; the first one created must
    // stay in front.
    physics->createMaterial(0.1f, 0.1f, 1);
    pkit::Material* listed[2] = {};
    EXPECT_EQ(physics->getMaterials(listed, 2), 2u);
    EXPECT_EQ(listed[0], first); // the first is the default

    // Emptied so that the count below covers just the two height field refusals, one message each.
    errors.messages.clear();
    EXPECT_EQ(physics->createHeightField(pkit::HeightFieldDesc()), nullptr);
    pkit::RigidStatic* actor = physics->createRigidStatic(Transform());
    EXPECT_EQ(actor->createShape(pkit::HeightFieldGeometry(), *first), nullptr);
    EXPECT_EQ(errors.messages.size(), 2u);

    InlineDispatcher dispatcher;
    pkit::SceneDesc desc(scale);
    // The threshold follows the speed scale: 0.2 * 10 = 2.
    EXPECT_FLOAT_EQ(desc.bounceThresholdVelocity, 2.0f);
    EXPECT_EQ(physics->createScene(desc), nullptr); // no shader, no dispatcher
    desc.filterShader = &TestShader;
    desc.cpuDispatcher = &dispatcher;
    desc.flags = pkit::SceneFlag::eENABLE_CCD | pkit::SceneFlag::eADAPTIVE_FORCE;
    pkit::Scene* scene = physics->createScene(desc);
    ASSERT_NE(scene, nullptr);
    // The two flags passed in make 0x10 | 0x04, and the scene must add or lose none.
    EXPECT_EQ(scene->getFlags(), 0x14u);
    scene->setBounceThresholdVelocity(0.5f);
    EXPECT_FLOAT_EQ(scene->getBounceThresholdVelocity(), 0.5f);
    scene->setGravity(Vec3(0, -2, 0));
    EXPECT_FLOAT_EQ(scene->getGravity().y, -2.0f);
    EXPECT_EQ(scene->getTaskManager()->getCpuDispatcher(), &dispatcher);
    // The actor is put in the scene so that the scene's release below has something to leave
    // behind.
    scene->addActor(*actor);
    EXPECT_GT(allocator.total, 0); // Bullet allocates through the host

    // Out of order: the physics object stays while a scene lives, the foundation while
    // the physics object does.
    errors.messages.clear();
    physics->release();
    foundation->release();
    // Each refused release reports once, and the foundation must still be the current one.
    EXPECT_EQ(errors.messages.size(), 2u);
    EXPECT_EQ(pkit::PxGetFoundation(), foundation);

    // Releasing the scene keeps its actors alive, outside any scene.
    scene->release();
    EXPECT_EQ(actor->getScene(), nullptr);
    actor->release();
    cooking->release();
    pkit::PxCloseVehicleSDK();
    pkit::PxCloseExtensions();
    physics->release();
    foundation->release();
    // The two materials were not released by hand, so releasing the physics object has to return
    // their memory too for the count to reach zero.
    EXPECT_EQ(allocator.live, 0);
    EXPECT_EQ(pkit::PxGetFoundation(), nullptr);
}

TEST(PhysicsKitMaterial, CombineModesTheHigherOneWins)
{
    using pkit::CombineMode;
    // Each row combines 0.2 with 0.8, for which the modes give distinct results: average 0.5,
    // minimum 0.2, product 0.16, maximum 0.8. The result therefore names the mode that won.
    struct Case
    {
        CombineMode a, b;
        float expected;
    } cases[] = {
        {CombineMode::eAVERAGE, CombineMode::eAVERAGE, 0.5f},   {CombineMode::eMIN, CombineMode::eAVERAGE, 0.2f},
        {CombineMode::eAVERAGE, CombineMode::eMULTIPLY, 0.16f}, {CombineMode::eMAX, CombineMode::eMIN, 0.8f},
        {CombineMode::eMULTIPLY, CombineMode::eMAX, 0.8f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(pkit::Material::combine(0.2f, 0.8f, c.a, c.b), c.expected) << int(c.a) << " " << int(c.b);
}

TEST_F(KitScene, MaterialsCombinePerContact)
{
    // Restitution 1 against 0: averaged a ball bounces at half speed, with max at full speed.
    pkit::RigidStatic* ground = Ground();
    (void)ground;
    // No friction and full restitution; the ground keeps its own material, so the combine mode
    // decides the bounce.
    pkit::Material* bouncy = physics->createMaterial(0, 0, 1);
    pkit::RigidDynamic* ball = physics->createRigidDynamic(Transform(Vec3(0, 0.6f, 0)));
    pkit::Shape* shape = ball->createShape(pkit::SphereGeometry(0.5f), *bouncy);
    // Each shape takes the next number as its own id.
    shape->setSimulationFilterData(pkit::FilterData(0, 0, 0, nextId++));
    pkit::RigidBodyExt::setMassAndUpdateInertia(*ball, 1);
    scene->addActor(*ball);
    // Without gravity only the contact changes the ball's speed, so the upward speed after the
    // bounce is the restitution times 4.
    scene->setGravity(Vec3(0, 0, 0));
    ball->setLinearVelocity(Vec3(0, -4, 0));
    float averaged = 0;
    // The gap is 0.1 and the ball covers 0.04 per step, so it lands within the first few steps.
    // The largest upward speed is kept, and the downward approach never exceeds the starting zero.
    for (int i = 0; i < 20; ++i)
    {
        Step(0.01f);
        averaged = std::max(averaged, ball->getLinearVelocity().y);
    }
    EXPECT_NEAR(averaged, 2.0f, 0.5f); // Bullet's contact correction adds a little

    bouncy->setRestitutionCombineMode(pkit::CombineMode::eMAX);
    // Back to the same start, so that the combine mode, changed on a material already in use, is
    // the only difference between the runs.
    ball->setGlobalPose(Transform(Vec3(0, 0.6f, 0)));
    ball->setLinearVelocity(Vec3(0, -4, 0));
    float maxed = 0;
    for (int i = 0; i < 20; ++i)
    {
        Step(0.01f);
        maxed = std::max(maxed, ball->getLinearVelocity().y);
    }
    // Full speed 4 minus half speed 2 is 2. Subtracting cancels what contact correction adds to
    // both runs, which allows a tolerance ten times tighter than above.
    EXPECT_NEAR(maxed - averaged, 2.0f, 0.05f);
}

TEST(PhysicsKitGeometry, WorldBoundsWithInflation)
{
    // A quarter turn about Z: sine and cosine of 45 degrees are both 0.7071.
    const pkit::Quat quarterZ(0, 0, 0.70710678f, 0.70710678f);
    struct Case
    {
        pkit::GeometryHolder geometry;
        Transform pose;
        // A factor on the half size about the box's centre, not a margin: 1 changes nothing, and
        // 1.5 turns a half size of 1 into 1.5.
        float inflation;
        // The first row turns half sizes (1, 2, 3) into (2, 1, 3). Around the centre x = 1 that
        // spans -1 to 3 along X.
        Vec3 min, max;
    } cases[] = {
        {pkit::GeometryHolder(pkit::BoxGeometry(1, 2, 3)), Transform(Vec3(1, 0, 0), quarterZ), 1, {-1, -1, -3}, {3, 1, 3}},
        {pkit::GeometryHolder(pkit::BoxGeometry(1, 1, 1)), Transform(), 1.5f, {-1.5f, -1.5f, -1.5f}, {1.5f, 1.5f, 1.5f}},
        {pkit::GeometryHolder(pkit::SphereGeometry(2)), Transform(Vec3(0, 5, 0)), 1, {-2, 3, -2}, {2, 7, 2}},
        // A capsule lies along X; turned a quarter about Z it stands along Y.
        {pkit::GeometryHolder(pkit::CapsuleGeometry(0.5f, 1)), Transform(Vec3(), quarterZ), 1, {-0.5f, -1.5f, -0.5f},
         {0.5f, 1.5f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        const pkit::Bounds3 b = pkit::GeometryQuery::getWorldBounds(c.geometry.any(), c.pose, c.inflation);
        EXPECT_NEAR(b.minimum.x, c.min.x, 1e-5f);
        EXPECT_NEAR(b.minimum.y, c.min.y, 1e-5f);
        EXPECT_NEAR(b.minimum.z, c.min.z, 1e-5f);
        EXPECT_NEAR(b.maximum.x, c.max.x, 1e-5f);
        EXPECT_NEAR(b.maximum.y, c.max.y, 1e-5f);
        EXPECT_NEAR(b.maximum.z, c.max.z, 1e-5f);
    }
}

TEST(PhysicsKitGeometry, RayAgainstOnePrimitive)
{
    struct Case
    {
        pkit::GeometryHolder geometry;
        Vec3 origin, dir;
        float maxDist;
        uint32_t hits;
        // Measured from the ray's origin to the surface. From x = 5 to the capsule's tip at 1 +
        // 0.5 is 3.5; from y = 5 to its side at 0.5 is 4.5.
        float distance;
        Vec3 normal;
    } cases[] = {
        {pkit::GeometryHolder(pkit::BoxGeometry(1, 1, 1)), {-5, 0, 0}, {1, 0, 0}, 100, 1, 4, {-1, 0, 0}},
        {pkit::GeometryHolder(pkit::BoxGeometry(1, 1, 1)), {-5, 0, 0}, {1, 0, 0}, 3, 0, 0, {}}, // too short
        {pkit::GeometryHolder(pkit::BoxGeometry(1, 1, 1)), {-5, 3, 0}, {1, 0, 0}, 100, 0, 0, {}}, // beside
        {pkit::GeometryHolder(pkit::BoxGeometry(1, 1, 1)), {0, 0, 0}, {1, 0, 0}, 100, 1, 0, {}},  // inside
        {pkit::GeometryHolder(pkit::SphereGeometry(1)), {0, 5, 0}, {0, -1, 0}, 100, 1, 4, {0, 1, 0}},
        {pkit::GeometryHolder(pkit::SphereGeometry(1)), {0, 5, 0}, {0, 1, 0}, 100, 0, 0, {}}, // away
        {pkit::GeometryHolder(pkit::CapsuleGeometry(0.5f, 1)), {5, 0, 0}, {-1, 0, 0}, 100, 1, 3.5f, {1, 0, 0}},
        {pkit::GeometryHolder(pkit::CapsuleGeometry(0.5f, 1)), {0.5f, 5, 0}, {0, -1, 0}, 100, 1, 4.5f, {0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        pkit::RaycastHit hit;
        const uint32_t n = pkit::GeometryQuery::raycast(c.origin, c.dir, c.geometry.any(), Transform(), c.maxDist,
                                                        pkit::HitFlag::ePOSITION | pkit::HitFlag::eNORMAL |
                                                            pkit::HitFlag::eDISTANCE,
                                                        1, &hit);
        // Stops on a wrong count, because the code below reads the hit only when one is expected.
        ASSERT_EQ(n, c.hits) << int(c.geometry.getType()) << " from " << c.origin.x << "," << c.origin.y;
        if (n == 0)
            continue;
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        // A ray that starts inside reports distance 0; its normal and position are not checked.
        if (c.distance > 0)
        {
            EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-4f);
            EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-4f);
            EXPECT_NEAR(hit.position.x, c.origin.x + c.dir.x * c.distance, 1e-4f);
        }
    }
    // A posed box: the ray meets the moved face.
    pkit::RaycastHit hit;
    ASSERT_EQ(pkit::GeometryQuery::raycast(Vec3(-5, 0, 0), Vec3(1, 0, 0), pkit::BoxGeometry(1, 1, 1),
                                           Transform(Vec3(2, 0, 0)), 100, pkit::HitFlag::eDISTANCE, 1, &hit),
              1u);
    // The box is centred at x = 2, so its near face is at 1, which is 6 from the origin at -5.
    EXPECT_NEAR(hit.distance, 6, 1e-4f);
}

// Two equal boxes at x = -1 and x = 1 share a mass of 2, so each weighs 1 and every expected
// moment can be worked out by hand.
TEST_F(KitScene, SetMassAndUpdateInertiaOfTwoUnitBoxes)
{
    pkit::RigidDynamic* body = physics->createRigidDynamic(Transform(Vec3(3, 0, 0)));
    AddBox(*body, Vec3(0.5f, 0.5f, 0.5f), Transform(Vec3(-1, 0, 0)));
    AddBox(*body, Vec3(0.5f, 0.5f, 0.5f), Transform(Vec3(1, 0, 0)));
    // A trigger weighs nothing.
    body->createShape(pkit::BoxGeometry(4, 4, 4), *material, pkit::ShapeFlag::eTRIGGER_SHAPE);
    ASSERT_TRUE(pkit::RigidBodyExt::setMassAndUpdateInertia(*body, 2));
    EXPECT_FLOAT_EQ(body->getMass(), 2);
    const Transform com = body->getCMassLocalPose();
    EXPECT_NEAR(com.p.x, 0, 1e-6f);
    // Each box: 1/6 about its own centre; the two 1 m off the centre add 1 each across X.
    std::vector<float> inertia = {body->getMassSpaceInertiaTensor().x, body->getMassSpaceInertiaTensor().y,
                                  body->getMassSpaceInertiaTensor().z};
    // The mass frame may list its axes in any order, so the moments are sorted before they are
    // compared.
    std::sort(inertia.begin(), inertia.end());
    // About the line through both boxes only their own moments count: 1/6 + 1/6 = 1/3. Across it
    // the offsets add 2 * 1, giving 7/3.
    EXPECT_NEAR(inertia[0], 1.0f / 3, 1e-5f);
    EXPECT_NEAR(inertia[1], 7.0f / 3, 1e-5f);
    EXPECT_NEAR(inertia[2], 7.0f / 3, 1e-5f);
    // The mass frame's X axis is the world's X: the small moment belongs to it.
    const Vec3 axis = com.rotate(Vec3(1, 0, 0));
    const Vec3 m = body->getMassSpaceInertiaTensor();
    // Finds which mass axis lies along the body's X and takes its moment. The absolute value
    // accepts an axis pointing either way.
    const float small = std::fabs(axis.x) > 0.99f ? m.x : (std::fabs(com.rotate(Vec3(0, 1, 0)).x) > 0.99f ? m.y : m.z);
    EXPECT_NEAR(small, 1.0f / 3, 1e-5f);

    // A given centre is kept; the moments are taken about it.
    const Vec3 given(1, 0, 0);
    // The given centre is that of the second box, so the first is now 2 m away and adds 1 * 2 * 2
    // = 4.
    pkit::RigidBodyExt::setMassAndUpdateInertia(*body, 2, &given);
    EXPECT_NEAR(body->getCMassLocalPose().p.x, 1, 1e-6f);
    const Vec3 m2 = body->getMassSpaceInertiaTensor();
    EXPECT_NEAR(std::max({m2.x, m2.y, m2.z}), 1.0f / 3 + 4, 1e-4f); // 1/6 + 1/6 + 1·4 across X

    // Pose and centre of mass stay apart; forces at a point and point velocities use the centre.
    EXPECT_NEAR(body->getGlobalPose().p.x, 3, 1e-6f);
    body->setAngularVelocity(Vec3(0, 0, 1));
    // The centre is at world x = 3 + 1 = 4. Spinning at 1 rad/s about Z, a point 1 above it moves
    // at 1 m/s towards negative X.
    const Vec3 v = pkit::RigidBodyExt::getVelocityAtPos(*body, Vec3(4, 1, 0)); // 1 above the centre
    EXPECT_NEAR(v.x, -1, 1e-5f);
    body->release();
}

// Interleaves the points of three pairs in one shared vector and checks that each pair can still
// be read as one unbroken stretch, in the order its points came.
TEST(KitPointRuns, EachPairsPointsStayOneRunInTheOrderMetWhateverCameBetween)
{
    // Pairs a, b, c add points in this order; the value names the pair and its point's place.
    const char* order = "aabacbaab";
    std::vector<pkit::ContactPairPoint> points;
    // Occupies index 0 before any run starts, so a run that assumed it began at the front would be
    // caught; the last check makes sure the point is untouched.
    points.push_back(pkit::ContactPairPoint()); // left by an earlier report of the step
    pkit::PointRun runs[3];
    int met[3] = {0, 0, 0};
    // All three runs start at the same size of the vector, before any of them holds a point.
    for (int i = 0; i < 3; ++i)
        pkit::StartRun(runs[i], points);
    for (const char* c = order; *c != 0; ++c)
    {
        const int pair = *c - 'a';
        pkit::ContactPairPoint p;
        // Pair number times 100 plus the place within the pair: the third point of a is 2, the
        // second of b is 101. The counter rises afterwards, so met ends as a: 5, b: 3, c: 1.
        p.separation = float(pair * 100 + met[pair]++);
        pkit::AddToRun(runs[pair], points, p);
    }
    for (int pair = 0; pair < 3; ++pair)
    {
        SCOPED_TRACE(pair);
        ASSERT_EQ(runs[pair].count, uint32_t(met[pair]));
        // Checked before the loop indexes into the vector, so a run reaching past the end stops
        // the test instead of reading outside it.
        ASSERT_LE(runs[pair].first + runs[pair].count, points.size());
        for (uint32_t k = 0; k < runs[pair].count; ++k)
            EXPECT_EQ(points[runs[pair].first + k].separation, float(pair * 100 + int(k)));
    }
    EXPECT_EQ(points.front().separation, 0.0f);
}

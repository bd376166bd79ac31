// Character controllers over a level of ground, a 0.3 m step, a 30° and a 60° ramp and a
// wall, each in its own lane along X: walking, sliding, landing, the hit report, the
// controller filter and the description's validity rules.
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/PhysicsKit/Controllers.h"
#include "Platform/PhysicsKit/Tests/KitTestScene.h"

using namespace kittest;
using pkit::Transform;
using pkit::Vec3;

namespace
{
constexpr float kRadius = 0.3f, kHeight = 1.4f, kSkin = 0.08f, kStep = 0.3f;
// 0.7 + 0.3 + 0.08 = 1.08: the height is measured between the sphere centres, and the controller
// comes to rest a skin's width above the ground.
constexpr float kStand = kHeight * 0.5f + kRadius + kSkin; ///< centre height on flat ground
// Positions along Z. The step and the ramps reach 1 m to each side and the wall 3 m, so
// neighbouring lanes do not touch.
constexpr float kLaneStep = 0, kLaneRamp30 = 5, kLaneRamp60 = 10, kLaneWall = -5;

struct HitLog : pkit::UserControllerHitReport
{
    std::vector<pkit::ControllerShapeHit> shapes;
    std::vector<pkit::ControllersHit> controllers;
    void onShapeHit(const pkit::ControllerShapeHit& hit) override { shapes.push_back(hit); }
    void onControllerHit(const pkit::ControllersHit& hit) override { controllers.push_back(hit); }
    void onObstacleHit(const pkit::ControllerObstacleHit&) override {}
};

// Gives the same answer for every pair of controllers; a test flips collide between walks.
struct Answer : pkit::ControllerFilterCallback
{
    bool collide = true;
    bool filter(const pkit::Controller&, const pkit::Controller&) override { return collide; }
};

pkit::Quat AboutZ(float degrees)
{
    // A quaternion holds half the angle, hence 360 and not 180: 60° gives z = sin 30° = 0.5 and w
    // = 0.866.
    const float h = degrees * 3.14159265f / 360.0f;
    return pkit::Quat(0, 0, std::sin(h), std::cos(h));
}

class KitControllers : public KitScene
{
protected:
    void SetUp() override
    {
        KitScene::SetUp();
        Ground();
        StaticBox(Vec3(5, kStep * 0.5f, kLaneStep), Vec3(3, kStep * 0.5f, 1)); // the step, x 2 to 8
        Ramp(30, kLaneRamp30);
        Ramp(60, kLaneRamp60);
        wall = StaticBox(Vec3(2, 2, kLaneWall), Vec3(0.2f, 2, 3)); // its face at x = 1.8
        // The manager is made for the scene, so it comes after the base set-up and is released
        // before the base tear-down.
        manager = pkit::PxCreateControllerManager(*scene);
    }
    void TearDown() override
    {
        manager->release();
        KitScene::TearDown();
    }

    pkit::Shape* StaticBox(const Vec3& centre, const Vec3& half, const pkit::Quat& rotation = pkit::Quat())
    {
        pkit::RigidStatic* actor = physics->createRigidStatic(Transform(centre, rotation));
        pkit::Shape* shape = AddBox(*actor, half, Transform());
        scene->addActor(*actor);
        return shape;
    }

    /// A slab 4 m long whose top face rises from the ground at x = 1 by the angle.
    void Ramp(float degrees, float lane)
    {
        const float t = degrees * 3.14159265f / 180.0f;
        // From the foot at x = 1 the centre lies 2 m up the slope, half the length, and 0.5 m
        // below the top face along its normal. For 30° that is x = 1 + 1.732 + 0.25 = 2.98 and y =
        // 1 − 0.433 = 0.57.
        StaticBox(Vec3(1 + 2 * std::cos(t) + 0.5f * std::sin(t), 2 * std::sin(t) - 0.5f * std::cos(t), lane),
                  Vec3(2, 0.5f, 1), AboutZ(degrees));
    }

    // A valid description that tests use as it is or spoil in one field.
    pkit::CapsuleControllerDesc Desc(float x, float y, float z)
    {
        pkit::CapsuleControllerDesc desc;
        desc.position = pkit::ExtendedVec3(x, y, z);
        desc.radius = kRadius;
        desc.height = kHeight;
        desc.contactOffset = kSkin;
        desc.stepOffset = kStep;
        // The limit is a cosine: 30° (0.866) lies above cos 45° = 0.707 and can be walked, 60°
        // (0.5) lies below it.
        desc.slopeLimit = std::cos(45 * 3.14159265f / 180);
        desc.climbingMode = pkit::CapsuleClimbingMode::eCONSTRAINED;
        desc.material = material;
        desc.reportCallback = &hits;
        return desc;
    }

    pkit::Controller* Make(float x, float y, float z)
    {
        pkit::Controller* c = manager->createController(Desc(x, y, z));
        // ASSERT_NE needs a function returning void, so a failure here does not end the test.
        EXPECT_NE(c, nullptr);
        return c;
    }

    /// Moves n times by the step; answers the flags of each move, or'ed.
    uint8_t Walk(pkit::Controller& c, const Vec3& step, int n, uint8_t* last = nullptr)
    {
        uint8_t all = 0, flags = 0;
        for (int i = 0; i < n; ++i)
        {
            flags = c.move(step, 0.001f, 0.02f, filters);
            all |= flags;
        }
        if (last)
            *last = flags;
        return all;
    }

    pkit::ControllerManager* manager = nullptr;
    pkit::Shape* wall = nullptr;
    HitLog hits;
    Answer answer;
    // Points at the fixture's answer, so a change to answer.collide takes effect on the next move
    // without new filters.
    pkit::ControllerFilters filters{nullptr, nullptr, &answer};
};

TEST_F(KitControllers, LandsWithTheBelowFlag)
{
    pkit::Controller* c = Make(0, 3, kLaneStep);
    uint8_t last = 0;
    // The moves add up to 4 m, while the fall to standing height is only 1.92 m, so the last ones
    // press against the ground.
    Walk(*c, Vec3(0, -0.2f, 0), 20, &last);
    EXPECT_EQ(last, pkit::ControllerCollisionFlag::eCOLLISION_DOWN);
    EXPECT_NEAR(c->getPosition().y, kStand, 0.01);
    // The actor follows, and standing still on the ground keeps the flag.
    EXPECT_NEAR(c->getActor()->getGlobalPose().p.y, kStand, 0.01f);
    EXPECT_EQ(c->move(Vec3(0, -0.01f, 0), 0.001f, 0.02f, filters), pkit::ControllerCollisionFlag::eCOLLISION_DOWN);
}

TEST_F(KitControllers, ClimbsTheStepAndWalksOnIt)
{
    pkit::Controller* c = Make(0, kStand, kLaneStep);
    uint8_t last = 0;
    // 100 moves of 0.05 make 5 m, which ends on the step between x = 2 and 8. Arriving at exactly
    // x = 5 shows that climbing costs no forward motion; the downward part keeps the controller on
    // the surface.
    const uint8_t all = Walk(*c, Vec3(0.05f, -0.05f, 0), 100, &last);
    EXPECT_NEAR(c->getPosition().x, 5, 0.01);
    EXPECT_NEAR(c->getPosition().y, kStand + kStep, 0.01);
    EXPECT_EQ(last, pkit::ControllerCollisionFlag::eCOLLISION_DOWN);
    // Checked on the flags of all moves, because a side contact while climbing would be gone by
    // the last one.
    EXPECT_EQ(all & pkit::ControllerCollisionFlag::eCOLLISION_SIDES, 0) << "a step is no wall";
}

TEST_F(KitControllers, WalksUpThirtyDegreesAndIsStoppedBelowSixty)
{
    pkit::Controller* up = Make(0, kStand, kLaneRamp30);
    pkit::Controller* stopped = Make(0, kStand, kLaneRamp60);
    Walk(*up, Vec3(0.05f, -0.05f, 0), 60);
    const uint8_t steep = Walk(*stopped, Vec3(0.05f, -0.05f, 0), 60);
    // On the 30° ramp at x = 3 the surface stands (3 − 1) tan 30° = 1.15 m high.
    EXPECT_NEAR(up->getPosition().x, 3, 0.02);
    EXPECT_GT(up->getPosition().y, kStand + 1.0);
    // The foot of the 60° ramp is at x = 1, and the centre must stay in front of it although the
    // walk would reach x = 3.
    EXPECT_LT(stopped->getPosition().x, 1.0);
    EXPECT_LT(stopped->getPosition().y, kStand + 0.2);
    EXPECT_NE(steep & pkit::ControllerCollisionFlag::eCOLLISION_SIDES, 0);
}

TEST_F(KitControllers, SlidesAlongTheWallWithTheSidesFlag)
{
    pkit::Controller* c = Make(0, kStand, kLaneWall);
    hits.shapes.clear();
    uint8_t last = 0;
    // The wall stops x after about 1.42 m, while z goes on for the full 100 × 0.02 = 2 m. That
    // ends at z = −3, still in front of the wall, which reaches to −2.
    Walk(*c, Vec3(0.05f, -0.02f, 0.02f), 100, &last);
    EXPECT_NE(last & pkit::ControllerCollisionFlag::eCOLLISION_SIDES, 0);
    EXPECT_NE(last & pkit::ControllerCollisionFlag::eCOLLISION_DOWN, 0);
    EXPECT_LE(c->getPosition().x, 1.8 - kRadius);
    // The centre rests between 1.5, the radius away from the face, and 1.42, the skin away as
    // well, with 0.01 of tolerance.
    EXPECT_GT(c->getPosition().x, 1.8 - kRadius - kSkin - 0.01);
    EXPECT_NEAR(c->getPosition().z, kLaneWall + 2, 0.05);

    // The wall's hits carry the contact on its face, its normal and the motion.
    const auto met = std::find_if(hits.shapes.begin(), hits.shapes.end(),
                                  [this](const pkit::ControllerShapeHit& h) { return h.shape == wall; });
    // An assertion, because met is dereferenced right after it.
    ASSERT_NE(met, hits.shapes.end());
    EXPECT_EQ(met->controller, c);
    EXPECT_NEAR(met->worldPos.x, 1.8, 0.01);
    EXPECT_NEAR(met->worldNormal.x, -1, 1e-3f);
    EXPECT_GT(met->dir.x, 0.9f);
    // The expected length leaves out the downward 0.02: the hit describes the sideways part of the
    // move, √(0.05² + 0.02²) ≈ 0.054. Its direction then has x ≈ 0.93, above the 0.9 asked for.
    EXPECT_NEAR(met->length, std::sqrt(0.05f * 0.05f + 0.02f * 0.02f), 1e-4f);
    for (const pkit::ControllerShapeHit& h : hits.shapes)
        EXPECT_NE(h.actor, c->getActor()) << "its own shape is never met";
}

TEST_F(KitControllers, TheControllerFilterLetsTwoPassThroughEachOther)
{
    pkit::Controller* a = Make(0, kStand, 20);
    pkit::Controller* b = Make(2, kStand, 20);
    answer.collide = true;
    // Unhindered, 60 moves would carry it 3 m, past the other controller at x = 2.
    Walk(*a, Vec3(0.05f, 0, 0), 60);
    // The bound is 2 − 0.48 = 1.52: two radii, each scaled by the 0.8 that the actor's capsule
    // also shows in SizeAndReleaseReachTheActor.
    EXPECT_LT(a->getPosition().x, 2 - 2 * kRadius * 0.8f);
    ASSERT_FALSE(hits.controllers.empty());
    EXPECT_EQ(hits.controllers.back().other, b);

    answer.collide = false;
    Walk(*a, Vec3(0.05f, 0, 0), 60);
    // The second walk starts where the first was stopped and adds up to 3 m, so passing 3.5 means
    // it went through.
    EXPECT_GT(a->getPosition().x, 3.5);
}

TEST_F(KitControllers, WalksOutOfAShapeItWasPutInto)
{
    pkit::Controller* c = Make(0, kStand, kLaneWall);
    c->setPosition(pkit::ExtendedVec3(2, kStand, kLaneWall)); // inside the wall
    Walk(*c, Vec3(-0.05f, 0, 0), 20);
    // 20 moves of 0.05 lead from x = 2 to 1, so the overlap with the wall neither holds the
    // controller back nor pushes it farther.
    EXPECT_NEAR(c->getPosition().x, 1, 0.01);
}

TEST_F(KitControllers, ADisplacementThatIsNotFiniteIsRefusedAndMovesNothing)
{
    pkit::Controller* c = Make(0, kStand, 30);
    EXPECT_EQ(c->move(Vec3(std::nanf(""), 0, 0), 0.001f, 0.02f, filters), 0);
    EXPECT_EQ(c->move(Vec3(0, -INFINITY, 0), 0.001f, 0.02f, filters), 0);
    EXPECT_EQ(c->getPosition().x, 0);
    // Compared exactly, since a refused move must leave the position untouched. The position is
    // held in double, hence the conversion.
    EXPECT_EQ(c->getPosition().y, double(kStand));
    ASSERT_EQ(errors.messages.size(), 2u);
    EXPECT_EQ(errors.messages[0], "Controller::move: the displacement is not finite.");
    errors.messages.clear();
}

TEST_F(KitControllers, SizeAndReleaseReachTheActor)
{
    pkit::Controller* c = Make(0, kStand, 30);
    EXPECT_TRUE(c->setRadius(0.5f));
    EXPECT_FALSE(c->setHeight(0));
    // The refused height leaves the old one in place.
    EXPECT_FLOAT_EQ(c->getHeight(), kHeight);
    pkit::CapsuleGeometry capsule;
    ASSERT_TRUE(c->getShape()->getCapsuleGeometry(capsule));
    // The actor's capsule is smaller than the controller: 0.5 × 0.8 = 0.4.
    EXPECT_FLOAT_EQ(capsule.radius, 0.5f * 0.8f);
    EXPECT_EQ(manager->controllerOf(c->getActor()), c);
    EXPECT_EQ(scene->getNbActors(pkit::ActorTypeSelection::eRIGID_DYNAMIC), 1u);
    c->release();
    EXPECT_EQ(manager->getNbControllers(), 0u);
    EXPECT_EQ(scene->getNbActors(pkit::ActorTypeSelection::eRIGID_DYNAMIC), 0u);
}

TEST_F(KitControllers, InvalidDescriptionsMakeNoController)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, as the lambdas capture nothing. Each spoils one
        // field, so a failure points to that field's rule.
        void (*spoil)(pkit::CapsuleControllerDesc&);
    };
    const Case cases[] = {
        {"negative scale", [](pkit::CapsuleControllerDesc& d) { d.scaleCoeff = -1; }},
        {"negative density", [](pkit::CapsuleControllerDesc& d) { d.density = -1; }},
        {"negative slope", [](pkit::CapsuleControllerDesc& d) { d.slopeLimit = -0.1f; }},
        {"negative step", [](pkit::CapsuleControllerDesc& d) { d.stepOffset = -0.1f; }},
        {"small growth", [](pkit::CapsuleControllerDesc& d) { d.volumeGrowth = 0.9f; }},
        {"zero skin", [](pkit::CapsuleControllerDesc& d) { d.contactOffset = 0; }},
        {"NaN skin", [](pkit::CapsuleControllerDesc& d) { d.contactOffset = std::nanf(""); }},
        {"no material", [](pkit::CapsuleControllerDesc& d) { d.material = nullptr; }},
        {"zero radius", [](pkit::CapsuleControllerDesc& d) { d.radius = 0; }},
        {"zero height", [](pkit::CapsuleControllerDesc& d) { d.height = 0; }},
        {"step above the top", [](pkit::CapsuleControllerDesc& d) { d.stepOffset = kHeight + 2 * kRadius + 0.01f; }},
    };
    // If the unspoiled description were invalid already, the cases below would prove nothing.
    EXPECT_TRUE(Desc(0, kStand, 0).isValid());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        pkit::CapsuleControllerDesc desc = Desc(0, kStand, 0);
        c.spoil(desc);
        EXPECT_FALSE(desc.isValid());
        EXPECT_EQ(manager->createController(desc), nullptr);
        ASSERT_EQ(errors.messages.size(), 1u);
        EXPECT_EQ(errors.messages[0], "ControllerManager::createController: the description is invalid.");
        // Emptied in each round, or the count of one message would fail from the second case on.
        errors.messages.clear();
    }
    EXPECT_EQ(manager->getNbControllers(), 0u);
}
} // namespace

// The kit's scene in real Bullet simulation: resting, sleeping, reports, kinematic targets,
// per-shape filtering, triggers, removal, and the kit's damping and velocity clamp.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "Platform/PhysicsKit/Tests/KitTestScene.h"

using namespace kittest;
using pkit::PairFlag;
using pkit::Transform;
using pkit::Vec3;

// Walks one box through its whole life in the scene: refused calls while a step is pending, the
// fall, landing, sleep, silence while asleep, and a kinematic lift. The parts depend on each
// other, since later counts rely on the records gathered by earlier steps, so a new step or Clear
// in the middle changes what the checks below see.
TEST_F(KitScene, DroppedBoxRestsSleepsAndReportsUntilAKinematicTargetLiftsIt)
{
    Ground();
    pkit::RigidDynamic* box = DynamicBox(Vec3(0, 2, 0));
    pkit::Shape* boxShape = nullptr;
    box->getShapes(&boxShape, 1);
    EXPECT_EQ(scene->getNbActors(pkit::ActorTypeSelection::eRIGID_DYNAMIC), 1u);
    EXPECT_EQ(scene->getNbActors(pkit::ActorTypeSelection::eRIGID_STATIC | pkit::ActorTypeSelection::eRIGID_DYNAMIC),
              2u);

    // The step runs in simulate; its events wait for fetchResults. Until then the scene
    // takes no actors, gives none up, and starts no second step.
    scene->simulate(0.02f);
    EXPECT_TRUE(recorder.contacts.empty());
    pkit::RigidDynamic* late = physics->createRigidDynamic(Transform(Vec3(5, 5, 5)));
    scene->addActor(*late);
    scene->removeActor(*box);
    box->release();
    scene->simulate(0.02f);
    // One message for each refused call: addActor, removeActor, release and the second simulate.
    // Creating the late actor is allowed in a pending step and adds none.
    EXPECT_EQ(errors.messages.size(), 4u);
    errors.messages.clear();
    EXPECT_EQ(late->getScene(), nullptr);
    EXPECT_EQ(box->getScene(), scene);
    // This actor never joined the scene, so it can be released although the step has not been
    // fetched yet. The box, whose release was refused, must still be alive for the rest of the
    // test.
    late->release();
    EXPECT_TRUE(scene->fetchResults(true));
    EXPECT_FALSE(scene->fetchResults(true)); // nothing left to fetch

    // Counting starts at 1 because the step simulated above was the first. In landed and still, -1
    // means not seen yet, so that a real step index can be told from none.
    int step = 1, landed = -1, still = -1, persistsWhileAwake = 0, awakeStepsAfterLanding = 0;
    for (; step < 400 && !box->isSleeping(); ++step)
    {
        // The recorder is not cleared in this loop, so this marks where the records of the coming
        // step begin. Without it the persists of earlier steps would be counted again.
        const size_t before = recorder.contacts.size();
        Step();
        // Count looks at the records since the start, so the guard on landed keeps the first
        // landing step. That step reports found rather than persists and is left out of the awake
        // count by the else. The step in which the box falls asleep is left out too, as isSleeping
        // is read after Step.
        if (landed < 0 && recorder.Count(groundShape, boxShape, PairFlag::eNOTIFY_TOUCH_FOUND) > 0)
            landed = step;
        else if (landed >= 0 && !box->isSleeping())
        {
            ++awakeStepsAfterLanding;
            for (size_t i = before; i < recorder.contacts.size(); ++i)
                persistsWhileAwake += (recorder.contacts[i].events & PairFlag::eNOTIFY_TOUCH_PERSISTS) != 0;
        }
        const Vec3 v = box->getLinearVelocity();
        // Being slow counts from the landing step on; before it, the box is slow only at the start
        // of its fall, which must not start the clock.
        if (still < 0 && landed >= 0 && std::fabs(v.y) < 0.05f)
            still = step;
    }
    ASSERT_GE(landed, 0);
    ASSERT_TRUE(box->isSleeping());
    // The loop leaves step one past the last step run, so step - still counts the steps from the
    // first slow one up to the one that fell asleep. With still = 35 and step = 55 that is 20
    // steps, or 0.4 s; the 1e-4 absorbs float rounding.
    EXPECT_GE((step - still) * 0.02f, 0.4f - 1e-4f) << "slept before 0.4 s of stillness";
    EXPECT_EQ(recorder.Count(groundShape, boxShape, PairFlag::eNOTIFY_TOUCH_FOUND), 1);
    // The ground and the box are the only pair, so equality means exactly one persists report for
    // each awake step after landing, with no gap and no double.
    EXPECT_EQ(persistsWhileAwake, awakeStepsAfterLanding);
    EXPECT_EQ(recorder.Count(groundShape, boxShape, PairFlag::eNOTIFY_TOUCH_LOST), 0);
    const Transform rest = box->getGlobalPose();
    EXPECT_NEAR(rest.p.y, 0.5f, 0.01f);
    EXPECT_NEAR(rest.p.x, 0.0f, 0.01f);
    EXPECT_NEAR(rest.p.z, 0.0f, 0.01f);

    // A found report carries points: on the ground's top face, normal towards the ground
    // (the earlier shape), impulse along it holding the box up.
    const ContactRecord* found = nullptr;
    // The pointer refers into the recorder's own list, so everything needed from it must be read
    // before the Clear further down. Only one found record exists, as checked above, so it does
    // not matter that the loop keeps the last match.
    for (const ContactRecord& r : recorder.contacts)
        if (r.events & PairFlag::eNOTIFY_TOUCH_FOUND)
            found = &r;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->s0, groundShape);
    ASSERT_FALSE(found->points.empty());
    EXPECT_NEAR(found->points[0].normal.y, -1.0f, 1e-4f);
    EXPECT_NEAR(found->points[0].position.y, 0.0f, 0.05f);
    EXPECT_EQ(found->points[0].internalFaceIndex0, 0xFFFFFFFFu);

    // A sleeping pair stays quiet.
    recorder.Clear();
    Step();
    EXPECT_TRUE(recorder.contacts.empty());

    // Lifted by a kinematic target: exactly there after the step, and the touch is lost.
    box->setRigidBodyFlag(pkit::RigidBodyFlag::eKINEMATIC, true);
    // The quaternion holds the sine and cosine of 22.5 degrees, a turn of 45 degrees about Y. At a
    // height of 1.5 the underside of the box is 1 m above the ground, so the touch has to end.
    const Transform lifted(Vec3(0.25f, 1.5f, 0), pkit::Quat(0, 0.38268343f, 0, 0.92387953f));
    box->setKinematicTarget(lifted);
    Step();
    const Transform at = box->getGlobalPose();
    // Compared exactly, not within a tolerance: the body must be put on its target, not integrated
    // towards it, which would leave a rounding error.
    EXPECT_EQ(at.p.x, lifted.p.x);
    EXPECT_EQ(at.p.y, lifted.p.y);
    EXPECT_EQ(at.q.y, lifted.q.y);
    EXPECT_EQ(recorder.Count(groundShape, boxShape, PairFlag::eNOTIFY_TOUCH_LOST), 1);
    Transform target;
    EXPECT_FALSE(box->getKinematicTarget(target)); // a target serves one step
}

// The facing sides start 1 m apart, so at 0.05 m a step the pusher arrives after about 20 of the
// 60 steps and spends the rest pushing. It ends near x = 1.
TEST_F(KitScene, KinematicBoxPushesADynamicBoxAside)
{
    Ground();
    pkit::RigidDynamic* pushed = DynamicBox(Vec3(0, 0.5f, 0));
    pkit::RigidDynamic* pusher = DynamicBox(Vec3(-2, 0.5f, 0));
    pusher->setRigidBodyFlag(pkit::RigidBodyFlag::eKINEMATIC, true);
    float x = -2;
    for (int i = 0; i < 60; ++i)
    {
        x += 0.05f;
        pusher->setKinematicTarget(Transform(Vec3(x, 0.5f, 0)));
        Step();
        // The same float went into the target, so exact equality holds however much rounding the
        // repeated addition of 0.05 has gathered.
        EXPECT_EQ(pusher->getGlobalPose().p.x, x);
        // While moving, Bullet sees the target's velocity.
        EXPECT_NEAR(pusher->getLinearVelocity().x, 0.05f / 0.02f, 1e-3f);
    }
    // Two unit boxes face to face have centres 1 m apart; 0.9 leaves room for a slight overlap
    // while the solver pushes.
    EXPECT_GT(pushed->getGlobalPose().p.x, x + 0.9f); // ahead of the pusher's face
    EXPECT_NEAR(pushed->getGlobalPose().p.y, 0.5f, 0.05f);
}

TEST_F(KitScene, CompoundChildSuppressedByFilterWordsAndShaderAskedOncePerPairThenAgainAfterAChange)
{
    Ground();
    // At this height the solid child hangs 0.5 m above the ground while the ghost, 0.5 m lower,
    // already reaches it. A body at rest at y = 0.5 therefore proves that the ghost was let
    // through, since its centre is then at ground level.
    pkit::RigidDynamic* body = physics->createRigidDynamic(Transform(Vec3(0, 1.0f, 0)));
    const Vec3 half(0.5f, 0.5f, 0.5f);
    pkit::Shape* solid = AddBox(*body, half, Transform(Vec3(0, 0, 0)));
    // The ghost hangs lower: without suppression it would carry the body.
    pkit::Shape* ghost = AddBox(*body, half, Transform(Vec3(2, -0.5f, 0)), kGhost | kReportAll);
    const Vec3 centre(0, 0, 0); // mass over the solid child, so that it rests on it alone
    pkit::RigidBodyExt::setMassAndUpdateInertia(*body, 2, &centre);
    scene->addActor(*body);

    for (int i = 0; i < 100; ++i)
        Step();
    EXPECT_NEAR(body->getGlobalPose().p.y, 0.5f, 0.02f);
    EXPECT_EQ(recorder.Count(groundShape, solid, PairFlag::eNOTIFY_TOUCH_FOUND), 1);
    EXPECT_EQ(recorder.Count(groundShape, ghost, PairFlag::eNOTIFY_TOUCH_FOUND | PairFlag::eNOTIFY_TOUCH_PERSISTS), 0);

    // Once per pair, the earlier-created shape first (ids grow with creation).
    int groundGhost = 0, groundSolid = 0;
    // The shader log runs on through the whole test, so one entry for a pair after 100 steps means
    // the answer was kept and not asked for anew each step. Ids 1, 2 and 3 are the ground, the
    // solid child and the ghost, in order of creation.
    for (const ShaderCall& c : ShaderCalls())
    {
        EXPECT_LT(c.id0, c.id1);
        groundGhost += c.id0 == 1 && c.id1 == 3;
        groundSolid += c.id0 == 1 && c.id1 == 2;
    }
    EXPECT_EQ(groundSolid, 1);
    EXPECT_EQ(groundGhost, 1);

    // New filter words: asked again at the next step, and the ghost now carries its side.
    ghost->setSimulationFilterData(pkit::FilterData(kReportAll, 0, 0, 3));
    // The body has been at rest for long enough to have fallen asleep, and a sleeping pair is
    // quiet; waking it makes the next step deal with the changed shape.
    body->wakeUp();
    Step();
    groundGhost = 0;
    for (const ShaderCall& c : ShaderCalls())
        groundGhost += c.id0 == 1 && c.id1 == 3;
    // Two over the whole log: the first question and one more after the change. A shader asked
    // every step would give far more, and a change that went unnoticed would leave it at 1.
    EXPECT_EQ(groundGhost, 2);
    for (int i = 0; i < 100; ++i)
        Step();
    // At least one, not exactly one, because the ghost starts deep in the ground and may lose and
    // regain touch while it is pushed out.
    EXPECT_GE(recorder.Count(groundShape, ghost, PairFlag::eNOTIFY_TOUCH_FOUND), 1);
    const Transform pose = body->getGlobalPose();
    EXPECT_GT(pose.transform(Vec3(2, -0.5f, 0)).y, 0.45f); // the ghost child sits on the ground
}

// The sensor fills y = 4.5 to 5.5 and the ball has a radius of 0.25, so it enters after falling
// 2.25 m and leaves after 3.75 m, around steps 34 and 44. There is no ground, so nothing but the
// trigger could disturb the fall.
TEST_F(KitScene, BodyFallsThroughATriggerThatReportsFoundAndLostAndIsNeverSolved)
{
    pkit::RigidStatic* sensor = physics->createRigidStatic(Transform(Vec3(0, 5, 0)));
    pkit::Shape* trigger = sensor->createShape(pkit::BoxGeometry(2, 0.5f, 2), *material,
                                               pkit::ShapeFlag::eTRIGGER_SHAPE | pkit::ShapeFlag::eSCENE_QUERY_SHAPE);
    trigger->setSimulationFilterData(pkit::FilterData(0, 0, 0, nextId++));
    scene->addActor(*sensor);
    pkit::RigidDynamic* ball = physics->createRigidDynamic(Transform(Vec3(0, 8, 0)));
    pkit::Shape* ballShape = ball->createShape(pkit::SphereGeometry(0.25f), *material);
    ballShape->setSimulationFilterData(pkit::FilterData(kReportAll, 0, 0, nextId++));
    pkit::RigidBodyExt::setMassAndUpdateInertia(*ball, 1);
    // Damping would take speed away each step, and the last check compares the speed with pure
    // free fall.
    ball->setLinearDamping(0);
    scene->addActor(*ball);

    std::vector<int> foundAt, lostAt;
    for (int i = 1; i <= 75; ++i)
    {
        // Cleared before each step so that a report is filed once, under the step that delivered
        // it. The sizes of the two lists then count the reports themselves.
        recorder.triggers.clear();
        Step();
        for (const pkit::TriggerPair& t : recorder.triggers)
        {
            EXPECT_EQ(t.triggerShape, trigger);
            EXPECT_EQ(t.otherShape, ballShape);
            EXPECT_EQ(t.triggerActor, sensor);
            EXPECT_EQ(t.flags, 0);
            (t.status == PairFlag::eNOTIFY_TOUCH_FOUND ? foundAt : lostAt).push_back(i);
        }
    }
    ASSERT_EQ(foundAt.size(), 1u);
    ASSERT_EQ(lostAt.size(), 1u);
    EXPECT_LT(foundAt[0], lostAt[0]);
    EXPECT_TRUE(recorder.contacts.empty());
    // Free fall all the way: 75 semi-implicit steps of gravity.
    EXPECT_NEAR(ball->getLinearVelocity().y, -9.81f * 75 * 0.02f, 1e-3f);
}

// Ends two resting pairs in two ways, detaching a shape and releasing a whole actor, and tells
// them apart by the flags: both mark shape 1 as removed, but only the released body marks its
// actor as deleted.
TEST_F(KitScene, RemovedShapesAndReleasedActorsReportTheirPairsLost)
{
    Ground();
    pkit::RigidDynamic* a = DynamicBox(Vec3(-2, 0.5f, 0));
    pkit::RigidDynamic* b = DynamicBox(Vec3(2, 0.5f, 0));
    pkit::Shape* aShape = nullptr;
    pkit::Shape* bShape = nullptr;
    a->getShapes(&aShape, 1);
    b->getShapes(&bShape, 1);
    for (int i = 0; i < 3; ++i)
        Step();
    ASSERT_EQ(recorder.Count(groundShape, aShape, PairFlag::eNOTIFY_TOUCH_FOUND), 1);
    recorder.Clear();

    // From here on aShape and bShape serve as keys to compare with the records and must not be
    // dereferenced, as their shapes may be gone.
    a->detachShape(*aShape);
    b->release();
    Step();
    const ContactRecord* lostA = nullptr;
    const ContactRecord* lostB = nullptr;
    for (const ContactRecord& r : recorder.contacts)
    {
        if (r.s1 == aShape)
            lostA = &r;
        if (r.s1 == bShape)
            lostB = &r;
    }
    ASSERT_NE(lostA, nullptr);
    ASSERT_NE(lostB, nullptr);
    EXPECT_EQ(lostA->events, PairFlag::eNOTIFY_TOUCH_LOST);
    EXPECT_EQ(lostA->flags, pkit::ContactPairFlag::eREMOVED_SHAPE_1);
    EXPECT_EQ(lostA->headerFlags, 0);
    EXPECT_EQ(lostB->flags, pkit::ContactPairFlag::eREMOVED_SHAPE_1);
    EXPECT_EQ(lostB->headerFlags, pkit::ContactPairHeaderFlag::eDELETED_ACTOR_1);
    // Only b has left the scene. The body a stays in it without shapes, and still has to be
    // released at the end.
    EXPECT_EQ(scene->getNbActors(pkit::ActorTypeSelection::eRIGID_DYNAMIC), 1u);
    EXPECT_EQ(a->getNbShapes(), 0u);
    a->release();
}

// Two meetings in separate lanes, without gravity: at y = 0 a free body flies into a static wall,
// at y = 3 a kinematic box runs into a resting one. Both gaps are 0.6 m, closed at 0.04 and 0.05 m
// a step, so the 40 steps of the loop are ample.
TEST_F(KitScene, AContactCarriesTheVelocitiesThePairMetWithNotWhatTheSolverLeft)
{
    scene->setGravity(Vec3(0, 0, 0));
    pkit::RigidStatic* wall = physics->createRigidStatic(Transform(Vec3(1.6f, 0, 0)));
    pkit::Shape* wallShape = AddBox(*wall, Vec3(0.5f, 0.5f, 0.5f), Transform());
    scene->addActor(*wall);
    pkit::RigidDynamic* body = DynamicBox(Vec3(0, 0, 0));
    body->setLinearVelocity(Vec3(2, 0, 0));
    pkit::RigidDynamic* pusher = DynamicBox(Vec3(0, 3, 0));
    pusher->setRigidBodyFlag(pkit::RigidBodyFlag::eKINEMATIC, true);
    pkit::RigidDynamic* pushed = DynamicBox(Vec3(1.6f, 3, 0));
    pkit::Shape* shapes[3] = {};
    body->getShapes(&shapes[0], 1);
    pusher->getShapes(&shapes[1], 1);
    pushed->getShapes(&shapes[2], 1);

    struct Case
    {
        pkit::Shape* mover;
        pkit::Shape* still;
        float speed;
    };
    // The kinematic mover's speed comes from its targets: 0.05 m in a step of 0.02 s is 2.5 m/s.
    // The free body has the 2 m/s it was given.
    const Case cases[] = {{shapes[0], wallShape, 2}, {shapes[1], shapes[2], 2.5f}};
    std::map<const pkit::Shape*, ContactRecord> met;
    for (int i = 0; i < 40 && met.size() < 2; ++i)
    {
        pusher->setKinematicTarget(Transform(Vec3(0.05f * float(i + 1), 3, 0)));
        Step();
        // The key is the moving shape, whichever side of the pair it is on. Records are copied
        // into the map, so they outlive the Clear below, and emplace keeps the first meeting if a
        // pair bounces and is found again.
        for (const ContactRecord& r : recorder.contacts)
            if ((r.events & PairFlag::eNOTIFY_TOUCH_FOUND) != 0)
                met.emplace(r.s0 == wallShape || r.s0 == shapes[2] ? r.s1 : r.s0, r);
        recorder.Clear();
    }
    EXPECT_LT(body->getLinearVelocity().x, 1.0f) << "the solver has stopped the body";
    for (const Case& c : cases)
    {
        ASSERT_EQ(met.count(c.mover), 1u);
        const ContactRecord& r = met[c.mover];
        // Either order of the pair is accepted and the sign follows it: with the body as s0 the
        // result is 2 - 0 = 2, as s1 it is 0 - 2 = -2.
        ASSERT_TRUE((r.s0 == c.mover && r.s1 == c.still) || (r.s0 == c.still && r.s1 == c.mover));
        // Actor 0's velocity minus actor 1's.
        const float expected = r.s0 == c.mover ? c.speed : -c.speed;
        EXPECT_NEAR(r.relativeVelocity.x, expected, 1e-4f);
        EXPECT_NEAR(r.relativeVelocity.y, 0, 1e-4f);
        EXPECT_NEAR(r.relativeVelocity.z, 0, 1e-4f);
    }
}

TEST_F(KitScene, ASleepingBodyMeetsOthersWithTheVelocityItHadWhenTheStepBegan)
{
    scene->setGravity(Vec3(0, 0, 0));
    pkit::RigidDynamic* pusher = DynamicBox(Vec3(0, 0, 0));
    pusher->setRigidBodyFlag(pkit::RigidBodyFlag::eKINEMATIC, true);
    pkit::RigidDynamic* sleeper = DynamicBox(Vec3(3, 0, 0));
    pkit::Shape* pusherShape = nullptr;
    pkit::Shape* sleeperShape = nullptr;
    pusher->getShapes(&pusherShape, 1);
    sleeper->getShapes(&sleeperShape, 1);
    Step();
    sleeper->putToSleep();
    Step();
    // Given a speed without being woken, then left alone for many steps before it is met.
    sleeper->setLinearVelocity(Vec3(1, 0, 0), false);
    ASSERT_TRUE(sleeper->isSleeping());
    const ContactRecord* found = nullptr;
    float before = 0;
    // Leaving the loop as soon as a record is found keeps the pointer valid, because the next pass
    // would clear the list it points into. The faces start 2 m apart, so a sleeper that stays put
    // is met after about 40 steps, within the 60.
    for (int i = 0; i < 60 && found == nullptr; ++i)
    {
        recorder.Clear();
        pusher->setKinematicTarget(Transform(Vec3(0.05f * float(i + 1), 0, 0)));
        // Read just before the step, because the solver changes this speed in the very step that
        // reports the touch. If it is still 1 m/s, the relative speed must be 2.5 - 1 = 1.5.
        before = sleeper->getLinearVelocity().x;
        Step();
        for (const ContactRecord& r : recorder.contacts)
            if ((r.events & PairFlag::eNOTIFY_TOUCH_FOUND) != 0)
                found = &r;
    }
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(found->s0 == pusherShape || found->s1 == pusherShape);
    const float relative = 2.5f - before; // the pusher's target speed less the sleeper's
    EXPECT_NEAR(found->relativeVelocity.x, found->s0 == pusherShape ? relative : -relative, 1e-4f);
}

TEST_F(KitScene, TwoLoneShapesAreFilteredAgainWhenAFilterWordChanges)
{
    Ground();
    pkit::RigidDynamic* box = DynamicBox(Vec3(0, 0.5f, 0));
    pkit::Shape* boxShape = nullptr;
    box->getShapes(&boxShape, 1);
    for (int i = 0; i < 30; ++i)
        Step();
    // Counts the questions about the ground (id 1) and the box (id 2) since the start of the test,
    // so a repeated question shows as 2 and not as another 1. New filter data must keep the id in
    // its last word or the pair is no longer recognised here.
    auto groundBoxCalls = [&] {
        int n = 0;
        for (const ShaderCall& c : ShaderCalls())
            n += c.id0 == 1 && c.id1 == 2;
        return n;
    };
    EXPECT_EQ(groundBoxCalls(), 1);
    EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.02f);

    // A ghost now: asked again, and the ground lets it through.
    boxShape->setSimulationFilterData(pkit::FilterData(kGhost | kReportAll, 0, 0, 2));
    box->wakeUp();
    for (int i = 0; i < 30; ++i)
        Step();
    EXPECT_EQ(groundBoxCalls(), 2);
    // With the ground no longer holding it, 30 steps of free fall take the box down by about 1.8 m
    // from 0.5, well past the surface.
    EXPECT_LT(box->getGlobalPose().p.y, 0);
}

TEST_F(KitScene, DampingAndTheAngularClampActInTheStep)
{
    pkit::RigidDynamic* body = DynamicBox(Vec3(0, 0, 0));
    body->setActorFlag(pkit::ActorFlag::eDISABLE_GRAVITY, true);
    body->setLinearDamping(1);
    body->setAngularDamping(0);
    body->setLinearVelocity(Vec3(10, 0, 0));
    Step();
    // The step divides the speed by 1 + damping * dt, here 10 / 1.02, about 9.804. Bullet's own
    // rule multiplies by (1 - damping) to the power dt, which would stop the body dead at a
    // damping of 1. The position must then move by the damped speed, about 0.196 m.
    EXPECT_NEAR(body->getLinearVelocity().x, 10 / 1.02f, 1e-4f);
    EXPECT_NEAR(body->getGlobalPose().p.x, 10 / 1.02f * 0.02f, 1e-4f);
    EXPECT_EQ(body->getLinearVelocity().y, 0.0f);

    body->setAngularVelocity(Vec3(0, 20, 0));
    EXPECT_FLOAT_EQ(body->getMaxAngularVelocity(), 7.0f);
    Step();
    EXPECT_NEAR(body->getAngularVelocity().y, 7.0f, 1e-4f);
    body->setMaxAngularVelocity(50);
    // Set again because the step before left the clamped 7 in the body. With the limit at 50 and
    // no angular damping, 20 must now pass unchanged.
    body->setAngularVelocity(Vec3(0, 20, 0));
    Step();
    EXPECT_NEAR(body->getAngularVelocity().y, 20.0f, 1e-4f);
}

// Force and impulse are divided by the mass, force and acceleration are multiplied by the step
// time. For 8 on a mass of 4 this gives 0.04, 2, 8 and 0.16 m/s, so mixing up two modes cannot go
// unnoticed.
TEST_F(KitScene, ForceModesAndForcesAtAPoint)
{
    struct Case
    {
        pkit::ForceMode mode;
        float expectedVelocity; // after one 0.02 s step, for 8 along X on a body of mass 4
    } cases[] = {
        {pkit::ForceMode::eFORCE, 8.0f / 4 * 0.02f},
        {pkit::ForceMode::eIMPULSE, 8.0f / 4},
        {pkit::ForceMode::eVELOCITY_CHANGE, 8.0f},
        {pkit::ForceMode::eACCELERATION, 8.0f * 0.02f},
    };
    for (const Case& c : cases)
    {
        pkit::RigidDynamic* body = DynamicBox(Vec3(0, 0, 0));
        body->setActorFlag(pkit::ActorFlag::eDISABLE_GRAVITY, true);
        body->setMass(4);
        body->addForce(Vec3(8, 0, 0), c.mode);
        Step();
        EXPECT_NEAR(body->getLinearVelocity().x, c.expectedVelocity, 1e-4f) << int(c.mode);
        // The next body is created at the same spot; left in place, this one would overlap it and
        // the contact would spoil the measured speed.
        body->release();
    }
    // An impulse 1 m above the centre of a unit box (inertia 1/6) also turns it.
    pkit::RigidDynamic* body = DynamicBox(Vec3(0, 0, 0));
    body->setActorFlag(pkit::ActorFlag::eDISABLE_GRAVITY, true);
    body->setAngularDamping(0);
    body->setMaxAngularVelocity(100);
    // The arm (0, 1, 0) crossed with the impulse (1, 0, 0) gives an angular impulse of -1 about Z,
    // and divided by the inertia of 1/6 that is -6 rad/s. The linear part is the same as for a
    // push through the centre.
    pkit::RigidBodyExt::addForceAtPos(*body, Vec3(1, 0, 0), Vec3(0, 1, 0), pkit::ForceMode::eIMPULSE);
    Step();
    EXPECT_NEAR(body->getLinearVelocity().x, 1, 1e-4f);
    EXPECT_NEAR(body->getAngularVelocity().z, -6, 1e-3f);
    // A kinematic body takes no force.
    body->setRigidBodyFlag(pkit::RigidBodyFlag::eKINEMATIC, true);
    body->addForce(Vec3(100, 0, 0), pkit::ForceMode::eVELOCITY_CHANGE);
    // The body was moving at 1 m/s before, so a reading of 0 shows both that the force was refused
    // and that the switch to kinematic dropped the old speed.
    EXPECT_EQ(body->getLinearVelocity().x, 0);
}

TEST_F(KitScene, AForceAtAPointWakesASleeperAndRestartsAnAwakeBodysTimeToSleep)
{
    Ground();
    pkit::RigidDynamic* box = DynamicBox(Vec3(0, 0.5f, 0));
    // Counts the steps until the box sleeps, from whatever time it has left. The cap of 1000 ends
    // the loop for a body that does not fall asleep, and the comparison with the full count then
    // fails.
    auto stepsToSleep = [&] {
        int steps = 0;
        for (; steps < 1000 && !box->isSleeping(); ++steps)
            Step();
        return steps;
    };
    // Too small a push to move it: only the wake and the restart of its time count.
    auto push = [&] { pkit::RigidBodyExt::addForceAtPos(*box, Vec3(0, 1e-6f, 0), Vec3(0.5f, 1, 0)); };
    const int full = stepsToSleep();
    ASSERT_TRUE(box->isSleeping());
    push();
    EXPECT_FALSE(box->isSleeping());
    ASSERT_EQ(stepsToSleep(), full) << "woken with the time of a body at rest";
    push();
    // Uses up half of the time to sleep. Had the push below not restarted it, only the other half
    // would be left, for example 10 steps instead of 20.
    for (int i = 0; i < full / 2; ++i)
        Step();
    ASSERT_FALSE(box->isSleeping());
    push(); // awake, half way to sleep: starts again
    EXPECT_EQ(stepsToSleep(), full);
}

TEST_F(KitScene, ManyPairsComingAndGoingReportFoundPersistsAndLostInOrder)
{
    // A heap of boxes dropped in a column, scattering over the ground and each other: many
    // pairs start and end, sleep and wake.
    Ground();
    // Boxes 0.8 m high are stacked 1.1 m apart, so none touch at the start, and the shifts in x
    // and z make them land off centre and tumble instead of forming a tower.
    for (int i = 0; i < 160; ++i)
        DynamicBox(Vec3(0.3f * float(i % 5) - 0.6f, 1 + 1.1f * float(i), 0.25f * float(i % 3)), 0.4f);
    std::map<std::pair<pkit::Shape*, pkit::Shape*>, bool> touching;
    int found = 0, lost = 0;
    for (int step = 0; step < 250; ++step)
    {
        recorder.Clear();
        Step();
        for (const ContactRecord& r : recorder.contacts)
        {
            // A new pair starts as not touching. The key keeps the order of the two shapes, so a
            // pair reported the other way round later would count as another pair and fail the
            // persists or lost check.
            bool& t = touching[{r.s0, r.s1}];
            if (r.events & PairFlag::eNOTIFY_TOUCH_FOUND)
            {
                EXPECT_FALSE(t) << "found twice at step " << step;
                t = true;
                ++found;
            }
            if (r.events & PairFlag::eNOTIFY_TOUCH_PERSISTS)
            {
                EXPECT_TRUE(t) << "persists without found at step " << step;
            }
            // Handled after found and persists, so a record that carries several events is read in
            // the order in which they can happen.
            if (r.events & PairFlag::eNOTIFY_TOUCH_LOST)
            {
                EXPECT_TRUE(t) << "lost without found at step " << step;
                t = false;
                ++lost;
            }
            EXPECT_EQ(r.flags, 0);
        }
    }
    // Lower bounds rather than expected totals: they show that enough pairs came and went for the
    // order checks above to mean something.
    EXPECT_GT(found, 300);
    EXPECT_GT(lost, 20);
}

TEST_F(KitScene, AFirstStepOfHundredsOfPairsFindsEachOnceAndLosesThoseOfReleasedBoxes)
{
    // A block of boxes resting face to face meets all its pairs in the first step, far more
    // than the pair table first holds; releasing a layer then ends exactly that layer's pairs.
    constexpr int kSide = 7;
    std::vector<pkit::Shape*> shapes;
    std::vector<pkit::RigidDynamic*> middle;
    for (int x = 0; x < kSide; ++x)
        for (int y = 0; y < kSide; ++y)
            for (int z = 0; z < kSide; ++z)
            {
                pkit::RigidDynamic* box = DynamicBox(Vec3(float(x), float(y) + 10, float(z)));
                pkit::Shape* shape = nullptr;
                box->getShapes(&shape, 1);
                shapes.push_back(shape);
                if (y == kSide / 2)
                    middle.push_back(box);
            }
    Step();
    std::map<std::pair<pkit::Shape*, pkit::Shape*>, int> found;
    for (const ContactRecord& r : recorder.contacts)
    {
        EXPECT_NE(r.s0, r.s1);
        if (r.events & PairFlag::eNOTIFY_TOUCH_FOUND)
            ++found[{r.s0, r.s1}];
    }
    // Each of the 3 axes has 49 rows with 6 neighbouring pairs, 882 in all. More are allowed,
    // because boxes that share just an edge or a corner may be reported as well.
    EXPECT_GE(found.size(), size_t(3 * kSide * kSide * (kSide - 1))); // every face pair at least
    for (const auto& [pair, count] : found)
        EXPECT_EQ(count, 1) << "found twice";

    std::set<pkit::Shape*> released;
    for (pkit::RigidDynamic* box : middle)
    {
        pkit::Shape* shape = nullptr;
        box->getShapes(&shape, 1);
        // Kept as a key after the release, to find the pairs this box was part of; the pointer is
        // no longer followed.
        released.insert(shape);
        box->release();
    }
    recorder.Clear();
    Step();
    std::map<std::pair<pkit::Shape*, pkit::Shape*>, int> lost;
    for (const ContactRecord& r : recorder.contacts)
        if (r.events & PairFlag::eNOTIFY_TOUCH_LOST)
            ++lost[{r.s0, r.s1}];
    size_t expected = 0;
    for (const auto& [pair, count] : found)
        if (released.count(pair.first) || released.count(pair.second))
        {
            ++expected;
            // Indexing the map adds a zero for a pair with no lost report, so a missing report
            // fails here as surely as a double one. Pairs outside the released layer may also end,
            // provided each is reported once.
            EXPECT_EQ(lost[pair], 1) << "a released box's pair not lost once";
        }
    EXPECT_GT(expected, size_t(0));
    for (const auto& [pair, count] : lost)
        EXPECT_EQ(count, 1) << "lost twice";
}

TEST_F(KitScene, CompoundOnCompoundReportsTheChildrenThatTouch)
{
    Ground();
    const Vec3 half(0.5f, 0.5f, 0.5f);
    pkit::Shape* children[2][2];
    for (int body = 0; body < 2; ++body)
    {
        // The lower body rests on the ground and the upper one starts with a gap of 0.2 m above
        // it, which it falls through in about 10 of the 30 steps. The children sit at x = -1 and
        // 1, 1 m apart, so a child can meet only the one straight below or above it.
        pkit::RigidDynamic* d = physics->createRigidDynamic(Transform(Vec3(0, 0.5f + 1.2f * float(body), 0)));
        for (int side = 0; side < 2; ++side)
            children[body][side] = AddBox(*d, half, Transform(Vec3(side ? 1.0f : -1.0f, 0, 0)));
        pkit::RigidBodyExt::setMassAndUpdateInertia(*d, 2);
        scene->addActor(*d);
    }
    for (int i = 0; i < 30; ++i)
        Step();
    for (int side = 0; side < 2; ++side)
    {
        EXPECT_EQ(recorder.Count(children[0][side], children[1][side], PairFlag::eNOTIFY_TOUCH_FOUND), 1) << side;
        EXPECT_EQ(recorder.Count(children[0][side], children[1][1 - side], PairFlag::eNOTIFY_TOUCH_FOUND), 0);
        EXPECT_EQ(recorder.Count(children[1][side], groundShape, PairFlag::eNOTIFY_TOUCH_FOUND), 0);
    }
    // Points of a child pair lie between those two children.
    for (const ContactRecord& r : recorder.contacts)
        if (r.s0 == children[0][1] && r.s1 == children[1][1])
            for (const pkit::ContactPairPoint& p : r.points)
            {
                // The right-hand children span x = 0.5 to 1.5 and meet at the lower one's top, y =
                // 1. A point from the left-hand pair would have a negative x.
                EXPECT_GT(p.position.x, 0.4f);
                EXPECT_NEAR(p.position.y, 1.0f, 0.05f);
                EXPECT_NEAR(p.normal.y, -1.0f, 1e-3f); // towards the lower body's child, created first
            }
}

TEST_F(KitScene, OverlappingStaticsNeverPairButAStaticAndABodyDo)
{
    pkit::RigidStatic* a = physics->createRigidStatic(Transform(Vec3(0, 0, 0)));
    pkit::RigidStatic* b = physics->createRigidStatic(Transform(Vec3(0.5f, 0, 0)));
    AddBox(*a, Vec3(0.5f, 0.5f, 0.5f), Transform());
    AddBox(*b, Vec3(0.5f, 0.5f, 0.5f), Transform());
    scene->addActor(*a);
    scene->addActor(*b);
    Step();
    EXPECT_TRUE(ShaderCalls().empty()) << "static against static";
    // At y = 0.9 the box sinks 0.1 m into both statics at once, which overlap each other by half
    // their width. As the log was empty before, its whole size is the number of pairs made by this
    // body.
    DynamicBox(Vec3(0, 0.9f, 0));
    Step();
    ASSERT_EQ(ShaderCalls().size(), 2u) << "the body against each static";
}

TEST_F(KitScene, WakingAnAwakeBodyRestartsItsSleepTimer)
{
    Ground();
    // Two boxes come to rest together; one is woken while still awake and must sleep later.
    pkit::RigidDynamic* left = DynamicBox(Vec3(-3, 0.5f, 0));
    pkit::RigidDynamic* right = DynamicBox(Vec3(3, 0.5f, 0));
    int step = 0;
    for (; step < 400 && !left->isSleeping(); ++step)
    {
        // Step 15 is 0.3 s in, before a body at rest may sleep at 0.4 s, so this call meets a body
        // that is still awake. The left box shows when both would have slept without it.
        if (step == 15)
            right->wakeUp();
        Step();
    }
    ASSERT_TRUE(left->isSleeping());
    EXPECT_FALSE(right->isSleeping());
    int more = 0;
    for (; more < 100 && !right->isSleeping(); ++more)
        Step();
    EXPECT_TRUE(right->isSleeping());
    // The wake put the right box about 15 steps behind the left one; 10 leaves some slack while
    // still ruling out a timer that was not restarted.
    EXPECT_GE(more, 10);
}

TEST_F(KitScene, StackedBoxesStayStanding)
{
    Ground();
    std::vector<pkit::RigidDynamic*> boxes;
    // Unit boxes set 1.01 m apart start with gaps of 1 cm, so the stack has to take up small
    // impacts: the top one starts at 4.54 and must settle near 4.5.
    for (int level = 0; level < 5; ++level)
        boxes.push_back(DynamicBox(Vec3(0, 0.5f + level * 1.01f, 0)));
    for (int i = 0; i < 300; ++i)
    {
        scene->simulate(0.02f);
        scene->fetchResults(true);
    }
    for (size_t level = 0; level < boxes.size(); ++level)
    {
        const Vec3 at = boxes[level]->getGlobalPose().p;
        EXPECT_NEAR(at.x, 0, 0.05f) << "box " << level;
        EXPECT_NEAR(at.z, 0, 0.05f) << "box " << level;
        EXPECT_NEAR(at.y, 0.5f + level, 0.05f) << "box " << level;
    }
}

TEST_F(KitScene, ABodysOwnObjectsFollowItAfterEveryChangeOfItsShapes)
{
    using Flags = pkit::ShapeFlags;
    const Flags sim = pkit::ShapeFlag::eSIMULATION_SHAPE | pkit::ShapeFlag::eSCENE_QUERY_SHAPE;
    const Flags trigger = pkit::ShapeFlag::eTRIGGER_SHAPE | pkit::ShapeFlag::eSCENE_QUERY_SHAPE;
    const Flags query = pkit::ShapeFlag::eSCENE_QUERY_SHAPE;
    struct Case
    {
        const char* name;
        std::vector<Flags> shapes; // shape i sits at x = i in the body
        // Left empty when the case tests the shapes as created; calling an empty function would
        // throw, hence the test before the call. A change must keep the list equal to the shapes
        // still on the body, because the rays are cast from it.
        std::function<void(pkit::RigidDynamic&, std::vector<pkit::Shape*>&)> change;
        bool ownObjectsAfter;
    };
    const auto createTrigger = [&](pkit::RigidDynamic& b, std::vector<pkit::Shape*>& s) {
        s.push_back(b.createShape(pkit::BoxGeometry(0.25f, 0.25f, 0.25f), *material, trigger));
        s.back()->setLocalPose(Transform(Vec3(float(s.size() - 1), 0, 0)));
    };
    // Returns the change for shape i, holding i by value since the parameter is gone by the time
    // it runs. The shapes after i move down in the list but stay where they are in the body, which
    // is why the rays use the local pose and not the index.
    const auto detach = [](size_t i) {
        return [i](pkit::RigidDynamic& b, std::vector<pkit::Shape*>& s) {
            b.detachShape(*s[i]);
            s.erase(s.begin() + long(i));
        };
    };
    const auto setFlags = [](size_t i, Flags f) {
        return [i, f](pkit::RigidDynamic&, std::vector<pkit::Shape*>& s) { s[i]->setFlags(f); };
    };
    // In these cases the last column is true exactly when a shape without the simulation flag
    // remains on the body. Cases 4 and 6 check the way back: once the last such shape is gone, the
    // body's own objects must go too.
    const Case cases[] = {
        {"a lone query shape", {query}, nullptr, true},
        {"a trigger created on a falling body", {sim}, createTrigger, true},
        {"the simulation shape detached, the trigger kept", {sim, trigger}, detach(0), true},
        {"the trigger detached", {sim, trigger}, detach(1), false},
        {"a simulation shape made a trigger", {sim, sim}, setFlags(1, trigger), true},
        {"a trigger made a simulation shape", {sim, trigger}, setFlags(1, sim), false},
        {"a query shape made a trigger", {query}, setFlags(0, trigger), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        pkit::RigidDynamic* body = physics->createRigidDynamic(Transform(Vec3(0, 50, 0)));
        std::vector<pkit::Shape*> shapes;
        for (size_t i = 0; i < c.shapes.size(); ++i)
        {
            shapes.push_back(body->createShape(pkit::BoxGeometry(0.25f, 0.25f, 0.25f), *material, c.shapes[i]));
            shapes.back()->setLocalPose(Transform(Vec3(float(i), 0, 0)));
        }
        body->setMass(1);
        scene->addActor(*body);
        // Puts the body in motion before the change, so that the change is made on a live body in
        // the scene and not on one still being set up.
        Step();
        if (c.change)
            c.change(*body, shapes);
        EXPECT_EQ(body->hasOwnObjects(), c.ownObjectsAfter);
        // Fallen metres: the short ray below cannot reach a box left where it was.
        for (int i = 0; i < 50; ++i)
            Step();
        // About 51 steps of fall bring the body down some 5 m. The ray covers 1 m above to 1 m
        // below the expected place, so an object left near y = 50 is out of its reach and the
        // query would miss.
        ASSERT_LT(body->getGlobalPose().p.y, 46);
        for (pkit::Shape* s : shapes)
        {
            if (s->getOwnObject() == nullptr)
                continue;
            const Vec3 at = body->getGlobalPose().transform(s->getLocalPose().p);
            pkit::RaycastBuffer hit;
            EXPECT_TRUE(scene->raycast(Vec3(at.x, at.y + 1, at.z), Vec3(0, -1, 0), 2, hit));
            EXPECT_EQ(hit.block.shape, s);
        }
        body->release();
    }
}

TEST_F(KitScene, EachPairReportsItsOwnContactPoints)
{
    Ground();
    std::map<const pkit::Shape*, float> xOf;
    for (float x : {-6.0f, -2.0f, 2.0f, 6.0f})
    {
        pkit::RigidDynamic* box = DynamicBox(Vec3(x, 0.5f, 0));
        pkit::Shape* shape = nullptr;
        box->getShapes(&shape, 1);
        xOf[shape] = x;
    }
    for (int i = 0; i < 3; ++i)
        Step();
    std::set<const pkit::Shape*> reported;
    for (const ContactRecord& r : recorder.contacts)
    {
        const pkit::Shape* box = r.s0 == groundShape ? r.s1 : r.s0;
        ASSERT_EQ(xOf.count(box), 1u);
        if (r.points.empty())
            continue;
        reported.insert(box);
        for (const pkit::ContactPairPoint& p : r.points)
        {
            // Half a box width plus 1 cm. With 4 m between the boxes, a point that belonged to a
            // neighbour would be far outside, so mixed-up contact points cannot pass.
            EXPECT_NEAR(p.position.x, xOf[box], 0.51f);
            EXPECT_NEAR(p.position.y, 0, 0.05f);
        }
    }
    // Records without points were skipped above, so this makes sure that all four boxes did
    // deliver some, and that the checks did not pass for lack of data.
    EXPECT_EQ(reported.size(), xOf.size());
}

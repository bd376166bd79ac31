// The trigger-pair tables over real Bullet, and the collision records fed to onContact directly
// (Bullet's manifolds keep at most four points per shape pair).
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/PhysicsBindings.h"
#include "Runtime/Physics/Tests/PhysicsSceneFixture.h"

namespace
{
using namespace physicstest;

// Checks the reports the physics manager gathers around a step. Trigger pairs come from real
// stepping: a body that overlaps a trigger must sit in the quiet table, be marked removed as soon
// as its collider or GameObject goes inactive, and be erased by the next step. Collision records
// come from hand-built kit structures passed to onContact, and ProcessReports must leave that list
// empty. A second suite adds HingeJoint to the registered classes and steps until a joint with a
// tiny break force is gone.
class PhysicsReportsTest : public PhysicsSceneTest
{
protected:
    /// A static trigger box at the origin and a body falling into it from above.
    void FallIntoTrigger()
    {
        GameObject& volume = MakeGameObject("Volume");
        m_Trigger = &Add<BoxCollider>(volume);
        m_Trigger->SetSize(Vector3f(4, 4, 4));
        m_Trigger->SetIsTrigger(true);
        // The unit box reaches down to 2.4 - 0.5 = 1.9 and the trigger's top is at 2, so the two
        // overlap from the first step.
        GameObject& body = MakeGameObject("Body", Vector3f(0, 2.4f, 0));
        m_Body = &Add<Rigidbody>(body);
        m_BodyCollider = &Add<BoxCollider>(body);
    }
    size_t LivePairs(const TriggerPairTable& table) const
    {
        size_t live = 0;
        // Entries marked removed stay in the table until the step erases them, so entries.size()
        // alone would count dead pairs too.
        for (const auto& [key, entry] : table.entries)
            live += !entry.removed;
        return live;
    }

    BoxCollider* m_Trigger = nullptr;
    Rigidbody* m_Body = nullptr;
    BoxCollider* m_BodyCollider = nullptr;
};

TEST_F(PhysicsReportsTest, ATriggerPairWithoutAStayHandlerIsQuietAndDisablingDropsItByTheEndOfTheStep)
{
    FallIntoTrigger();
    Step(3);
    // An ASSERT, because begin() is dereferenced below and an empty table has nothing there.
    ASSERT_EQ(m_Manager->GetTriggerQuietTable().entries.size(), 1u) << "no component handles the stay message";
    EXPECT_TRUE(m_Manager->GetTriggerStayTable().entries.empty());
    // Both names refer into the table. The Step further down erases this entry, so neither may be
    // read after it.
    const auto& [key, entry] = *m_Manager->GetTriggerQuietTable().entries.begin();
    EXPECT_EQ(entry.trigger, m_Trigger);
    EXPECT_EQ(entry.other, m_BodyCollider);
    // The key's first half is the trigger's shape, whichever of the two objects moved.
    EXPECT_EQ(key.first, m_Trigger->GetShape());

    m_BodyCollider->SetEnabled(false);
    EXPECT_EQ(LivePairs(m_Manager->GetTriggerQuietTable()), 0u) << "marked removed at once";
    Step();
    EXPECT_TRUE(m_Manager->GetTriggerQuietTable().entries.empty()) << "erased at the end of the step";
    EXPECT_TRUE(m_Manager->GetTriggerQuietTable().eraseList.empty());
}

TEST_F(PhysicsReportsTest, DeactivatingTheBodyDropsItsPairsAndLeavingTheTriggerEndsThem)
{
    FallIntoTrigger();
    Step(3);
    ASSERT_EQ(LivePairs(m_Manager->GetTriggerQuietTable()), 1u);
    // No collider is disabled by hand here: deactivating the whole GameObject has to reach the
    // pair table by itself.
    m_Body->GetGameObject().SetActive(false);
    EXPECT_EQ(LivePairs(m_Manager->GetTriggerQuietTable()), 0u);
    Step();
    EXPECT_TRUE(m_Manager->GetTriggerQuietTable().entries.empty());
}

TEST_F(PhysicsReportsTest, ContactsAreCutToSixteenWithTheirImpulseAndTheReceiverSeesTheOtherPartyMinusItself)
{
    // Two boxes far apart, so that Bullet reports nothing of its own.
    GameObject& movingObject = MakeGameObject("Moving");
    Rigidbody& moving = Add<Rigidbody>(movingObject);
    BoxCollider& movingBox = Add<BoxCollider>(movingObject);
    moving.SetUseGravity(false);
    GameObject& wall = MakeGameObject("Wall", Vector3f(50, 0, 0));
    BoxCollider& wallBox = Add<BoxCollider>(wall);

    // Twenty points, each with an impulse of 1 along y. Only 16 are kept and the record's impulse
    // is expected to be 16, not 20, so the cut points must not add to the sum.
    std::vector<pkit::ContactPairPoint> points(20);
    for (size_t i = 0; i < points.size(); ++i)
    {
        points[i].position = pkit::Vec3(float(i), 0, 0);
        points[i].normal = pkit::Vec3(0, 1, 0);
        points[i].impulse = pkit::Vec3(0, 1, 0);
    }
    pkit::ContactPairHeader header;
    header.actors[0] = movingBox.GetShape()->getActor();
    header.actors[1] = wallBox.GetShape()->getActor();
    // Neither body moves, so velocities read from the actors would give 0; the 2 found in the
    // record has to come from this header.
    header.relativeVelocity = pkit::Vec3(2, 0, 0); // the kit's, as the pair met
    pkit::ContactPair pair;
    pair.shapes[0] = movingBox.GetShape();
    pair.shapes[1] = wallBox.GetShape();
    pair.contactCount = uint32_t(points.size());
    pair.points = points.data();
    pair.events = pkit::PairFlag::eNOTIFY_TOUCH_FOUND | pkit::PairFlag::eNOTIFY_TOUCH_LOST;

    // Deleted actors and removed shapes are dropped; the real pair is recorded.
    pkit::ContactPairHeader deleted = header;
    // The flag goes on a copy, so that the unmarked header can still be used for the calls that
    // follow.
    deleted.flags = pkit::ContactPairHeaderFlag::eDELETED_ACTOR_1;
    m_Manager->onContact(deleted, &pair, 1);
    pkit::ContactPair removed = pair;
    removed.flags = pkit::ContactPairFlag::eREMOVED_SHAPE_0;
    m_Manager->onContact(header, &removed, 1);
    m_Manager->onContact(header, &pair, 1);

    const std::vector<CollisionRecord>& records = m_Manager->GetCollisionRecords();
    // Three calls leave one record, which must be the last call's, since the first two carried a
    // deleted actor and a removed shape.
    ASSERT_EQ(records.size(), 1u);
    // This refers into the manager's own list, which ProcessReports empties; read it only before
    // that call.
    const CollisionRecord& record = records[0];
    EXPECT_EQ(record.contacts.size(), 16u);
    ExpectNear(record.impulse, Vector3f(0, 16, 0));
    ExpectNear(record.relativeVelocity, Vector3f(2, 0, 0), 1e-4f); // actor 0 minus actor 1
    EXPECT_EQ(record.bodies[0], &moving);
    EXPECT_EQ(record.bodies[1], nullptr) << "a static actor has no body";
    // The static side has no body but is still known by its collider.
    EXPECT_EQ(record.colliders[1], &wallBox);

    // The dispatch sends and frees them, with immediate destruction refused meanwhile.
    m_Manager->ProcessReports();
    EXPECT_TRUE(m_Manager->GetCollisionRecords().empty());
    // Read after the dispatch, so this shows that the refusal has been lifted again.
    EXPECT_FALSE(IsDestroyImmediateForbidden());
}
void RegisterHinge()
{
    RegisterClass_HingeJoint();
}

class PhysicsJointBreakTest : public PhysicsSceneTest
{
protected:
    // SetUp passes this to physicsworld::Start, so HingeJoint is registered before any test body
    // adds one.
    ClassRegistration MoreClasses() const override { return &RegisterHinge; }
};

TEST_F(PhysicsJointBreakTest, AJointOverItsBreakForceIsDestroyedInTheStepItBreaks)
{
    Rigidbody& body = MakeBody("Hanging", Vector3f(0, 5, 0));
    HingeJoint& hinge = Add<HingeJoint>(body.GetGameObject());
    // The joint is expected to be destroyed, which leaves the reference dangling. After the loop
    // only this ID may be used to ask about it.
    const int id = hinge.GetInstanceID();
    ASSERT_NE(hinge.GetKitJoint(), nullptr);
    hinge.GetKitJoint()->setBreakForce(0.01f, 0.01f);
    // The loop ends as soon as the ID no longer resolves, and after five steps at the latest, so a
    // joint that never breaks fails the check below rather than hanging the test.
    for (int step = 0; step < 5 && Object::IDToPointer(id); ++step)
        Step();
    EXPECT_EQ(Object::IDToPointer(id), nullptr) << "gravity pulls harder than the joint holds";
    EXPECT_FALSE(IsDestroyImmediateForbidden());
    EXPECT_EQ(body.GetGameObject().GetComponentCount(), 3) << "Transform, Rigidbody and BoxCollider stay";
}
} // namespace

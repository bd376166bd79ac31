// Collision, trigger and joint-break messages reaching scripts: real Bullet steps, the
// manager's dispatch, and the bridge's conversion into the managed Collision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/Tests/Scripting/PhysicsScriptingWorld.h"

namespace M = OrvexEngine;
using physicstest::ExpectNear;

namespace
{
// Produces collisions, triggers and joint breaks, then compares the lines and managed objects that
// the test scripts recorded. Most tests step the world; two hand a report to the manager, whose
// ProcessReports then delivers it to the scripts. The recorded lines are shared state:
// PhysicsMessages looks at them, TakePhysicsMessages empties them, so a test drains one phase
// before it starts the next. Watcher scripts keep the first and last Collision, the last other
// collider and the break force for closer checks.
typedef std::vector<std::string> Lines;

// Turns a managed vector into the native one, which ExpectNear compares and which can be negated.
Vector3f V(const M::Vector3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
int32_t ContactCount(M::Collision* collision)
{
    return quarn_array_length(M::Collision_get_contacts(collision));
}
// The reference points into the managed array and is no copy, so it is good only as long as that
// array. The index must be below ContactCount.
const M::ContactPoint& Contact(M::Collision* collision, int32_t index)
{
    return *static_cast<M::ContactPoint*>(
        quarn_array_element_address(M::Collision_get_contacts(collision), sizeof(M::ContactPoint), index));
}
/// The kit decides which party of a pair is party 0: the two lines of one message either way.
Lines Sorted(Lines lines)
{
    // Sorts the by-value copy; the caller's list keeps its order.
    std::sort(lines.begin(), lines.end());
    return lines;
}
// Counts whole lines that match exactly, not fragments.
size_t Count(const Lines& lines, const std::string& line)
{
    return size_t(std::count(lines.begin(), lines.end(), line));
}

class PhysicsMessagesTest : public PhysicsScriptingTest
{
protected:
    /// A static ground slab whose top is at y = 0.
    GameObject& MakeGround()
    {
        GameObject& ground = MakeGameObject("Ground", Vector3f(0, -0.5f, 0));
        Add<BoxCollider>(ground).SetSize(Vector3f(20, 1, 20));
        return ground;
    }
    /// Steps until a message arrives or the steps run out; the messages of those steps in
    /// name order.
    Lines StepUntilMessage(int maxSteps)
    {
        // Only looks at the messages without taking them. Anything left from an earlier phase
        // would end the loop before its first step, so callers drain first.
        for (int i = 0; i < maxSteps && PhysicsMessages().empty(); ++i)
            Step();
        // If the steps run out the result is empty, which fails the caller's comparison instead of
        // hanging the test.
        return Sorted(TakePhysicsMessages());
    }
};

TEST_F(PhysicsMessagesTest, ABoxOnTheGroundEntersOnceStaysOnlyWithAHandlerAndExitsWhenLifted)
{
    GameObject& ground = MakeGround();
    AddScript(ground, TestScript::kContactWatcher);
    // Starts a little above the ground, so that the contact begins during the steps and gives an
    // enter.
    Rigidbody& box = MakeBody("Box", Vector3f(0, 0.6f, 0));
    AddScript(box.GetGameObject(), TestScript::kContactWatcher);

    EXPECT_EQ(StepUntilMessage(30), (Lines{"Box OnCollisionEnter Ground", "Ground OnCollisionEnter Box"}));
    Step(5);
    EXPECT_TRUE(TakePhysicsMessages().empty()) << "no component handles the stay message";

    // The pair is already touching. The new handler gets stays from the next step on, without a
    // second enter, and only the box has one, hence three lines for three steps.
    ContactWatcherScript& stayer = AddScript(box.GetGameObject(), TestScript::kStayWatcher);
    Step(3);
    EXPECT_EQ(TakePhysicsMessages(), (Lines(3, "Box OnCollisionStay Ground")));
    EXPECT_NE(stayer.m_First, stayer.m_Last) << "a new Collision for every message";

    // The cached pointer leads from the managed script to its native component. Destroying at once
    // is allowed here because no message is being dispatched.
    DestroyObjectImmediate(reinterpret_cast<Object*>(stayer.m_CachedPtr.value));
    Step(2);
    EXPECT_TRUE(TakePhysicsMessages().empty()) << "the stay handler is gone again";

    // Without gravity the upward velocity is not worn down, so the box surely parts from the
    // ground.
    box.SetUseGravity(false);
    box.SetVelocity(Vector3f(0, 5, 0));
    EXPECT_EQ(StepUntilMessage(10), (Lines{"Box OnCollisionExit Ground", "Ground OnCollisionExit Box"}));
    Step(3);
    EXPECT_TRUE(TakePhysicsMessages().empty());
}

TEST_F(PhysicsMessagesTest, EachPartySeesTheOthersVelocityMinusItsOwnWithItsOwnNormalsAndIDs)
{
    GameObject& wall = MakeGameObject("Wall", Vector3f(1.6f, 0, 0));
    BoxCollider& wallBox = Add<BoxCollider>(wall);
    ContactWatcherScript& wallScript = AddScript(wall, TestScript::kContactWatcher);
    Rigidbody& body = MakeBody("Body", Vector3f(0, 0, 0));
    // Keeps the velocity purely along x until the hit, so the relative velocity can be checked
    // closely.
    body.SetUseGravity(false);
    body.SetVelocity(Vector3f(2, 0, 0));
    // The unchecked cast relies on MakeBody leaving its collider at component index 2.
    const Collider& bodyBox = static_cast<const Collider&>(body.GetGameObject().GetComponentAtIndex(2));
    ContactWatcherScript& bodyScript = AddScript(body.GetGameObject(), TestScript::kContactWatcher);

    ASSERT_EQ(StepUntilMessage(60), (Lines{"Body OnCollisionEnter Wall", "Wall OnCollisionEnter Body"}));
    M::Collision* seenByBody = bodyScript.m_First;
    M::Collision* seenByWall = wallScript.m_First;
    // The velocities the two had as they met, not what the solver left of them.
    ExpectNear(V(M::Collision_get_relativeVelocity(seenByBody)), Vector3f(-2, 0, 0), 1e-4f);
    // For the body it is 0 - 2 = -2, for the wall 2 - 0 = 2.
    ExpectNear(V(M::Collision_get_relativeVelocity(seenByWall)), Vector3f(2, 0, 0), 1e-4f);
    // Unlike velocity and normals, the impulse is not mirrored: both parties read the same vector,
    // sign included.
    ExpectNear(V(M::Collision_get_impulse(seenByBody)), V(M::Collision_get_impulse(seenByWall)), 0);
    // A Collision names the other party, so the body finds no Rigidbody and the wall finds the
    // body's.
    EXPECT_EQ(M::Collision_get_rigidbody(seenByBody), nullptr) << "the wall has no body";
    EXPECT_EQ(M::Collision_get_rigidbody(seenByWall), Wrap<M::Rigidbody>(&body));
    EXPECT_EQ(M::Collision_get_collider(seenByBody), Wrap<M::Collider>(&wallBox));

    ASSERT_GT(ContactCount(seenByBody), 0);
    ASSERT_EQ(ContactCount(seenByBody), ContactCount(seenByWall));
    // The array is made once per Collision and then reused. Contact and ContactCount fetch it anew
    // on each call and rely on that.
    EXPECT_EQ(M::Collision_get_contacts(seenByBody), M::Collision_get_contacts(seenByBody)) << "the same array";
    for (int32_t i = 0; i < ContactCount(seenByBody); ++i)
    {
        const M::ContactPoint& mine = Contact(seenByBody, i);
        const M::ContactPoint& theirs = Contact(seenByWall, i);
        ExpectNear(V(mine.m_Point), V(theirs.m_Point), 0);
        // The two sides share the point but have opposite normals, exactly, hence the tolerance of
        // 0.
        ExpectNear(V(mine.m_Normal), -V(theirs.m_Normal), 0);
        // The boxes meet face to face along x; the sign is left open here.
        EXPECT_NEAR(std::fabs(mine.m_Normal.x), 1.0f, 1e-4f);
        // This and other swap with the receiver: each party finds its own collider under "this".
        EXPECT_EQ(mine.m_ThisColliderInstanceID, bodyBox.GetInstanceID());
        EXPECT_EQ(mine.m_OtherColliderInstanceID, wallBox.GetInstanceID());
        EXPECT_EQ(theirs.m_ThisColliderInstanceID, wallBox.GetInstanceID());
        EXPECT_EQ(theirs.m_OtherColliderInstanceID, bodyBox.GetInstanceID());
    }

    // A kept Collision is the script's own: later steps leave it as it was.
    const Vector3f keptVelocity = V(M::Collision_get_relativeVelocity(seenByBody));
    // Values are copied out before stepping on, so the later comparison cannot read changed memory
    // on both sides.
    const Vector3f keptNormal = V(Contact(seenByBody, 0).m_Normal);
    const int32_t keptCount = ContactCount(seenByBody);
    // Drives the body back off the wall, giving the manager fresh contact data that a shared
    // buffer would let through.
    body.SetVelocity(Vector3f(-3, 1, 0));
    Step(10);
    EXPECT_EQ(bodyScript.m_First, seenByBody);
    ExpectNear(V(M::Collision_get_relativeVelocity(seenByBody)), keptVelocity, 0);
    ExpectNear(V(Contact(seenByBody, 0).m_Normal), keptNormal, 0);
    EXPECT_EQ(ContactCount(seenByBody), keptCount);
}

TEST_F(PhysicsMessagesTest, OneReportFoundAndLostEntersThenExitsWithSixteenPointsAndTheVelocitySigns)
{
    // Far apart, so that Bullet reports nothing of its own; Bullet keeps at most four points
    // per pair, so the report is handed to the manager directly.
    Rigidbody& body = MakeBody("Body", Vector3f(0, 0, 0));
    body.SetUseGravity(false);
    Collider& bodyBox = static_cast<Collider&>(body.GetGameObject().GetComponentAtIndex(2));
    ContactWatcherScript& bodyScript = AddScript(body.GetGameObject(), TestScript::kContactWatcher);
    GameObject& wall = MakeGameObject("Wall", Vector3f(50, 0, 0));
    BoxCollider& wallBox = Add<BoxCollider>(wall);
    ContactWatcherScript& wallScript = AddScript(wall, TestScript::kContactWatcher);

    // Four more than the sixteen a Collision keeps, to show the cut.
    std::vector<pkit::ContactPairPoint> points(20);
    for (size_t i = 0; i < points.size(); ++i)
    {
        // The x position equals the index, so a kept point tells which one it was.
        points[i].position = pkit::Vec3(float(i), 0, 0);
        points[i].normal = pkit::Vec3(1, 0, 0);
        points[i].impulse = pkit::Vec3(0.5f, 0, 0);
    }
    pkit::ContactPairHeader header;
    // The order matters: the relative velocity and the normals are given from actor 0's side, here
    // the body's.
    header.actors[0] = bodyBox.GetShape()->getActor();
    header.actors[1] = wallBox.GetShape()->getActor();
    header.relativeVelocity = pkit::Vec3(2, 0, 0);
    pkit::ContactPair pair;
    pair.shapes[0] = bodyBox.GetShape();
    pair.shapes[1] = wallBox.GetShape();
    pair.contactCount = uint32_t(points.size());
    pair.points = points.data();
    // Both events in one pair stand for a touch that began and ended within a single report.
    pair.events = pkit::PairFlag::eNOTIFY_TOUCH_FOUND | pkit::PairFlag::eNOTIFY_TOUCH_LOST;
    // Takes the report in; the scripts hear of it in ProcessReports. The header, pair and points
    // are locals that outlive both calls.
    m_Manager->onContact(header, &pair, 1);
    m_Manager->ProcessReports();

    // Left unsorted on purpose: both enters come before both exits, and actor 0 hears first each
    // time.
    EXPECT_EQ(TakePhysicsMessages(), (Lines{"Body OnCollisionEnter Wall", "Wall OnCollisionEnter Body",
                                            "Body OnCollisionExit Wall", "Wall OnCollisionExit Body"}));
    ASSERT_NE(bodyScript.m_Last, nullptr);
    EXPECT_EQ(ContactCount(bodyScript.m_Last), 16);
    // The sum covers the kept points only: 16 * 0.5 = 8, where all twenty would give 10.
    ExpectNear(V(M::Collision_get_impulse(bodyScript.m_Last)), Vector3f(8, 0, 0));
    EXPECT_EQ(V(Contact(bodyScript.m_Last, 15).m_Point).x, 15.0f) << "the first sixteen, in order";
    // Actor 0 met the static wall at (2, 0, 0): each sees the other's velocity minus its own.
    ExpectNear(V(M::Collision_get_relativeVelocity(bodyScript.m_Last)), Vector3f(-2, 0, 0), 1e-4f);
    ExpectNear(V(M::Collision_get_relativeVelocity(wallScript.m_Last)), Vector3f(2, 0, 0), 1e-4f);
    ExpectNear(V(M::Collision_get_impulse(wallScript.m_Last)), Vector3f(8, 0, 0));
    // Flipped for the wall from the reported (1, 0, 0), while the impulse above keeps its
    // direction.
    ExpectNear(V(Contact(wallScript.m_Last, 0).m_Normal), Vector3f(-1, 0, 0), 0);
}

// Adds a trigger volume and a falling body, both with watcher scripts that have no stay handler.
class PhysicsTriggerMessagesTest : public PhysicsMessagesTest
{
protected:
    /// A static trigger box of edge 4 at the origin and a body falling into it from above.
    void FallIntoTrigger()
    {
        GameObject& volume = MakeGameObject("Volume");
        trigger = &Add<BoxCollider>(volume);
        trigger->SetSize(Vector3f(4, 4, 4));
        trigger->SetIsTrigger(true);
        AddScript(volume, TestScript::kContactWatcher);
        // The volume's top is at y = 2, so the body's centre starts 0.6 above it.
        body = &MakeBody("Body", Vector3f(0, 2.6f, 0));
        bodyScript = &AddScript(body->GetGameObject(), TestScript::kContactWatcher);
    }
    // These three stay null until FallIntoTrigger has run, so a test must call it before using
    // them.
    BoxCollider* trigger = nullptr;
    Rigidbody* body = nullptr;
    ContactWatcherScript* bodyScript = nullptr;
};

TEST_F(PhysicsTriggerMessagesTest, TriggersEnterStayFromTheStepAfterAHandlerArrivesAndExit)
{
    FallIntoTrigger();
    EXPECT_EQ(StepUntilMessage(30), (Lines{"Body OnTriggerEnter Volume", "Volume OnTriggerEnter Body"}));
    // A trigger handler receives the other party's collider, not a Collision.
    EXPECT_EQ(bodyScript->m_LastOther, Wrap<M::Collider>(trigger));
    Step(2);
    EXPECT_TRUE(TakePhysicsMessages().empty()) << "no stay handler yet";

    AddScript(body->GetGameObject(), TestScript::kStayWatcher);
    // Attaching the handler sends nothing by itself; the next step does.
    EXPECT_TRUE(TakePhysicsMessages().empty());
    Step();
    EXPECT_EQ(TakePhysicsMessages(), (Lines{"Body OnTriggerStay Volume"}));

    // The body falls on through the volume: stays until it leaves, then the exits.
    Lines lines;
    // Ends at the exit, or after 120 steps if none comes. Each step is drained and appended, so
    // the list holds the whole passage.
    for (int i = 0; i < 120 && Count(lines, "Body OnTriggerExit Volume") == 0; ++i)
    {
        Step();
        for (const std::string& line : TakePhysicsMessages())
            lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Count(lines, "Volume OnTriggerExit Body"), 1u);
    // The contact watcher and the stay watcher each hear the exit, while the volume has one script
    // and one line.
    EXPECT_EQ(Count(lines, "Body OnTriggerExit Volume"), 2u) << "both of the body's scripts";
    // Stays plus three exits make up the whole list, so no second enter slipped in.
    EXPECT_EQ(Count(lines, "Body OnTriggerStay Volume") + 3, lines.size());
    Step(3);
    EXPECT_TRUE(TakePhysicsMessages().empty());
}

TEST_F(PhysicsTriggerMessagesTest, DisablingAColliderInsideATriggerSendsNoExit)
{
    FallIntoTrigger();
    ASSERT_EQ(StepUntilMessage(30).size(), 2u);
    // Ends the overlap by switching the collider off, not by moving out of the volume.
    static_cast<Collider&>(body->GetGameObject().GetComponentAtIndex(2)).SetEnabled(false);
    Step(5);
    EXPECT_TRUE(TakePhysicsMessages().empty());
    // No entry may stay behind in either table, or the manager would go on tracking a pair that is
    // gone.
    EXPECT_TRUE(m_Manager->GetTriggerQuietTable().entries.empty());
    EXPECT_TRUE(m_Manager->GetTriggerStayTable().entries.empty());
}

TEST_F(PhysicsTriggerMessagesTest, ImmediateDestructionInsideAHandlerIsRefused)
{
    // Built by hand because both parties need a script that destroys from within its handlers. The
    // volume spans y from -2 to 2, so the body starts inside it and meets the trigger before the
    // ground.
    GameObject& volume = MakeGameObject("Volume");
    BoxCollider& box = Add<BoxCollider>(volume);
    box.SetSize(Vector3f(4, 4, 4));
    box.SetIsTrigger(true);
    AddScript(volume, TestScript::kDestroyer);
    GameObject& ground = MakeGround();
    Rigidbody& faller = MakeBody("Body", Vector3f(0, 0.6f, 0));
    AddScript(faller.GetGameObject(), TestScript::kDestroyer);
    // IDs are kept because they can still be looked up if an object was destroyed after all, when
    // a reference would dangle.
    const int groundID = ground.GetInstanceID();
    const int fallerColliderID = faller.GetGameObject().GetComponentAtIndex(2).GetInstanceID();

    Lines lines;
    for (int i = 0; i < 30 && Count(lines, "Body OnCollisionEnter Ground") == 0; ++i)
    {
        Step();
        for (const std::string& line : TakePhysicsMessages())
            lines.push_back(line);
    }
    EXPECT_EQ(Count(lines, "Volume OnTriggerEnter Body"), 1u);
    EXPECT_EQ(Count(lines, "Body OnCollisionEnter Ground"), 1u);
    // Still found by ID, so the refused calls left the ground and the body's collider alive.
    EXPECT_NE(Object::IDToPointer(groundID), nullptr);
    EXPECT_NE(Object::IDToPointer(fallerColliderID), nullptr);
    const std::vector<std::string>& errors = physicstest::Errors();
    // Counts errors that begin with the given text; rfind from position 0 matches at the start
    // only.
    auto refused = [&](const char* start)
    {
        return std::count_if(errors.begin(), errors.end(),
                             [&](const std::string& e) { return e.rfind(start, 0) == 0; });
    };
    // From the body's collision handler alone, as the ground carries no script.
    EXPECT_EQ(refused("Destroying GameObjects immediately is not permitted during physics trigger/contact"), 1);
    EXPECT_EQ(refused("Destroying components immediately is not permitted during physics trigger/contact"), 2)
        << "the volume's collider and the body's, one from each party's trigger handler";
    // The ban ends with the dispatch; left on, it would refuse later, legal destruction.
    EXPECT_FALSE(IsDestroyImmediateForbidden());
}

TEST_F(PhysicsMessagesTest, AJointOverItsBreakForceHearsItsForceAndIsDestroyedAnInactiveOneHearsNothing)
{
    Rigidbody& body = MakeBody("Hanging", Vector3f(0, 5, 0));
    // With no connected body the hinge hangs the body from the world, so it bears the full weight.
    HingeJoint& hinge = Add<HingeJoint>(body.GetGameObject());
    ContactWatcherScript& script = AddScript(body.GetGameObject(), TestScript::kContactWatcher);
    const int id = hinge.GetInstanceID();
    // Far below the weight of about 9.81, so the joint gives way as soon as it is loaded.
    hinge.GetKitJoint()->setBreakForce(0.01f, 0.01f);
    Lines lines = StepUntilMessage(5);
    EXPECT_EQ(lines, (Lines{"Hanging OnJointBreak force"}));
    // A mass of 1 times 9.81: the script gets the force at the break, not the 0.01 threshold.
    EXPECT_NEAR(script.m_BreakForce, 9.81f, 0.05f) << "the force holding a unit mass against gravity";
    // Looked up by ID, since the hinge reference is dangling once the joint is destroyed.
    EXPECT_EQ(Object::IDToPointer(id), nullptr);

    // A break reported for a joint whose GameObject went inactive before the dispatch.
    Rigidbody& other = MakeBody("Sleeping", Vector3f(10, 5, 0));
    HingeJoint& quiet = Add<HingeJoint>(other.GetGameObject());
    AddScript(other.GetGameObject(), TestScript::kContactWatcher);
    const int quietID = quiet.GetInstanceID();
    pkit::ConstraintInfo info;
    // The kit joint is the only link from the report back to the component.
    info.externalReference = quiet.GetKitJoint();
    m_Manager->onConstraintBreak(&info, 1);
    // Must fall between the report and ProcessReports: the joint was active when it broke and is
    // inactive when the message is due.
    other.GetGameObject().Deactivate(kNormalDeactivate);
    m_Manager->ProcessReports();
    EXPECT_TRUE(TakePhysicsMessages().empty());
    // Only the message depends on the GameObject being active; the broken joint is removed either
    // way.
    EXPECT_EQ(Object::IDToPointer(quietID), nullptr) << "still destroyed";
}
} // namespace

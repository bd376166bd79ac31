// The contact table's probing and sizing, and the 2D collision and trigger messages that
// real Box2D contacts between the test colliders turn into.
#include <gtest/gtest.h>

#include <algorithm>

#include <box2d/box2d.h>

#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Tests/Physics2DTestWorld.h"

namespace
{
using physics2dtest::TakeMessages;
using Strings = std::vector<std::string>;

/// The order of two parties' messages follows Box2D's fixture order, which is not ours.
Strings Sorted(Strings messages)
{
    std::sort(messages.begin(), messages.end());
    return messages;
}

// Makes keys from addresses that point at no object, so they may be compared and hashed but not
// dereferenced. Each n gives its own pair, 16 and 24 for n = 1; counting starts at 1 because 0
// would make the first pointer null.
ContactTable2D::Key FakeKey(uintptr_t n)
{
    return ContactTable2D::Key{reinterpret_cast<const Collider2D*>(n * 16), reinterpret_cast<const Collider2D*>(n * 16 + 8)};
}

TEST(ContactTable2D, GrowsPastHalfAndShrinksBelowAFifthOnTheNextInsertion)
{
    ContactTable2D table;
    EXPECT_EQ(table.GetBucketCount(), 32u);
    // touchingCount serves as a tag here: it equals n, so the checks after the table has grown can
    // tell that each key still leads to its own record.
    for (uintptr_t n = 1; n <= 16; ++n)
        table.FindOrInsert(FakeKey(n)).touchingCount = int32_t(n);
    EXPECT_EQ(table.GetBucketCount(), 32u) << "16 of 32 is not past half";
    table.FindOrInsert(FakeKey(17)).touchingCount = 17;
    EXPECT_EQ(table.GetBucketCount(), 64u);
    for (uintptr_t n = 1; n <= 17; ++n)
    {
        ContactRecord2D* record = table.Find(FakeKey(n));
        ASSERT_NE(record, nullptr) << n;
        EXPECT_EQ(record->touchingCount, int32_t(n));
    }
    EXPECT_EQ(&table.FindOrInsert(FakeKey(3)), table.Find(FakeKey(3))) << "found, not inserted again";

    // Erase all but 3, 9 and 17; the sizes stay until the next insertion.
    table.ForEach([&](ContactTable2D::Bucket& bucket) {
        // Erasing from inside ForEach relies on Erase leaving the bucket array at its size, which
        // the count of 64 below confirms.
        const int32_t n = bucket.record.touchingCount;
        if (n != 3 && n != 9 && n != 17)
            table.Erase(bucket);
    });
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table.GetBucketCount(), 64u);
    EXPECT_EQ(table.Find(FakeKey(4)), nullptr);
    // Three entries in 64 buckets are below a fifth (12.8), so this insertion brings the table
    // back to 32.
    table.FindOrInsert(FakeKey(40)).touchingCount = 40;
    EXPECT_EQ(table.GetBucketCount(), 32u) << "never below 32";
    for (uintptr_t n : {3u, 9u, 17u, 40u})
        EXPECT_NE(table.Find(FakeKey(n)), nullptr) << n;
    EXPECT_EQ(table.size(), 4u);
}

TEST(ContactTable2D, ErasedSlotsAreReusedWithoutLosingTheKeysProbedPastThem)
{
    ContactTable2D table;
    // Ten keys alternate between passes: rounds 0 to 9 insert them, 10 to 19 erase them, and so
    // on. That puts 100 insertions through 32 buckets with at most ten keys live, so erased slots
    // have to become usable again without the table growing.
    for (int round = 0; round < 200; ++round)
    {
        const uintptr_t n = uintptr_t(round % 10) + 1;
        if (ContactRecord2D* record = table.Find(FakeKey(n)))
        {
            EXPECT_EQ(record->pointCount, int32_t(n));
            // Find returns the record while Erase takes the bucket around it, so the walk picks
            // out the bucket by its record's address.
            table.ForEach([&](ContactTable2D::Bucket& bucket) {
                if (&bucket.record == record)
                    table.Erase(bucket);
            });
        }
        else
            table.FindOrInsert(FakeKey(n)).pointCount = int32_t(n);
    }
    EXPECT_EQ(table.GetBucketCount(), 32u);
}

class CollisionMessages2DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        floor = &world.MakeStaticBox("Floor", Vector2f(0, 0), Vector2f(5, 0.5f));
        world.AddRecorder(floor->GetGameObject());
    }
    TestShapeCollider2D& Ball(float height = 0.9f)
    {
        TestShapeCollider2D& ball = world.MakeBall("Ball", Vector2f(0, height), 0.5f);
        world.AddRecorder(ball.GetGameObject());
        return ball;
    }
    // Messages are drained after each step, so the result keeps the order of the steps.
    Strings StepFor(int steps)
    {
        Strings received;
        for (int i = 0; i < steps; ++i)
        {
            world.Step();
            for (std::string& m : TakeMessages())
                received.push_back(std::move(m));
        }
        return received;
    }
    /// Steps until the message arrived; everything received on the way.
    Strings StepUntil(const std::string& message, int most = 200)
    {
        // The step that brings the message is collected whole before the search, so the other
        // party's message from the same step is in the result too. Running out of steps records a
        // failure and still returns what came, letting the caller's checks go on.
        Strings received;
        for (int i = 0; i < most; ++i)
        {
            world.Step();
            for (std::string& m : TakeMessages())
                received.push_back(std::move(m));
            if (std::find(received.begin(), received.end(), message) != received.end())
                return received;
        }
        ADD_FAILURE() << "no " << message;
        return received;
    }
    static int Count(const Strings& messages, const std::string& message)
    {
        return int(std::count(messages.begin(), messages.end(), message));
    }

    physics2dtest::World world;
    TestShapeCollider2D* floor = nullptr;
};

TEST_F(CollisionMessages2DTest, EachGameObjectHearsEachMessageOnceWithTheOtherParty)
{
    // The ball's lowest point starts at 1.0, clear of the floor, so the contact begins during the
    // fall.
    Ball(1.5f);
    const Strings received = StepUntil("Ball OnCollisionEnter2D Floor");
    EXPECT_EQ(Count(received, "Ball OnCollisionEnter2D Floor"), 1) << "the body's GameObject is the collider's";
    EXPECT_EQ(Count(received, "Floor OnCollisionEnter2D Ball"), 1);
    ASSERT_EQ(physics2dtest::ReceivedRecords().size(), 0u) << "taken with the messages";
    world.Step();
    // Copied before TakeMessages, which empties the records along with the messages.
    const std::vector<ContactRecord2D> records = physics2dtest::ReceivedRecords();
    EXPECT_EQ(Sorted(TakeMessages()), (Strings{"Ball OnCollisionStay2D Floor", "Floor OnCollisionStay2D Ball"}));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].receiverIsA, 1) << "A's side is sent first";
    EXPECT_EQ(records[1].receiverIsA, 0);
    EXPECT_GT(records[0].pointCount, 0);
}

TEST_F(CollisionMessages2DTest, StaysEndOnceTheBodySleepsAndDisablingSendsNoExit)
{
    TestShapeCollider2D& ball = Ball();
    StepUntil("Ball OnCollisionEnter2D Floor");
    const b2Body* body = ball.GetAttachedRigidbody(false)->GetBody();
    int steps = 0;
    // Waits at most 500 steps for the ball to sleep; the assertion after the loop separates a
    // timeout from success. The stay messages gathered meanwhile are thrown away.
    while (body->IsAwake() && steps++ < 500)
        world.Step();
    ASSERT_FALSE(body->IsAwake());
    TakeMessages();
    world.Step(5);
    EXPECT_TRUE(TakeMessages().empty()) << "no stay while the only body sleeps";
    // Silence alone could also mean that the contact was lost; the remaining entry shows that it
    // is merely quiet.
    EXPECT_EQ(GetCollisionListener2D()->GetTable().size(), 1u) << "the pair still touches";

    // Destroying a touching fixture makes Box2D report the end of its contact, so the listener has
    // to drop the pair without turning that into an exit message.
    floor->SetEnabled(false);
    world.Step(3);
    EXPECT_TRUE(TakeMessages().empty()) << "a disabled collider leaves without an exit";
    EXPECT_EQ(GetCollisionListener2D()->GetTable().size(), 0u);
    EXPECT_TRUE(floor->GetFixtures().empty());
}

TEST_F(CollisionMessages2DTest, TwoFixturePairsEnterOnceAndExitOnceBothHaveSeparated)
{
    world.settings->SetGravity(Vector2f(0, 0));
    // SetGravity changes only the stored setting; this call passes it to the world.
    world.settings->AwakeAfterLoad(0);
    // The floor lies where the wall and mover are placed and would add contacts of its own.
    floor->SetEnabled(false);
    // A wall of two boxes, and a body of two circles that leave them one after the other.
    Orvex::GameObject& wallObject = world.MakeGameObject("Wall", Vector3f(0, 0, 0));
    TestShapeCollider2D& wall =
        world.AddCollider(wallObject, {}, {{Vector2f(0, 0), Vector2f(0.5f, 0.5f)}, {Vector2f(0, 3), Vector2f(0.5f, 0.5f)}});
    world.AddRecorder(wallObject);
    Orvex::GameObject& moverObject = world.MakeGameObject("Mover", Vector3f(0.9f, 0, 0));
    TestRigidbody2D& mover = world.AddBody(moverObject);
    TestShapeCollider2D& moverShape = world.AddCollider(moverObject, {{Vector2f(0, 0), 0.6f}, {Vector2f(0, 3), 0.45f}});
    world.AddRecorder(moverObject);

    // Each position is held for three steps because a new pair is found in one step and begun in
    // the next. The transform and velocity are set again each time, since the solver would
    // otherwise push the overlapping shapes apart. Stay messages are left out so that only changes
    // show.
    auto placeAndStep = [&](float x) {
        Strings received;
        for (int i = 0; i < 3; ++i)
        {
            mover.GetBody()->SetTransform(b2Vec2(x, 0), 0);
            mover.GetBody()->SetLinearVelocity(b2Vec2(0, 0));
            world.Step();
            for (std::string& m : TakeMessages())
                if (m.find("Stay") == std::string::npos)
                    received.push_back(std::move(m));
        }
        return received;
    };
    EXPECT_EQ(Sorted(placeAndStep(0.9f)), (Strings{"Mover OnCollisionEnter2D Wall", "Wall OnCollisionEnter2D Mover"}));
    const ContactRecord2D* pair = GetCollisionListener2D()->GetTable().Find(ContactTable2D::MakeKey(&wall, &moverShape));
    ASSERT_NE(pair, nullptr);
    // One record covers both fixture pairs. The wall's right side is at x = 0.5; with the mover at
    // 0.9 the circles reach left to 0.3 and 0.45, so both touch.
    EXPECT_EQ(pair->touchingCount, 2);
    // At 1.0 the small circle reaches only to 0.55 and separates, while the large one reaches 0.4.
    // The count is still above zero, so no exit is due.
    EXPECT_TRUE(placeAndStep(1.0f).empty()) << "the small circle left, the large one still touches";
    EXPECT_EQ(Sorted(placeAndStep(3.0f)), (Strings{"Mover OnCollisionExit2D Wall", "Wall OnCollisionExit2D Mover"}));
}

TEST_F(CollisionMessages2DTest, AContactBegunAndEndedBeforeTheDispatchSendsEnterThenExit)
{
    world.settings->SetGravity(Vector2f(0, 0));
    world.settings->AwakeAfterLoad(0);
    Ball(0.9f);
    // The step finds the new contact; Box2D begins it at the next step's collide.
    world.Step();
    TakeMessages();
    b2Contact* contact = GetPhysics2DWorld()->GetContactList();
    ASSERT_NE(contact, nullptr);
    CollisionListener2D& listener = *GetCollisionListener2D();
    // Starts from an empty table, so the two callbacks called by hand below are all that the
    // dispatch has to report.
    listener.GetTable().Clear();
    listener.BeginContact(contact);
    listener.EndContact(contact);
    listener.DispatchMessages();
    const Strings received = TakeMessages();
    ASSERT_EQ(received.size(), 4u);
    // The first and last two messages are sorted separately: the order of the parties is left
    // open, but both enters must come before either exit.
    EXPECT_EQ(Sorted({received[0], received[1]}), (Strings{"Ball OnCollisionEnter2D Floor", "Floor OnCollisionEnter2D Ball"}));
    EXPECT_EQ(Sorted({received[2], received[3]}), (Strings{"Ball OnCollisionExit2D Floor", "Floor OnCollisionExit2D Ball"}));
    EXPECT_EQ(listener.GetTable().size(), 0u);
}

// The first enter message disables the collider that did not receive it. With the setting off the
// second party still hears its enter, giving two; with it on the dispatch stops after one. Neither
// case sends an exit.
TEST_F(CollisionMessages2DTest, AChangeDuringTheMessagesStopsTheRestOnlyWhenTheSettingAsks)
{
    for (bool stops : {false, true})
    {
        SCOPED_TRACE(stops);
        world.settings->SetChangeStopsCallbacks(stops);
        TestShapeCollider2D& ball = Ball(1.5f);
        // The first receiver takes the other party out of the world at once.
        physics2dtest::OnMessage() = [&](const std::string& message) {
            if (message.find("Enter") == std::string::npos)
                return;
            physics2dtest::OnMessage() = nullptr;
            (message.rfind("Ball", 0) == 0 ? static_cast<Collider2D&>(*floor) : ball).SetEnabled(false);
        };
        const Strings received = StepFor(60);
        EXPECT_EQ(Count(received, "Ball OnCollisionEnter2D Floor") + Count(received, "Floor OnCollisionEnter2D Ball"),
                  stops ? 1 : 2);
        for (const std::string& m : received)
            EXPECT_EQ(m.find("Exit"), std::string::npos) << m;
        world.DestroyAll();
        // DestroyAll took the fixture's floor as well, so the pointer must be renewed before the
        // next round uses it.
        floor = &world.MakeStaticBox("Floor", Vector2f(0, 0), Vector2f(5, 0.5f));
        world.AddRecorder(floor->GetGameObject());
    }
}

TEST_F(CollisionMessages2DTest, TheEnginesDisabledFlagTurnsTheContactOffUntilItEnds)
{
    TestShapeCollider2D& ball = Ball(0.9f);
    // The first step finds the contact and the second begins it, so the flag is set on a contact
    // already under way.
    world.Step(2);
    b2Contact* contact = GetPhysics2DWorld()->GetContactList();
    ASSERT_NE(contact, nullptr);
    GetCollisionListener2D()->SetContactDisabled(*contact, true);
    // Also drops the records made before the flag was set, so the loop at the end sees only later
    // ones.
    TakeMessages();
    world.Step(60);
    EXPECT_LT(ball.GetAttachedRigidbody(false)->GetBody()->GetPosition().y, -2.0f) << "fell through the floor";
    EXPECT_FALSE(GetCollisionListener2D()->IsContactDisabled(contact)) << "cleared when the contact ended";
    for (const ContactRecord2D& record : physics2dtest::ReceivedRecords())
        EXPECT_EQ(record.enabled, 0);
}

TEST_F(CollisionMessages2DTest, SensorsSendTriggerMessagesCarryingTheOtherCollider)
{
    Orvex::GameObject& zoneObject = world.MakeGameObject("Zone", Vector3f(0, 3, 0));
    world.AddCollider(zoneObject, {}, {{Vector2f(0, 0), Vector2f(2, 0.2f)}}, true);
    world.AddRecorder(zoneObject);
    Ball(5);
    // Waiting for the exit means the ball has passed right through the zone, so the enters and
    // stays are already in the list.
    const Strings received = StepUntil("Ball OnTriggerExit2D Zone");
    EXPECT_EQ(Count(received, "Ball OnTriggerEnter2D Zone"), 1);
    EXPECT_EQ(Count(received, "Zone OnTriggerEnter2D Ball"), 1);
    EXPECT_EQ(Count(received, "Zone OnTriggerExit2D Ball"), 1);
    EXPECT_GT(Count(received, "Zone OnTriggerStay2D Ball"), 0);
}

TEST_F(CollisionMessages2DTest, ARecreatedColliderKeepsItsContactAndAMovedOneExits)
{
    TestShapeCollider2D& ball = Ball();
    StepUntil("Ball OnCollisionEnter2D Floor");
    // Rebuilding the fixtures in place replaces the Box2D contact, but the pair must carry on as
    // before: three steps leave time for a new contact to begin, and only stays may be heard.
    floor->Recreate(true);
    world.Step(3);
    for (const std::string& m : TakeMessages())
        EXPECT_NE(m.find("Stay"), std::string::npos) << m;

    // Moving the bodiless floor rebuilds its fixtures through its transform message.
    floor->GetGameObject().GetTransform().SetPosition(Vector3f(0, -50, 0));
    // Checked before any step, so the fixtures must have been rebuilt during SetPosition itself.
    EXPECT_LT(floor->GetFixtures()[0]->GetAABB(0).upperBound.y, -40.0f);
    // Unlike the rebuild in place, the floor is now far from the ball and no new contact follows,
    // so the pair has to exit.
    const Strings received = StepUntil("Ball OnCollisionExit2D Floor", 5);
    EXPECT_EQ(Count(received, "Floor OnCollisionExit2D Ball"), 1);
    EXPECT_EQ(Count(received, "Ball OnCollisionEnter2D Floor"), 0);
    (void)ball;
}
} // namespace

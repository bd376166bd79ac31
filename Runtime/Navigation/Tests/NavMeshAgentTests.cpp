/*
 * Drives NavMeshAgent components through a small grid world and checks what reaches the crowd
 * simulation, the Transform, the log and the stored form. The fixture installs a log hook and each
 * test then builds its world with Start, so it can pick the worker count and whether a mesh is
 * loaded. Settings go from the agent to its crowd agent; positions come back through
 * UpdateTransformFromCrowd, called directly or through RunFrame. Later tests compare serialized
 * bytes with a hand-written layout, then check how the write-back is cut into slices and that
 * parent and child agents end up the same with any number of workers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/Tests/AgentTestWorld.h"
#include "Runtime/Navigation/Tests/GridLevel.h"
#include "Runtime/Navigation/Tests/NavMeshTestTiles.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"

using namespace agenttest;

namespace
{
constexpr float kPi = 3.14159265358979323846f;
using navtest::FillGrid;

// One log call as the hook saw it. The message and file are copied into strings of their own, so
// an entry stays readable after the logging call has returned.
struct LoggedMessage
{
    std::string text;
    int mode;
    std::string file;
    int instanceID;
};
// The hook is a plain function without a context argument, so its records live in a function-local
// static. That makes them common to all tests of the process, and SetUp has to empty them.
std::vector<LoggedMessage>& Logged()
{
    static std::vector<LoggedMessage> s_Logged;
    return s_Logged;
}
int RecordLog(const char* message, EngineString&, EngineString&, int, EngineString& file, int&, int mode,
              int instanceID)
{
    Logged().push_back({message, mode, file.c_str(), instanceID});
    return 0;
}

// SetUp creates no world. A test calls Start first, because the worker count and the presence of a
// mesh must be fixed before agents are made.
class NavMeshAgentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Logged().clear();
        SetLogPreprocessHook(&RecordLog);
    }
    // The world goes first while the hook is still installed, so messages logged during its
    // destruction still reach the recorder.
    void TearDown() override
    {
        world.reset();
        SetLogPreprocessHook(nullptr);
    }
    // With loadMesh false the world starts without a NavMesh, and agents stay unplaced until the
    // test calls LoadMesh. Calling Start again would replace the world and leave earlier agent
    // references dangling.
    void Start(int workers = 0, bool loadMesh = true) { world = std::make_unique<AgentWorld>(workers, &FillGrid, loadMesh); }

    // Needs a placed agent: the crowd lookup is dereferenced directly, so a handle of -1 must not
    // get here. CrowdAgentOf has the same precondition.
    Vector3f CrowdPosition(const NavMeshAgent& agent) const
    {
        return Vector3f(world->Crowd().GetAgent(agent.GetCrowdHandle())->position);
    }
    const nav::CrowdAgent& CrowdAgentOf(const NavMeshAgent& agent) const
    {
        return *world->Crowd().GetAgent(agent.GetCrowdHandle());
    }
    // Compares axis by axis, so a failure names the coordinate that is off and the tolerance
    // applies to each axis, not to the distance.
    static void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance = 1e-4f)
    {
        EXPECT_NEAR(a.x, b.x, tolerance);
        EXPECT_NEAR(a.y, b.y, tolerance);
        EXPECT_NEAR(a.z, b.z, tolerance);
    }

    // Null until the test calls Start, and owner of the objects the tests hold references to.
    std::unique_ptr<AgentWorld> world;
};

// Checks both ends of each setter: the clamped value the getter returns and the value the crowd
// agent received, with no frame run in between.
TEST_F(NavMeshAgentTest, SettingsAreClampedAndHandedToTheCrowdAsParameters)
{
    Start();
    NavMeshAgent& agent = world->MakeAgent(Vector3f(5, 0, 5));
    ASSERT_GE(agent.GetCrowdHandle(), 0);
    // The crowd's priority byte is 99 minus the stored priority: 50 gives 49, 150 is clamped to 99
    // and gives 0, and -5 is clamped to 0 and gives 99. Avoidance type 0 clears the lowest update
    // flag, turning 15 into 14.
    struct Case
    {
        const char* name;
        void (*change)(NavMeshAgent&);
        int storedPriority;
        float storedSpeed;
        uint8_t priorityByte;
        uint8_t updateFlags;
    } cases[] = {
        {"defaults", [](NavMeshAgent&) {}, 50, 3.5f, 49, 15},
        {"priority 150", [](NavMeshAgent& a) { a.SetAvoidancePriority(150); }, 99, 3.5f, 0, 15},
        {"priority -5", [](NavMeshAgent& a) { a.SetAvoidancePriority(-5); }, 0, 3.5f, 99, 15},
        {"speed -1", [](NavMeshAgent& a) { a.SetSpeed(-1); }, 50, 0.0f, 49, 15},
        {"speed 1e20", [](NavMeshAgent& a) { a.SetSpeed(1e20f); }, 50, 1e15f, 49, 15},
        {"no avoidance", [](NavMeshAgent& a) { a.SetObstacleAvoidanceType(0); }, 50, 3.5f, 49, 14},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Back to the defaults before each change, so a row's expectations don't depend on the
        // rows before it.
        agent.Reset();
        c.change(agent);
        EXPECT_EQ(agent.GetAvoidancePriority(), c.storedPriority);
        EXPECT_EQ(agent.GetSpeed(), c.storedSpeed);
        const nav::CrowdAgent& crowd = CrowdAgentOf(agent);
        EXPECT_EQ(crowd.priority, c.priorityByte);
        EXPECT_EQ(crowd.maxSpeed, c.storedSpeed);
        EXPECT_EQ(crowd.updateFlags, c.updateFlags);
    }

    // Sizes below 1e-5 and NaN become 1e-5; rates not above 0 become 0.
    agent.SetRadius(std::numeric_limits<float>::quiet_NaN());
    agent.SetHeight(0);
    agent.SetAcceleration(-3);
    agent.SetAngularSpeed(std::numeric_limits<float>::quiet_NaN());
    agent.SetStoppingDistance(-1);
    EXPECT_EQ(agent.GetRadius(), 1e-5f);
    EXPECT_EQ(agent.GetHeight(), 1e-5f);
    EXPECT_EQ(agent.GetAcceleration(), 0.0f);
    EXPECT_EQ(agent.GetAngularSpeed(), 0.0f);
    EXPECT_EQ(agent.GetStoppingDistance(), 0.0f);
    EXPECT_EQ(CrowdAgentOf(agent).radius, 1e-5f);
}

// The radius is multiplied by the larger of the absolute x and z scales, the height by the y
// scale. Scale (2, 1, 3) gives 3 * 0.5 = 1.5 and 1 * 2 = 2; scale (1, 2, -4) gives 4 * 0.5 = 2 and
// 2 * 2 = 4. No frame runs in between, so the scale change itself must carry the new sizes to the
// crowd.
TEST_F(NavMeshAgentTest, TheWorldScaleSizesTheCrowdAgentAndALaterChangeReachesIt)
{
    Start();
    NavMeshAgent& agent = world->MakeAgent(Vector3f(5, 0, 5));
    Transform& transform = agent.GetGameObject().GetTransform();
    transform.SetLocalScale(Vector3f(2, 1, 3));
    EXPECT_FLOAT_EQ(CrowdAgentOf(agent).radius, 3 * 0.5f);
    EXPECT_FLOAT_EQ(CrowdAgentOf(agent).height, 2.0f);
    transform.SetLocalScale(Vector3f(1, 2, -4));
    EXPECT_FLOAT_EQ(CrowdAgentOf(agent).radius, 4 * 0.5f);
    EXPECT_FLOAT_EQ(CrowdAgentOf(agent).height, 4.0f);
}

// The crowd position stays on the ground and only the Transform is lifted. SetBaseOffset must move
// it at once, since the first check comes before any write-back.
TEST_F(NavMeshAgentTest, TheBaseOffsetLiftsTheTransformAlongItsOwnYAxis)
{
    Start();
    NavMeshAgent& agent = world->MakeAgent(Vector3f(5, 0, 5));
    Transform& transform = agent.GetGameObject().GetTransform();
    agent.SetBaseOffset(1);
    ExpectNear(transform.GetPosition(), CrowdPosition(agent) + Vector3f(0, 1, 0));

    // Turned 90 degrees about x, the Transform's y axis points along world z.
    transform.SetRotation(EulerToQuaternion(Vector3f(kPi / 2, 0, 0)));
    // Receives the Transform that was written; the return value holds the change bits that
    // listeners are to be told about.
    Transform* written = nullptr;
    EXPECT_EQ(agent.UpdateTransformFromCrowd(written, 0.1f), uint32_t(kPositionChanged | kRotationChanged));
    EXPECT_EQ(written, &transform);
    ExpectNear(transform.GetPosition(), CrowdPosition(agent) + Vector3f(0, 0, 1));
}

// ResetFromContext has two outcomes, one with a renderer on the object and one without. The radius
// follows the larger horizontal value of the box, 0.4 rather than 0.3.
TEST_F(NavMeshAgentTest, AddedToAnObjectItTakesItsSizesFromTheRenderersBoxAboveThePosition)
{
    Start();
    // Away from the origin, the box 0.4 by 2 by 0.3 above the position: the sizes it gives at
    // the origin, and the Transform lifted by the new base offset over the crowd position.
    GameObject& drawn = world->MakeGameObject("Drawn", Vector3f(20, 0, 20));
    world->DrawBox(drawn, Vector3f(0, 1, 0), Vector3f(0.4f, 1, 0.3f));
    NavMeshAgent& agent = world->Add<NavMeshAgent>(drawn);
    agent.ResetFromContext();
    EXPECT_FLOAT_EQ(agent.GetRadius(), 0.4f);
    EXPECT_FLOAT_EQ(agent.GetHeight(), 4.0f);
    EXPECT_FLOAT_EQ(agent.GetBaseOffset(), 2.0f);
    EXPECT_FLOAT_EQ(CrowdAgentOf(agent).radius, 0.4f);
    ExpectNear(drawn.GetTransform().GetPosition(), CrowdPosition(agent) + Vector3f(0, 2, 0));

    // Without a renderer: the default sizes.
    NavMeshAgent& plain = world->MakeAgent(Vector3f(5, 0, 5));
    // A radius other than the default first, so that reading 0.5 afterwards proves
    // ResetFromContext replaced it.
    plain.SetRadius(2);
    plain.ResetFromContext();
    EXPECT_EQ(plain.GetRadius(), 0.5f);
    EXPECT_EQ(plain.GetHeight(), 2.0f);
    EXPECT_EQ(plain.GetBaseOffset(), 0.0f);
}

// The steps build on each other: each write-back starts from the heading the previous one cached,
// so their order matters. The heading is the angle about y, with 0 along +z and pi / 2 along +x.
TEST_F(NavMeshAgentTest, TheHeadingTurnsAtTheAngularSpeedAndSlowsNearTheEnd)
{
    Start();
    NavMeshAgent& agent = world->MakeAgent(Vector3f(5, 0, 5));
    Transform& transform = agent.GetGameObject().GetTransform();
    Transform* written = nullptr;
    // The largest turn in one write-back: 120 degrees per second over 0.1 s is 12 degrees, about
    // 0.2094 radians.
    const float maxStep = 120.0f * kPi / 180.0f * 0.1f;

    // Standing (speed squared 0.001 or less) keeps the heading the Transform had.
    transform.SetRotation(EulerToQuaternion(Vector3f(0, 0.3f, 0)));
    // 0.03 squared plus 0.01 squared is 0.001, right at the limit that still counts as standing,
    // so the direction of this velocity is ignored.
    agent.SetVelocity(Vector3f(0.03f, 0, 0.01f));
    agent.UpdateTransformFromCrowd(written, 0.1f);
    EXPECT_NEAR(agent.GetCachedHeading(), 0.3f, 1e-5f);

    // Heading 0.3 towards +x (pi / 2): limited by the angular speed.
    agent.SetVelocity(Vector3f(3, 0, 0));
    agent.UpdateTransformFromCrowd(written, 0.1f);
    EXPECT_NEAR(agent.GetCachedHeading(), 0.3f + maxStep, 1e-5f);
    EXPECT_NEAR(QuaternionToEuler(transform.GetRotation()).y, 0.3f + maxStep, 1e-4f);

    // Close to the target a slow agent turns at |delta| (speed + 1).
    agent.SetVelocity(Vector3f(0.1f, 0, 0));
    // Taken before the write-back, which changes the cached heading. Here delta is about 1.061, so
    // the rate is 1.061 * 1.1 = 1.168 radians per second, below the limit of 2.094. In 0.1 s that
    // turns 0.117 and the heading becomes about 0.626.
    const float delta = kPi / 2 - agent.GetCachedHeading();
    agent.UpdateTransformFromCrowd(written, 0.1f);
    EXPECT_NEAR(agent.GetCachedHeading(), kPi / 2 - delta + delta * 1.1f * 0.1f, 1e-5f);

    // A target behind across -pi: the short side is the positive turn.
    agent.SetVelocity(Vector3f(-0.01f, 0, -3));
    const float before = agent.GetCachedHeading();
    agent.UpdateTransformFromCrowd(written, 0.1f);
    EXPECT_NEAR(agent.GetCachedHeading(), before + maxStep, 1e-5f);

    // A script's rotation is where the next write-back starts.
    transform.SetRotation(EulerToQuaternion(Vector3f(0, 2.0f, 0)));
    // Infinity marks the cached heading as unknown. The next write-back then takes it from the
    // Transform, and with zero velocity that value of 2.0 is kept.
    EXPECT_TRUE(std::isinf(agent.GetCachedHeading()));
    agent.SetVelocity(Vector3f(0, 0, 0));
    agent.UpdateTransformFromCrowd(written, 0.1f);
    EXPECT_NEAR(agent.GetCachedHeading(), 2.0f, 1e-4f);
}

// Stop and a zero speed both bring the agent to rest without dropping its path; only ResetPath
// removes it.
TEST_F(NavMeshAgentTest, StopKeepsThePathAndResumeAndSpeedGoOnAlongIt)
{
    Start();
    NavMeshAgent& agent = world->MakeAgent(Vector3f(5, 0, 5));
    Transform& transform = agent.GetGameObject().GetTransform();
    // The target is 25 units away. The test runs 87 frames of 0.05 s, and at the default speed of
    // 3.5 that covers at most about 15 units, so the path can't end by arrival.
    ASSERT_TRUE(agent.SetDestination(Vector3f(30, 0, 5)));
    for (int i = 0; i < 10; i++)
        world->RunFrame(0.05);
    EXPECT_TRUE(agent.HasPath());
    const float walked = transform.GetPosition().x;
    EXPECT_GT(walked, 5.2f);

    agent.Stop();
    // One second to brake first. The position is sampled only after that, so the five frames that
    // follow can demand that it stays put.
    for (int i = 0; i < 20; i++)
        world->RunFrame(0.05);
    EXPECT_TRUE(agent.HasPath());
    const float stopped = transform.GetPosition().x;
    for (int i = 0; i < 5; i++)
        world->RunFrame(0.05);
    EXPECT_NEAR(transform.GetPosition().x, stopped, 1e-4f);

    // No new destination is set here: moving on shows that the kept path is used again.
    agent.Resume();
    for (int i = 0; i < 10; i++)
        world->RunFrame(0.05);
    EXPECT_GT(transform.GetPosition().x, stopped + 0.2f);

    // The negative speed is clamped to 0, which halts the agent while its path stays. It gets 40
    // frames to slow down before its position is sampled.
    agent.SetSpeed(-1);
    EXPECT_EQ(agent.GetSpeed(), 0.0f);
    for (int i = 0; i < 40; i++)
        world->RunFrame(0.05);
    const float standing = transform.GetPosition().x;
    world->RunFrame(0.05);
    EXPECT_NEAR(transform.GetPosition().x, standing, 1e-4f);
    EXPECT_TRUE(agent.HasPath());

    agent.ResetPath();
    world->RunFrame(0.05);
    EXPECT_FALSE(agent.HasPath());
}

// An agent created without a mesh stays enabled but has handle -1. Loading a mesh later places it
// without the test touching the agent again.
TEST_F(NavMeshAgentTest, AnAgentBeforeAnyMeshWarnsOnceAndIsPlacedByTheNextLoad)
{
    Start(0, false);
    NavMeshAgent& agent = world->MakeAgent(Vector3f(5, 0, 5));
    EXPECT_EQ(agent.GetCrowdHandle(), -1);
    ASSERT_EQ(Logged().size(), 1u);
    EXPECT_EQ(Logged()[0].text, "Failed to create agent because there is no valid NavMesh");
    EXPECT_EQ(Logged()[0].mode, int(kScriptingWarning));
    // This warning is tied to no object, unlike the one for an agent too far from the mesh, which
    // carries the agent's instance ID.
    EXPECT_EQ(Logged()[0].instanceID, 0);
    EXPECT_NE(Logged()[0].file.find("NavMeshAgent.cpp"), std::string::npos);

    world->RunFrame(0.05);
    world->LoadMesh();
    EXPECT_GE(agent.GetCrowdHandle(), 0);
    // Still the single message from creation: neither the frame without a mesh nor the later
    // placement has logged anything.
    EXPECT_EQ(Logged().size(), 1u);

    // Far off the mesh: the other warning, naming the agent.
    Logged().clear();
    // The position is 50 units above the grid, so a mesh exists but is out of reach, and creation
    // ends in handle -1 again.
    NavMeshAgent& far = world->MakeAgent(Vector3f(5, 50, 5));
    EXPECT_EQ(far.GetCrowdHandle(), -1);
    ASSERT_EQ(Logged().size(), 1u);
    EXPECT_EQ(Logged()[0].text, "Failed to create agent because it is not close enough to the NavMesh");
    EXPECT_EQ(Logged()[0].instanceID, far.GetInstanceID());
}

TEST_F(NavMeshAgentTest, CallsOnAnUnplacedAgentLogTheirErrorsOrDoNothing)
{
    Start(0, false);
    NavMeshAgent& agent = world->MakeAgent(Vector3f(5, 0, 5));
    // Drops the warning from creating the agent without a mesh, so that only messages from the
    // calls below are counted.
    Logged().clear();
    EXPECT_FALSE(agent.SetDestination(Vector3f(1, 0, 1)));
    agent.ResetPath();
    agent.Stop();
    agent.Resume();
    agent.SetVelocity(Vector3f(1, 0, 0));
    EXPECT_FALSE(agent.HasPath());
    agent.SetSpeed(2);
    EXPECT_EQ(agent.GetLinkRef(), nav::NavPolyRef(0));
    // In the order of the calls above, since the messages are compared by index. SetVelocity,
    // HasPath, SetSpeed and GetLinkRef are missing because they must stay silent on an unplaced
    // agent.
    const char* const names[] = {"SetDestination", "ResetPath", "Stop", "Resume"};
    // Stops the test on a wrong count, as the loop would otherwise read past the end of the
    // records.
    ASSERT_EQ(Logged().size(), 4u);
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(Logged()[size_t(i)].text, std::string("\"") + names[i] +
                                                "\" can only be called on an active agent that has been placed on a NavMesh.");
        EXPECT_EQ(Logged()[size_t(i)].mode, int(kError));
    }
}

// The return value is the only sign of a destination that can't be reached on the mesh. The
// refusal leaves the agent usable: the next valid destination is accepted.
TEST_F(NavMeshAgentTest, ADestinationOffTheMeshAnswersFalseWithoutAMessage)
{
    Start();
    NavMeshAgent& agent = world->MakeAgent(Vector3f(5, 0, 5));
    Logged().clear();
    EXPECT_FALSE(agent.SetDestination(Vector3f(200, 0, 200)));
    EXPECT_TRUE(agent.SetDestination(Vector3f(20, 0, 20)));
    EXPECT_TRUE(Logged().empty());
}

// m_ManagerIndex must keep matching the agent's place in the manager's list. When the first of two
// agents leaves, the other moves from 1 to 0 and the leaver gets -1; enabled again, it is appended
// at 1.
TEST_F(NavMeshAgentTest, DisablingLeavesTheCrowdAndTheManagersList)
{
    Start();
    NavMeshAgent& a = world->MakeAgent(Vector3f(5, 0, 5));
    NavMeshAgent& b = world->MakeAgent(Vector3f(8, 0, 5));
    ASSERT_EQ(world->Manager().GetAgents().size(), 2u);
    a.SetEnabled(false);
    EXPECT_EQ(a.GetCrowdHandle(), -1);
    EXPECT_EQ(a.m_ManagerIndex, -1);
    EXPECT_EQ(b.m_ManagerIndex, 0);
    EXPECT_EQ(world->Crowd().ActiveAgentCount() >= 0, true);
    a.SetEnabled(true);
    EXPECT_GE(a.GetCrowdHandle(), 0);
    EXPECT_EQ(a.m_ManagerIndex, 1);
}

// ---- the stored layout ----------------------------------------------------------------------------

/// The stored form written by hand: the Behaviour part, then the fields in their order.
struct StoredAgent
{
    PPtr<GameObject> gameObject;
    uint8_t enabled = 1;
    // These values differ from the defaults (0.75 against 0.5, 2.5 against 3.5, priority 7 against
    // 50), so a field that a reader skips shows up in the comparison.
    float radius = 0.75f, speed = 2.5f, acceleration = 6;
    int32_t priority = 7;
    float angularSpeed = 90, stoppingDistance = 1;
    // The middle flag differs from its neighbours, so bytes shifted by one place can't pass for
    // the right ones.
    bool traverse = true, braking = false, repath = true;
    float height = 1.5f, baseOffset = 0.25f;
    uint32_t mask = 0xFFFFFFF7u;
    int32_t avoidance = 2;
    // The order of the calls is the byte layout, and the names are what the tree-driven readers
    // look fields up by. Both have to match the agent's own Transfer.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(speed, "m_Speed");
        transfer.Transfer(acceleration, "m_Acceleration");
        transfer.Transfer(priority, "avoidancePriority");
        transfer.Transfer(angularSpeed, "m_AngularSpeed");
        transfer.Transfer(stoppingDistance, "m_StoppingDistance");
        transfer.Transfer(traverse, "m_AutoTraverseOffMeshLink");
        transfer.Transfer(braking, "m_AutoBraking");
        transfer.Transfer(repath, "m_AutoRepath");
        // Three one-byte flags came before, so this pads with one byte and the height starts on a
        // multiple of four.
        transfer.Align();
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(baseOffset, "m_BaseOffset");
        transfer.Transfer(mask, "m_WalkableMask");
        transfer.Transfer(avoidance, "m_ObstacleAvoidanceType");
    }
};

// Appends the value's bytes as they lie in memory, so the expected table is in the byte order of
// the machine running the test.
void Put(transfertest::Bytes& out, const void* value, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(value);
    out.insert(out.end(), bytes, bytes + size);
}

// Covers the fields read here through getters. Acceleration, angular speed and the three flags are
// left to the byte comparison in the layout test.
void ExpectStoredValues(const NavMeshAgent& agent)
{
    EXPECT_EQ(agent.GetRadius(), 0.75f);
    EXPECT_EQ(agent.GetSpeed(), 2.5f);
    EXPECT_EQ(agent.GetAvoidancePriority(), 7);
    EXPECT_EQ(agent.GetStoppingDistance(), 1.0f);
    EXPECT_EQ(agent.GetHeight(), 1.5f);
    EXPECT_EQ(agent.GetBaseOffset(), 0.25f);
    EXPECT_EQ(agent.GetWalkableMask(), 0xFFFFFFF7u);
    EXPECT_EQ(agent.GetObstacleAvoidanceType(), 2);
}

// The same stored values go in through the streamed, byte-swapped and tree-driven readers and must
// come out alike. The byte table pins the layout itself, which a round trip alone would not do: a
// reader and writer that changed together would still agree.
TEST_F(NavMeshAgentTest, TheLayoutMatchesTheByteTableAndReadsThroughEveryKind)
{
    Start();
    NavMeshAgent& agent = world->Add<NavMeshAgent>(world->MakeGameObject("Stored", Vector3f(0, 0, 0)));
    StoredAgent stored;
    const transfertest::Bytes storedBytes = transfertest::Write(stored);
    ASSERT_TRUE(transfertest::Read<StreamedBinaryReader>(storedBytes, agent));
    ExpectStoredValues(agent);
    EXPECT_EQ(transfertest::Write(agent).size(), storedBytes.size());

    // After the Behaviour part, byte by byte: the three flags, one zero byte, then the rest.
    transfertest::Bytes expected;
    const float floats1[] = {0.75f, 2.5f, 6.0f};
    const float floats2[] = {90.0f, 1.0f};
    const uint8_t flags[] = {1, 0, 1, 0};
    const float floats3[] = {1.5f, 0.25f};
    Put(expected, floats1, sizeof(floats1));
    Put(expected, &stored.priority, 4);
    Put(expected, floats2, sizeof(floats2));
    Put(expected, flags, 4);
    Put(expected, floats3, sizeof(floats3));
    Put(expected, &stored.mask, 4);
    Put(expected, &stored.avoidance, 4);
    const transfertest::Bytes bytes = transfertest::Write(agent);
    // The table has 12 + 4 + 8 + 4 + 8 + 4 + 4 = 44 bytes. Only the tail of the output is
    // compared, so the output must be at least that long before the iterator steps back from its
    // end.
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_EQ(transfertest::Bytes(bytes.end() - long(expected.size()), bytes.end()), expected);

    // Clears the values of the first read, so the ones checked next must come from the swapped
    // bytes.
    agent.Reset();
    ASSERT_TRUE(transfertest::Read<SwappingStreamedBinaryReader>(transfertest::Write<transfertest::SwappedWriter>(stored),
                                                               agent));
    ExpectStoredValues(agent);
    ASSERT_TRUE(transfertest::SafeReadFrom(stored, "NavMeshAgent", agent));
    ExpectStoredValues(agent);
    ASSERT_TRUE(transfertest::SafeReadSwappedFrom(stored, "NavMeshAgent", agent));
    ExpectStoredValues(agent);
    // Tree-driven reading of its own tree, and the remapper leaving the values alone.
    NavMeshAgent& scratch = world->Add<NavMeshAgent>(world->MakeGameObject("Scratch", Vector3f(0, 0, 0)));
    ASSERT_TRUE(transfertest::SafeRead(transfertest::TreeOf(agent, "NavMeshAgent"), bytes, scratch));
    EXPECT_EQ(transfertest::Write(scratch), bytes);
    PPtrRemapper remapper(0, false);
    // The remapper goes through the same Transfer method as the readers, so writing again shows
    // whether that pass altered a field.
    scratch.Transfer(remapper);
    EXPECT_EQ(transfertest::Write(scratch), bytes);

    const TypeTree tree = transfertest::TreeOf(agent, "NavMeshAgent");
    struct Field
    {
        const char* name;
        const char* type;
        // The align flag sits on the last field before the padding: m_AutoRepath has it, while
        // m_AutoBraking, in the middle of the same run of flags, does not.
        bool aligned;
    } fields[] = {{"m_Radius", "float", false},          {"avoidancePriority", "int", false},
                  {"m_AutoBraking", "bool", false},      {"m_AutoRepath", "bool", true},
                  {"m_WalkableMask", "unsigned int", false}, {"m_ObstacleAvoidanceType", "int", false}};
    for (const Field& f : fields)
    {
        SCOPED_TRACE(f.name);
        const TypeTreeIterator node = FindChildByPath(tree.Root(), f.name);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.TypeName(), f.type);
        EXPECT_EQ((node.GetNode().m_MetaFlag & kMetaFlagAlignBytes) != 0, f.aligned);
    }
}

// ---- the frame update -----------------------------------------------------------------------------

TEST(NavMeshAgentSlices, SlicesAreTensOfAgentsAtMostSixteenWithTheRemainderLast)
{
    struct Case
    {
        int agents;
        std::vector<int> sizes;
    } cases[] = {
        {1, {1}},
        {9, {9}},
        {10, {5, 5}},
        {25, {8, 8, 9}},
        {160, std::vector<int>(16, 10)},
        {1000, {62, 62, 62, 62, 62, 62, 62, 62, 63, 63, 63, 63, 63, 63, 63, 63}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.agents);
        // Sixteen entries are enough because SliceAgents never goes beyond that many slices in
        // these cases.
        int begins[16], ends[16];
        const int n = NavMeshManager::SliceAgents(c.agents, begins, ends);
        std::vector<int> sizes;
        for (int i = 0; i < n; i++)
        {
            // Each slice starts where the previous one ended, so no agent is skipped or written by
            // two jobs.
            EXPECT_EQ(begins[i], i == 0 ? 0 : ends[i - 1]);
            sizes.push_back(ends[i] - begins[i]);
        }
        EXPECT_EQ(sizes, c.sizes);
    }
}

// Two separate reasons for an idle write-back: an empty agent list, and a frame whose delta time
// is 0 because of the time scale.
TEST_F(NavMeshAgentTest, NoAgentsOrNoTimeMeansNoWriteBackAndNoNotification)
{
    Start(2);
    world->RunFrame(0.05);
    EXPECT_EQ(world->Manager().LastWriteBackSliceCount(), 0);

    NavMeshAgent& agent = world->MakeAgent(Vector3f(5, 0, 5));
    TransformListener& listener = world->Add<TransformListener>(agent.GetGameObject());
    ASSERT_TRUE(agent.SetDestination(Vector3f(20, 0, 5)));
    world->RunFrame(0.05);
    ASSERT_EQ(world->Manager().LastWriteBackSliceCount(), 1);
    // The normal frame before has already notified the listener. Clearing here leaves only what
    // the zero-time frame would add.
    listener.heard.clear();
    const Vector3f before = agent.GetGameObject().GetTransform().GetPosition();
    world->SetTimeScale(0);
    world->RunFrame(0.05);
    ASSERT_EQ(world->DeltaTime(), 0.0f);
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_EQ(agent.GetGameObject().GetTransform().GetPosition(), before);
}

TEST_F(NavMeshAgentTest, OtherComponentsHearTheMoveWithBitsThreeAndTheAgentDoesNot)
{
    Start(2);
    std::vector<NavMeshAgent*> agents;
    // Twelve agents are enough for two slices, and the two listeners sit on the first and last
    // agent, one in each slice.
    for (int i = 0; i < 12; i++)
        agents.push_back(&world->MakeAgent(Vector3f(2.0f + 3.0f * float(i), 0, 5)));
    TransformListener& walking = world->Add<TransformListener>(agents[11]->GetGameObject());
    TransformListener& standing = world->Add<TransformListener>(agents[0]->GetGameObject());
    agents[11]->SetDestination(Vector3f(30, 0, 30));
    for (int frame = 0; frame < 3; frame++)
        world->RunFrame(0.05);
    EXPECT_EQ(world->Manager().LastWriteBackSliceCount(), 2);
    // Standing agents are written and reported too; each frame once.
    EXPECT_EQ(walking.heard, std::vector<int>(3, int(kPositionChanged | kRotationChanged)));
    EXPECT_EQ(standing.heard, std::vector<int>(3, int(kPositionChanged | kRotationChanged)));
    // The agent's own handler was muted: a rotation notice would have forgotten its heading.
    for (NavMeshAgent* agent : agents)
        EXPECT_FALSE(std::isinf(agent->GetCachedHeading()));
    // And outside the write-back it hears again.
    agents[0]->GetGameObject().GetTransform().SetRotation(EulerToQuaternion(Vector3f(0, 1, 0)));
    EXPECT_TRUE(std::isinf(agents[0]->GetCachedHeading()));
}

/// Positions and rotations of every agent after a run with parent and child agents.
std::vector<float> RunNestedAgents(int workers)
{
    AgentWorld world(workers, &FillGrid);
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 30; i++)
    {
        // Agents 2, 5, 8 and so on hang below the agent made just before them, so ten of the
        // thirty are children whose parent is moving as well.
        Transform* parent = i % 3 == 2 ? &agents.back()->GetGameObject().GetTransform() : nullptr;
        const Vector3f at(2.0f + 1.2f * float(i), 0, 4.0f + float(i % 3));
        agents.push_back(&world.MakeAgent(at, parent));
    }
    for (size_t i = 0; i < agents.size(); i++)
        agents[i]->SetDestination(Vector3f(35.0f - float(i), 0, 30.0f));
    for (int frame = 0; frame < 60; frame++)
        world.RunFrame(0.05);
    std::vector<float> out;
    for (NavMeshAgent* agent : agents)
    {
        const Transform& t = agent->GetGameObject().GetTransform();
        const Vector3f p = t.GetPosition();
        // A child too stands where its crowd agent stands: it was written after its parent.
        const Vector3f crowd(world.Crowd().GetAgent(agent->GetCrowdHandle())->position);
        EXPECT_LT(Magnitude(p - crowd), 1e-3f) << "workers " << workers;
        const Quaternionf q = t.GetRotation();
        // Five floats per agent. The agents turn about y only, so y and w are enough to describe
        // the rotation.
        out.insert(out.end(), {p.x, p.y, p.z, q.y, q.w});
    }
    return out;
}

// Writing a child depends on its parent's Transform, which another job may be writing at the same
// time. In job mode the child therefore returns kWriteOnMainThread and changes nothing; it is
// written later, once its parent is done.
TEST_F(NavMeshAgentTest, InAJobAnAgentBelowAnotherTransformIsLeftToTheMainThread)
{
    Start();
    NavMeshAgent& parent = world->MakeAgent(Vector3f(5, 0, 5));
    NavMeshAgent& child = world->MakeAgent(Vector3f(6, 0, 5), &parent.GetGameObject().GetTransform());
    const Vector3f before = child.GetGameObject().GetTransform().GetPosition();
    Transform* written = nullptr;
    EXPECT_EQ(child.UpdateTransformFromCrowd(written, 0.05f, true), NavMeshManagerAgent::kWriteOnMainThread);
    EXPECT_EQ(child.GetGameObject().GetTransform().GetPosition(), before);
    EXPECT_EQ(parent.UpdateTransformFromCrowd(written, 0.05f, true), uint32_t(kPositionChanged | kRotationChanged));
    EXPECT_EQ(child.UpdateTransformFromCrowd(written, 0.05f, false), uint32_t(kPositionChanged | kRotationChanged));
}

TEST(NavMeshAgentNested, ParentAndChildAgentsGiveTheSameTransformsWithAnyJobCount)
{
    // The run without workers is the reference. The floats are compared exactly, so even a
    // rounding difference from another order of writes would fail.
    const std::vector<float> inline0 = RunNestedAgents(0);
    EXPECT_EQ(RunNestedAgents(3), inline0);
    EXPECT_EQ(RunNestedAgents(7), inline0);
}
} // namespace

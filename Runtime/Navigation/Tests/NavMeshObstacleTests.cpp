/*
 * Runs obstacles, off-mesh links and the agents that meet them through whole frames of a small
 * grid world. A test changes a transform or a component, calls Frame and then reads what the
 * manager recorded. An obstacle is held through a carve handle or a crowd handle, where -1 means
 * that it has none of that kind. The link tests build on the same fixture and add one registered
 * link, whose reference in the mesh is 0 as long as it is not added.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Runtime/Navigation/Carving/NavMeshCarving.h"
#include "Runtime/Navigation/Carving/ObstacleSlices.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshGeometry.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/OffMeshLinkComponent.h"
#include "Runtime/Navigation/Tests/AgentTestWorld.h"
#include "Runtime/Navigation/Tests/GridLevel.h"
#include "Runtime/Testing/LogCapture.h"

using namespace agenttest;

namespace
{
/// An agent of the manager's list that is traversing a given link.
struct LinkRider : NavMeshManagerAgent
{
    GameObject* owner = nullptr;
    // The manager reads riding to learn which link the agent is on, and handed keeps the last
    // reference it gave back. Since riding does not change by itself, a test can compare the two.
    nav::NavPolyRef riding = 0, handed = 0;
    void EnsureInCrowd() override {}
    void RemoveFromCrowdSystem() override {}
    // Hands back no transform and no change bits, so the rider takes part in the manager's agent
    // loop without moving an object.
    uint32_t UpdateTransformFromCrowd(Transform*& transform, float, bool) override
    {
        transform = nullptr;
        return 0;
    }
    GameObject* GetAgentGameObject() const override { return owner; }
    nav::NavPolyRef GetLinkRef() const override { return riding; }
    void SetLinkRef(nav::NavPolyRef ref) override { handed = ref; }
};

class NavMeshObstacleTest : public ::testing::Test
{
protected:
    std::unique_ptr<AgentWorld> world = std::make_unique<AgentWorld>(0, &navtest::FillGrid);

    // GoogleTest calls this before the fixture's members are destroyed, so a link still registered
    // by a derived fixture is alive while the manager goes.
    void TearDown() override { world.reset(); }
    NavMeshManager& Manager() const { return world->Manager(); }
    /// One player frame: the navigation update, then the late update with the obstacle step.
    void Frame(double seconds = 0.2)
    {
        world->RunFrame(seconds);
        GetPlayerLoopHooks().navMeshCrowdUpdate();
    }
    const NavMeshManager::ObstacleEntry& Entry(int32_t index) const { return Manager().GetObstacles()[index]; }
};

// Follows one obstacle through carving, moving and carving again. At each point just one of its
// two handles is set, and the change counter goes up by one at each switch, from carved to carved
// + 2 over the whole test.
TEST_F(NavMeshObstacleTest, AStationaryOnlyObstacleIsAvoidedWhileItMovesAndCarvesOnceItStandsStill)
{
    GameObject& go = world->MakeGameObject("Crate", Vector3f(10, 0.5f, 10));
    Transform& transform = go.GetTransform();
    NavMeshObstacle obstacle;
    obstacle.m_GameObject = &go;
    obstacle.m_Shape = NavMeshObstacle::kBox;
    obstacle.m_Extents = Vector3f(0.5f, 0.5f, 0.5f);
    obstacle.m_Carve = true;
    obstacle.m_CarveOnlyStationary = true;
    obstacle.m_MoveThreshold = 0.1f;
    obstacle.m_TimeToStationary = 0.5f;
    int32_t index = -1;
    Manager().RegisterObstacle(obstacle, index);

    Frame();
    EXPECT_GE(Entry(index).carveHandle, 0);
    EXPECT_EQ(Entry(index).crowdHandle, -1);
    const int32_t carved = obstacle.GetChangeCounter();

    // Beyond the threshold: no slot, a crowd box at the new place, in the same frame.
    transform.SetPosition(Vector3f(10.5f, 0.5f, 10));
    // The obstacle is a plain local object here, so the test sets the change bit itself after
    // moving the transform. The move of 0.5 is well beyond the threshold of 0.1.
    obstacle.m_PendingChanges |= NavMeshObstacle::kPositionChanged;
    Frame();
    EXPECT_TRUE(obstacle.m_Moving);
    EXPECT_EQ(Entry(index).carveHandle, -1);
    ASSERT_GE(Entry(index).crowdHandle, 0);
    const nav::CrowdObstacle* box = world->Crowd().GetObstacle(Entry(index).crowdHandle);
    EXPECT_EQ(box->kind, nav::kCrowdObstacleBox);
    EXPECT_FLOAT_EQ(box->position[0], 10.5f);
    EXPECT_EQ(obstacle.GetChangeCounter(), carved + 1);

    // Nudges adding up to less than a tenth of the threshold count as standing still: 0.2 s, 0.4 s,
    // then 0.6 s is longer than timeToStationary.
    for (int frame = 0; frame < 2; frame++)
    {
        transform.SetPosition(transform.GetPosition() + Vector3f(0.003f, 0, 0));
        obstacle.m_PendingChanges |= NavMeshObstacle::kPositionChanged;
        Frame();
        EXPECT_EQ(Entry(index).carveHandle, -1) << frame;
        EXPECT_GE(Entry(index).crowdHandle, 0) << frame;
    }
    // No nudge this time: the third frame brings the time at rest to 0.6 s, past the limit of 0.5
    // s that 0.4 s had not reached.
    Frame();
    EXPECT_FALSE(obstacle.m_Moving);
    EXPECT_GE(Entry(index).carveHandle, 0);
    EXPECT_EQ(Entry(index).crowdHandle, -1);
    EXPECT_EQ(obstacle.GetChangeCounter(), carved + 2);

    Manager().UnregisterObstacle(index);
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(Manager().GetObstacles().empty());
    // The obstacle was carving when it left, so the place it occupied is kept as a dirty region
    // whose tiles still have to be rebuilt.
    EXPECT_EQ(Manager().GetCarving()->GetDirtyBounds().size(), 1u);
}

// A capsule stays round, so its x and z both take the larger of the two scales: (2, 1, 3) gives 3
// * 0.5 = 1.5 for both, and (-4, 2, 1) gives 4 * 0.5 = 2. A box is scaled on each axis by itself,
// so (-2, 3, 0.5) becomes (1, 3, 0.25). Negative scales count by their size.
TEST_F(NavMeshObstacleTest, ANonCarvingObstacleIsACrowdObstacleSizedByItsScale)
{
    struct Case
    {
        int32_t shape;
        Vector3f scale;
        Vector3f size;
    } cases[] = {
        {NavMeshObstacle::kCapsule, Vector3f(2, 1, 3), Vector3f(1.5f, 1, 1.5f)},
        {NavMeshObstacle::kCapsule, Vector3f(-4, 2, 1), Vector3f(2, 2, 2)},
        {NavMeshObstacle::kBox, Vector3f(-2, 3, 0.5f), Vector3f(1, 3, 0.25f)},
    };
    for (const Case& k : cases)
    {
        GameObject& go = world->MakeGameObject("Pillar", Vector3f(20, 1, 20));
        go.GetTransform().SetLocalScale(k.scale);
        NavMeshObstacle obstacle;
        obstacle.m_GameObject = &go;
        obstacle.m_Shape = k.shape;
        obstacle.m_Extents = Vector3f(0.5f, 1, 0.5f);
        obstacle.m_Carve = false;
        int32_t index = -1;
        Manager().RegisterObstacle(obstacle, index);
        Frame();
        EXPECT_EQ(Entry(index).carveHandle, -1);
        ASSERT_GE(Entry(index).crowdHandle, 0);
        const nav::CrowdObstacle* o = world->Crowd().GetObstacle(Entry(index).crowdHandle);
        EXPECT_EQ(o->kind, k.shape == NavMeshObstacle::kBox ? nav::kCrowdObstacleBox : nav::kCrowdObstacleCapsule);
        EXPECT_FLOAT_EQ(o->size[0], k.size.x) << k.scale.x;
        EXPECT_FLOAT_EQ(o->size[1], k.size.y) << k.scale.x;
        EXPECT_FLOAT_EQ(o->size[2], k.size.z) << k.scale.x;
        // The manager keeps referring to the registered obstacle, which is a local of this pass,
        // so it must be taken out before the pass ends.
        Manager().UnregisterObstacle(index);
    }
}

// The warning comes from comparing the agent's GameObject with those of the obstacles at
// registration. The other agent, on a GameObject of its own, is registered first to show that an
// obstacle elsewhere causes no message.
TEST_F(NavMeshObstacleTest, AnAgentOnTheObstaclesGameObjectIsWarnedAbout)
{
    GameObject& go = world->MakeGameObject("Both", Vector3f(5, 0, 5));
    NavMeshObstacle obstacle;
    obstacle.m_GameObject = &go;
    int32_t obstacleIndex = -1, agentIndex = -1, otherIndex = -1;
    Manager().RegisterObstacle(obstacle, obstacleIndex);
    LinkRider agent, other;
    agent.owner = &go;
    other.owner = &world->MakeGameObject("Agent", Vector3f(6, 0, 5));
    LogCapture log;
    Manager().RegisterAgent(other, otherIndex);
    EXPECT_EQ(log.Count(), 0u);
    Manager().RegisterAgent(agent, agentIndex);
    EXPECT_TRUE(log.Contains("NavMeshAgent and NavMeshObstacle components are active at the same time. This can "
                             "lead to errorneous behavior."));
    EXPECT_EQ(agentIndex, 1); // registered all the same
    Manager().UnregisterAgent(agentIndex);
    Manager().UnregisterAgent(otherIndex);
    Manager().UnregisterObstacle(obstacleIndex);
}

// The straight way from x = 5 to x = 35 at z = 20 runs through the middle of the box, which covers
// 18.5 to 21.5 on both axes. The agent has to leave that line, and the test measures how deep it
// ever cut into the box and how far it strayed sideways.
TEST_F(NavMeshObstacleTest, AnAgentWalkingAtABoxObstacleSteersAroundIt)
{
    GameObject& go = world->MakeGameObject("Wall", Vector3f(20, 1, 20));
    NavMeshObstacle obstacle;
    obstacle.m_GameObject = &go;
    obstacle.m_Shape = NavMeshObstacle::kBox;
    obstacle.m_Extents = Vector3f(1.5f, 1.5f, 1.5f);
    int32_t index = -1;
    Manager().RegisterObstacle(obstacle, index);
    NavMeshAgent& agent = world->MakeAgent(Vector3f(5, 0, 20));
    ASSERT_TRUE(agent.SetDestination(Vector3f(35, 0, 20)));

    Vector3f corners[8];
    const float centre[3] = {20, 1, 20}, extents[3] = {1.5f, 1.5f, 1.5f};
    const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    // Builds the box a second time from the obstacle's own position and half sizes, so the
    // penetration is measured independently of what the crowd holds.
    nav::OrientedBoxCorners(corners[0].GetPtr(), centre, extents, x, y, z);
    float deepest = 0, widest = 0;
    Vector3f p;
    // Allows at most 400 * 0.05 = 20 seconds, and ends earlier once the agent has passed the box
    // and come close to its goal.
    for (int frame = 0; frame < 400 && p.x < 33; frame++)
    {
        Frame(0.05);
        p = agent.GetGameObject().GetTransform().GetPosition();
        float depth = 0;
        // Measured over the agent's full height, from its feet to its top, so that a overlap at
        // any level counts.
        nav::BoxSlicePenetration(depth, corners, p, agent.GetRadius(), p.y, p.y + agent.GetHeight());
        deepest = std::max(deepest, depth);
        widest = std::max(widest, std::fabs(p.z - 20));
    }
    EXPECT_GT(p.x, 33);
    EXPECT_LE(deepest, 0.05f);
    EXPECT_GT(widest, 1.5f); // went around, not through
}

// Adds one link from (5, 0, 5) to (15, 0, 5) to the world. The initialisers below use the world,
// which works because the base fixture is fully constructed before the members of a derived one.
class OffMeshLinkTest : public NavMeshObstacleTest
{
protected:
    GameObject& owner = world->MakeGameObject("Link", Vector3f(0, 0, 0));
    Transform& start = world->MakeGameObject("Start", Vector3f(5, 0, 5)).GetTransform();
    Transform& end = world->MakeGameObject("End", Vector3f(15, 0, 5)).GetTransform();
    OffMeshLinkComponent link;
    int32_t index = -1;

    void SetUp() override
    {
        link.m_InstanceID = owner.GetInstanceID();
        link.m_GameObject = &owner;
        link.m_Start = &start;
        link.m_End = &end;
        link.m_AutoUpdatePositions = true;
        // Registering alone does not put the link into the mesh; this flag makes the next Frame do
        // it. A test can therefore still change the link, such as its area, before its first
        // frame.
        link.m_NeedsUpdate = true;
        Manager().RegisterOffMeshLink(link, index);
    }
};

// Area 3 becomes the flag 1 << 3 = 8, the bit that query filters test.
TEST_F(OffMeshLinkTest, ALinkIsAddedAtTheNextUpdateWithTheMeshRadiusAndItsArea)
{
    link.m_Area = 3;
    Frame();
    ASSERT_NE(link.m_LinkRef, 0u);
    EXPECT_FALSE(link.m_NeedsUpdate);
    const nav::NavMeshOffMeshLink* added = Manager().GetNavMesh()->offMeshLinkFromRef(link.m_LinkRef);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(link.m_Radius, Manager().GetWalkableRadius());
    EXPECT_EQ(added->flags, 1u << 3);
    EXPECT_EQ(added->userId, uint32_t(owner.GetInstanceID()));
    link.SetActivated(false);
    // Deactivating clears the flags but leaves the link in the mesh, so the pointer stays valid
    // and no filter mask lets the link pass until it is activated again.
    EXPECT_EQ(added->flags, 0u);
    link.SetActivated(true);
    EXPECT_EQ(added->flags, 1u << 3);
    // Unloading takes every link object's link out.
    Manager().UnloadAll();
    EXPECT_EQ(link.m_LinkRef, 0u);
}

// The end is moved after the first frame to show that the refusal is decided again on each update,
// and not only when the link is new.
TEST_F(OffMeshLinkTest, ALinkOfTheNotWalkableAreaIsNeverAdded)
{
    link.m_Area = OffMeshLinkComponent::kNotWalkableArea;
    Frame();
    EXPECT_EQ(link.m_LinkRef, 0u);
    end.SetPosition(Vector3f(20, 0, 5));
    Frame();
    EXPECT_EQ(link.m_LinkRef, 0u);
}

// Adding a link again gives it a new reference, and the old one no longer resolves. An agent that
// reports the old reference must be handed the new one, or it would go on with a link that is
// gone.
TEST_F(OffMeshLinkTest, MovingAnEndBeyondTheRadiusReAddsTheLinkAndAgentsOnItFollow)
{
    Frame();
    const nav::NavPolyRef first = link.m_LinkRef;
    ASSERT_NE(first, 0u);
    LinkRider rider;
    rider.riding = first;
    int32_t riderIndex = -1;
    Manager().RegisterAgent(rider, riderIndex);

    // The move is 0.3 from x = 15. The later one to 16 is 1.0 from there and 0.7 from 15.3, so it
    // exceeds the radius whichever of the two places it is measured from.
    end.SetPosition(Vector3f(15.3f, 0, 5)); // within the radius of 0.5
    Frame();
    EXPECT_EQ(link.m_LinkRef, first);
    EXPECT_EQ(rider.handed, first); // given its own reference back

    end.SetPosition(Vector3f(16, 0, 5));
    Frame();
    EXPECT_NE(link.m_LinkRef, 0u);
    EXPECT_NE(link.m_LinkRef, first);
    EXPECT_EQ(Manager().GetNavMesh()->offMeshLinkFromRef(first), nullptr);
    EXPECT_EQ(rider.handed, link.m_LinkRef);
    EXPECT_FLOAT_EQ(link.m_LastEndPosition.x, 16);

    // Without autoUpdatePositions a move leaves the link where it was.
    const nav::NavPolyRef second = link.m_LinkRef;
    link.m_AutoUpdatePositions = false;
    end.SetPosition(Vector3f(18, 0, 5));
    Frame();
    EXPECT_EQ(link.m_LinkRef, second);
    Manager().UnregisterAgent(riderIndex);
    Manager().UnregisterOffMeshLink(index);
    // Unregistering takes the link out of the mesh at once, without waiting for a frame.
    EXPECT_EQ(Manager().GetNavMesh()->offMeshLinkFromRef(second), nullptr);
}

// An agent walks for 100 frames of 0.02 s, so the navigation update has real work while the
// carving step finds none. Moving agents alone must not cause a batch to be scheduled.
TEST_F(NavMeshObstacleTest, WithNothingRegisteredTheCarvingStepSchedulesNoJob)
{
    NavMeshAgent& agent = world->MakeAgent(Vector3f(5, 0, 5));
    agent.SetDestination(Vector3f(30, 0, 30));
    for (int frame = 0; frame < 100; frame++)
        Frame(0.02);
    EXPECT_EQ(Manager().GetCarving()->GetScheduledBatchCount(), 0);
    EXPECT_TRUE(Manager().GetCarving()->GetJobs().empty());
}
} // namespace

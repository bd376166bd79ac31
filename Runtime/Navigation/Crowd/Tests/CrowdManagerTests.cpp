/*
 * Tests the crowd manager from its record keeping up to whole simulated walks. The Crowd helper
 * wraps a manager over a given mesh: Add places an agent, Go requests a destination, and Run
 * advances updates of 1/30 s. Some tests call UpdatePathRequests directly, so that paths are found
 * before any agent moves. Others stop after a chosen number of updates to read the agent's state,
 * corridor or timers. The last ones run crowds on the shared arena, comparing results bit by bit
 * across job counts and checking arrival, wall clearance and spacing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/Crowd/Tests/CrowdTestWorld.h"
#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMeshAlloc.h"

using namespace nav;
using namespace crowdtest;

namespace
{
// Thirty updates make one simulated second, so Run(90) covers 3 s, or at most about 10.5 m at the
// default speed of 3.5.
constexpr float kDt = 1.0f / 30.0f;

// Default flags include neither auto traverse nor auto repath; tests that need those pass their
// own set.
CrowdAgentParams Params(float radius = 0.5f, float speed = 3.5f,
                        uint8_t flags = kCrowdUpdateAvoidance | kCrowdUpdateAutoBraking)
{
    CrowdAgentParams p = {};
    p.radius = radius;
    p.height = 2;
    p.maxAcceleration = 8;
    p.maxSpeed = speed;
    p.stoppingDistance = 0;
    p.walkableMask = 0xFFFFFFFFu;
    p.priority = 50;
    p.updateFlags = flags;
    p.avoidanceType = 3;
    return p;
}

// Replaces the job system for the length of a test. Any existing one is destroyed first so that
// the requested worker count takes effect, and none is left afterwards. Declare it before the
// Crowd: locals are destroyed in reverse order, so the workers then outlive the manager that uses
// them.
struct ScopedJobSystem
{
    explicit ScopedJobSystem(int workers)
    {
        DestroyJobSystem();
        CreateJobSystem(workers);
    }
    ~ScopedJobSystem() { DestroyJobSystem(); }
};

/// A crowd over mesh, set up as the navmesh manager does.
struct Crowd
{
    explicit Crowd(const dtNavMesh* mesh, float maxRadius = 0.5f, const HeightMeshQuery* heights = nullptr)
    {
        // Starting with 4 records lets the growth tests reach a reallocation with the fifth agent.
        // EXPECT is used because googletest's fatal assertions do not compile in a constructor.
        EXPECT_TRUE(crowd.Init(4));
        EXPECT_TRUE(crowd.InitNavMesh(mesh, heights, 4096, maxRadius));
    }
    // The returned handle is -1 when the agent was refused, since a fatal assertion cannot be used
    // in a function that returns a value.
    int32_t Add(float x, float z, const CrowdAgentParams& p = Params(), float y = 0)
    {
        const float pos[3] = {x, y, z};
        int32_t h = -1;
        EXPECT_TRUE(crowd.AddAgent(h, pos, p)) << x << ", " << z;
        return h;
    }
    bool Go(int32_t h, float x, float z, float y = 0)
    {
        const float p[3] = {x, y, z};
        return crowd.SetAgentDestination(h, p);
    }
    // Valid for live handles only: GetAgent returns null for a removed record, and this
    // dereferences it.
    const CrowdAgent& A(int32_t h) const { return *crowd.GetAgent(h); }
    void Run(int updates, float dt = kDt)
    {
        for (int i = 0; i < updates; i++)
            crowd.Update(dt);
    }
    CrowdManager crowd;
};

float Dist2D(const float* a, float x, float z)
{
    // Height is left out, so arrival checks do not depend on which surface supplied y.
    return std::sqrt((a[0] - x) * (a[0] - x) + (a[2] - z) * (a[2] - z));
}

/// The world with the areas of some polygons changed before the tile is built.
TileSpec WithAreas(TileSpec spec, const std::vector<std::pair<int, uint8_t>>& areas)
{
    // Each pair holds a polygon index and its new area. The specification was taken by value, so
    // the caller's tile stays as it was.
    for (const auto& a : areas)
        spec.areas[size_t(a.first)] = a.second;
    return spec;
}
} // namespace

TEST(CrowdManagerJobs, JobCountAndSlices)
{
    // The table fits one job per 50 agents, rounded down: 500 give 10 and 120 give 2. One worker
    // holds 1000 agents to 8 jobs instead of 20, seven workers hold 5000 to 16 instead of 100, and
    // with no workers there is a single job.
    struct Case
    {
        int agents, workers, jobs;
    } cases[] = {{49, 3, 1},    {50, 3, 1},   {500, 3, 10}, {1000, 1, 8},
                 {5000, 7, 16}, {5000, 0, 1}, {120, 15, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(CrowdJobCount(c.agents, c.workers), c.jobs)
            << c.agents << " agents, " << c.workers << " workers";

    CrowdSlice s[kCrowdMaxJobs];
    // Dividing 25 by 3 gives 8 with 1 left over, and the last slice takes the extra agent. The
    // slices must cover 0 to 25, or some agents would be skipped.
    CrowdSliceAgents(25, 3, s);
    EXPECT_EQ(s[0].begin, 0);
    EXPECT_EQ(s[0].end - s[0].begin, 8);
    EXPECT_EQ(s[1].end - s[1].begin, 8);
    EXPECT_EQ(s[2].end - s[2].begin, 9);
    EXPECT_EQ(s[2].end, 25);
    CrowdSliceAgents(1000, 8, s);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(s[i].end - s[i].begin, 125);
}

TEST(CrowdManagerJobs, UpdateRunsTheWorkerRule)
{
    ScopedJobSystem jobs(3);
    GridWorld w(32);
    Crowd c(w.mesh());
    for (int i = 0; i < 500; i++)
        c.Add(0.5f + float(i % 25), 0.5f + float(i / 25));
    c.Run(1);
    EXPECT_EQ(c.crowd.LastJobCount(), 10);
    // Removing 451 of the 500 leaves 49, just under the 50 agents that make up a job. RemoveAgent
    // overwrites the handle it is given, hence the copy of i.
    for (int i = 0; i < 451; i++)
    {
        int32_t h = i;
        c.crowd.RemoveAgent(h);
    }
    c.Run(1);
    EXPECT_EQ(c.crowd.ActiveAgentCount(), 49);
    EXPECT_EQ(c.crowd.LastJobCount(), 1);
}

TEST(CrowdManagerRecords, CapacityDoublesAndHandlesStay)
{
    GridWorld w(8);
    Crowd c(w.mesh());
    EXPECT_EQ(c.crowd.AgentCapacity(), 4);
    std::vector<int32_t> handles;
    for (int i = 0; i < 9; i++)
    {
        handles.push_back(c.Add(0.5f + float(i % 8), 0.5f + float(i / 8)));
        // The fourth agent still fits the initial 4 records; the fifth doubles them to 8 and the
        // ninth to 16.
        if (i == 3 || i == 4)
        {
            EXPECT_EQ(c.crowd.AgentCapacity(), i == 3 ? 4 : 8);
        }
    }
    EXPECT_EQ(c.crowd.AgentCapacity(), 16);
    // By now the records have been reallocated twice. Handles must still be plain indices, and
    // both the position and the corridor must have moved along with them.
    for (int i = 0; i < 9; i++)
    {
        EXPECT_EQ(handles[size_t(i)], i);
        EXPECT_NEAR(c.A(i).position[0], 0.5f + float(i % 8), 1e-5f);
        EXPECT_EQ(c.A(i).corridor.FirstPoly(), w.cell(i % 8, i / 8));
    }
    // A removed record is the next one handed out.
    int32_t h = 3;
    c.crowd.RemoveAgent(h);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(c.crowd.GetAgent(3), nullptr);
    EXPECT_EQ(c.Add(2.5f, 2.5f), 3);
    // With record 3 in use again, 0 to 8 are taken and the next handle is 9.
    EXPECT_EQ(c.Add(3.5f, 2.5f), 9);
}

TEST(CrowdManagerRecords, FailedGrowthKeepsTheRecords)
{
    GridWorld w(8);
    Crowd c(w.mesh());
    for (int i = 0; i < 4; i++)
        c.Add(0.5f + float(i), 0.5f);
    const float pos[3] = {5.5f, 0, 0.5f};
    // Starts at 7 so that the check for -1 proves that the failed call wrote the handle.
    int32_t h = 7;
    {
        FailingAlloc failing;
        EXPECT_FALSE(c.crowd.AddAgent(h, pos, Params()));
    }
    EXPECT_EQ(h, -1);
    EXPECT_EQ(c.crowd.AgentCapacity(), 4);
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(c.A(i).position[0], 0.5f + float(i), 1e-5f);
    // With the failing allocator out of scope the same request succeeds and takes the first new
    // record.
    EXPECT_EQ(c.Add(5.5f, 0.5f), 4);
}

TEST(CrowdManagerRecords, AgentOffTheMeshIsRefused)
{
    GridWorld w(4);
    Crowd c(w.mesh());
    int32_t h = 5;
    // The floor covers 0 to 4 in x and z. The first point lies far to the side of it, and the
    // second is inside it but 5 above.
    const float far[3] = {10, 0, 10}, high[3] = {1, 5, 1};
    EXPECT_FALSE(c.crowd.AddAgent(h, far, Params()));
    EXPECT_EQ(h, -1);
    EXPECT_FALSE(c.crowd.AddAgent(h, high, Params()));
    EXPECT_EQ(h, -1);
    // A mask that lets no polygon in refuses the agent too.
    CrowdAgentParams none = Params();
    none.walkableMask = 0;
    const float on[3] = {1, 0, 1};
    EXPECT_FALSE(c.crowd.AddAgent(h, on, none));
    EXPECT_EQ(h, -1);
}

TEST(CrowdManagerRecords, AnotherCrowdsPurgeLeavesTheJobQueriesUsable)
{
    GridWorld w(8), other(4);
    Crowd c(w.mesh());
    const int32_t h = c.Add(0.5f, 0.5f);
    ASSERT_TRUE(c.Go(h, 7.5f, 0.5f));
    // Two updates get the agent going before the other crowd disturbs the shared queries.
    c.Run(2);
    {
        Crowd second(other.mesh()); // remakes the shared queries for its mesh, then releases them
    }
    // The 7 m take 2 s at full speed, so 3 s leave room for speeding up and braking.
    c.Run(90);
    EXPECT_LT(Dist2D(c.A(h).position, 7.5f, 0.5f), 0.1f);
}

TEST(CrowdManagerDestinations, RefusedDestinationKeepsThePreviousOne)
{
    GridWorld w(8);
    Crowd c(w.mesh());
    const int32_t h = c.Add(0.5f, 0.5f);
    ASSERT_TRUE(c.Go(h, 7.5f, 7.5f));
    c.Run(5);
    // No polygon lies near height 40, so the request fails and the destination reference is
    // cleared. The corridor survives, which is why the agent keeps walking to the earlier goal.
    EXPECT_FALSE(c.Go(h, 7.5f, 7.5f, 40));
    EXPECT_EQ(c.A(h).destinationRef, 0u);
    EXPECT_EQ(c.A(h).moveState, kCrowdMoveWalking);
    // The diagonal is about 9.9 m, or 2.8 s at full speed, well inside the 5 s given here.
    c.Run(150);
    EXPECT_LT(Dist2D(c.A(h).position, 7.5f, 7.5f), 0.1f);
}

TEST(CrowdManagerDestinations, RequestsWhileSearchingAndOnTheLastPolygon)
{
    GridWorld w(16);
    Crowd c(w.mesh());
    // With one iteration per update the search cannot finish in a single call, so the test can
    // catch it while it is running.
    c.crowd.SetPathIterationBudget(1);
    const int32_t h = c.Add(0.5f, 0.5f);
    ASSERT_TRUE(c.Go(h, 15.5f, 15.5f));
    EXPECT_EQ(c.A(h).requestState, kCrowdRequestWaiting);
    c.crowd.UpdatePathRequests();
    ASSERT_EQ(c.A(h).requestState, kCrowdRequestSearching);
    const int32_t running = c.crowd.PathRequests().CurrentRequest();
    // Request number 0 stands for no running search, as the later check after the cancelled search
    // shows.
    ASSERT_NE(running, 0);

    // The same polygon: the search goes on.
    ASSERT_TRUE(c.Go(h, 15.2f, 15.8f));
    EXPECT_EQ(c.A(h).requestState, kCrowdRequestSearching);
    EXPECT_EQ(c.crowd.PathRequests().CurrentRequest(), running);

    // Another polygon: the search is dropped and the request waits again.
    ASSERT_TRUE(c.Go(h, 14.5f, 15.5f));
    EXPECT_EQ(c.A(h).requestState, kCrowdRequestWaiting);
    EXPECT_EQ(c.crowd.PathRequests().CurrentRequest(), 0);
    EXPECT_EQ(c.A(h).destinationRef, w.cell(14, 15));

    c.crowd.SetPathIterationBudget(100);
    // The bound keeps a search that never completes from hanging the test; the ASSERT below then
    // reports it.
    for (int i = 0; i < 10 && c.A(h).requestState != kCrowdRequestNone; i++)
        c.crowd.UpdatePathRequests();
    ASSERT_EQ(c.A(h).requestState, kCrowdRequestNone);
    ASSERT_EQ(c.A(h).corridor.LastPoly(), w.cell(14, 15));

    // On the corridor's last polygon only the target moves.
    ASSERT_TRUE(c.Go(h, 14.2f, 15.1f));
    EXPECT_EQ(c.A(h).requestState, kCrowdRequestNone);
    // No request was queued: the new target went straight into the existing corridor.
    EXPECT_EQ(c.crowd.PathRequests().Count(), 0);
    EXPECT_FLOAT_EQ(c.A(h).corridor.Target()[0], 14.2f);
    EXPECT_FLOAT_EQ(c.A(h).corridor.Target()[2], 15.1f);
}

TEST(CrowdManagerDestinations, ResetAndStopped)
{
    GridWorld w(8);
    Crowd c(w.mesh());
    const int32_t h = c.Add(0.5f, 0.5f);
    ASSERT_TRUE(c.Go(h, 7.5f, 0.5f));
    c.Run(10);
    EXPECT_TRUE(c.crowd.AgentHasPath(h));
    c.crowd.SetAgentStopped(h, true);
    // Two seconds let the agent come to rest before its position is sampled.
    c.Run(60);
    const float x = c.A(h).position[0];
    EXPECT_EQ(c.A(h).desiredSpeed, 0);
    c.Run(5);
    EXPECT_FLOAT_EQ(c.A(h).position[0], x);
    c.crowd.ResetAgentPath(h);
    EXPECT_FALSE(c.crowd.AgentHasPath(h));
    EXPECT_EQ(c.A(h).moveState, kCrowdMoveIdle);
    EXPECT_EQ(c.A(h).flags & (kCrowdAgentStopped | kCrowdAgentDestinationSet), 0);
    // After a reset the destination is the agent's own position, not the goal it had before.
    EXPECT_FLOAT_EQ(c.A(h).destination[0], x);

    // An idle agent's corridor follows a teleport.
    const float to[3] = {2.5f, 0, 3.5f};
    c.crowd.MoveAgent(h, to);
    EXPECT_FLOAT_EQ(c.A(h).position[2], 3.5f);
    // The corridor is rebuilt as the single cell under the new position, with nothing left of the
    // old place.
    EXPECT_EQ(PathOf(c.A(h).corridor), Refs{w.cell(2, 3)});
}

// Path validity on a 12 x 12 grid: the agent walks along row 0 toward x 11.5, then its mask
// stops letting area 1 in.
TEST(CrowdManagerPhases, PathValidity)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, uint8_t>> areas; // polygon index (j * 12 + i), area
        float startX;
        bool repaired;    // the corridor goes around or over a valid polygon
        NavPolyRef start; // expected first polygon, 0 for any
        bool lost;
    };
    // Supplies the expected start reference before the tested mesh exists. This works because both
    // meshes are built from the same 12 x 12 layout and so number their polygons alike.
    GridWorld probe(12);
    // In the third case the agent at x 1.2 is 0.2 from cell 0 but 0.5 from the cell in the next
    // row, so cell 0 is the nearest valid one. In the last case columns 0 to 3 of rows 0 to 2 are
    // closed, which puts the nearest open floor 2.5 away.
    const Case cases[] = {
        {"a polygon ahead is routed around", {{5, 1}}, 0.5f, true, 0, false},
        {"beyond the first 8 it is not noticed", {{10, 1}}, 0.5f, false, 0, false},
        {"under the agent the nearest valid polygon is taken", {{1, 1}}, 1.2f, true, probe.cell(0, 0), false},
        {"with none in reach the agent is lost",
         {{0, 1},
          {1, 1},
          {2, 1},
          {3, 1},
          {12, 1},
          {13, 1},
          {14, 1},
          {15, 1},
          {24, 1},
          {25, 1},
          {26, 1},
          {27, 1}},
         1.5f,
         false,
         0,
         true},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        World w(WithAreas(GridTile(0, 0, 12, 12), k.areas), 12);
        Crowd c(w.mesh());
        const int32_t h = c.Add(k.startX, 0.5f);
        ASSERT_TRUE(c.Go(h, 11.5f, 0.5f));
        c.crowd.UpdatePathRequests();
        // A start in column 0 gives 12 cells and one in column 1 gives 11, which also proves that
        // the path was found before the mask changes.
        ASSERT_EQ(c.A(h).corridor.Count(), 12 - int(k.startX));
        const Refs before = PathOf(c.A(h).corridor);
        CrowdAgentParams p = Params();
        p.walkableMask = 1; // area 0 only
        // The mask changes after the corridor has been built, so polygons already in it become
        // forbidden without any change to the mesh.
        c.crowd.UpdateAgentParameters(h, p);
        c.crowd.Update(kDt);
        const Refs after = PathOf(c.A(h).corridor);
        // Tests the corridor against the agent's current filter, so a single refused polygon
        // anywhere in it sets the flag.
        bool passesArea1 = false;
        for (NavPolyRef r : after)
            passesArea1 |= !c.crowd.GetAgentFilter(h)->passFilter(w.mesh()->polyFlagsOf(r));
        if (k.lost)
        {
            EXPECT_FALSE(c.A(h).corridor.IsValid());
            EXPECT_NEAR(c.A(h).position[0], k.startX, 1e-4f);
            // Replanned in the same update to the stored destination.
            EXPECT_EQ(c.A(h).destinationRef, w.poly(11));
            EXPECT_FLOAT_EQ(c.A(h).destination[0], 11.5f);
            continue;
        }
        // An obstruction beyond the range checked must still be in the corridor; a repaired
        // corridor must hold no refused polygon.
        EXPECT_EQ(passesArea1, !k.repaired);
        if (k.start)
        {
            EXPECT_EQ(after.front(), k.start);
            // Cell 0 ends at x 1, so an agent that started at 1.2 must have been pulled back to
            // its edge.
            EXPECT_LE(c.A(h).position[0], 1.0f + 1e-4f);
        }
        if (!k.repaired)
        {
            EXPECT_EQ(after.back(), before.back());
        }
        EXPECT_EQ(after.back(), w.poly(11));
    }
}

TEST(CrowdManagerPhases, StoppingDistanceAndAutoBraking)
{
    for (const bool braking : {false, true})
    {
        SCOPED_TRACE(braking ? "auto braking" : "stopping distance");
        RowWorld w(12);
        Crowd c(w.mesh());
        CrowdAgentParams p = Params(0.5f, 3.5f, braking ? kCrowdUpdateAutoBraking : 0);
        p.stoppingDistance = braking ? 0.0f : 1.0f;
        p.maxAcceleration = 20;
        const int32_t h = c.Add(0.5f, 0.5f, p);
        ASSERT_TRUE(c.Go(h, 11.5f, 0.5f));
        // One update finds the path and fills in the remaining distance before the loop starts
        // reading it.
        c.Run(1);
        int slowed = 0;
        for (int i = 0; i < 200; i++)
        {
            const float left = 11.5f - c.A(h).position[0];
            // Read before the update, because the speed chosen in that update is compared with the
            // distance known beforehand. A distance of exactly 1 is left unchecked.
            const float remaining = c.A(h).remainingDistance;
            c.Run(1);
            const float speed = c.A(h).desiredSpeed;
            if (!braking)
            {
                if (remaining >= 0 && remaining < 1.0f)
                {
                    EXPECT_EQ(speed, 0.0f) << left;
                }
                else if (remaining > 1.0f)
                {
                    EXPECT_EQ(speed, 3.5f) << left;
                }
            }
            else if (speed < 3.5f)
            {
                // Braking may start only within twice the radius, here 1 m from the target.
                EXPECT_LT(left, 2.0f * 0.5f + 1e-4f);
                slowed++;
            }
        }
        if (braking)
        {
            // More than one slowed update shows that the speed comes down gradually instead of
            // dropping at once.
            EXPECT_GT(slowed, 1);
            // The arrival puts the agent on its target at rest.
            EXPECT_FLOAT_EQ(c.A(h).position[0], 11.5f);
            EXPECT_EQ(c.A(h).velocity[0], 0.0f);
        }
        else
        {
            // Stopped from full speed at the acceleration limit, after the frame that saw it.
            EXPECT_GT(11.5f - c.A(h).position[0], 0.4f);
            // Stopping from 3.5 at 20 takes 3.5 * 3.5 / 40, about 0.31 m, and one update covers
            // about 0.12 m. An agent told to stop 1 m away therefore comes to rest well short of
            // the target.
            EXPECT_LE(11.5f - c.A(h).position[0], 1.0f);
        }
    }
}

TEST(CrowdManagerPhases, AgentsOnOnePointSidestepTheirDesiredVelocity)
{
    for (const bool moving : {true, false})
    {
        SCOPED_TRACE(moving ? "same desired velocity" : "no desired velocity");
        GridWorld w(8);
        Crowd c(w.mesh());
        // Too slow to move and too slow to leave the sidestep range in 4 iterations.
        CrowdAgentParams p = Params(0.5f, 0.001f);
        // Without acceleration no velocity builds up, so a shift in position can come only from
        // agents pushing each other apart.
        p.maxAcceleration = 0;
        const int32_t a = c.Add(4.5f, 4.5f, p), b = c.Add(4.5f, 4.5f, p);
        if (moving)
        {
            ASSERT_TRUE(c.Go(a, 7.5f, 4.5f));
            ASSERT_TRUE(c.Go(b, 7.5f, 4.5f));
        }
        c.Run(1);
        // Four iterations of 0.01 times the desired speed of 0.001 give 0.00004, forty times the
        // tolerance used below. Without a desired velocity there is no direction to step aside
        // from, and both agents stay put.
        const float push = moving ? 4 * 0.01f * 0.001f : 0.0f;
        // Desired (+x): the lower index goes to (dvz, -dvx) = -z, the higher to +z.
        EXPECT_NEAR(c.A(a).position[2], 4.5f - push, 1e-6f);
        EXPECT_NEAR(c.A(b).position[2], 4.5f + push, 1e-6f);
        EXPECT_NEAR(c.A(a).position[0], 4.5f, 1e-6f);
        EXPECT_NEAR(c.A(b).position[0], 4.5f, 1e-6f);
    }
}

namespace
{
/// Two 4 x 4 grounds, x 0..4 and 12..16, joined by a 10 m link from (3.5, 0.5) to (13.5, 0.5).
struct LinkWorld
{
    LinkWorld() : set(TestParams(4))
    {
        near = set.Add(GridTile(0, 0, 4, 4));
        // Tile 3 with a width of 4 begins at x 12, which leaves a gap from 4 to 12 that only the
        // link crosses.
        far = set.Add(GridTile(3, 0, 4, 4));
        OffMeshLinkParams l = {};
        l.start[0] = 3.5f;
        l.start[2] = 0.5f;
        l.end[0] = 13.5f;
        l.end[2] = 0.5f;
        l.radius = 0.5f;
        l.costOverride = -1;
        l.direction = 1;
        l.flags = 1;
        link = set.mesh->addOffMeshLink(l);
        EXPECT_NE(link, 0u);
    }
    TileSet set;
    NavPolyRef near = 0, far = 0, link = 0;
};
} // namespace

TEST(CrowdManagerPhases, LinkCrossingTakesItsLengthAtTwiceTheSpeed)
{
    LinkWorld w;
    Crowd c(w.set.mesh.get());
    const uint8_t flags = kCrowdUpdateAvoidance | kCrowdUpdateAutoTraverse | kCrowdUpdateAutoBraking;
    const int32_t h = c.Add(1.5f, 0.5f, Params(0.5f, 3.5f, flags));
    ASSERT_TRUE(c.Go(h, 15.5f, 0.5f));
    int frames = 0, onLink = 0;
    // The frame count ends the wait if the agent does not reach the link; the ASSERT after the
    // loop then fails.
    while (c.A(h).moveState != kCrowdMoveOnLink && frames++ < 200)
        c.Run(1);
    ASSERT_EQ(c.A(h).moveState, kCrowdMoveOnLink);
    EXPECT_EQ(c.crowd.OccupiedLinks().count(w.link), 1u);
    // Taken as a copy, so the values do not depend on the animation record staying in place during
    // later updates.
    const CrowdOffMeshAnimation anim = *c.crowd.GetAgentAnimation(h);
    EXPECT_FLOAT_EQ(anim.tmax, 10.0f);
    float lastX = c.A(h).position[0];
    while (c.A(h).moveState == kCrowdMoveOnLink && onLink < 200)
    {
        c.Run(1);
        onLink++;
        EXPECT_GE(c.A(h).position[0], lastX - 1e-4f);
        lastX = c.A(h).position[0];
        // The five paused updates are not added to onLink, so the pause does not alter the
        // expected count of 42.
        if (onLink == 20)
        {
            // A stopped agent pauses on the link.
            c.crowd.SetAgentStopped(h, true);
            const float t = c.crowd.GetAgentAnimation(h)->t;
            c.Run(5);
            EXPECT_EQ(c.crowd.GetAgentAnimation(h)->t, t);
            EXPECT_EQ(c.A(h).position[0], lastX);
            c.crowd.SetAgentStopped(h, false);
        }
    }
    // t grows by 7 per second until it reaches 10: ceil(10 / (7 / 30)) = 43 steps, the first in
    // the update that entered the link.
    EXPECT_EQ(onLink, 42);
    EXPECT_EQ(c.A(h).moveState, kCrowdMoveWalking);
    EXPECT_NEAR(c.A(h).position[0], 13.5f, 0.3f);
    // The link must be released on arrival, or agents that come later would stay blocked in front
    // of it.
    EXPECT_TRUE(c.crowd.OccupiedLinks().empty());
    c.Run(60);
    EXPECT_LT(Dist2D(c.A(h).position, 15.5f, 0.5f), 0.1f);
}

TEST(CrowdManagerPhases, OccupiedLinkBlocksAndNoAutoTraverseStays)
{
    LinkWorld w;
    Crowd c(w.set.mesh.get());
    // Without auto traverse the holder enters the link and stays at its start, which keeps the
    // link occupied for as long as the test needs.
    CrowdAgentParams holder = Params(0.5f, 3.5f, kCrowdUpdateAvoidance);
    holder.priority = 10;
    CrowdAgentParams waiter =
        Params(0.5f, 3.5f, kCrowdUpdateAvoidance | kCrowdUpdateAutoTraverse | kCrowdUpdateAutoBraking);
    waiter.priority = 60; // ignores the holder as a neighbour
    const int32_t a = c.Add(2.5f, 0.5f, holder);
    ASSERT_TRUE(c.Go(a, 15.5f, 0.5f));
    for (int i = 0; i < 100 && c.A(a).moveState != kCrowdMoveOnLink; i++)
        c.Run(1);
    ASSERT_EQ(c.A(a).moveState, kCrowdMoveOnLink);
    // The values are copied because later updates may write to the agent's position.
    const float held[3] = {c.A(a).position[0], c.A(a).position[1], c.A(a).position[2]};

    const int32_t b = c.Add(1.0f, 3.5f, waiter);
    ASSERT_TRUE(c.Go(b, 15.5f, 0.5f));
    int blocked = 0;
    for (int i = 0; i < 150; i++)
    {
        c.Run(1);
        if (c.A(b).moveState == kCrowdMoveBlocked)
        {
            blocked++;
            // The first blocked update is skipped, since the desired speed is expected to be 0
            // only from the second one on.
            if (blocked > 1)
            {
                EXPECT_EQ(c.A(b).desiredSpeed, 0.0f);
            }
        }
        ASSERT_NE(c.A(b).moveState, kCrowdMoveOnLink);
    }
    // The waiter has about 3.9 m to walk, roughly 40 updates including the start, which leaves
    // more than 100 of the 150 spent blocked.
    EXPECT_GT(blocked, 100);
    EXPECT_EQ(c.A(a).moveState, kCrowdMoveOnLink);
    EXPECT_FLOAT_EQ(c.A(a).position[0], held[0]);
    EXPECT_FLOAT_EQ(c.A(a).position[2], held[2]);

    // Once the holder lets go the waiter crosses.
    int32_t ha = a;
    // Removing the holder must free its link as well. RemoveAgent resets the handle it receives,
    // so it gets a copy.
    c.crowd.RemoveAgent(ha);
    EXPECT_TRUE(c.crowd.OccupiedLinks().empty());
    for (int i = 0; i < 10 && c.A(b).moveState != kCrowdMoveOnLink; i++)
        c.Run(1);
    EXPECT_EQ(c.A(b).moveState, kCrowdMoveOnLink);
}

TEST(CrowdManagerPhases, OneTopologyOptimisationPerUpdate)
{
    GridWorld w(16);
    Crowd c(w.mesh());
    std::vector<int32_t> h;
    for (int j = 0; j < 4; j++)
    {
        h.push_back(c.Add(0.5f, 0.5f + 4.0f * float(j)));
        ASSERT_TRUE(c.Go(h.back(), 15.5f, 0.5f + 4.0f * float(j)));
    }
    // Paths are settled before time starts to count, so that the four topology timers advance
    // together.
    for (int i = 0; i < 4; i++)
        c.crowd.UpdatePathRequests();
    for (int32_t a : h)
        ASSERT_EQ(c.A(a).requestState, kCrowdRequestNone);
    c.Run(1, 0.3f); // timers at 0.3
    c.Run(1, 0.3f); // all at 0.6: the first in list order is optimised
    EXPECT_EQ(c.A(h[0]).topologyTimer, 0.0f);
    for (int i = 1; i < 4; i++)
        EXPECT_FLOAT_EQ(c.A(h[size_t(i)]).topologyTimer, 0.6f);
    c.Run(1, 0.3f);
    EXPECT_FLOAT_EQ(c.A(h[0]).topologyTimer, 0.3f);
    EXPECT_EQ(c.A(h[1]).topologyTimer, 0.0f);
    // An agent whose turn has not come keeps its time: 0.6 grows to 0.9 and it stays due. Only the
    // agent that was optimised starts again from 0.
    EXPECT_FLOAT_EQ(c.A(h[2]).topologyTimer, 0.9f);
}

TEST(CrowdManagerPhases, HeightsComeFromTheHeightMeshOnceASurfaceIsRegistered)
{
    GridWorld w(8);
    // Two triangles over the whole floor, 0.3 above the polygons.
    HeightMeshData ground;
    const Vector3f corners[6] = {Vector3f(0, 0.3f, 0), Vector3f(0, 0.3f, 8), Vector3f(8, 0.3f, 8),
                                 Vector3f(0, 0.3f, 0), Vector3f(8, 0.3f, 8), Vector3f(8, 0.3f, 0)};
    for (const Vector3f& v : corners)
    {
        // No vertices are shared, so the indices simply run from 0 to 5, three for each triangle.
        ground.m_Indices.push_back(int32_t(ground.m_Vertices.size()));
        ground.m_Vertices.push_back(v);
    }
    ground.m_Bounds = AABB(Vector3f(4, 0.3f, 4), Vector3f(4, 0, 4));
    const NavMeshData::HeightMeshList meshes = {ground};
    // The height query is passed in both rounds. With no surface in it, heights fall back to the
    // polygons at 0.
    for (const bool registered : {false, true})
    {
        SCOPED_TRACE(registered ? "registered" : "no surface");
        HeightMeshQuery heights;
        heights.Init(1.0f, 0.1f);
        if (registered)
            heights.AddSurface(1, nullptr, &meshes);
        Crowd c(w.mesh(), 0.5f, &heights);
        const int32_t h = c.Add(0.5f, 0.5f);
        const float y = registered ? 0.3f : 0.0f;
        EXPECT_NEAR(c.A(h).position[1], y, 1e-5f);
        ASSERT_TRUE(c.Go(h, 6.5f, 3.5f));
        c.Run(20);
        // Makes sure that the agent has really walked, so that the height check also covers
        // movement and not just placement.
        EXPECT_GT(c.A(h).position[0], 1.5f);
        EXPECT_NEAR(c.A(h).position[1], y, 1e-5f);
    }
}

TEST(CrowdManagerObstacles, RecordsAndExtents)
{
    GridWorld w(4);
    Crowd c(w.mesh());
    // Five obstacles exceed the initial 4 records and force one doubling to 8.
    std::vector<int32_t> h(5, -1);
    for (int32_t& o : h)
        ASSERT_TRUE(c.crowd.AddObstacle(o));
    EXPECT_EQ(h[4], 4);
    EXPECT_EQ(c.crowd.ObstacleCapacity(), 8);
    const float size[3] = {1, 2, 0.5f};
    // Rotated 90 degrees about y: x goes to -z, z to x.
    const float axes[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    c.crowd.SetObstacleBox(h[1], size, axes);
    const CrowdObstacle* box = c.crowd.GetObstacle(h[1]);
    EXPECT_EQ(box->kind, kCrowdObstacleBox);
    // An extent along a world axis sums the absolute axis components times the sizes. For x that
    // is 0 * 1 + 0 * 2 + 1 * 0.5 = 0.5, and z gets the 1.
    EXPECT_FLOAT_EQ(box->extents[0], 0.5f);
    EXPECT_FLOAT_EQ(box->extents[1], 2.0f);
    EXPECT_FLOAT_EQ(box->extents[2], 1.0f);
    const float capsule[3] = {0.5f, 2, 0.5f};
    const float tilted[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0}; // long axis along z
    c.crowd.SetObstacleCapsule(h[2], capsule, tilted);
    EXPECT_FLOAT_EQ(c.crowd.GetObstacle(h[2])->extents[0], 0.5f);
    EXPECT_FLOAT_EQ(c.crowd.GetObstacle(h[2])->extents[1], 0.5f);
    EXPECT_FLOAT_EQ(c.crowd.GetObstacle(h[2])->extents[2], 2.0f);
    // The copy takes the -1, while h[3] keeps the old index for checking that the freed record is
    // handed out again.
    int32_t gone = h[3];
    c.crowd.RemoveObstacle(gone);
    EXPECT_EQ(gone, -1);
    EXPECT_EQ(c.crowd.GetObstacle(h[3]), nullptr);
    int32_t again = -1;
    ASSERT_TRUE(c.crowd.AddObstacle(again));
    EXPECT_EQ(again, h[3]);
    // Obstacles are in the grid but agents walk on as before.
    const int32_t a = c.Add(0.5f, 0.5f);
    ASSERT_TRUE(c.Go(a, 3.5f, 3.5f));
    c.Run(90);
    EXPECT_LT(Dist2D(c.A(a).position, 3.5f, 3.5f), 0.1f);
}

namespace
{
struct Snapshot
{
    std::vector<float> values;
    bool operator==(const Snapshot& o) const
    {
        // Compares raw bytes instead of using a tolerance, so a difference in the last bit, or
        // between 0 and -0, counts as a mismatch. The sizes are compared first so that memcmp does
        // not read past the shorter buffer.
        return values.size() == o.values.size() &&
               std::memcmp(values.data(), o.values.data(), values.size() * sizeof(float)) == 0;
    }
};

/// Random points on the arena's floor at least spacing apart, away from the wall and posts.
std::vector<std::pair<float, float>> ArenaPoints(int n, float spacing, std::mt19937& rng)
{
    std::uniform_real_distribution<float> x(-71, -49), z(-11, 11);
    std::vector<std::pair<float, float>> out;
    // Draws points until enough are accepted. The loop has no other exit, so n and spacing must
    // leave room for all the points on the floor.
    while (int(out.size()) < n)
    {
        const float px = x(rng), pz = z(rng);
        // Keeps points 1 m clear of the wall's ends at x -66 and -54, and 1.5 m from its centre
        // line.
        if (px > -67 && px < -53 && std::fabs(pz) < 1.5f)
            continue;
        if (std::fabs(px + 64) < 1.6f && std::fabs(pz + 5) < 1.6f)
            continue;
        if (std::fabs(px + 56) < 1.6f && std::fabs(pz - 5) < 1.6f)
            continue;
        bool clear = true;
        for (const auto& p : out)
            clear &= (p.first - px) * (p.first - px) + (p.second - pz) * (p.second - pz) >= spacing * spacing;
        if (clear)
            out.push_back({px, pz});
    }
    return out;
}

Snapshot RunArena(int jobs, int agents, int updates)
{
    ArenaWorld& arena = Arena();
    Crowd c(arena.mesh.get(), 0.5f);
    c.crowd.ForceJobCount(jobs);
    // The fixed seed gives every run the same points. Starts and goals share one generator, so
    // swapping the two calls would change both sets.
    std::mt19937 rng(7);
    const auto starts = ArenaPoints(agents, 1.0f, rng);
    const auto goals = ArenaPoints(agents, 1.0f, rng);
    for (int i = 0; i < agents; i++)
    {
        const int32_t h = c.Add(starts[size_t(i)].first, starts[size_t(i)].second, Params(0.4f, 3.5f));
        c.Go(h, goals[size_t(i)].first, goals[size_t(i)].second);
    }
    c.Run(updates);
    // Without this check, runs that ignored the forced count could match each other and prove
    // nothing.
    EXPECT_EQ(c.crowd.LastJobCount(), jobs);
    Snapshot s;
    for (int i = 0; i < agents; i++)
    {
        // Agents are read by index, which holds because a new crowd hands out handles from 0
        // upwards.
        s.values.insert(s.values.end(), c.A(i).position, c.A(i).position + 3);
        s.values.insert(s.values.end(), c.A(i).velocity, c.A(i).velocity + 3);
    }
    return s;
}
} // namespace

TEST(CrowdManagerJobs, ResultDoesNotDependOnTheJobCount)
{
    ScopedJobSystem jobs(3);
    // Ten simulated seconds with 200 agents give even a tiny difference in order or rounding time
    // to grow into a visible one.
    const Snapshot one = RunArena(1, 200, 300);
    EXPECT_TRUE(RunArena(2, 200, 300) == one);
    EXPECT_TRUE(RunArena(4, 200, 300) == one);
}

TEST(CrowdManagerEndToEnd, FiftyAgentsReachRandomDestinationsOnTheArena)
{
    ScopedJobSystem jobs(3);
    ArenaWorld& arena = Arena();
    Crowd c(arena.mesh.get(), 0.5f);
    std::mt19937 rng(11);
    const int n = 50;
    const auto starts = ArenaPoints(n, 1.5f, rng);
    const auto goals = ArenaPoints(n, 1.5f, rng);
    CrowdAgentParams p =
        Params(0.4f, 3.5f, kCrowdUpdateAvoidance | kCrowdUpdateAutoBraking | kCrowdUpdateAutoRepath);
    for (int i = 0; i < n; i++)
    {
        // The loops below use i as the handle, so the test stops at once if the two differ.
        ASSERT_EQ(c.Add(starts[size_t(i)].first, starts[size_t(i)].second, p), i);
        ASSERT_TRUE(c.Go(i, goals[size_t(i)].first, goals[size_t(i)].second));
    }
    std::vector<bool> reached(size_t(n), false);
    float closest = 1e9f;
    // Allows up to 30 simulated seconds and leaves earlier once everyone has arrived.
    for (int frame = 0; frame < 900; frame++)
    {
        c.Run(1);
        int all = 0;
        for (int i = 0; i < n; i++)
        {
            const float* pos = c.A(i).position;
            // Arrival is remembered, so an agent that is later nudged off its goal by others still
            // counts.
            reached[size_t(i)] =
                reached[size_t(i)] ||
                Dist2D(pos, goals[size_t(i)].first, goals[size_t(i)].second) <= 0.1f + p.stoppingDistance;
            all += reached[size_t(i)];
            // Tests the agent's centre against the wall, which runs from x -66 to -54 and reaches
            // 0.25 to either side of z 0.
            EXPECT_FALSE(pos[0] > -66 && pos[0] < -54 && std::fabs(pos[2]) < 0.25f) << i << " in the wall";
            for (int j = i + 1; j < n; j++)
                closest = std::min(closest, Dist2D(pos, c.A(j).position[0], c.A(j).position[2]));
        }
        if (all == n)
            break;
    }
    for (int i = 0; i < n; i++)
        EXPECT_TRUE(reached[size_t(i)]) << i;
    // Contact distance is 2 * 0.4 = 0.8 m, so centres may come as close as 0.64 m, which tolerates
    // brief overlaps of up to a fifth.
    EXPECT_GE(closest, 0.8f * (2 * p.radius));
}

/*
 * Exercises the crowd's path search at two levels on small strip-shaped navigation meshes. The
 * path queue runs one search at a time, in slices limited by a node budget, and hands the result
 * out by handle. The request list sits on top: agents queue destinations, each update feeds the
 * front of the list to the queue, and finished paths are written into the agents' corridors. The
 * fixture stands in for the crowd by owning the agent records that the list reads and changes
 * through pointers. Most expectations are exact node counts, which depend on a search along a row
 * expanding one square per step.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "Runtime/Navigation/Crowd/CrowdPathQueue.h"
#include "Runtime/Navigation/Crowd/CrowdPathRequests.h"
#include "Runtime/Navigation/Crowd/Tests/CrowdTestWorld.h"

using namespace crowdtest;

namespace
{
// Both ends are included, so Range(w, 0, 39) yields 40 references, the form in which a straight
// path along the row is expected.
Refs Range(const World& w, int from, int to)
{
    Refs r;
    for (int i = from; i <= to; i++)
        r.push_back(w.poly(i));
    return r;
}

// The middle of square 0, where the agents start and the direct queue searches begin.
const float kCentre[3] = {0.5f, 0, 0.5f};

/// Agent records as the crowd keeps them, reduced to what the request list reaches.
struct Agents final : CrowdRequestAgents
{
    struct Agent
    {
        CrowdCorridor corridor;
        dtQueryFilter filter;
        float destination[3] = {0, 0, 0};
        NavPolyRef destinationRef = 0;
        uint8_t requestState = 0;
        uint8_t flags = kCrowdAgentInUse;
    };

    // The world is held by reference and must outlive this object. Each agent starts with a
    // corridor of just square 0, and the list gets room for exactly n entries.
    Agents(const World& w, int n) : world(w)
    {
        for (int i = 0; i < n; i++)
        {
            records.emplace_back(new Agent);
            EXPECT_TRUE(records.back()->corridor.Init(w.mesh(), CrowdCorridor::kDefaultCapacity));
            records.back()->corridor.Reset(w.poly(0), kCentre);
        }
        EXPECT_TRUE(requests.Init(w.mesh()));
        EXPECT_TRUE(requests.Reserve(n));
    }
    // Hands out pointers into the record, not copies, so state, flags and destination changes made
    // by the request list are visible to the tests directly.
    CrowdRequestAgent RequestAgent(int i) override
    {
        Agent& a = *records[size_t(i)];
        return {&a.corridor, &a.filter, a.destination, &a.destinationRef, &a.requestState, &a.flags};
    }
    Agent& operator[](int i) { return *records[size_t(i)]; }

    /// The crowd's RequestMoveTarget to the centre of square poly.
    void Destine(int i, int poly)
    {
        // Square i covers x from i to i + 1, so its centre is i + 0.5; destination 5 becomes x =
        // 5.5.
        Agent& a = *records[size_t(i)];
        a.destination[0] = float(poly) + 0.5f;
        a.destination[2] = 0.5f;
        NavPolyRef ref = 0;
        float nearest[3];
        // The lookup goes by position and through the agent's own filter. A test that closes
        // polygons to an agent must therefore do so after this call, or no polygon is found here.
        world.query->findNearestPoly(a.destination, extents, a.filter, &ref, nearest);
        ASSERT_NE(ref, 0u);
        EXPECT_TRUE(requests.Queue(i, RequestAgent(i), ref, nearest));
    }
    // Returns the number of nodes the update spent, which the tests compare with the budget of
    // 100.
    int Update() { return requests.Update(*this, *world.query, extents); }
    std::vector<int> List() const
    {
        std::vector<int> l;
        for (int i = 0; i < requests.Count(); i++)
            l.push_back(requests.Entry(i));
        return l;
    }

    const World& world;
    // Each agent is allocated separately, so the pointers from RequestAgent don't depend on where
    // the vector keeps its elements.
    std::vector<std::unique_ptr<Agent>> records;
    CrowdPathRequests requests;
    // Half sizes of the lookup box. With 0.2 along x, a search around 5.5 covers 5.3 to 5.7 and
    // stays within one square.
    float extents[3] = {0.2f, 1, 0.2f};
};
} // namespace

TEST(CrowdPathQueue, HandlesWrapThroughTheNegativesAndSkipZero)
{
    // Zero is what Request returns when it refuses, so it can't be a handle: -1 is followed by 1.
    // The largest positive value steps to INT_MIN without overflowing.
    const int32_t cases[][2] = {{1, 2}, {0x7FFFFFFF, INT_MIN}, {INT_MIN, INT_MIN + 1}, {-2, -1}, {-1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(NextCrowdPathHandle(c[0]), c[1]) << c[0];
}

TEST(CrowdPathQueue, OneSlotServesARequestUntilItsResultIsTakenOrKeptLongEnough)
{
    RowWorld w(40);
    CrowdPathQueue queue;
    ASSERT_TRUE(queue.Init(CrowdPathQueue::kPathStep, CrowdPathQueue::kMaxNodes, w.mesh()));
    const float end[3] = {39.5f, 0, 0.5f};
    dtQueryFilter filter;
    const int32_t h = queue.Request(w.poly(0), w.poly(39), kCentre, end, filter);
    EXPECT_EQ(h, 1);
    // The slot is already taken, so the second request is refused with 0 and the first keeps its
    // handle.
    EXPECT_EQ(queue.Request(w.poly(0), w.poly(3), kCentre, end, filter), 0);
    EXPECT_EQ(queue.GetRequestStatus(h + 1), kNavFailure);
    EXPECT_EQ(queue.GetRequestStatus(h), 0u);

    int used = 0;
    queue.Update(30, &used);
    EXPECT_EQ(used, 30);
    EXPECT_EQ(queue.GetRequestStatus(h), kNavInProgress);
    // The route covers 40 squares: 30 were expanded in the first slice, so this one spends only 10
    // of its 30 and finishes.
    queue.Update(30, &used);
    EXPECT_EQ(used, 10);
    EXPECT_EQ(queue.GetRequestStatus(h), kNavSuccess);
    // The result buffer grew past its first 32 entries.
    ASSERT_EQ(queue.GetPathResultSize(h), 40);
    EXPECT_EQ(queue.GetPathResultSize(h + 1), 0);

    Refs refs(64);
    int n = 0;
    float at[3];
    int32_t stamp = -1;
    EXPECT_EQ(queue.GetPathResult(h, refs.data(), &n, at, &stamp, 64), kNavSuccess);
    refs.resize(size_t(n));
    EXPECT_EQ(refs, Range(w, 0, 39));
    EXPECT_EQ(at[0], 39.5f);
    EXPECT_EQ(stamp, int32_t(w.mesh()->offMeshChangeCount()));
    // Taking the result released the slot, which is why the next request is accepted.
    EXPECT_FALSE(queue.IsBusy());

    // Not collected: freed on the third update after it ended.
    const int32_t h2 = queue.Request(w.poly(0), w.poly(3), kCentre, end, filter);
    EXPECT_EQ(h2, 2);
    // The first pass spends 4 nodes and finishes the search, the next two spend nothing while the
    // result is kept, and the update after the loop releases it. From then on the handle reports
    // failure.
    for (int i = 0; i < 3; i++)
    {
        queue.Update(100, &used);
        EXPECT_EQ(used, i == 0 ? 4 : 0);
        EXPECT_TRUE(queue.IsBusy());
    }
    queue.Update(100, &used);
    EXPECT_FALSE(queue.IsBusy());
    EXPECT_EQ(queue.GetRequestStatus(h2), kNavFailure);
}

TEST(CrowdPathQueue, StaleAndOutOfNodesResultsCarryStampZero)
{
    RowWorld w(40);
    const float end[3] = {39.5f, 0, 0.5f};
    dtQueryFilter filter;
    Refs refs(64);
    int n = 0, used = 0;
    float at[3];
    int32_t stamp = -1;
    {
        CrowdPathQueue queue;
        // Eight nodes can't cover a route of 40 squares, so the search ends with a partial path of
        // 8 and still counts as a success with extra status bits.
        ASSERT_TRUE(queue.Init(32, 8, w.mesh()));
        const int32_t h = queue.Request(w.poly(0), w.poly(39), kCentre, end, filter);
        queue.Update(100, &used);
        const NavStatus status = queue.GetPathResult(h, refs.data(), &n, at, &stamp, 64);
        EXPECT_EQ(status, kNavSuccess | kNavOutOfNodes | kNavPartialResult);
        EXPECT_EQ(stamp, 0);
        EXPECT_EQ(n, 8);
    }
    CrowdPathQueue queue;
    ASSERT_TRUE(queue.Init(32, 4096, w.mesh()));
    const int32_t h = queue.Request(w.poly(0), w.poly(39), kCentre, end, filter);
    queue.MarkStale(h); // not started yet: nothing to mark
    // Ten of 40 nodes leave the search running, so the mark on h below hits a search in progress;
    // the mark on h + 1 names no current request.
    queue.Update(10, &used);
    queue.MarkStale(h + 1);
    queue.MarkStale(h);
    queue.Update(100, &used);
    // The status is plain success even for a stale result; only the zero stamp tells the caller
    // about it.
    EXPECT_EQ(queue.GetPathResult(h, refs.data(), &n, at, &stamp, 64), kNavSuccess);
    EXPECT_EQ(stamp, 0);
}

TEST(CrowdPathRequests, RequestsAreServedInArrivalOrderWithinTheBudget)
{
    // The search to square i pops i + 1 squares.
    struct Case
    {
        int second;         ///< destination of the second agent
        bool secondInThird; ///< it finishes in the third update
    };
    // The first agent needs 250 nodes: 100, 100 and 50. That leaves 50 in the third update for the
    // second agent. Square 49 needs exactly 50 and finishes there; square 60 needs 61, so 11 carry
    // over to a fourth update.
    for (const Case c : {Case{49, true}, Case{60, false}})
    {
        RowWorld w(250);
        Agents agents(w, 2);
        agents.Destine(0, 249);
        agents.Destine(1, c.second);
        EXPECT_EQ(agents.List(), (std::vector<int>{0, 1}));
        EXPECT_EQ(agents.Update(), 100);
        EXPECT_EQ(agents[0].requestState, kCrowdRequestSearching);
        EXPECT_EQ(agents[1].requestState, kCrowdRequestWaiting);
        // Meanwhile the agent heads for its destination inside its polygon.
        EXPECT_EQ(PathOf(agents[0].corridor), Refs{w.poly(0)});
        EXPECT_FLOAT_EQ(agents[0].corridor.Target()[0], 249.5f);
        EXPECT_EQ(agents.Update(), 100);
        // 50 for the first, the remaining 50 for the second.
        EXPECT_EQ(agents.Update(), 100);
        EXPECT_EQ(agents[0].requestState, kCrowdRequestNone);
        EXPECT_EQ(PathOf(agents[0].corridor), Range(w, 0, 249));
        EXPECT_EQ(agents[0].flags, kCrowdAgentInUse);
        EXPECT_EQ(agents[1].requestState, c.secondInThird ? kCrowdRequestNone : kCrowdRequestSearching)
            << c.second;
        if (!c.secondInThird)
        {
            EXPECT_EQ(agents.Update(), c.second + 1 - 50);
        }
        EXPECT_EQ(PathOf(agents[1].corridor), Range(w, 0, c.second));
        EXPECT_TRUE(agents.List().empty());
        EXPECT_EQ(agents.Update(), 0);
    }
}

TEST(CrowdPathRequests, ANewDestinationDropsTheRunningSearchAndQueuesAgain)
{
    RowWorld w(250);
    Agents agents(w, 2);
    agents.Destine(0, 249);
    agents.Destine(1, 5);
    agents.Update();
    const int32_t running = agents.requests.CurrentRequest();
    ASSERT_NE(running, 0);
    // The same polygon again changes nothing.
    agents.Destine(0, 249);
    EXPECT_EQ(agents.requests.CurrentRequest(), running);
    EXPECT_EQ(agents.List(), (std::vector<int>{0, 1}));
    // Another one goes to the end of the list.
    agents.Destine(0, 100);
    EXPECT_EQ(agents.List(), (std::vector<int>{1, 0}));
    EXPECT_EQ(agents[0].requestState, kCrowdRequestWaiting);
    // Dropping the running search frees the queue at once, without waiting for another update.
    EXPECT_EQ(agents.requests.CurrentRequest(), 0);
    EXPECT_FALSE(agents.requests.PathQueue().IsBusy());
    // A waiting request only takes the new polygon.
    agents.Destine(0, 120);
    EXPECT_EQ(agents[0].destinationRef, w.poly(120));
    EXPECT_EQ(agents.List(), (std::vector<int>{1, 0}));
    // Agent 1 now comes first and needs 6 nodes, leaving 94 for agent 0. Its route to square 120
    // needs 121, so the last 27 fall into the next update.
    agents.Update();
    EXPECT_EQ(PathOf(agents[1].corridor), Range(w, 0, 5));
    agents.Update();
    EXPECT_EQ(PathOf(agents[0].corridor), Range(w, 0, 120));

    // A current corridor that ends on the polygon only moves its target.
    agents[0].destination[0] = 120.2f;
    const float point[3] = {120.2f, 0, 0.5f};
    ASSERT_TRUE(agents.requests.Queue(0, agents.RequestAgent(0), w.poly(120), point));
    // No entry was added, so moving the target within the final polygon costs no search.
    EXPECT_TRUE(agents.List().empty());
    EXPECT_EQ(agents[0].corridor.Target()[0], 120.2f);
}

TEST(CrowdPathRequests, RequestsThatCannotBeServedAreDropped)
{
    RowWorld w(10);
    Agents agents(w, 3);
    // 0: no polygon under the agent. 1: its request was withdrawn (the crowd's path reset).
    // 2: its destination's polygon cannot be found any more.
    agents[0].corridor.Reset(0, kCentre);
    for (int i = 0; i < 3; i++)
        agents.Destine(i, 5);
    // Leaves only the in-use bit, which clears the mark of a pending request while the entry is
    // still in the list.
    agents[1].flags = kCrowdAgentInUse;
    // An include mask of 0 matches no polygon, so looking the destination up again during the
    // update fails.
    agents[2].filter.setIncludeMask(0);
    // All three entries are discarded before any search starts, so no nodes are spent.
    EXPECT_EQ(agents.Update(), 0);
    EXPECT_TRUE(agents.List().empty());
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(agents[i].requestState, kCrowdRequestNone) << i;
        EXPECT_EQ(agents[i].flags, kCrowdAgentInUse) << i;
    }
    EXPECT_EQ(PathOf(agents[0].corridor), Refs{0});
    // Dropping a request leaves the corridor as it was: the agent stays on square 0 with a valid
    // path and only loses its destination polygon.
    EXPECT_EQ(PathOf(agents[2].corridor), Refs{w.poly(0)});
    EXPECT_TRUE(agents[2].corridor.IsValid());
    EXPECT_EQ(agents[2].destinationRef, 0u);
}

TEST(CrowdPathRequests, AFailedSearchInvalidatesTheCorridor)
{
    World w(Strip({3, 0, 0}), 8);
    Agents agents(w, 1);
    agents.Destine(0, 2);
    // Between the request and its search the agent's own square is closed to it.
    agents[0].filter.setIncludeMask(1u);
    agents.Update();
    // Unlike a request dropped before its search, a search that fails marks the corridor itself as
    // invalid.
    EXPECT_FALSE(agents[0].corridor.IsValid());
    EXPECT_EQ(agents[0].requestState, kCrowdRequestNone);
    EXPECT_TRUE(agents.List().empty());
}

TEST(CrowdPathRequests, ResultsAreSplicedAfterTheAgentMovedAndPartialOnesEndOnTheirLastPolygon)
{
    {
        RowWorld w(250);
        Agents agents(w, 2);
        agents.Destine(0, 249);
        agents.Destine(1, 200);
        agents.Update();
        // While the search runs the agent walks into the next square; the other is teleported.
        const float next[3] = {1.5f, 0, 0.5f};
        agents[0].corridor.MovePosition(next, *w.query, agents[0].filter);
        ASSERT_EQ(PathOf(agents[0].corridor), (Refs{w.poly(1), w.poly(0)}));
        agents.Update();
        agents.Update();
        // The result starts at square 0, where the agent stood when it asked. The corridor's part
        // before that square, here square 1, is put in front, giving 1, 0, 1, 2 and so on; the
        // step back is not removed.
        Refs expected = {w.poly(1)};
        const Refs result = Range(w, 0, 249);
        expected.insert(expected.end(), result.begin(), result.end());
        EXPECT_EQ(PathOf(agents[0].corridor), expected);

        agents.Update();
        // The route to square 200 needs 201 nodes, of which 150 are spent by now, so the jump
        // happens in mid-search. The new corridor doesn't contain square 0, the result can't be
        // joined to it, and it is thrown away.
        agents[1].corridor.Reset(w.poly(7), next);
        for (int i = 0; i < 3; i++)
            agents.Update();
        EXPECT_EQ(agents[1].requestState, kCrowdRequestNone);
        EXPECT_EQ(PathOf(agents[1].corridor), Refs{w.poly(7)});
    }
    {
        // The island at x 5..6 cannot be reached: the path ends at square 2, its target projected
        // onto it.
        World w(Strip({0, 0, 0}, true), 8);
        Agents agents(w, 1);
        // Destine picks the polygon by position, so 5 means x = 5.5, on the island.
        agents.Destine(0, 5);
        agents.Update();
        EXPECT_EQ(PathOf(agents[0].corridor), Range(w, 0, 2));
        EXPECT_TRUE(agents[0].corridor.IsPartial());
        // The wanted x of 5.5 is clamped to square 2, which spans 2 to 3, so the target lands on
        // its far edge.
        EXPECT_FLOAT_EQ(agents[0].corridor.Target()[0], 3);
    }
}

TEST(CrowdPathRequests, RemovingAnAgentTakesItsEntryAndItsSearchAway)
{
    RowWorld w(250);
    Agents agents(w, 3);
    agents.Destine(0, 249);
    agents.Destine(1, 100);
    agents.Update();
    ASSERT_EQ(agents[0].requestState, kCrowdRequestSearching);
    // A change of the searching agent's filter makes its result stale.
    agents.requests.MarkCurrentStale();
    // Agent 1 was only waiting, so removing it must leave agent 0's search running; removing agent
    // 0 afterwards cancels that search too.
    agents.requests.Remove(1, agents.RequestAgent(1));
    EXPECT_EQ(agents.List(), std::vector<int>{0});
    EXPECT_TRUE(agents.requests.PathQueue().IsBusy());
    agents.requests.Remove(0, agents.RequestAgent(0));
    EXPECT_TRUE(agents.List().empty());
    EXPECT_FALSE(agents.requests.PathQueue().IsBusy());
    EXPECT_EQ(agents[0].requestState, kCrowdRequestNone);

    // The list holds one entry per reserved record.
    CrowdPathRequests small;
    ASSERT_TRUE(small.Init(w.mesh()));
    ASSERT_TRUE(small.Reserve(1));
    const float point[3] = {5.5f, 0, 0.5f};
    // Capacity counts entries, not agent indices: index 1 fits into a list of one. The next agent
    // is refused and its state stays untouched.
    EXPECT_TRUE(small.Queue(1, agents.RequestAgent(1), w.poly(5), point));
    EXPECT_FALSE(small.Queue(2, agents.RequestAgent(2), w.poly(5), point));
    EXPECT_EQ(agents[2].requestState, kCrowdRequestNone);
}

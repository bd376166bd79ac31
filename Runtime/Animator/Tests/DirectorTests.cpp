// Director graphs and the manager's phases over native playables and a test player: binding,
// the clock in each time mode and on the fixed step through the real player loop, the walks'
// weights and topology hashes, the parallel and main-thread lists, and release.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Animator/Director/DirectorGraph.h"
#include "Runtime/Animator/Director/DirectorManager.h"
#include "Runtime/Animator/Tests/DirectorTestPlayer.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Tests/PlayerTestSupport.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"

namespace
{
// Small trees of playables are built, handed to a player's Play, and then driven by hand: Frame
// moves the time manager, AdvanceFrameTime carries its delta to the graph clocks, and UpdatePhase
// prepares and processes the graphs bound to that phase. The expectations read the counters kept
// by the playables and the lists kept by the manager. Play itself makes one prepare walk, so
// prepare counts run one ahead of process counts. The manager outlives a test and frees released
// graphs late, so the fixture drains it at both ends. One test runs the real player loop in place
// of the manual calls.
const char* const kOutputTaken =
    "Cannot connect output 0, it is already connected, the tree topology will be invalid. Disconnect it first";

class DirectorTest : public TimeManagerTest
{
protected:
    void SetUp() override
    {
        TimeManagerTest::SetUp();
        // The phase passed here does not limit the draining: the first test below gets rid of an
        // update-phase graph with a late-update call.
        GetDirectorManager().UpdatePhase(kDirectorPhaseUpdate); // drain what earlier tests left
    }
    void TearDown() override
    {
        // The order matters. Deleting a player only queues its graph, ProcessPendingRemovals then
        // takes the graph out of the manager, and the playables go last, because the graphs reach
        // them through plain pointers that do not keep them alive.
        for (TestDirectorPlayer* player : m_Players)
            DeleteObject(player);
        GetDirectorManager().ProcessPendingRemovals();
        m_Playables.clear();
        TimeManagerTest::TearDown();
    }

    // Makes a player owned by the fixture. Mode and phase are set before the caller can call Play,
    // since a graph keeps the phase it was registered with. The returned reference stays good
    // while more players are added, as the list holds pointers.
    TestDirectorPlayer& Player(int32_t timeMode = kDirectorTimeModeGame, int32_t phase = kDirectorPhaseUpdate)
    {
        TestDirectorPlayer* player = NewTestDirectorPlayer();
        player->timeMode = timeMode;
        player->updatePhase = phase;
        m_Players.push_back(player);
        return *player;
    }
    // Makes a playable owned by the fixture. Each one is allocated on its own, so references
    // survive the growth of the vector, and tests may also reach a playable by its order of
    // creation.
    RecordingPlayable& Node(const char* name = "", bool parallelSafe = true)
    {
        m_Playables.push_back(std::make_unique<RecordingPlayable>(name, parallelSafe));
        return *m_Playables.back();
    }
    /// root <- a <- b, every weight 1.
    RecordingPlayable& Chain()
    {
        RecordingPlayable& root = Node("root");
        RecordingPlayable& a = Node("a");
        // An input port of -1 appends a new input, while a port number such as 0 connects to that
        // existing port. After Chain on an empty fixture the leaf b is m_Playables[2].
        Playable::Connect(&a, &root, -1, -1);
        Playable::Connect(&Node("b"), &a, -1, -1);
        return root;
    }

    // Deleted by TearDown. A test that deletes its players itself must also empty this list, or
    // they would be deleted twice.
    std::vector<TestDirectorPlayer*> m_Players;
    std::vector<std::unique_ptr<RecordingPlayable>> m_Playables;
};

// Compares addresses and never follows them, so a test may ask about a graph that has already been
// freed.
bool Contains(const dynamic_array<DirectorGraph*>& graphs, const DirectorGraph* graph)
{
    for (const DirectorGraph* g : graphs)
        if (g == graph)
            return true;
    return false;
}

// Counts matches instead of stopping at the first, so a graph bound twice to one phase shows up as
// 2. Like Contains, it does not touch the graph it is asked about.
size_t CountBindings(const dynamic_array<DirectorBinding>& bindings, const DirectorGraph* graph)
{
    size_t n = 0;
    for (const DirectorBinding& b : bindings)
        n += b.graph == graph;
    return n;
}
} // namespace

TEST_F(DirectorTest, PlayBindsPreparesOnceAndRegistersInPhaseTwo)
{
    TestDirectorPlayer& player = Player();
    RecordingPlayable& root = Chain();
    player.Play(&root, nullptr);
    DirectorGraph* graph = player.GetGraph();
    ASSERT_NE(graph, nullptr);
    // The root feeds no other playable, so its output carries a marker in place of a destination.
    // The marker makes the output count as taken.
    EXPECT_EQ(root.GetConnections().outputs[0].destination, kBoundToPlayer);
    EXPECT_EQ(graph->timeMode, kDirectorTimeModeGame);
    EXPECT_EQ(graph->updatePhase, kDirectorPhaseUpdate);
    EXPECT_TRUE(graph->registered);
    ASSERT_EQ(graph->players.size(), 1u);
    EXPECT_EQ(graph->outputPorts[0], 0) << "-1 is the root's last output";
    // One unsafe playable anywhere in the tree would clear this and move the whole graph to the
    // main-thread list. All three in the chain are safe.
    EXPECT_EQ(graph->frameInfo.parallelSafe, 1);
    EXPECT_EQ(root.prepares, 1) << "the binding walk";
    EXPECT_EQ(m_Playables[2]->prepares, 1);
    EXPECT_EQ(root.processes, 0);

    DirectorManager& director = GetDirectorManager();
    EXPECT_TRUE(Contains(director.GetFrameTimeGraphs(), graph));
    EXPECT_EQ(CountBindings(director.GetParallelBindings(kDirectorPhaseUpdate), graph), 1u);
    // Held by reference, so the checks at the end of the test see the list as it is after the
    // second Play.
    const std::vector<DirectorPhaseCallback>& callbacks = director.GetPhaseCallbacks(kDirectorPhaseUpdate);
    ASSERT_EQ(callbacks.size(), 1u);
    EXPECT_EQ(callbacks[0].callback, &DirectorPlayer::ProcessGraphs);

    Frame(0.1);
    // The clock has to move before the phases run, because the playables record the frame info
    // they are handed: the counter goes from 0 to 1 and the time from 0 to one delta.
    director.AdvanceFrameTime();
    for (int phase = 0; phase < kDirectorPhaseCount; ++phase)
        director.UpdatePhase(phase);
    EXPECT_EQ(root.prepares, 2) << "prepared in its own phase only";
    EXPECT_EQ(root.processes, 1);
    EXPECT_EQ(m_Playables[2]->processes, 1);
    EXPECT_EQ(root.lastPlayer, &player);
    EXPECT_EQ(root.lastOutputPort, 0);
    EXPECT_EQ(root.lastFrameCounter, 1u);
    // An exact comparison is fine here: the clock started at 0 and took a single delta, so no
    // rounding has built up.
    EXPECT_EQ(root.lastTime, double(m_Time->GetDeltaTime()));
    EXPECT_TRUE(player.topologyChanges.empty()) << "the same tree as at binding";

    // A second Play releases the first graph, which goes at the next phase update.
    player.Play(&root, nullptr);
    // The old graph is still alive in the removal queue when the new one is made, so the two
    // addresses are sure to differ.
    EXPECT_NE(player.GetGraph(), graph);
    EXPECT_TRUE(Contains(director.GetFrameTimeGraphs(), graph)) << "until the next phase";
    director.UpdatePhase(kDirectorPhaseLateUpdate);
    EXPECT_FALSE(Contains(director.GetFrameTimeGraphs(), graph));
    // The callback entry is reused: the old binding is gone and the new graph's binding is the one
    // left in it.
    EXPECT_EQ(callbacks[0].bindings.size(), 1u);
    EXPECT_EQ(callbacks[0].bindings[0].graph, player.GetGraph());
}

TEST_F(DirectorTest, BindRefusesNullsAndBindsARootThatFeedsAnotherPlayable)
{
    TestDirectorPlayer& player = Player();
    {
        LogCapture log;
        // This graph belongs to no player, so the test frees it directly instead of going through
        // a player's release.
        DirectorGraph* graph = NewDirectorGraph();
        graph->Bind(nullptr, &player, -1, nullptr);
        graph->Bind(&Node(), nullptr, -1, nullptr);
        // The two calls log one message each and in this order, so each missing argument is
        // reported by itself.
        EXPECT_EQ(log.Get(), (std::vector<std::string>{"The playable you are trying to bind is null.",
                                                       "The player you are trying to bind is null."}));
        EXPECT_TRUE(graph->players.empty());
        EXPECT_EQ(m_Playables[0]->GetConnections().outputs[0].destination, nullptr) << "nothing bound";
        DeleteDirectorGraph(graph);
    }

    // Played with no root, the graph registers: its clock runs, nothing is walked.
    player.Play(nullptr, nullptr);
    EXPECT_TRUE(player.GetGraph()->registered);
    EXPECT_TRUE(Contains(GetDirectorManager().GetFrameTimeGraphs(), player.GetGraph()));
    Frame(0.1);
    GetDirectorManager().AdvanceFrameTime();
    EXPECT_EQ(player.GetGraph()->frameInfo.frameCounter, 1u);
    // Nothing is expected after this call; it has to get through a registered graph that has no
    // root to walk.
    GetDirectorManager().UpdatePhase(kDirectorPhaseUpdate);

    RecordingPlayable& parent = Node("parent");
    RecordingPlayable& root = Node("root");
    ASSERT_TRUE(Playable::Connect(&root, &parent, -1, -1));
    TestDirectorPlayer& other = Player();
    {
        LogCapture log;
        // The root's only output already leads to parent, so binding logs the conflict and leaves
        // the output alone, yet still adds the root to the graph.
        other.Play(&root, nullptr);
        EXPECT_EQ(log.Get(), (std::vector<std::string>{kOutputTaken}));
    }
    EXPECT_EQ(root.GetOutput(0), &parent) << "the output keeps its playable";
    EXPECT_TRUE(other.GetGraph()->registered);
    EXPECT_EQ(other.GetGraph()->roots.size(), 1u);
    GetDirectorManager().UpdatePhase(kDirectorPhaseUpdate);
    EXPECT_EQ(root.processes, 1) << "bound and processed anyway";
}

TEST_F(DirectorTest, TimeModesPickTheirDelta)
{
    struct Case
    {
        int32_t mode;
        bool unscaled;
    };
    std::vector<std::pair<Case, TestDirectorPlayer*>> players;
    // Modes 0 and 1 follow the scaled delta, mode 2 the unscaled one, and 7 stands for a value
    // outside the known modes.
    for (Case c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{7, false}})
    {
        TestDirectorPlayer& player = Player(c.mode);
        player.Play(&Node(), nullptr);
        players.push_back({c, &player});
    }
    // A time scale of 0 pulls the two deltas apart: the scaled one is 0 while the unscaled one
    // stays positive, so a graph that took the wrong one is noticed.
    m_Time->SetTimeScale(0.0f);
    Frame(0.1);
    Frame(0.1);
    ASSERT_EQ(m_Time->GetDeltaTime(), 0.0f);
    const float unscaled = float(m_Time->GetUnscaledDeltaTime());
    ASSERT_GT(unscaled, 0.0f);
    // Two frames have passed but the graphs advance once. The counter therefore reads 1, and the
    // unscaled clock holds the delta of the last frame, not the sum of both.
    GetDirectorManager().AdvanceFrameTime();
    for (const auto& [c, player] : players)
    {
        const DirectorFrameInfo& info = player->GetGraph()->frameInfo;
        EXPECT_EQ(info.time, c.unscaled ? double(unscaled) : 0.0) << "mode " << c.mode;
        EXPECT_EQ(info.frameCounter, 1u) << "mode " << c.mode;
        EXPECT_EQ(info.timeScale, 0.0f);
    }

    // At scale 0, mode 7 looked the same as modes 0 and 1. With a positive scaled delta they
    // separate: mode 0 moves by that delta and mode 7 stays at 0.
    m_Time->SetTimeScale(2.0f);
    Frame(0.1);
    const float scaled = m_Time->GetDeltaTime();
    ASSERT_GT(scaled, 0.0f);
    GetDirectorManager().AdvanceFrameTime();
    const DirectorFrameInfo& info = players[0].second->GetGraph()->frameInfo;
    EXPECT_EQ(info.time, double(scaled));
    EXPECT_EQ(info.previousTime, 0.0);
    EXPECT_EQ(info.timeScale, 2.0f);
    EXPECT_EQ(info.frameCounter, 2u);
    EXPECT_EQ(players[3].second->GetGraph()->frameInfo.time, 0.0) << "an unknown mode does not move";

    // SetTime moves the clock alone.
    players[0].second->SetTime(5.0);
    EXPECT_EQ(players[0].second->GetTime(), 5.0);
    // info refers to the live graph, so it would show a change. SetTime leaves the previous time
    // at 0 although the clock jumped to 5, and it does not count as a frame.
    EXPECT_EQ(info.previousTime, 0.0);
    EXPECT_EQ(info.frameCounter, 2u);
}

TEST_F(DirectorTest, ManualModeIsFlaggedRegisteredButNeverAdvancedPreparedOrProcessed)
{
    TestDirectorPlayer& player = Player(kDirectorTimeModeManual, kDirectorPhaseFixedUpdate);
    RecordingPlayable& root = Chain();
    player.Play(&root, nullptr);
    DirectorGraph* graph = player.GetGraph();
    EXPECT_TRUE(graph->registered);
    DirectorManager& director = GetDirectorManager();
    EXPECT_FALSE(Contains(director.GetFrameTimeGraphs(), graph));
    EXPECT_FALSE(Contains(director.GetFixedTimeGraphs(), graph));

    Frame(0.1);
    director.AdvanceFrameTime();
    director.AdvanceFixedTime();
    // Running all the phases shows that the graph is not bound elsewhere, and not just that its
    // own fixed-update phase skips it.
    for (int phase = 0; phase < kDirectorPhaseCount; ++phase)
        director.UpdatePhase(phase);
    EXPECT_EQ(graph->frameInfo.frameCounter, 0u);
    EXPECT_EQ(root.prepares, 1) << "only the binding walk";
    EXPECT_EQ(root.processes, 0);
    player.SetTime(3.5);
    EXPECT_EQ(player.GetTime(), 3.5);

    // Released, it is freed without ever having been listed.
    player.Stop();
    director.UpdatePhase(kDirectorPhaseUpdate);
    EXPECT_EQ(player.GetGraph(), nullptr);
}

TEST_F(DirectorTest, UpdatePhaseIsChosenBeforeRegistrationOnly)
{
    TestDirectorPlayer& player = Player(kDirectorTimeModeGame, kDirectorPhaseLateUpdate);
    RecordingPlayable& root = Node();
    player.Play(&root, nullptr);
    DirectorGraph* graph = player.GetGraph();
    DirectorManager& director = GetDirectorManager();
    EXPECT_EQ(graph->updatePhase, kDirectorPhaseLateUpdate);
    EXPECT_EQ(CountBindings(director.GetParallelBindings(kDirectorPhaseLateUpdate), graph), 1u);

    player.updatePhase = kDirectorPhasePreAnimation;
    // This passes the new phase on to the graph, which ignores it because it is registered. The
    // two phase updates below confirm it: pre-animation leaves the count at 1, late update raises
    // it to 2.
    player.ApplyUpdatePhase();
    EXPECT_EQ(graph->updatePhase, kDirectorPhaseLateUpdate) << "a registered graph keeps its phase";
    director.UpdatePhase(kDirectorPhasePreAnimation);
    EXPECT_EQ(root.prepares, 1);
    director.UpdatePhase(kDirectorPhaseLateUpdate);
    EXPECT_EQ(root.prepares, 2);

    // The new phase takes effect through a new graph. The old one keeps its late-update binding
    // until the next phase update removes it.
    player.Play(&root, nullptr);
    director.UpdatePhase(kDirectorPhaseUpdate);
    EXPECT_EQ(player.GetGraph()->updatePhase, kDirectorPhasePreAnimation);
    EXPECT_EQ(CountBindings(director.GetParallelBindings(kDirectorPhaseLateUpdate), graph), 0u);
    EXPECT_EQ(director.GetParallelBindings(kDirectorPhasePreAnimation).size(), 1u);
}

namespace
{
// Phase callbacks are plain functions and cannot capture a local, so the tally lives here. A test
// has to zero it before counting.
int s_ExtraCalls = 0;
void CountCalledBindings(dynamic_array<DirectorBinding>& bindings)
{
    // Adds the number of bindings, not of calls, so a callback run over an empty list leaves the
    // tally as it was.
    s_ExtraCalls += int(bindings.size());
}
} // namespace

TEST_F(DirectorTest, PhasesOutsideTheSevenAreRefused)
{
    // A phase no hook runs keeps only the graph's clock; callbacks asked for at such a phase,
    // or without a function, are dropped.
    TestDirectorPlayer& player = Player(kDirectorTimeModeGame, 9);
    // The first two requests lie just below and just above the valid range of 0 to
    // kDirectorPhaseCount - 1, and the third has no function. The late-update request is the one
    // that is kept.
    player.extraRequests = {{&CountCalledBindings, -1}, {&CountCalledBindings, kDirectorPhaseCount}, {nullptr, 3},
                            {&CountCalledBindings, kDirectorPhaseLateUpdate}};
    RecordingPlayable& root = Node();
    player.Play(&root, nullptr);
    DirectorManager& director = GetDirectorManager();
    EXPECT_TRUE(Contains(director.GetFrameTimeGraphs(), player.GetGraph()));
    Frame(0.1);
    director.AdvanceFrameTime();
    s_ExtraCalls = 0;
    // The loop goes one step past each end of the range on purpose, so that UpdatePhase itself is
    // also given phases it must ignore.
    for (int phase = -1; phase <= kDirectorPhaseCount; ++phase)
        director.UpdatePhase(phase);
    EXPECT_EQ(player.GetGraph()->frameInfo.frameCounter, 1u);
    EXPECT_EQ(root.prepares, 1) << "only the binding walk";
    EXPECT_EQ(root.processes, 0);
    EXPECT_EQ(s_ExtraCalls, 0) << "no phase holds the graph's bindings";

    TestDirectorPlayer& other = Player();
    other.extraRequests = player.extraRequests;
    other.Play(&Node(), nullptr);
    // The base player's own request goes to the update phase, so the extra callback is alone here.
    const std::vector<DirectorPhaseCallback>& late = director.GetPhaseCallbacks(kDirectorPhaseLateUpdate);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].callback, &CountCalledBindings);
    for (int phase = 0; phase < kDirectorPhaseCount; ++phase)
        director.UpdatePhase(phase);
    // Both players asked for this callback, but the graph of phase 9 has no bindings. The single
    // count comes from the second player's graph.
    EXPECT_EQ(s_ExtraCalls, 1) << "the graph of phase 2 called back in phase 5 too";
    for (int phase = 0; phase < kDirectorPhaseCount; ++phase)
        for (const DirectorPhaseCallback& element : director.GetPhaseCallbacks(phase))
            EXPECT_NE(element.callback, nullptr);
}

TEST_F(DirectorTest, PhaseZeroGraphsAdvanceByTheFixedStepOfEachStepOfTheLoop)
{
    GfxDeviceNull device;
    // PlayerLoop runs whole frames, so the device and the behaviour managers are put in place
    // before it is called and taken down again at the end.
    SetGfxDevice(&device);
    CreateBehaviourManagers();
    ResetPlayerLoopState();
    std::vector<TestDirectorPlayer*> fixed;
    // All three modes are tried because the phase decides here: in the fixed-update phase even the
    // unscaled mode 2 advances by the fixed step.
    for (int32_t mode : {0, 1, 2})
    {
        TestDirectorPlayer& player = Player(mode, kDirectorPhaseFixedUpdate);
        player.Play(&Node(), nullptr);
        fixed.push_back(&player);
    }
    TestDirectorPlayer& frame = Player();
    RecordingPlayable& frameRoot = Node();
    frame.Play(&frameRoot, nullptr);
    ASSERT_EQ(GetDirectorManager().GetFixedTimeGraphs().size(), 3u);

    // The first frames after a reset: the default delta, then the first step.
    uint32_t total = 0;
    for (int i = 0; i < 2; ++i)
    {
        PlayerLoop(true, false);
        // The step counts of the first two frames are read from the loop instead of being assumed,
        // so the totals below hold whatever the start-up frames did.
        total += GetPlayerFrameTimings().fixedStepCount;
    }
    const float step = m_Time->GetFixedDeltaTime();
    const struct
    {
        double seconds;
        // Two steps and a little more give 2 steps, a further quarter step is too little for
        // another, and one more full step then gives 1. Together they add 3 steps over three
        // frames.
        uint32_t steps;
    } frames[] = {{2.0 * step + 0.001, 2}, {0.25 * step, 0}, {step, 1}};
    for (const auto& f : frames)
    {
        Advance(f.seconds);
        PlayerLoop(true, false);
        ASSERT_EQ(GetPlayerFrameTimings().fixedStepCount, f.steps) << f.seconds;
        total += f.steps;
        for (TestDirectorPlayer* player : fixed)
        {
            const DirectorFrameInfo& info = player->GetGraph()->frameInfo;
            // The counter of a fixed graph follows steps and not frames: it stands still in the
            // frame without a step and rises by 2 in the frame with two.
            EXPECT_EQ(info.frameCounter, total) << "mode " << player->timeMode;
            EXPECT_NEAR(info.time, double(step) * total, 1e-6) << "mode " << player->timeMode;
        }
    }
    // Three measured frames and the two before them make 5, however many fixed steps they held.
    EXPECT_EQ(frame.GetGraph()->frameInfo.frameCounter, std::size(frames) + 2) << "once per frame";
    EXPECT_EQ(frameRoot.processes, int(std::size(frames)) + 2);
    DestroyBehaviourManagers();
    ResetPlayerLoopState();
    // The device is a local of this test, so the global pointer to it has to be dropped before the
    // test returns.
    SetGfxDevice(nullptr);
}

TEST_F(DirectorTest, InstalledHooksFillAllNineSlots)
{
    const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    EXPECT_EQ(hooks.directorPreFixedLoop, &DirectorAdvanceFrameTime);
    EXPECT_EQ(hooks.directorFixedStepBegin, &DirectorAdvanceFixedTime);
    // Two clock hooks and these seven phase hooks make up the nine. The seven are checked for
    // being set, not for the phase each one runs.
    for (auto slot : {hooks.directorFixedUpdate, hooks.directorPostFixedStep, hooks.directorUpdate,
                      hooks.directorPreAnimation, hooks.directorPostAnimation, hooks.directorLateUpdate,
                      hooks.directorPreRender})
        EXPECT_NE(slot, nullptr);
}

TEST_F(DirectorTest, WalksFollowWeightsAndPlayStates)
{
    // root <- [playing w0] <- leaf0, [paused w0] <- leaf1, [paused w0.5] <- leaf2, [-0 weight]
    TestDirectorPlayer& player = Player();
    RecordingPlayable& root = Node("root");
    RecordingPlayable& playingMuted = Node("playing w0");
    RecordingPlayable& pausedMuted = Node("paused w0");
    RecordingPlayable& pausedHalf = Node("paused w0.5");
    RecordingPlayable& negativeZero = Node("paused -0");
    // Connected in this order, the inputs take ports 0 to 3, which the SetInputWeight calls below
    // rely on.
    for (RecordingPlayable* input : {&playingMuted, &pausedMuted, &pausedHalf, &negativeZero})
        Playable::Connect(input, &root, -1, -1);
    RecordingPlayable& leaf0 = Node("leaf0");
    RecordingPlayable& leaf2 = Node("leaf2");
    Playable::Connect(&leaf0, &playingMuted, -1, -1);
    Playable::Connect(&Node("leaf1"), &pausedMuted, -1, -1);
    Playable::Connect(&leaf2, &pausedHalf, -1, -1);
    root.SetInputWeight(0, 0.0f);
    root.SetInputWeight(1, 0.0f);
    root.SetInputWeight(2, 0.5f);
    root.SetInputWeight(3, -0.0f);
    // -0 compares equal to 0, so only the sign bit can show that the weight was stored as given.
    ASSERT_TRUE(std::signbit(root.GetInputWeight(3)));
    for (RecordingPlayable* paused : {&pausedMuted, &pausedHalf, &negativeZero})
        paused->SetPlayState(0);

    player.Play(&root, nullptr);
    GetDirectorManager().UpdatePhase(kDirectorPhaseUpdate);
    const struct
    {
        const RecordingPlayable* playable;
        int prepares;
        // A playable that is called has 2 prepares, one from Play and one from the phase update,
        // and 1 process. Leaf0 has weight 1 on its own connection but is still not called, because
        // the input above it has weight 0. Being paused does not stop an input of weight 0.5.
        int processes;
    } rows[] = {
        {&root, 2, 1},
        {&playingMuted, 0, 0},  // walked by the prepare walk at weight 0, never called
        {&leaf0, 0, 0},
        {&pausedMuted, 0, 0},
        {&pausedHalf, 2, 1},
        {&leaf2, 2, 1},
        {&negativeZero, 0, 0}, // -0 fails the bit test
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(row.playable->prepares, row.prepares) << row.playable->name;
        EXPECT_EQ(row.playable->processes, row.processes) << row.playable->name;
    }

    // A playable reached through two parents is visited once per path.
    RecordingPlayable& shared = Node("shared");
    RecordingPlayable& left = Node("left");
    RecordingPlayable& right = Node("right");
    RecordingPlayable& top = Node("top");
    Playable::Connect(&left, &top, -1, -1);
    Playable::Connect(&right, &top, -1, -1);
    Playable::Connect(&shared, &left, -1, -1);
    // The output of shared already leads to left, so right is given its input directly. No phase
    // is run afterwards: the 2 prepares both come from the single walk in Play, one through each
    // parent.
    right.SetInputConnection(&shared, -1);
    TestDirectorPlayer& second = Player();
    second.Play(&top, nullptr);
    EXPECT_EQ(shared.prepares, 2);
}

namespace
{
/// Connects a waiting playable to itself while it is prepared, as a controller builds its
/// mixers then: the walk that prepares it goes on into the new input.
class WiringPlayable : public RecordingPlayable
{
public:
    using RecordingPlayable::RecordingPlayable;
    void PrepareFrame(const DirectorFrameInfo& info) override
    {
        RecordingPlayable::PrepareFrame(info);
        // The pending pointer is cleared as it is read, so the input is connected at the first
        // prepare and not again at later ones. The base call comes first, so the prepare is
        // recorded before the tree changes.
        if (Playable* input = std::exchange(pending, nullptr))
            Playable::Connect(input, this, -1, -1);
    }
    // Not owned. Set it before Play; it is null again after the first prepare.
    Playable* pending = nullptr;
};
} // namespace

TEST_F(DirectorTest, InputsWiredWhileAPlayableIsPreparedAreWalkedAtOnce)
{
    // The wiring playable has no input when the walk reaches it, as the root and as a leaf.
    for (const bool asRoot : {true, false})
    {
        SCOPED_TRACE(asRoot ? "root" : "leaf");
        // Node makes plain recording playables, so this one is added to the list by hand, which
        // still gives it to the fixture to free.
        m_Playables.push_back(std::make_unique<WiringPlayable>("wiring"));
        auto& wiring = static_cast<WiringPlayable&>(*m_Playables.back());
        RecordingPlayable& input = Node("input");
        wiring.pending = &input;
        RecordingPlayable* root = &wiring;
        if (!asRoot)
        {
            root = &Node("root");
            Playable::Connect(&wiring, root, -1, -1);
        }
        Player().Play(root, nullptr);
        EXPECT_EQ(input.prepares, 1) << "in the bind's walk";
        GetDirectorManager().UpdatePhase(kDirectorPhaseUpdate);
        // One prepare from the bind and one from this phase. Had the second prepare connected the
        // input again, it would have been reached twice and the count would be 3.
        EXPECT_EQ(input.prepares, 2);
        EXPECT_EQ(input.processes, 1);
    }
}

TEST_F(DirectorTest, TopologyHashFollowsTheTreeNotItsWeights)
{
    TestDirectorPlayer& player = Player();
    RecordingPlayable& root = Node("root");
    RecordingPlayable& a = Node("a");
    Playable::Connect(&a, &root, -1, -1);
    root.SetInputWeight(0, 0.0f);
    player.Play(&root, nullptr);
    DirectorGraph* graph = player.GetGraph();
    // The hash is built from the child's address, so the expected value has to be worked out at
    // run time. The product may pass 64 bits and then wraps, as unsigned arithmetic does.
    const uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(&a)) * 0x106689D45497FDB5ull;
    EXPECT_EQ(graph->topologyHashes[0], std::rotl(h, 1)) << "one input at port 0 of a leafless tree";

    DirectorManager& director = GetDirectorManager();
    const auto frame = [&] {
        Frame(0.1);
        director.AdvanceFrameTime();
        // Checked between the advance and the phase, because the walk in the phase may set the
        // flag again.
        EXPECT_EQ(graph->frameInfo.flags, 0u) << "cleared by the advance";
        director.UpdatePhase(kDirectorPhaseUpdate);
    };
    root.SetInputWeight(0, 0.5f);
    frame();
    EXPECT_TRUE(player.topologyChanges.empty()) << "a weight is no topology";
    EXPECT_EQ(graph->frameInfo.flags, 0u);

    // Another playable on the existing port.
    Playable::Disconnect(&root, 0);
    RecordingPlayable& b = Node("b");
    Playable::Connect(&b, &root, -1, 0);
    frame();
    ASSERT_EQ(player.topologyChanges.size(), 1u);
    EXPECT_EQ(player.topologyChanges[0].root, &root);
    EXPECT_EQ(player.topologyChanges[0].outputPort, 0);
    EXPECT_EQ(graph->frameInfo.flags, uint32_t(DirectorFrameInfo::kTopologyChanged)) << "for the rest of the frame";
    director.UpdatePhase(kDirectorPhaseLateUpdate);
    EXPECT_EQ(graph->frameInfo.flags, uint32_t(DirectorFrameInfo::kTopologyChanged));
    frame();
    EXPECT_EQ(player.topologyChanges.size(), 1u) << "told once";
    EXPECT_EQ(graph->frameInfo.flags, 0u);

    // An appended input, deep in the tree.
    Playable::Connect(&Node("c"), &b, -1, -1);
    frame();
    ASSERT_EQ(player.topologyChanges.size(), 2u);
    // The player is told in the same frame whose walk found the change. Four frames have run by
    // now, so both counters read 4.
    EXPECT_EQ(player.topologyChanges[1].frameCounter, graph->frameInfo.frameCounter);
}

namespace
{
// Replaces the job system for one scope. The current one is destroyed before the new one is
// created, and none is left running when the scope ends.
struct ScopedJobSystem
{
    explicit ScopedJobSystem(int workers)
    {
        DestroyJobSystem();
        CreateJobSystem(workers);
    }
    ~ScopedJobSystem() { DestroyJobSystem(); }
};
} // namespace

TEST_F(DirectorTest, UnsafeGraphsStayOnTheMainThreadAndWorkersChangeNoCall)
{
    constexpr int kGraphs = 200;
    // calls[0] holds the run without workers and calls[1] the run with two, with one list of
    // numbers per graph.
    std::vector<std::vector<int>> calls[2];
    for (int workers : {0, 2})
    {
        ScopedJobSystem jobs(workers);
        std::vector<RecordingPlayable*> unsafe;
        std::vector<std::vector<RecordingPlayable*>> trees;
        for (int g = 0; g < kGraphs; ++g)
        {
            // Every 5th graph holds a playable that must not be prepared on a worker.
            RecordingPlayable& root = Node();
            std::vector<RecordingPlayable*> tree{&root};
            for (int i = 0; i < 1 + g % 4; ++i)
            {
                // The first input is unsafe when g is a multiple of 5, which makes 40 of the 200
                // graphs and leaves 160 for the parallel list.
                const bool safe = g % 5 != 0 || i != 0;
                RecordingPlayable& input = Node("", safe);
                Playable::Connect(&input, &root, -1, -1);
                // The third input, present when g % 4 is 2 or 3, gets weight 0, so the comparison
                // also covers playables that are skipped.
                root.SetInputWeight(i, i == 2 ? 0.0f : 1.0f);
                tree.push_back(&input);
                if (!safe)
                    unsafe.push_back(&input);
            }
            Player().Play(&root, nullptr);
            trees.push_back(tree);
        }
        DirectorManager& director = GetDirectorManager();
        EXPECT_EQ(director.GetMainThreadBindings(kDirectorPhaseUpdate).size(), size_t(kGraphs / 5));
        EXPECT_EQ(director.GetParallelBindings(kDirectorPhaseUpdate).size(), size_t(kGraphs - kGraphs / 5));
        for (int f = 0; f < 3; ++f)
        {
            Frame(0.1);
            director.AdvanceFrameTime();
            director.UpdatePhase(kDirectorPhaseUpdate);
        }
        for (const auto& tree : trees)
        {
            std::vector<int> perGraph;
            for (RecordingPlayable* p : tree)
            {
                perGraph.push_back(p->prepares);
                perGraph.push_back(p->processes);
                perGraph.push_back(int(p->lastFrameCounter));
            }
            calls[workers ? 1 : 0].push_back(perGraph);
            // tree[0] is the root and tree[1] the first input, the one that may be unsafe. The
            // whole tree is checked, since one unsafe playable keeps its safe neighbours off the
            // workers too.
            if (tree.size() > 1 && !tree[1]->parallelSafe)
                for (RecordingPlayable* p : tree)
                    EXPECT_FALSE(p->calledOffMainThread) << "graph of an unsafe playable";
        }
        // Everything is released inside the loop, so the second run starts from empty lists and
        // the graphs are gone before their playables and this run's job system.
        for (TestDirectorPlayer* player : m_Players)
            DeleteObject(player);
        m_Players.clear();
        director.ProcessPendingRemovals();
        EXPECT_TRUE(director.GetFrameTimeGraphs().empty());
        EXPECT_TRUE(director.GetParallelBindings(kDirectorPhaseUpdate).empty());
        m_Playables.clear();
    }
    EXPECT_EQ(calls[0], calls[1]);
    // Graph 1 has a root and two inputs, hence three groups of prepares, processes and last frame
    // counter. Each playable has 1 + 3 = 4 prepares, 3 processes and a counter of 3.
    EXPECT_EQ(calls[0][1], (std::vector<int>{4, 3, 3, 4, 3, 3, 4, 3, 3})) << "binding walk and three frames";
}

TEST_F(DirectorTest, ReleaseAndPlayerRemovalTakeGraphsOut)
{
    DirectorManager& director = GetDirectorManager();
    TestDirectorPlayer& framePlayer = Player();
    TestDirectorPlayer& fixedPlayer = Player(kDirectorTimeModeGame, kDirectorPhaseFixedUpdate);
    framePlayer.Play(&Node(), nullptr);
    fixedPlayer.Play(&Node(), nullptr);
    DirectorGraph* frameGraph = framePlayer.GetGraph();
    DirectorGraph* fixedGraph = fixedPlayer.GetGraph();

    director.RemovePlayer(&framePlayer);
    EXPECT_FALSE(Contains(director.GetFrameTimeGraphs(), frameGraph)) << "at once";
    // The callback entry itself stays in the phase, which is why index 0 can still be read; only
    // its binding is gone.
    EXPECT_EQ(CountBindings(director.GetPhaseCallbacks(kDirectorPhaseUpdate)[0].bindings, frameGraph), 0u);
    director.RemovePlayer(&fixedPlayer);
    EXPECT_TRUE(Contains(director.GetFixedTimeGraphs(), fixedGraph)) << "left to the release";
    EXPECT_EQ(CountBindings(director.GetParallelBindings(kDirectorPhaseFixedUpdate), fixedGraph), 1u);

    // The players are deleted by hand below, so the fixture has to forget them first. The local
    // references keep them reachable until then.
    m_Players.clear();
    DeleteObject(&framePlayer);
    DeleteObject(&fixedPlayer);
    EXPECT_TRUE(Contains(director.GetFixedTimeGraphs(), fixedGraph)) << "queued";
    // A single phase update clears the graph from both the clock list and the phase's bindings.
    director.UpdatePhase(kDirectorPhaseFixedUpdate);
    EXPECT_FALSE(Contains(director.GetFixedTimeGraphs(), fixedGraph));
    EXPECT_TRUE(director.GetParallelBindings(kDirectorPhaseFixedUpdate).empty());

    // Switched to manual after registration, then released before the removal ran: queued
    // twice, handled once.
    TestDirectorPlayer& player = Player();
    player.Play(&Node(), nullptr);
    DirectorGraph* graph = player.GetGraph();
    graph->SetTimeMode(kDirectorTimeModeManual);
    EXPECT_FALSE(graph->registered);
    player.Stop();
    director.UpdatePhase(kDirectorPhaseUpdate);
    EXPECT_TRUE(director.GetFrameTimeGraphs().empty());
}

TEST_F(DirectorTest, PlayerSerializesTheBehaviourPartAligned)
{
    TestDirectorPlayer& player = Player();
    // The cast has the base class described and not the test class, whose own fields are no part
    // of the serialized layout.
    const TypeTree tree = transfertest::TreeOf(static_cast<DirectorPlayer&>(player), "DirectorPlayer");
    std::vector<std::string> names;
    for (const TypeTreeNode& node : tree.GetNodes())
        if (node.m_Level == 1)
            names.push_back(tree.GetString(node.m_NameStrOffset));
    EXPECT_EQ(names, (std::vector<std::string>{"m_GameObject", "m_Enabled"}));
    EXPECT_EQ(transfertest::Write(static_cast<DirectorPlayer&>(player)).size(), 16u) << "a reference, a byte, padding";
}

// Native playables: the connection rules and their messages, weights, clearing, the pool's
// size classes, growth and refill, and unique IDs across threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Animator/Director/DirectorManager.h"
#include "Runtime/Animator/Director/Playable.h"
#include "Runtime/Core/Log/LogAssert.h"

namespace
{
// A log listener is a plain function without a context argument, so what it records has to live at
// file scope. SetUp empties the list, which lets a test read g_Errors[0] as its own first error.
std::vector<std::string> g_Errors;
void RecordError(const char* message, const char*, LogType type, bool)
{
    // Messages of other log types are dropped, so a test that expects no errors says nothing about
    // warnings.
    if (type == kLogTypeError)
        g_Errors.push_back(message);
}

class PlayableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Errors.clear();
        RegisterLogListener(&RecordError);
    }
    // gtest calls this before it destroys the fixture, so an error logged while m_Made lets its
    // playables go is no longer recorded.
    void TearDown() override { UnregisterLogListener(&RecordError); }

    // The playable sits on the heap behind a unique_ptr, so the reference stays good when m_Made
    // grows. Tests rely on that when they call Make() inside a Connect while holding earlier
    // references.
    Playable& Make()
    {
        m_Made.push_back(std::make_unique<Playable>());
        return *m_Made.back();
    }

    std::vector<std::unique_ptr<Playable>> m_Made;
};
} // namespace

TEST_F(PlayableTest, NewPlayableHasOneFreeOutputAndPlays)
{
    Playable& p = Make();
    EXPECT_EQ(p.GetInputCount(), 0);
    EXPECT_EQ(p.GetOutputCount(), 1);
    // The output entry exists from the start but is empty: a count of 1 together with a null
    // playable.
    EXPECT_EQ(p.GetOutput(0), nullptr);
    EXPECT_EQ(p.GetPlayState(), 1);
    EXPECT_EQ(p.GetCallbackSetIndex(), -1);
    EXPECT_TRUE(p.IsParallelSafe());
    EXPECT_EQ(p.GetConnections().sizeClass, 0);
    EXPECT_EQ(p.GetTime(), 0.0);
}

// The chain is below into input into root. Root's 0 reaches both playables under it; input's 1
// then changes below but leaves root at 0; below's 0 leaves input at 1.
TEST_F(PlayableTest, APlayStateGoesDownTheInputsOnly)
{
    Playable& root = Make();
    Playable& input = Make();
    Playable& below = Make();
    // The arguments are source, destination, output port and input port. An input port of -1
    // appends a new input to the destination.
    ASSERT_TRUE(Playable::Connect(&input, &root, 0, -1));
    ASSERT_TRUE(Playable::Connect(&below, &input, 0, -1));
    Playable::Connect(nullptr, &root, 0, -1); // an empty port is passed over
    root.SetPlayState(0);
    EXPECT_EQ(input.GetPlayState(), 0);
    EXPECT_EQ(below.GetPlayState(), 0);
    input.SetPlayState(1);
    EXPECT_EQ(below.GetPlayState(), 1);
    EXPECT_EQ(root.GetPlayState(), 0);
    below.SetPlayState(0);
    EXPECT_EQ(input.GetPlayState(), 1);
}

// The record moves up when an append would fill it: the 4th input takes it from class 0 to class
// 1. Class 4 has no larger class to move to, so with 63 inputs in room for 64, the 64th doubles
// the capacity to 128.
TEST_F(PlayableTest, AppendingInputsMovesUpSizeClassesAndDoublesAtTheTop)
{
    Playable& b = Make();
    // The walks fetch a record's entries from where the pool puts them, without reading the
    // record first: up to class 4 they must be there.
    const auto entriesBehindRecord = [&b] {
        // The record is fetched anew at each call, because an append may have replaced it with one
        // of a larger class.
        return InlineEntries(b.GetConnections()) == static_cast<const void*>(b.GetConnections().inputs.data());
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Playable::Connect(&Make(), &b, 0, -1));
    EXPECT_EQ(b.GetConnections().sizeClass, 0);
    EXPECT_TRUE(entriesBehindRecord()) << "class 0";
    ASSERT_TRUE(Playable::Connect(&Make(), &b, 0, -1)) << "the 4th input";
    EXPECT_EQ(b.GetConnections().sizeClass, 1) << "moved before it was appended";
    EXPECT_TRUE(entriesBehindRecord()) << "class 1";
    EXPECT_EQ(b.GetInputCount(), 4);
    EXPECT_EQ(b.GetOutputCount(), 1) << "the output entry moves along";

    while (b.GetInputCount() < 63)
        ASSERT_TRUE(Playable::Connect(&Make(), &b, 0, -1));
    // The address is kept to tell growth in place from a move to another record: the 64th input
    // must leave it unchanged.
    const PlayableConnections* top = &b.GetConnections();
    EXPECT_EQ(top->sizeClass, 4);
    EXPECT_EQ(top->inputs.capacity(), 64u);
    EXPECT_TRUE(entriesBehindRecord()) << "class 4";
    ASSERT_TRUE(Playable::Connect(&Make(), &b, 0, -1)) << "the 64th input";
    EXPECT_EQ(&b.GetConnections(), top) << "class 4 grows in place";
    EXPECT_EQ(top->inputs.capacity(), 128u);
    // Growth has to carry the old entries over, so the inputs are checked from the first to the
    // last.
    for (int i = 0; i < 64; ++i)
        ASSERT_NE(b.GetInput(i), nullptr) << i;
    EXPECT_EQ(b.GetInputWeight(63), 1.0f);
}

// Connect links the input side first and the output side second, and a failure in the second step
// does not roll back the first. After the refused call b2 lists a as its input while a still
// points to b1, so a false result does not mean that nothing changed.
TEST_F(PlayableTest, ConnectingAnOutputTwiceIsRefusedAfterTheInputStep)
{
    Playable& a = Make();
    Playable& b1 = Make();
    Playable& b2 = Make();
    EXPECT_TRUE(Playable::Connect(&a, &b1, 0, -1));
    EXPECT_FALSE(Playable::Connect(&a, &b2, 0, -1));
    ASSERT_EQ(g_Errors.size(), 1u);
    EXPECT_EQ(g_Errors[0], "Cannot connect output 0, it is already connected, the tree topology will be invalid. "
                           "Disconnect it first");
    EXPECT_EQ(b2.GetInput(0), &a) << "the input step is not undone";
    EXPECT_EQ(a.GetOutput(0), &b1);

    // Ports: -1 is port 0; others are refused with or without a message.
    EXPECT_FALSE(Playable::Connect(&Make(), &b1, 3, -1));
    EXPECT_EQ(g_Errors.back(), "attempting to explicitely set an output connection to a non-existing port");
    // Taken after the output port's message, so the next two refusals can be shown to add none.
    const size_t errors = g_Errors.size();
    EXPECT_FALSE(Playable::Connect(&Make(), &b1, 0, 7)) << "a missing input port";
    EXPECT_FALSE(Playable::Connect(&Make(), &b1, 0, -2));
    EXPECT_EQ(g_Errors.size(), errors) << "input ports fail quietly";

    // A root bound to a player can be connected into another playable: the mark is replaced.
    Playable& root = Make();
    ASSERT_TRUE(Playable::Connect(&root, kBoundToPlayer, -1, -1));
    EXPECT_EQ(root.GetOutput(0), nullptr) << "the player mark reads as no playable";
    EXPECT_TRUE(Playable::Connect(&root, &b2, -1, -1));
    EXPECT_EQ(root.GetOutput(0), &b2);
    EXPECT_EQ(g_Errors.size(), errors);

    // A null destination only sets the source's output; a null source only the input.
    Playable& lone = Make();
    EXPECT_TRUE(Playable::Connect(nullptr, &lone, 0, -1));
    // The append happens even without a source, which leaves an empty port that still counts.
    EXPECT_EQ(lone.GetInputCount(), 1);
    EXPECT_EQ(lone.GetInput(0), nullptr);
}

// Disconnect names the destination and its input port. It clears the pointers on both sides but
// leaves the entry in place, so the ports behind it keep their numbers and the weight is there for
// the next source.
TEST_F(PlayableTest, DisconnectClearsTheSourceAndKeepsTheEntry)
{
    Playable& p = Make();
    Playable& s0 = Make();
    Playable& s1 = Make();
    Playable::Connect(&s0, &p, 0, -1);
    Playable::Connect(&s1, &p, 0, -1);
    // Differs from the default weight of 1, so the check below can tell a kept weight from a reset
    // one.
    p.SetInputWeight(1, 0.25f);

    Playable::Disconnect(&p, 5);
    ASSERT_EQ(g_Errors.size(), 1u);
    EXPECT_EQ(g_Errors[0], "Attempt to disconnect invalid input (5)");
    Playable::Disconnect(&p, -1);
    EXPECT_EQ(g_Errors.back(), "Attempt to disconnect invalid input (-1)");

    Playable::Disconnect(&p, 1);
    EXPECT_EQ(p.GetInputCount(), 2);
    EXPECT_EQ(p.GetInput(1), nullptr);
    EXPECT_EQ(p.GetInputWeight(1), 0.25f) << "the weight stays";
    EXPECT_EQ(s1.GetOutput(0), nullptr) << "the link back is cut";
    EXPECT_EQ(s0.GetOutput(0), &p);
    Playable::Disconnect(nullptr, 0); // nothing, no message
    EXPECT_EQ(g_Errors.size(), 2u);
}

TEST_F(PlayableTest, WeightsRefuseNegativesAndForeignPorts)
{
    Playable& p = Make();
    Playable::Connect(&Make(), &p, 0, -1);
    Playable::Connect(&Make(), &p, 0, -1);
    const struct
    {
        int port;
        float weight;
        float after; ///< port 0's weight after the call
    } rows[] = {{0, 0.5f, 0.5f}, {0, -0.5f, 0.5f}, {7, 2.0f, 0.5f}, {-1, 2.0f, 0.5f}, {0, 0.0f, 0.0f}};
    // The rows run on one playable, and each starts from what the row before left. That is why the
    // refused calls in the middle still expect 0.5, and the last row shows that zero is accepted.
    for (const auto& row : rows)
    {
        p.SetInputWeight(row.port, row.weight);
        EXPECT_EQ(p.GetInputWeight(0), row.after) << row.port << " " << row.weight;
    }
    // With two inputs the ports are 0 and 1. The answer -1 for a missing port cannot be mistaken
    // for a stored weight, since SetInputWeight refuses negative ones.
    EXPECT_EQ(p.GetInputWeight(2), -1.0f) << "index = count";
    EXPECT_EQ(p.GetInputWeight(-1), -1.0f);
    EXPECT_TRUE(g_Errors.empty());
}

TEST_F(PlayableTest, ClearInputsKeepsTheOutputSoThePlayableStaysConnectable)
{
    Playable& parent = Make();
    Playable& p = Make();
    Playable& child = Make();
    Playable::Connect(&p, &parent, 0, -1);
    // Five inputs push the record into class 1, so its return to class 0 can be seen. The first
    // source is child, kept by name to check its link back afterwards.
    for (int i = 0; i < 5; ++i)
        Playable::Connect(i == 0 ? &child : &Make(), &p, 0, -1);
    ASSERT_EQ(p.GetConnections().sizeClass, 1);

    p.ClearInputs();
    EXPECT_EQ(p.GetInputCount(), 0);
    EXPECT_EQ(p.GetConnections().sizeClass, 0) << "a fresh class-0 record";
    EXPECT_EQ(child.GetOutput(0), nullptr) << "inputs were disconnected";
    EXPECT_EQ(p.GetOutputCount(), 1);
    EXPECT_EQ(p.GetOutput(0), &parent) << "the output entries stay";

    // p is the parent's input 0. Cutting that link frees p's output; otherwise the Connect below
    // would be refused as already connected.
    Playable::Disconnect(&parent, 0);
    EXPECT_TRUE(Playable::Connect(&p, &Make(), 0, -1)) << "still a source";
    EXPECT_TRUE(g_Errors.empty());
}

// The pool is shared by the whole process, so the test compares counts with earlier readings
// instead of fixed numbers.
TEST_F(PlayableTest, PoolRefillsTheClassesThatRanDry)
{
    PlayableConnectionPool& pool = GetPlayableConnectionPool();
    GetDirectorManager();
    DirectorAdvanceFrameTime(); // start from a refilled pool
    const int created = pool.GetCreatedCount(0);
    std::vector<std::unique_ptr<Playable>> many;
    // A new playable takes a class-0 record, so the loop goes on until the free ones are used up
    // and the pool has to create one.
    while (!pool.RanDry())
        many.push_back(std::make_unique<Playable>());
    const int dry = pool.GetCreatedCount(0);
    EXPECT_GT(dry, created);
    // Read before the refill, which must raise the created count without touching the number in
    // use.
    const int inUse = pool.GetInUseCount(0);
    DirectorAdvanceFrameTime();
    EXPECT_FALSE(pool.RanDry());
    EXPECT_EQ(pool.GetCreatedCount(0), 2 * dry) << "growth factor 1 doubles the population";
    EXPECT_EQ(pool.GetInUseCount(0), inUse) << "refilled records are free";
    const int before = pool.GetCreatedCount(0);
    many.push_back(std::make_unique<Playable>());
    EXPECT_EQ(pool.GetCreatedCount(0), before) << "taken from the free list";
}

// The main thread keeps some free records to itself; the rest, and every record a worker
// frees, are there for workers, and the counts add up whichever thread takes or frees one.
TEST(PlayableConnectionPoolTest, RecordsMoveBetweenTheMainThreadAndWorkers)
{
    // The amount above kKeep is what overflows from the main thread's own list into the shared
    // one, here 36 records.
    constexpr int kKeep = PlayableConnectionPool::kMainThreadKeep, kMany = kKeep + 36;
    // A pool of its own starts with no records, so the counts below are exact.
    PlayableConnectionPool pool;
    // The thread is joined before the call returns. Nothing runs at the same time here; what
    // matters is which thread takes or frees a record.
    const auto onWorker = [](const auto& work) { std::thread(work).join(); };
    std::vector<PlayableConnections*> records;
    for (int i = 0; i < kMany; ++i)
        records.push_back(pool.Acquire(0));
    EXPECT_EQ(pool.GetCreatedCount(0), kMany);
    EXPECT_EQ(pool.GetInUseCount(0), kMany);
    // The first kKeep records fill the main thread's own list and the other 36 go to the shared
    // one.
    for (PlayableConnections* record : records)
        pool.Release(record);
    EXPECT_EQ(pool.GetInUseCount(0), 0);

    records.clear();
    // The worker finds the 36 shared records and creates the missing kKeep, which brings the
    // created count to kMany + kKeep.
    onWorker([&] {
        for (int i = 0; i < kMany; ++i)
            records.push_back(pool.Acquire(0));
    });
    EXPECT_EQ(pool.GetCreatedCount(0), kMany + kKeep) << "a worker reaches what the main thread did not keep";
    EXPECT_EQ(pool.GetInUseCount(0), kMany);
    for (PlayableConnections* record : records)
        pool.Release(record); // the main thread's own list is full: all of them go to workers
    EXPECT_EQ(pool.GetInUseCount(0), 0);

    records.clear();
    // This takes the kKeep records of the main thread's own list and the kMany shared ones, so
    // nothing is created and both lists end up empty.
    for (int i = 0; i < kMany + kKeep; ++i)
        records.push_back(pool.Acquire(0));
    EXPECT_EQ(pool.GetCreatedCount(0), kMany + kKeep) << "the main thread takes its own, then the shared ones";
    EXPECT_EQ(pool.GetInUseCount(0), kMany + kKeep);
    onWorker([&] {
        for (PlayableConnections* record : records)
            pool.Release(record);
    });
    EXPECT_EQ(pool.GetInUseCount(0), 0);
    onWorker([&] {
        for (int i = 0; i < kMany + kKeep; ++i)
            pool.Release(pool.Acquire(0));
    });
    EXPECT_EQ(pool.GetCreatedCount(0), kMany + kKeep) << "what a worker freed, a worker takes again";
    // The main thread's own list is empty at this point: the first Acquire takes a shared record,
    // and its Release puts it on the own list.
    for (int i = 0; i < kKeep; ++i)
        pool.Release(pool.Acquire(0)); // the pool frees both kinds of list when it goes
}

// A reader only asks whether the version moved since it looked: it must move after every
// batch that changed something, nested or not, and a change on another thread is its own.
TEST_F(PlayableTest, ChangesInABatchMoveTheVersionOnceItCloses)
{
    Playable& parent = Make();
    Playable& child = Make();
    const uint64_t before = Playable::GetConnectionVersion();
    {
        PlayableChangeBatch batch;
    }
    EXPECT_EQ(Playable::GetConnectionVersion(), before) << "a batch without changes";
    uint64_t inside = 0;
    {
        PlayableChangeBatch outer;
        {
            PlayableChangeBatch inner;
            ASSERT_TRUE(Playable::Connect(&child, &parent, 0, -1));
        }
        // The inner batch has closed, but the outer one still covers this change.
        Playable::Disconnect(&parent, 0);
        uint64_t other = 0;
        std::thread([&] {
            const uint64_t seen = Playable::GetConnectionVersion();
            // Input 0 is already empty by now, yet the call still counts as one change.
            Playable::Disconnect(&parent, 0); // no batch on this thread
            other = Playable::GetConnectionVersion() - seen;
        }).join();
        EXPECT_EQ(other, 1u) << "another thread's change is not held back";
        // The outer batch is still open; the other thread's change has already moved the version.
        EXPECT_NE(Playable::GetConnectionVersion(), before);
        inside = Playable::GetConnectionVersion();
    }
    const uint64_t after = Playable::GetConnectionVersion();
    EXPECT_NE(after, inside) << "the changes made inside move it when the batch closes";
    EXPECT_NE(after, before);
}

// The main thread counts its changes apart from the other threads': none may be lost when
// all of them count at once.
TEST(PlayableChangeCounterTest, CountsEveryChangeOfEveryThread)
{
    constexpr int kThreads = 4, kEach = 20000;
    PlayableChangeCounter counter;
    // The start value is read, not assumed to be zero.
    const uint64_t start = counter.Read();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i)
                counter.Bump();
        });
    uint64_t last = start;
    bool grew = true;
    for (int i = 0; i < kEach; ++i)
    {
        // The other threads may add to the count between two reads, so the step can be larger than
        // one, but this thread's own bump makes it at least one.
        counter.Bump();
        const uint64_t now = counter.Read();
        grew = grew && now > last;
        last = now;
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(grew) << "every bump of the reading thread moves what it reads";
    // Four threads and the main thread count 20000 changes apiece, so the total grows by 100000.
    EXPECT_EQ(counter.Read(), start + uint64_t(kThreads + 1) * kEach);
}

TEST(DirectorManagerTest, UniqueIdsAreDistinctAcrossThreads)
{
    DirectorManager& director = GetDirectorManager();
    constexpr int kThreads = 4, kPerThread = 10000;
    std::vector<std::vector<int32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // A thread writes to its own inner list, and the outer vector was sized beforehand, so
            // the lists need no lock.
            ids[size_t(t)].reserve(kPerThread);
            for (int i = 0; i < kPerThread; ++i)
                ids[size_t(t)].push_back(director.GenerateUniqueId());
        });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<int32_t> all;
    for (const auto& list : ids)
    {
        // is_sorted accepts equal neighbours; a repeated ID is caught by adjacent_find below.
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end())) << "increasing within a thread";
        all.insert(all.end(), list.begin(), list.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "all distinct";
    // For 4 times 10000 calls the span is 39999. Since the IDs are also distinct, none was skipped
    // in between. The first one may be anything, as the manager serves the whole process.
    EXPECT_EQ(all.back() - all.front(), kThreads * kPerThread - 1) << "one more per call";
}

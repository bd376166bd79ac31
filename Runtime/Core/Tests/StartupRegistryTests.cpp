/*
 * Checks the order in which a registry runs start-up and clean-up functions. Each entry carries an
 * order number and a user pointer; init passes sort the entries and run those not yet done, and
 * cleanup walks them backwards. The recording callbacks append the pointed-to number to shared
 * lists, which the tests compare with the expected sequence.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Core/Startup/InitCleanupRegistry.h"

namespace
{
// Each test uses its own registry; the process's registry is left alone.
std::vector<int> g_Inits;
std::vector<int> g_Cleanups;
// Lets callbacks reach the registry that is running them, since they receive only their user data.
InitCleanupRegistry* g_Current = nullptr;

void RecordInit(void* userData)
{
    g_Inits.push_back(*static_cast<int*>(userData));
}
void RecordCleanup(void* userData)
{
    g_Cleanups.push_back(*static_cast<int*>(userData));
}

class InitCleanupRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lists are globals and outlive a test, so leftovers would spoil the next comparison.
        g_Inits.clear();
        g_Cleanups.clear();
        m_Registry = std::make_unique<InitCleanupRegistry>();
        g_Current = m_Registry.get();
    }
    void TearDown() override { g_Current = nullptr; }
    // The same int is both the order and the user data, so recorded numbers are orders. The
    // registry keeps the pointer, so the int must outlive the passes.
    void Add(int* value, bool withInit = true, bool withCleanup = true)
    {
        m_Registry->Register(withInit ? RecordInit : nullptr, withCleanup ? RecordCleanup : nullptr, *value,
                             value);
    }
    std::unique_ptr<InitCleanupRegistry> m_Registry;
};

TEST_F(InitCleanupRegistryTest, InitRunsByOrderCleanupInReverse)
{
    int values[] = {1, -1, 0};
    for (int& v : values)
        Add(&v);
    m_Registry->ExecuteInit();
    EXPECT_EQ(g_Inits, (std::vector<int>{-1, 0, 1}));
    m_Registry->ExecuteCleanup();
    EXPECT_EQ(g_Cleanups, (std::vector<int>{1, 0, -1}));
}

TEST_F(InitCleanupRegistryTest, SecondPassRunsOnlyNewEntriesSortedIn)
{
    int a = 5, b = 2, c = 3, d = 1;
    Add(&a);
    Add(&b);
    m_Registry->ExecuteInit();
    g_Inits.clear();
    m_Registry->ExecuteInit();
    EXPECT_TRUE(g_Inits.empty());

    Add(&c);
    Add(&d);
    m_Registry->ExecuteInit();
    // The first pass ran 2 and 5, so only 1 and 3 are left. The cleanup below shows all four
    // sorted together.
    EXPECT_EQ(g_Inits, (std::vector<int>{1, 3}));
    m_Registry->ExecuteCleanup();
    EXPECT_EQ(g_Cleanups, (std::vector<int>{5, 3, 2, 1}));
}

// Its address is registered from inside a callback and read later in the pass, so it cannot be a
// local there.
int g_Added = -100;
void InitThatRegisters(void* userData)
{
    RecordInit(userData);
    g_Current->Register(RecordInit, RecordCleanup, g_Added, &g_Added);
}

TEST_F(InitCleanupRegistryTest, EntryAddedDuringPassRunsInItAfterExistingOnes)
{
    int first = 0, last = 10;
    // This entry has no cleanup function, which is why 0 is missing from the cleanup list below.
    m_Registry->Register(InitThatRegisters, nullptr, first, &first);
    Add(&last);
    m_Registry->ExecuteInit();
    // The new entry has the lowest order but is appended, so it runs after "last".
    EXPECT_EQ(g_Inits, (std::vector<int>{0, 10, -100}));

    // The next pass sorts it to the front; it is not run again.
    g_Inits.clear();
    m_Registry->ExecuteInit();
    EXPECT_TRUE(g_Inits.empty());
    m_Registry->ExecuteCleanup();
    EXPECT_EQ(g_Cleanups, (std::vector<int>{10, -100}));
}

TEST_F(InitCleanupRegistryTest, CleanupIgnoresDoneFlagAndMissingFunctions)
{
    int initOnly = 1, cleanupOnly = 2;
    Add(&initOnly, true, false);
    Add(&cleanupOnly, false, true);
    m_Registry->ExecuteCleanup(); // before any init pass
    EXPECT_EQ(g_Cleanups, (std::vector<int>{2}));
    // The early cleanup did not mark entries as done, so init still runs them.
    m_Registry->ExecuteInit();
    EXPECT_EQ(g_Inits, (std::vector<int>{1}));
}

void InitThatRunsAPass(void* userData)
{
    RecordInit(userData);
    g_Current->ExecuteInit();
}

TEST_F(InitCleanupRegistryTest, NestedPassRunsNothingTwice)
{
    int a = 0, b = 1, c = 2;
    // An entry must be marked done before its function is called, or the nested pass would call it
    // again without end. The nested pass runs 1 and 2, and the outer one then finds nothing left.
    m_Registry->Register(InitThatRunsAPass, nullptr, a, &a);
    Add(&b);
    Add(&c);
    m_Registry->ExecuteInit();
    EXPECT_EQ(g_Inits, (std::vector<int>{0, 1, 2}));
}

TEST(InitCleanupRegistryDeathTest, OverfullRegistryStopsTheProcess)
{
    // This style starts the test program anew for the child process, so the setup above
    // EXPECT_DEATH runs there again.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto registry = std::make_unique<InitCleanupRegistry>();
    // Filling to exactly kMaxEntries is allowed; the next Register ends the process.
    for (uint32_t i = 0; i < InitCleanupRegistry::kMaxEntries; ++i)
        registry->Register(nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(registry->GetCount(), InitCleanupRegistry::kMaxEntries);
    EXPECT_DEATH(registry->Register(nullptr, nullptr, 0, nullptr), "");
}
} // namespace

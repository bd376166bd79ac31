/*
 * Checks how LoadFirstLevel queues the opening scene, with the scene loader's hooks replaced by
 * recorders. The fixture copies the installed hook table, swaps four entries for lambdas and
 * installs the copy before it creates the scene manager. Each test then calls LoadFirstLevel and
 * compares the recorded load and the recorded calls with what the asynchronous or synchronous form
 * should leave behind. The lambdas capture nothing, so they write to file-level lists, which SetUp
 * empties for each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Player/PlayerInitEngine.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/Tests/PlayerTestSupport.h"

namespace
{
struct QueuedLoad
{
    std::string path, sceneFile, sharedAssets;
    int buildIndex, mode;
    bool mustCompleteNextFrame;
};
std::vector<QueuedLoad> s_Loads;
std::vector<std::string> s_Calls;
// Only the address matters: it is the operation handle that the queue hook returns, so a test can
// tell it from any other pointer.
int s_Operation;

class LoadFirstLevelTest : public TimeManagerTest
{
protected:
    void SetUp() override
    {
        TimeManagerTest::SetUp();
        s_Loads.clear();
        s_Calls.clear();
        m_SavedHooks = &GetSceneLoadHooks();
        SceneLoadHooks& hooks = m_Hooks;
        // Starts from the installed table, so the entries not replaced below keep their behaviour.
        hooks = *m_SavedHooks;
        hooks.queueLoadSceneOperation = [](SceneRecord& record, const char* file, int mode, bool mustComplete) -> void* {
            s_Loads.push_back({record.path.c_str(), file, record.sharedAssetsPath.c_str(), record.buildIndex, mode,
                               mustComplete});
            return &s_Operation;
        };
        hooks.queueUnloadUnusedAssets = [] { s_Calls.push_back("unload unused"); };
        hooks.waitForQueuedOperations = [] { s_Calls.push_back("wait"); };
        hooks.releaseOperation = [](void* operation) {
            s_Calls.push_back(operation == &s_Operation ? "release" : "release other");
        };
        SetSceneLoadHooks(&hooks);
        CreateSceneManager();
        m_SavedName = GetPlayerServices().getFirstLevelName;
        GetPlayerServices().getFirstLevelName = [] { return "Assets/Intro.scene"; };
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order; the scene manager is destroyed while the hooks it points
        // to are still installed.
        GetPlayerServices().getFirstLevelName = m_SavedName;
        DestroySceneManager();
        SetSceneLoadHooks(m_SavedHooks);
        TimeManagerTest::TearDown();
    }

    const SceneLoadHooks* m_SavedHooks = nullptr;
    SceneLoadHooks m_Hooks; ///< the scene manager keeps a pointer
    const char* (*m_SavedName)() = nullptr;
};

// The first level: the build's first scene from "level0" and "sharedassets0.assets",
// build index 0, in the first-level mode, which queues no unused-asset clean-up; kept
// objects and the frame time start afresh.
TEST_F(LoadFirstLevelTest, LoadsTheBuildsFirstSceneInTheFirstLevelMode)
{
    // Gives the load something to clear: without an entry and a frame count above zero, the later
    // checks for empty and 0 would prove nothing.
    GetSceneManager().GetDontDestroyOnLoadObjects().push_back(12345);
    Frame(0.5);
    Frame(0.5);
    ASSERT_GT(m_Time->GetFrameCount(), 0);

    EXPECT_EQ(LoadFirstLevel(true), &s_Operation) << "asynchronous: the queued operation";
    ASSERT_EQ(s_Loads.size(), 1u);
    const QueuedLoad& load = s_Loads[0];
    EXPECT_EQ(load.path, "Assets/Intro.scene");
    EXPECT_EQ(load.sceneFile, "level0");
    EXPECT_EQ(load.sharedAssets, "sharedassets0.assets");
    EXPECT_EQ(load.buildIndex, 0);
    EXPECT_EQ(load.mode, kLoadSceneFirstLevel);
    EXPECT_FALSE(load.mustCompleteNextFrame);
    EXPECT_EQ(s_Calls, std::vector<std::string>{}) << "no clean-up queued, nothing waited for";
    EXPECT_TRUE(GetSceneManager().GetDontDestroyOnLoadObjects().empty());
    EXPECT_EQ(m_Time->GetFrameCount(), 0);
    EXPECT_FLOAT_EQ(m_Time->GetDeltaTime(), 0.02f) << "the first-frame defaults";
}

TEST_F(LoadFirstLevelTest, SynchronousLoadWaitsForTheQueueAndReturnsNothing)
{
    EXPECT_EQ(LoadFirstLevel(false), nullptr);
    ASSERT_EQ(s_Loads.size(), 1u);
    EXPECT_EQ(s_Loads[0].mode, kLoadSceneFirstLevel);
    EXPECT_TRUE(s_Loads[0].mustCompleteNextFrame);
    // The wait must come before the release, and "release" rather than "release other" shows that
    // the queued handle itself was given back.
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"wait", "release"}));
}
} // namespace

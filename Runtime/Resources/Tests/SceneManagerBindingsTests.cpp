/*
 * Tests that InstallBuildSettingsSceneLookups adds scene count and path lookups to the hooks
 * already installed, and that ResolveSceneLoadInfo answers from the BuildSettings in the global
 * manager slot. The slot is empty at first, then filled, and both globals are reset at the end.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Resources/SceneManagerBindings.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
void* NoLoad(SceneRecord&, const char*, int, bool)
{
    return nullptr;
}
} // namespace

TEST(BuildSettingsSceneLookups, AddedToTheInstalledHooksAndAnsweredFromTheLoadedBuildSettings)
{
    // Static because the hooks are installed by pointer.
    static SceneLoadHooks s_Before;
    s_Before.queueLoadSceneOperation = &NoLoad;
    SetSceneLoadHooks(&s_Before);
    InstallBuildSettingsSceneLookups();
    const SceneLoadHooks& hooks = GetSceneLoadHooks();
    EXPECT_EQ(hooks.queueLoadSceneOperation, &NoLoad) << "the other areas' entries stay";

    // Before the global managers are loaded no scene is listed.
    SceneLoadInfo info;
    {
        LogCapture log;
        EXPECT_FALSE(ResolveSceneLoadInfo("Level1", -1, info));
        EXPECT_TRUE(log.Contains("Scene 'Level1' (-1) couldn't be loaded"));
    }

    auto build = std::make_unique<BuildSettings>(kMemBaseObject, kCreateObjectFromNonMainThread);
    build->scenes = {"Assets/Scenes/Sample.orvex", "Assets/Scenes/Level1.orvex"};
    SetManagerByIndex(ManagerContext::kBuildSettings, build.get());
    EXPECT_EQ(hooks.getBuildSceneCount(), 2);
    EXPECT_EQ(hooks.getBuildScenePath(2), nullptr);
    EXPECT_EQ(hooks.getBuildScenePath(-1), nullptr);
    // Index -1 leaves the name to decide: level1 matches the second path regardless of case, and
    // its index 1 yields the file names level1 and sharedassets1.assets.
    ASSERT_TRUE(ResolveSceneLoadInfo("level1", -1, info));
    EXPECT_EQ(info.buildIndex, 1);
    EXPECT_STREQ(info.scenePath.c_str(), "Assets/Scenes/Level1.orvex");
    EXPECT_STREQ(info.sceneFile.c_str(), "level1");
    EXPECT_STREQ(info.sharedAssetsFile.c_str(), "sharedassets1.assets");
    ASSERT_TRUE(ResolveSceneLoadInfo(nullptr, 0, info));
    EXPECT_STREQ(info.scenePath.c_str(), "Assets/Scenes/Sample.orvex");

    // Cleared while build is still alive, as the unique_ptr deletes it on return.
    SetManagerByIndex(ManagerContext::kBuildSettings, nullptr);
    SetSceneLoadHooks(nullptr);
}

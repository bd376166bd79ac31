/*
 * Checks how nav mesh settings and their data assets behave around the manager: which hooks the
 * class installs, which surfaces scene loads and unloads add or take away, what happens to a
 * loaded asset that is deleted or collected, and the stored bytes. Every test runs between
 * InitializeClass_NavMeshSettings and CleanupClass_NavMeshSettings, so it starts with a live
 * manager and shares the global manager slot with the hooks. Assets hold one small grid tile each,
 * so surface and tile counts show directly which of them are loaded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/Tests/NavMeshTestTiles.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Resources/UnloadUnusedAssets.h"
#include "Runtime/Serialize/AwakeAfterLoadQueue.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ProducedObjectsTest.h"
#include "Runtime/Testing/TransferTestSupport.h"

using namespace transfertest;

namespace navsettingstest
{
// Registers both classes the first time a fixture is built. Later fixtures find the settings RTTI
// and skip it, and the derivation table is built once both classes are known.
struct RegisteredSettings
{
    RegisteredSettings()
    {
        InitializeObjectStatics();
        if (!Object::GetClassRTTI(ClassID(NavMeshSettings)))
        {
            RegisterClass_NavMeshData();
            RegisterClass_NavMeshSettings();
            Object::BuildDerivationTable();
        }
    }
};

class NavMeshSettingsTest : public ProducedObjectsTest
{
    // As a member it is constructed before SetUp runs, so the classes are registered by the time
    // InitializeClass_NavMeshSettings is called.
    RegisteredSettings m_Classes;

protected:
    void SetUp() override { InitializeClass_NavMeshSettings(); }
    void TearDown() override
    {
        // A test may have put one of its own settings objects in this slot, so it is emptied
        // before the class cleanup and the base teardown.
        SetManagerByIndex(ManagerContext::kNavMeshSettings, nullptr);
        CleanupClass_NavMeshSettings();
        ProducedObjectsTest::TearDown();
    }

    // Gives the asset one tile of 2 x 2 squares at cell (x, 0). The tile size of 4 has to match in
    // the parameters and the tile: x = 1 covers 4 to 8 along x.
    static NavMeshData& Fill(NavMeshData& data, int x)
    {
        data.SetNavMeshParams(navtest::TestParams(4));
        const navtest::TileBlock block = navtest::GridTile(x, 0, 4, 2).Build();
        NavMeshTileData tile;
        // The bytes are copied into the asset, because the block frees its own memory when this
        // method returns.
        tile.m_MeshData.assign(block.data.get(), block.data.get() + block.size);
        data.GetNavMeshTiles().push_back(tile);
        return data;
    }
    NavMeshData& Asset(int x = 0) { return Fill(Make<NavMeshData>(), x); }
    NavMeshSettings& Settings(NavMeshData* data)
    {
        NavMeshSettings& settings = Make<NavMeshSettings>();
        settings.SetNavMeshData(data);
        return settings;
    }
    NavMeshManager& Manager() { return *GetNavMeshManager(); }
};

TEST_F(NavMeshSettingsTest, ClassHooksMakeTheManagerAndRegisterTheSceneHooks)
{
    RuntimeHooks& hooks = GetRuntimeHooks();
    ASSERT_NE(GetNavMeshManager(), nullptr);
    EXPECT_TRUE(hooks.sceneUnloaded.IsRegistered(&NavMeshSceneUnloadedHook));
    EXPECT_TRUE(hooks.sceneBeforeAwake.IsRegistered(&NavMeshSceneLoadedHook));
    EXPECT_TRUE(hooks.markUnusedAssets.IsRegistered(&NavMeshMarkReachableHook));
    EXPECT_NE(GetPlayerLoopHooks().navMeshUpdate, nullptr);
    EXPECT_NE(GetPlayerLoopHooks().navMeshCrowdUpdate, nullptr);

    CleanupClass_NavMeshSettings();
    EXPECT_EQ(GetNavMeshManager(), nullptr);
    EXPECT_FALSE(hooks.sceneUnloaded.IsRegistered(&NavMeshSceneUnloadedHook));
    EXPECT_FALSE(hooks.sceneBeforeAwake.IsRegistered(&NavMeshSceneLoadedHook));
    EXPECT_FALSE(hooks.markUnusedAssets.IsRegistered(&NavMeshMarkReachableHook));
    GetPlayerLoopHooks().navMeshUpdate(); // nothing without a manager
    GetPlayerLoopHooks().navMeshCrowdUpdate();
    // Makes the manager again so that the cleanup in TearDown has its matching initialization.
    InitializeClass_NavMeshSettings();
}

TEST_F(NavMeshSettingsTest, SceneLoadsPickTheSettingsByLoadMode)
{
    NavMeshData& arena = Asset(0);
    NavMeshData& other = Asset(1);
    NavMeshSettings& active = Settings(&arena);
    NavMeshSettings& additive = Settings(&other);
    NavMeshSettings& empty = Settings(nullptr);
    AwakeAfterLoadQueue withSettings(kMemTempAlloc), without(kMemTempAlloc), withEmpty(kMemTempAlloc);
    withSettings.Add(additive);
    withEmpty.Add(empty);
    LogCapture log;

    // Single loads take the active settings the loader installed.
    SetManagerByIndex(ManagerContext::kNavMeshSettings, &active);
    // The queue is empty here, so the surface can only come from the settings in the manager slot.
    NavMeshSceneLoadedHook(1, without, 0);
    EXPECT_EQ(Manager().GetSurfaceCount(), 1);
    // Additive loads (1 and 5) take the scene's own, and a scene without one adds nothing.
    NavMeshSceneLoadedHook(2, without, 1);
    // The active settings are still installed, so the count would rise if an additive load fell
    // back to them.
    NavMeshSceneLoadedHook(3, without, 5);
    EXPECT_EQ(Manager().GetSurfaceCount(), 1);
    NavMeshSceneLoadedHook(4, withSettings, 5);
    EXPECT_EQ(Manager().GetSurfaceCount(), 2);
    // Settings naming nothing leave what is loaded.
    NavMeshSceneLoadedHook(5, withEmpty, 1);
    EXPECT_EQ(Manager().GetSurfaceCount(), 2);
    EXPECT_EQ(log.Count(), 0u);

    NavMeshSceneUnloadedHook(1);
    EXPECT_EQ(Manager().GetSurfaceCount(), 1);
    // Scene 4 held the last surface, and the mesh goes with it. Scenes 2, 3 and 5 added nothing
    // and need no unload.
    NavMeshSceneUnloadedHook(4);
    EXPECT_EQ(Manager().GetNavMesh(), nullptr);
    EXPECT_TRUE(active.HasNavMeshData());
    EXPECT_FALSE(empty.HasNavMeshData());
}

TEST_F(NavMeshSettingsTest, DestroyingALoadedAssetUnloadsItsSurfacesFirst)
{
    NavMeshData& kept = Asset(0);
    // Produced directly and not through Make, since the test deletes this object itself.
    NavMeshData& doomed =
        Fill(*static_cast<NavMeshData*>(Object::Produce(ClassID(NavMeshData), 0, kMemBaseObject, kCreateObjectDefault)),
             1);
    Manager().AddSceneData(1, &kept);
    Manager().AddSceneData(2, &doomed);
    ASSERT_EQ(Manager().GetSurfaceCount(), 2);
    DeleteObject(&doomed);
    EXPECT_EQ(Manager().GetSurfaceCount(), 1);
    EXPECT_EQ(Manager().GetNavMesh()->tileCount(), 1);
    EXPECT_EQ(Manager().GetSceneReferences().size(), 1u);
}

TEST_F(NavMeshSettingsTest, AnAssetOnlyTheManagerUsesSurvivesTheUnusedAssetCollection)
{
    // Made outside the fixture's list: the collection deletes what nothing keeps.
    auto produce = [] {
        return static_cast<NavMeshData*>(Object::Produce(ClassID(NavMeshData), 0, kMemBaseObject, kCreateObjectDefault));
    };
    NavMeshData* loaded = &Fill(*produce(), 0);
    // Only IDs are kept for the check, because a pointer to a collected object could not be used
    // afterwards.
    const int loadedID = loaded->GetInstanceID(), unusedID = produce()->GetInstanceID();
    Manager().AddSceneData(1, loaded);
    // No settings object names the loaded asset, so its survival rests on the manager's use of it.
    UnloadUnusedAssets(false);
    EXPECT_NE(Object::IDToPointer(loadedID), nullptr);
    EXPECT_EQ(Object::IDToPointer(unusedID), nullptr);
    Manager().OnSceneUnloaded(1);
    DeleteObject(loaded);
}

TEST_F(NavMeshSettingsTest, StoredFormIsTheTwelveByteReferenceAtVersionTwo)
{
    NavMeshSettings& settings = Settings(nullptr);
    // A null reference is a 4-byte file ID and an 8-byte path ID, all zero: 4 + 8 = 12.
    EXPECT_EQ(Write(settings), Bytes(12, 0));

    const TypeTree tree = TreeOf(settings, "NavMeshSettings");
    EXPECT_EQ(tree.GetNode(0).m_Version, 2);
    const TypeTreeIterator data = FindChildByPath(tree.Root(), "m_NavMeshData");
    ASSERT_TRUE(data);
    EXPECT_STREQ(data.TypeName(), "PPtr<NavMeshData>");
    EXPECT_STREQ(FindChildByPath(data, "m_FileID").TypeName(), "int");
    EXPECT_STREQ(FindChildByPath(data, "m_PathID").TypeName(), "SInt64");
    EXPECT_EQ(FindChildByPath(data, "m_PathID").GetNode().m_ByteSize, 8);
    // No sibling follows, so the reference is the only field stored.
    EXPECT_FALSE(data.NextSibling());

    NavMeshSettings& scratch = Settings(nullptr);
    ExpectByteExactRoundTrips(settings, scratch);
    EXPECT_EQ(scratch.GetClassID(), 196);
}
} // namespace navsettingstest

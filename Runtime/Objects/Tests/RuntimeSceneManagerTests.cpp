/*
 * Takes the scene manager through loading, activation, unloading, merging and keeping objects
 * alive, without real scene files. A table of hooks stands in for the build settings, the bundles
 * and the preload queue, and notes the queued requests in s_Loads so that tests can compare their
 * order. No real operation runs behind those requests, so LoadWith plays its part: it asks for the
 * load, pushes the record as the scene being integrated, makes the root objects and pops it again.
 * SetUp swaps the global manager for a fresh one and installs the hooks; TearDown takes both away.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Objects/Tests/ComponentRuleFixtures.h"

namespace
{
// A stand-in for the preload side and the build settings: it records what was queued.
struct FakeLoads
{
    // Requests as text, in order of arrival. A load gives its scene name, file and mode, such as
    // "load Menu level0 0", with " now" added when that flag is set.
    std::vector<std::string> calls;
    int released = 0;
} s_Loads;

const char* const kBuildScenes[] = {"Assets/Menu.unity", "Assets/Levels/Water.unity"};

// SetSceneLoadHooks is given the address of this table, so it has static storage and outlives each
// test.
const SceneLoadHooks kFakeLoadHooks = [] {
    SceneLoadHooks h;
    h.getBuildSceneCount = [] { return 2; };
    h.getBuildScenePath = [](int i) { return kBuildScenes[i]; };
    h.getBuildSceneIndex = [](const char* name) {
        return std::strcmp(name, "Menu") == 0 ? 0 : std::strcmp(name, "Water") == 0 ? 1 : -1;
    };
    // Water is in the build list at index 1 and in this bundle as well, which lets the resolve
    // test see which of the two is chosen.
    h.getBundleLevelPath = [](const char* name) -> const char* {
        return std::strcmp(name, "Water") == 0 ? "archive:/CAB-1/Water" : nullptr;
    };
    h.isStreamLoaded = [](const char* path) { return std::strcmp(path, "archive:/CAB-1/Water") == 0; };
    h.queueLoadSceneOperation = [](SceneRecord& record, const char* file, int mode, bool now) -> void* {
        s_Loads.calls.push_back("load " + std::string(record.name.c_str()) + " " + file + " " + std::to_string(mode) +
                                (now ? " now" : ""));
        // The result serves only as a non-null handle: the release hook counts the call and does
        // not look at the pointer.
        return &s_Loads;
    };
    h.queueUnloadUnusedAssets = [] { s_Loads.calls.push_back("unload unused"); };
    h.waitForQueuedOperations = [] { s_Loads.calls.push_back("wait"); };
    h.releaseOperation = [](void*) { ++s_Loads.released; };
    return h;
}();

class SceneManagerTest : public ComponentRuleTest
{
protected:
    void SetUp() override
    {
        ComponentRuleTest::SetUp();
        // Noted before the manager is destroyed, because afterwards the pointer could no longer
        // tell whether there had been one.
        m_HadManager = GetSceneManagerPtr() != nullptr;
        DestroySceneManager();
        CreateSceneManager();
        SetSceneLoadHooks(&kFakeLoadHooks);
        s_Loads = FakeLoads();
    }
    void TearDown() override
    {
        // Repeated here for a test that ends between its own two calls; otherwise destruction
        // would stay forbidden for the tests after it.
        SetDestroyImmediateForbidden(false);
        SetSceneLoadHooks(nullptr);
        DestroySceneManager();
        // Gives later tests a manager again if there was one before. It is a new one, without the
        // scenes of the old.
        if (m_HadManager)
            CreateSceneManager();
        ComponentRuleTest::TearDown();
    }

    /// A scene loaded through the fake operation, its objects made while it is integrated.
    SceneRecord& LoadWith(const char* path, int mode, std::vector<const char*> roots)
    {
        SceneRecord* record = nullptr;
        // File names and build index are the same for each scene made here, which is why the
        // unload message expected further down says "build index: 9".
        GetSceneManager().LoadSceneAsync(path, "level9", "sharedassets9.assets", 9, mode, false, record);
        GetSceneManager().PushSceneBeingIntegrated(*record);
        // Objects made between the push and the pop become roots of this record, even while
        // another scene is active.
        for (const char* name : roots)
            Make(name);
        GetSceneManager().PopSceneBeingIntegrated();
        return *record;
    }

    static std::vector<std::string> RootNames(const SceneRecord& scene)
    {
        std::vector<std::string> names;
        // The root list is circular and scene.roots is its sentinel, not an entry: the walk ends
        // on coming back to it, and an empty list ends at once.
        for (const Transform::SceneRootNode* n = scene.roots.next; n != &scene.roots; n = n->next)
            names.push_back(n->owner->GetGameObject().GetName());
        return names;
    }

    bool m_HadManager = false;
};

TEST_F(SceneManagerTest, LoadingIntegratesAndActivates)
{
    RuntimeSceneManager& manager = GetSceneManager();
    EXPECT_EQ(manager.GetActiveScene(), nullptr);

    SceneRecord* first = nullptr;
    manager.LoadSceneAsync("Assets/Menu.unity", "level0", "sharedassets0.assets", 0, kLoadSceneSingle, false, first);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "Menu");
    EXPECT_EQ(first->loadState, kSceneLoading);
    // A load in single mode also queues the unloading of unused assets, after the load itself.
    EXPECT_EQ(s_Loads.calls, (std::vector<std::string>{"load Menu level0 0", "unload unused"}));
    EXPECT_EQ(manager.GetSceneByHandle(first->handle), first);
    EXPECT_EQ(Object::IDToPointer(first->handle), nullptr);

    manager.PushSceneBeingIntegrated(*first);
    // With no active scene before it, the first scene becomes active on the push, before its
    // objects exist.
    EXPECT_EQ(manager.GetActiveScene(), first);
    Make("Camera");
    manager.PopSceneBeingIntegrated();
    EXPECT_EQ(first->loadState, kSceneLoaded);
    EXPECT_EQ(manager.GetActiveScene(), first);
    EXPECT_EQ(RootNames(*first), (std::vector<std::string>{"Camera"}));

    // An additive load leaves the active scene as it is.
    SceneRecord& second = LoadWith("Assets/Levels/Water.unity", kLoadSceneAdditive, {"Sea"});
    EXPECT_EQ(manager.GetActiveScene(), first);
    EXPECT_EQ(RootNames(second), (std::vector<std::string>{"Sea"}));
    // The scene is active already, so nothing changes and the result is false.
    EXPECT_FALSE(manager.SetActiveScene(*first));
    EXPECT_TRUE(manager.SetActiveScene(second));

    SceneRecord* blocking = manager.LoadScene("Assets/Menu.unity", "level0", "sharedassets0.assets", 0, 1);
    EXPECT_EQ(s_Loads.calls.back(), "wait");
    EXPECT_EQ(s_Loads.released, 1);
    // The blocking load queues, waits and releases its operation. The fake wait integrates
    // nothing, so the record is still loading when the call returns.
    EXPECT_EQ(blocking->loadState, kSceneLoading);
}

TEST_F(SceneManagerTest, UnloadingDestroysRootsAndMovesTheActiveScene)
{
    RuntimeSceneManager& manager = GetSceneManager();
    SceneRecord& menu = LoadWith("Assets/Menu.unity", kLoadSceneSingle, {"A", "B"});
    LogRecorder log;
    // Menu is the only scene, so the call is refused with a message. Once Water is loaded below,
    // the same call succeeds.
    EXPECT_FALSE(manager.UnloadScene(menu));
    EXPECT_EQ(log.Get(), (std::vector<std::string>{"Unloading the last scene Assets/Menu.unity(build index: 9), is not "
                                                   "supported. Please use SceneManager.LoadScene()/"
                                                   "EditorSceneManager.OpenScene() to switch to another scene."}));

    SceneRecord& water = LoadWith("Assets/Levels/Water.unity", kLoadSceneAdditive, {"Sea"});
    // The ID is taken while the object lives. After the unload the pointer would dangle, but the
    // ID can still be looked up.
    const int rootA = menu.GetFirstRoot()->GetGameObject().GetInstanceID();
    EXPECT_TRUE(manager.UnloadScene(menu));
    EXPECT_EQ(menu.loadState, kSceneNotLoaded);
    EXPECT_FALSE(menu.HasRoots());
    EXPECT_EQ(Object::IDToPointer(rootA), nullptr);
    EXPECT_EQ(manager.GetActiveScene(), &water);
    EXPECT_TRUE(manager.UnloadScene(menu)); // nothing left to do

    // UnloadScene empties a scene but keeps its record in the manager; this call removes the
    // record too, taking the count from 2 to 1.
    EXPECT_TRUE(manager.UnloadAndRemoveScene(menu));
    EXPECT_EQ(manager.GetSceneCount(), 1);
}

TEST_F(SceneManagerTest, UnloadSkipsRootsThatRefuseDestruction)
{
    RuntimeSceneManager& manager = GetSceneManager();
    SceneRecord& menu = LoadWith("Assets/Menu.unity", kLoadSceneSingle, {"Stuck", "AlsoStuck"});
    LoadWith("Assets/Levels/Water.unity", kLoadSceneAdditive, {});
    SetDestroyImmediateForbidden(true);
    LogRecorder log;
    // The unload has to finish although neither root can be destroyed: it reports success, and the
    // roots are taken out of the scene's list while they stay alive.
    EXPECT_TRUE(manager.UnloadScene(menu));
    SetDestroyImmediateForbidden(false);
    EXPECT_FALSE(menu.HasRoots());
    ASSERT_EQ(log.Get().size(), 4u); // each refusal, then each root left out
    // Entries 0 and 1 are the two refusals, so entry 2 belongs to the first root left out, Stuck,
    // which was made first.
    EXPECT_EQ(log.Get()[2], "Unloading scene 'Menu' left the root GameObject 'Stuck' alive: it could not be destroyed.");
}

TEST_F(SceneManagerTest, MergeMovesRootsInOrder)
{
    RuntimeSceneManager& manager = GetSceneManager();
    SceneRecord& menu = LoadWith("Assets/Menu.unity", kLoadSceneSingle, {"A"});
    SceneRecord& water = LoadWith("Assets/Levels/Water.unity", kLoadSceneAdditive, {"B", "C"});
    // The first argument is the source. Its roots go behind those of the destination in their old
    // order, and its record leaves the manager, so water is not used after this.
    EXPECT_TRUE(manager.MergeScenes(water, menu));
    EXPECT_EQ(RootNames(menu), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(manager.GetSceneCount(), 1);
    EXPECT_EQ(menu.GetFirstRoot()->GetSceneRootNode().scene, &menu);
}

TEST_F(SceneManagerTest, DontDestroyOnLoad)
{
    RuntimeSceneManager& manager = GetSceneManager();
    SceneRecord& menu = LoadWith("Assets/Menu.unity", kLoadSceneSingle, {"Keep", "Parent", "Gone"});
    GameObject& keep = menu.GetFirstRoot()->GetGameObject();
    Component& light = AddUnchecked(keep, 108);
    GameObject& child = Make("Child");
    // The second entry of the root list is Parent. Gaining a parent takes Child out of the list,
    // so it does not show up among the remaining roots below.
    child.GetTransform().SetParent(menu.roots.next->next->owner);

    LogRecorder log;
    EXPECT_FALSE(manager.DontDestroyOnLoad(&child));
    EXPECT_FALSE(manager.DontDestroyOnLoad(nullptr));
    EXPECT_EQ(log.Get(), (std::vector<std::string>(2, "DontDestroyOnLoad only work for root GameObjects or components "
                                                      "on root GameObjects.")));
    // A component stands for its GameObject: passing the light moves Keep out of the scene's
    // roots.
    EXPECT_TRUE(manager.DontDestroyOnLoad(&light));
    EXPECT_EQ(RootNames(menu), (std::vector<std::string>{"Parent", "Gone"}));

    GameObject& gone = menu.roots.prev->owner->GetGameObject();
    EXPECT_TRUE(manager.DontDestroyOnLoad(&gone));
    // A destroyed object must also leave the list of kept objects, so of the two added only Keep
    // remains.
    DestroyObjectImmediate(&gone);
    InstanceIDSet kept;
    manager.CollectDontDestroyOnLoadObjects(kept);
    EXPECT_EQ(kept.count(keep.GetInstanceID()), 1u);
    EXPECT_EQ(manager.GetDontDestroyOnLoadObjects().size(), 1u);
}

TEST_F(SceneManagerTest, ResolveSceneLoadInfo)
{
    SceneLoadInfo info;
    ASSERT_TRUE(ResolveSceneLoadInfo("Menu", -1, info));
    EXPECT_EQ(info.scenePath, "Assets/Menu.unity");
    EXPECT_EQ(info.sceneFile, "level0");
    EXPECT_EQ(info.sharedAssetsFile, "sharedassets0.assets");
    EXPECT_EQ(info.buildIndex, 0);

    // In the build settings and in a loaded bundle: the bundle wins.
    ASSERT_TRUE(ResolveSceneLoadInfo("Water", -1, info));
    EXPECT_EQ(info.sceneFile, "archive:/CAB-1/Water");
    // For a bundle the shared file is the level path with a suffix, not a name made from the
    // index, and the build index is -1.
    EXPECT_EQ(info.sharedAssetsFile, "archive:/CAB-1/Water.sharedAssets");
    EXPECT_EQ(info.buildIndex, -1);

    // Index 1 is Water again, but asking by index takes the file from the build settings and
    // passes over the bundle.
    ASSERT_TRUE(ResolveSceneLoadInfo(nullptr, 1, info));
    EXPECT_EQ(info.sceneFile, "level1");
    EXPECT_EQ(info.sharedAssetsFile, "sharedassets1.assets");

    LogRecorder log;
    // With two scenes in the build, index 2 is one past the end. A bad index without a name fails
    // silently; the unknown name further down logs a message.
    EXPECT_FALSE(ResolveSceneLoadInfo(nullptr, 2, info));
    EXPECT_FALSE(ResolveSceneLoadInfo(nullptr, -5, info));
    EXPECT_TRUE(log.Get().empty());
    EXPECT_FALSE(ResolveSceneLoadInfo("Nowhere", -1, info));
    EXPECT_EQ(log.Get(), (std::vector<std::string>{
                             "Scene 'Nowhere' (-1) couldn't be loaded because it has not been added to the build "
                             "settings or the AssetBundle has not been loaded.\nTo add a scene to the build settings "
                             "use the menu File->Build Settings..."}));
}

TEST_F(SceneManagerTest, UnloadAllLoadedScenesKeepsLoadingOnes)
{
    RuntimeSceneManager& manager = GetSceneManager();
    SceneRecord& menu = LoadWith("Assets/Menu.unity", kLoadSceneSingle, {"A"});
    Transform& root = *menu.GetFirstRoot();
    SceneRecord* pending = nullptr;
    // Never pushed for integration, so this record is still loading when the others are unloaded.
    manager.LoadSceneAsync("Assets/Levels/Water.unity", "level1", "sharedassets1.assets", 1, 1, false, pending);
    manager.UnloadAllLoadedScenes();
    ASSERT_EQ(manager.GetSceneCount(), 1);
    EXPECT_EQ(&manager.GetSceneAt(0), pending);
    // The active scene was unloaded, and a scene that is still loading does not take its place.
    EXPECT_EQ(manager.GetActiveScene(), nullptr);
    EXPECT_FALSE(root.IsInSceneRootList()); // unlinked, not destroyed
}
} // namespace

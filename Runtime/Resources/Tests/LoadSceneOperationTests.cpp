/*
 * Loads a small level from disk through the scene manager and checks the world that results.
 * WriteLevel builds the objects in memory, serializes them into a shared-assets file and a level
 * file, and deletes the originals, so what a test finds later came from the files. Load starts an
 * asynchronous load and hands back its operation, which repeated UpdatePreloading calls drive to
 * the end; the test then releases it. RunUntilIdle also finishes work queued behind that
 * operation. The tests with a damaged or missing file use the synchronous LoadScene instead.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "Runtime/Core/Threads/PlatformTime.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Resources/LoadOperation.h"
#include "Runtime/Resources/LoadingPlayerServices.h"
#include "Runtime/Resources/PreloadData.h"
#include "Runtime/Resources/Tests/LoadingTestSupport.h"
#include "Runtime/Resources/UnloadUnusedAssets.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using namespace loadtest;

namespace
{
// Returns the last match, or null when there is none. The loop doesn't stop at the first hit, so
// that ids receives all objects of that name, which is how the tests tell two loaded copies apart.
GameObject* FindGameObject(const char* name, std::vector<int>* ids = nullptr)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(GameObject), objects, false);
    GameObject* found = nullptr;
    for (Object* object : objects)
        if (std::string(object->GetName()) == name)
        {
            found = static_cast<GameObject*>(object);
            if (ids)
                ids->push_back(object->GetInstanceID());
        }
    return found;
}

// Counts live objects across all scenes, loaded assets included, so a test has to know what else
// it created.
size_t CountOfClass(ClassIDType classID)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(classID, objects, false);
    return objects.size();
}

class LoadSceneOnLoadingThreadTest : public LoadingWorldTest
{
protected:
    /// sharedassets: 1 PreloadData listing the used texture, 2 a material of it, 3 the used
    /// texture, 4 an unused one. level: a root GameObject with a listener holding the
    /// material, a child, and a TagManager that belongs to the global managers.
    void WriteLevel()
    {
        persisttest::KeepPersistentHooks keep;
        auto* preload = Make<PreloadData>("preload");
        auto* material = Make<TestMaterial>("Material");
        auto* used = Make<TestTexture>("Used");
        auto* unused = Make<TestTexture>("Unused");
        preload->m_Assets.push_back(PPtr<Object>(used));
        material->m_Texture = used;
        SerializedFileWriter shared;
        // File index 0 means the file being written. The texture needs a mapping because the
        // preload list and the material both point to it; with ID 3 it matches the AddObject call
        // below.
        shared.MapInstanceID(used->GetInstanceID(), 0, 3);
        shared.AddObject(*preload, 1);
        shared.AddObject(*material, 2);
        shared.AddObject(*used, 3);
        shared.AddObject(*unused, 4);
        ASSERT_TRUE(shared.WriteFile(SharedPath().c_str()));

        GameObject& root = CreateGameObject("Root", "Transform", "LevelListener", nullptr);
        GameObject& child = CreateGameObject("Child", "Transform", nullptr);
        child.GetTransform().SetParent(&root.GetTransform());
        // Index 0 is the Transform and index 1 the listener, following the order of the names
        // given to CreateGameObject.
        auto& listener = static_cast<LevelListener&>(root.GetComponentAtIndex(1));
        listener.m_Material = material;
        Object* manager = Object::Produce(ClassID(TagManager), 0, kMemBaseObject, kCreateObjectDefault);
        SerializedFileWriter level;
        level.AddExternal(SharedPath());
        // File index 1 is the external added just above, and 2 is the material's ID there. The
        // listener's reference thus leads from the level into the shared file.
        level.MapInstanceID(material->GetInstanceID(), 1, 2);
        Object* levelObjects[] = {&root, &root.GetTransform(), &listener, &child, &child.GetTransform(), manager};
        // All six IDs are mapped before the first object is added, because the objects refer to
        // each other in both directions: the root's transform to the child's, for example, and
        // back. Array position i becomes file ID i + 1, so the root is 1 and the manager 6.
        for (int i = 0; i < 6; ++i)
            level.MapInstanceID(levelObjects[i]->GetInstanceID(), 0, i + 1);
        for (int i = 0; i < 6; ++i)
            level.AddObject(*levelObjects[i], i + 1);
        ASSERT_TRUE(level.WriteFile(LevelPath().c_str()));

        // Destroying the root also takes its components and the child. The manager and the four
        // assets belong to no GameObject and are deleted one by one.
        DestroyObjectImmediate(&root);
        for (Object* object : {manager, static_cast<Object*>(preload), static_cast<Object*>(material),
                               static_cast<Object*>(used), static_cast<Object*>(unused)})
            DeleteObject(object);
        // Deleting the two source textures has just raised the counter to at least 2; from here on
        // it counts loaded textures alone.
        TestTexture::s_Destroyed = 0;
    }
    std::string LevelPath() const { return Path("level1"); }
    std::string SharedPath() const { return Path("sharedassets1.assets"); }

    // The scene's record comes back through the reference parameter at once, while the returned
    // operation is still pending. The caller owns a reference to the operation and must release it
    // after its last use.
    LoadSceneOperation* Load(int mode, SceneRecord*& record)
    {
        void* operation = GetSceneManager().LoadSceneAsync("Assets/Level1.unity", LevelPath().c_str(),
                                                           SharedPath().c_str(), 1, mode, false, record);
        return static_cast<LoadSceneOperation*>(operation);
    }
    // Waits for the whole queue and not for one operation, so it also covers the clean-up that a
    // single load leaves behind it.
    void RunUntilIdle()
    {
        while (GetPreloadManager().IsLoadingOrQueued())
            GetPreloadManager().UpdatePreloading();
    }
};
} // namespace

TEST_F(LoadSceneOnLoadingThreadTest, AdditiveLoadKeepsTheWorldSendsNothingAndGivesFreshObjectsEachTime)
{
    WriteLevel();
    SceneRecord& current = GetSceneManager().CreateAndActivateScene();
    GameObject& old = CreateGameObject("Old", "Transform", "LevelListener", nullptr);
    // Only the ID is kept, since it can be looked up after the loads without touching an object
    // that might be gone.
    const int oldID = old.GetInstanceID();

    SceneRecord* first = nullptr;
    LoadSceneOperation* operation = Load(kLoadSceneAdditive, first);
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(first->loadState, kSceneLoading);
    const int frames = RunFramesUntilDone(*operation);
    EXPECT_GE(frames, 2) << "the scene activates at the earliest in the frame after its assets";
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    // The operation isn't needed beyond this point; the scene record is still read further down.
    operation->Release();

    SceneRecord* second = nullptr;
    operation = Load(kLoadSceneAdditive, second);
    RunFramesUntilDone(*operation);
    operation->Release();

    EXPECT_NE(Object::IDToPointer(oldID), nullptr);
    // The old object has a listener too, so an empty list shows that neither it nor the loaded
    // roots got the message.
    EXPECT_TRUE(LevelListener::s_LevelsLoaded.empty());
    std::vector<int> roots;
    FindGameObject("Root", &roots);
    // Both loads read the same file, yet each must produce its own root with its own instance ID.
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_NE(roots[0], roots[1]);
    EXPECT_EQ(first->loadState, kSceneLoaded);
    EXPECT_EQ(first->GetRootCount(), 1) << "the child is under the root";
    EXPECT_EQ(GetSceneManager().GetActiveScene(), &current);
    // WriteLevel deleted its own manager, so one found here could only have come from the level
    // file.
    EXPECT_EQ(CountOfClass(ClassID(TagManager)), 0u) << "global managers inside a level file are skipped";
    GameObject* root = FindGameObject("Root");
    ASSERT_NE(root, nullptr);
    auto& listener = static_cast<LevelListener&>(root->GetComponentAtIndex(1));
    // Follows the references from the level's listener to the material and on to the texture in
    // the shared file, which proves that the external mapping survived the round trip.
    auto* material = static_cast<TestMaterial*>(static_cast<Object*>(listener.m_Material));
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(static_cast<Object*>(material->m_Texture)->GetName(), "Used");
}

TEST_F(LoadSceneOnLoadingThreadTest, SingleLoadReplacesTheWorldSendsLevelWasLoadedAndCollectsUnusedAssets)
{
    WriteLevel();
    GetSceneManager().CreateAndActivateScene();
    const int oldID = CreateGameObject("Old", "Transform", "LevelListener", nullptr).GetInstanceID();
    GameObject& kept = CreateGameObject("Kept", "Transform", "LevelListener", nullptr);
    // Marked before the load starts, so that this object outlives the replacement of the world
    // while "Old" does not.
    ASSERT_TRUE(GetSceneManager().DontDestroyOnLoad(&kept));
    const int keptID = kept.GetInstanceID();

    ConsoleCapture console;
    SceneRecord* record = nullptr;
    LoadSceneOperation* operation = Load(kLoadSceneSingle, record);
    RunFramesUntilDone(*operation);
    EXPECT_EQ(Object::IDToPointer(oldID), nullptr);
    ASSERT_NE(Object::IDToPointer(keptID), nullptr);
    EXPECT_EQ(Object::IDToPointer(keptID)->GetHideFlags() & 4, 0) << "the keep flag is only set during the load";
    // Both entries are the build index 1 passed to Load. "Old" had a listener as well but adds no
    // third entry.
    EXPECT_EQ(LevelListener::s_LevelsLoaded, (std::vector<int>{1, 1})) << "the new root and the kept object";
    EXPECT_EQ(GetSceneManager().GetSceneCount(), 1);
    EXPECT_EQ(GetSceneManager().GetActiveScene(), record);
    EXPECT_EQ(CountOfClass(ClassID(TagManager)), 0u);
    EXPECT_TRUE(console.Contains("UnloadTime: "));
    operation->Release();

    // The clean-up queued behind the load deletes what the new scene does not use.
    RunUntilIdle();
    // The two are the PreloadData and the texture "Unused". The material and "Used" stay, as the
    // listener in the new scene reaches them.
    EXPECT_TRUE(console.Contains("\nUnloading 2 unused Assets to reduce memory usage. Loaded Objects now: "))
        << console.GetText();
    EXPECT_EQ(TestTexture::s_Destroyed, 1);
    EXPECT_EQ(CountOfClass(ClassID(PreloadData)), 0u);
    EXPECT_EQ(CountOfClass(ClassID(Texture2D)), 1u) << "the texture the scene's material uses stays";
}

TEST_F(LoadSceneOnLoadingThreadTest, HeldActivationWaitsAtNinetyPercentWithAssetsIntegrated)
{
    WriteLevel();
    SceneRecord* record = nullptr;
    LoadSceneOperation* operation = Load(kLoadSceneAdditive, record);
    operation->SetAllowSceneActivation(false);
    const double deadline = GetSecondsSinceStartup() + 60.0;
    // Stops at the performed state and not at IsDone, which stays false as long as activation is
    // held. The deadline keeps a stuck load from hanging the test run.
    while (operation->GetStatus() != PreloadManagerOperation::kPerformed && GetSecondsSinceStartup() < deadline)
        GetPreloadManager().UpdatePreloading();
    // Further frames must change nothing: the operation has to wait for the flag, however often it
    // is updated.
    for (int frame = 0; frame < 3; ++frame)
        GetPreloadManager().UpdatePreloading();
    EXPECT_FALSE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.9f);
    // Both textures of the shared file are there, the unlisted one too, while the level's root is
    // not.
    EXPECT_EQ(CountOfClass(ClassID(Texture2D)), 2u) << "asset objects integrate before activation";
    EXPECT_EQ(FindGameObject("Root"), nullptr);

    operation->SetAllowSceneActivation(true);
    // One update is enough now, because only the activation was left to do.
    GetPreloadManager().UpdatePreloading();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_NE(FindGameObject("Root"), nullptr);
    operation->Release();
}

TEST_F(LoadSceneOnLoadingThreadTest, SynchronousLoadOfADamagedLevelReportsAndStillCompletes)
{
    FILE* file = std::fopen(Path("level9").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // The file exists and can be read, so this takes a different path from the missing file in the
    // next test and gives a reason as well.
    std::fputs("not a serialized file, only some text that is long enough to be read as a header", file);
    std::fclose(file);
    LogCapture log;
    SceneRecord* record = GetSceneManager().LoadScene("Assets/None.unity", Path("level9").c_str(), "", 9,
                                                       kLoadSceneAdditive);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->loadState, kSceneLoaded);
    // Text is no serialized file of a newer version: both the loader's text and the reason.
    EXPECT_TRUE(log.Contains("Unknown error occurred while loading '" + Path("level9") + "'."));
    EXPECT_TRUE(log.Contains("Could not load the serialized file '" + Path("level9") + "': not a serialized file."));
}

TEST_F(LoadSceneOnLoadingThreadTest, MissingLevelIsReportedByNameAndStillCompletes)
{
    LogCapture log;
    SceneRecord* record = GetSceneManager().LoadScene("Assets/Gone.unity", Path("level7").c_str(), "", 7,
                                                       kLoadSceneAdditive);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->loadState, kSceneLoaded);
    // Compares the whole log, so a second message, such as the reason given for a damaged file,
    // would fail the test.
    EXPECT_EQ(log.Get(), std::vector<std::string>{"Unknown error occurred while loading '" + Path("level7") + "'."});
}

TEST_F(LoadSceneOnLoadingThreadTest, PlayerLoopLoadsAdditivelyThenSingleThroughTheLoadingServices)
{
    WriteLevel();
    InstallLoadingPlayerServices();
    PlayerServices& services = GetPlayerServices();
    ASSERT_NE(services.updatePreloading, nullptr);
    // Steps the load through the installed service function instead of calling the preload manager
    // directly, so the test covers the route the player loop takes.
    auto runFrames = [&](PreloadManagerOperation& operation) {
        int frames = 0;
        const double deadline = GetSecondsSinceStartup() + 60.0;
        while (!operation.IsDone() && GetSecondsSinceStartup() < deadline)
        {
            services.updatePreloading();
            ++frames;
        }
        return frames;
    };
    GetSceneManager().CreateAndActivateScene();

    SceneRecord* additive = nullptr;
    LoadSceneOperation* operation = Load(kLoadSceneAdditive, additive);
    EXPECT_GE(runFrames(*operation), 2);
    EXPECT_TRUE(GetPreloadManager().GetThread().IsRunning()) << "the loading thread did the reading";
    operation->Release();
    std::vector<int> roots;
    FindGameObject("Root", &roots);
    EXPECT_EQ(roots.size(), 1u);

    SceneRecord* single = nullptr;
    operation = Load(kLoadSceneSingle, single);
    EXPECT_GE(runFrames(*operation), 2);
    operation->Release();
    // The single load has its clean-up queued behind it, which must finish before the world is
    // examined.
    RunUntilIdle();
    std::vector<int> after;
    FindGameObject("Root", &after);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0], roots[0]) << "the additive scene went with the single load";
    // One entry for two loads: the additive one sends nothing, and the single one reaches the
    // listener on its new root.
    EXPECT_EQ(LevelListener::s_LevelsLoaded, std::vector<int>{1});
    EXPECT_EQ(GetSceneManager().GetActiveScene(), single);
    EXPECT_EQ(GetSceneManager().GetSceneCount(), 1) << "the created and the additive scene were unloaded";
    // The services are a reference to shared state, so they are emptied here to keep later tests
    // from running with these functions installed.
    services = PlayerServices();
    SetUnusedAssetScriptingHooks(nullptr);
}

/*
 * These tests cover the global AssetBundleManager: finding bundles by name, mapping level names to
 * archive paths, and collecting the preload IDs that a set of assets needs across bundle
 * dependencies. The manager's state outlives a single test, so the fixture's Register notes each
 * bundle and TearDown unregisters them and expects both counts to be back at zero. Bundles made
 * with MakeBundle alone must be unregistered by the test. The last test runs collection on a
 * second thread while the main thread changes the registrations.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Resources/AssetBundles/AssetBundleManager.h"
#include "Runtime/Resources/Tests/AssetBundleTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using namespace bundletest;
using namespace loadtest;

namespace
{
// Index and size pick a range of the bundle's m_PreloadTable: 0 and 1 mean its first entry only.
AssetInfo Preloading(int32_t index, int32_t size, PPtr<Object> asset)
{
    AssetInfo info;
    info.preloadIndex = index;
    info.preloadSize = size;
    info.asset = asset;
    return info;
}

// CollectPreloadData takes the wanted IDs and returns its result in the same array, so the IDs are
// copied into a temporary array first and the outcome copied back for comparing.
std::vector<int> Collect(const std::vector<SharedNameString>& dependencies, std::vector<int> ids,
                         bool scriptsOnly)
{
    dynamic_array<int> list(kMemTempAlloc);
    list.assign(ids.data(), ids.data() + ids.size());
    GetAssetBundleManager().CollectPreloadData(dependencies, list, scriptsOnly);
    return std::vector<int>(list.begin(), list.end());
}

std::vector<SharedNameString> BundleNames(std::initializer_list<const char*> names)
{
    std::vector<SharedNameString> out(names.size());
    size_t i = 0;
    for (const char* name : names)
        out[i++].Assign(name, kMemString);
    return out;
}

class AssetBundleManagerTest : public AssetBundleWorldTest
{
protected:
    // Also runs over bundles that a test has already unregistered, so the tests rely on a repeated
    // unregistration doing no harm.
    void TearDown() override
    {
        for (AssetBundle* bundle : m_Registered)
            GetAssetBundleManager().UnregisterAssetBundle(*bundle);
        EXPECT_EQ(GetAssetBundleManager().GetBundleCount(), 0u);
        EXPECT_EQ(GetAssetBundleManager().GetLevelCount(), 0u);
        AssetBundleWorldTest::TearDown();
    }
    AssetBundle* Register(const char* name, std::initializer_list<const char*> levels = {})
    {
        AssetBundle* bundle = MakeBundle(name);
        for (const char* level : levels)
            bundle->AddEntry(level, AssetInfo());
        // Entries and this flag are set before registering, because registration reads them to
        // decide which levels the bundle provides. Naming at least one level makes it a
        // streamed-scene bundle.
        bundle->m_IsStreamedSceneAssetBundle = levels.size() != 0;
        GetAssetBundleManager().RegisterAssetBundle(*bundle);
        m_Registered.push_back(bundle);
        return bundle;
    }

    std::vector<AssetBundle*> m_Registered;
};
} // namespace

TEST_F(AssetBundleManagerTest, ASecondBundleTakesTheNameAndEitherUnregisteringRemovesIt)
{
    AssetBundleManager& manager = GetAssetBundleManager();
    AssetBundle* first = Register("shared");
    AssetBundle* second = Register("shared");
    AssetBundle* other = Register("alpha");
    EXPECT_EQ(manager.FindAssetBundle("shared"), second);
    EXPECT_EQ(manager.FindAssetBundle("alpha"), other);
    // Three registrations but two names, as the second "shared" replaced the first instead of
    // adding to the count.
    EXPECT_EQ(manager.GetBundleCount(), 2u);
    manager.UnregisterAssetBundle(*first);
    EXPECT_EQ(manager.FindAssetBundle("shared"), nullptr) << "the name goes whichever bundle it names";
    EXPECT_EQ(manager.FindAssetBundle("alpha"), other);
    EXPECT_EQ(manager.FindAssetBundle("missing"), nullptr);
}

TEST_F(AssetBundleManagerTest, LevelsRegisterOnceWithOneWarningAndNamelessBundlesToo)
{
    AssetBundleManager& manager = GetAssetBundleManager();
    LogCapture log;
    AssetBundle* scenes =
        Register("", {"scenes/a/level1.orvex", "scenes/b/level1.orvex", "scenes/c/level2.orvex"});
    // A level is known by its file name without folder and extension, so scenes/a/level1.orvex and
    // scenes/b/level1.orvex both become level1. That gives one warning and two levels from three
    // entries.
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("Level 'level1' is already registered with another AssetBundle"));
    EXPECT_EQ(manager.GetLevelCount(), 2u);
    EXPECT_EQ(manager.FindAssetBundle(""), nullptr) << "a nameless bundle is never found by name";

    std::vector<EngineString> names;
    AssetBundleManager::GetBundleLevelNames(*scenes, names);
    EXPECT_EQ(names.size(), 3u) << "duplicates included";

    // Another bundle's copy of a level does not take it, nor remove it when it goes.
    AssetBundle* late = Register("late", {"scenes/level2.orvex"});
    manager.UnregisterAssetBundle(*late);
    EXPECT_EQ(manager.GetLevelCount(), 2u);
    AssetBundle* assets = MakeBundle("assets");
    assets->AddEntry("scenes/level9.orvex", AssetInfo());
    manager.RegisterAssetBundle(*assets);
    EXPECT_EQ(manager.GetLevelCount(), 2u) << "only streamed-scene bundles provide levels";
    // This bundle came from MakeBundle, so TearDown does not know it and it has to be unregistered
    // here.
    manager.UnregisterAssetBundle(*assets);
}

TEST_F(AssetBundleManagerTest, LevelPathLiesUnderTheFirstArchiveNode)
{
    WriteBundleArchive(Path("scenes.bundle"),
                       {{"BuildPlayer-level1.sharedAssets", {1, 2, 3}}, {"BuildPlayer-level1", {4, 5}}},
                       false);
    auto* archive = ORVEX_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(archive->Open(Path("scenes.bundle").c_str()), kArchiveReadOk);
    AssetBundle* scenes = Register("scenes", {"Assets/level1.orvex"});
    AssetBundleManager& manager = GetAssetBundleManager();
    EXPECT_EQ(manager.GetLevelPath("level1"), "") << "no archive yet";
    scenes->m_ArchiveStorage = archive;
    // The first node is BuildPlayer-level1.sharedAssets, yet the expected path names
    // BuildPlayer-level1 as both folder and file, without the extension.
    EXPECT_STREQ(manager.GetLevelPath("level1").c_str(), "archive:/BuildPlayer-level1/BuildPlayer-level1");
    // Level names are matched by case. An unknown name gives an empty string here, while the scene
    // hook below gives null.
    EXPECT_EQ(manager.GetLevelPath("Level1"), "");

    // The scene manager's resolution of a name no build scene has.
    InstallAssetBundleSceneLookups();
    m_Manager->SetPathRemap("archive:/BuildPlayer-level1/BuildPlayer-level1", Path("unused"));
    const SceneLoadHooks& hooks = GetSceneLoadHooks();
    ASSERT_NE(hooks.getBundleLevelPath, nullptr);
    EXPECT_STREQ(hooks.getBundleLevelPath("level1"), "archive:/BuildPlayer-level1/BuildPlayer-level1");
    EXPECT_EQ(hooks.getBundleLevelPath("level2"), nullptr);
    // Detached before the test drops its own reference, so the bundle, which is still registered,
    // keeps no pointer to the released archive.
    scenes->m_ArchiveStorage = nullptr;
    archive->Release(kMemFile);
}

TEST_F(AssetBundleManagerTest, PreloadOrderIsScriptsFirstThenFileAndLocalID)
{
    {
        persisttest::KeepPersistentHooks keep;
        SerializedFileWriter writer;
        Object* made[] = {Make<TestTexture>("one"), Make<TestScript>("two"), Make<TestTexture>("three")};
        for (int i = 0; i < 3; ++i)
            writer.AddObject(*made[i], i + 1);
        ASSERT_TRUE(writer.WriteFile(Path("bundle.assets").c_str()));
        for (Object* object : made)
            DeleteObject(object);
    }
    // Slot 0 stays unused so that id[i] belongs to local ID i. The IDs come from path and local
    // ID, as the objects written above are already deleted.
    int id[4] = {0};
    for (int i = 1; i <= 3; ++i)
        id[i] = m_Manager->PathAndLocalIDToInstanceID(Path("bundle.assets"), i);
    const std::vector<int> mixed = {id[3], id[1], id[2]};
    // Given in the order 3, 1, 2: the script 2 moves to the front, then 1 and 3 follow by local
    // ID.
    EXPECT_EQ(Collect({}, mixed, false), (std::vector<int>{id[2], id[1], id[3]})) << "two is a script";
    EXPECT_EQ(Collect({}, mixed, true), (std::vector<int>{id[2]}));
    EXPECT_EQ(Collect({}, {}, false), std::vector<int>{});

    // Followed through a registered dependency: every ID once.
    AssetBundle* shared = Register("shared");
    shared->m_PreloadTable.push_back(PPtr<Object>::FromInstanceID(id[3]));
    // Asking for id[1] twice finds this entry, whose range adds id[3]. The result is 1 and 3, with
    // the repeat dropped and the unregistered name "missing" skipped.
    shared->AddEntry("assets/one.png", Preloading(0, 1, PPtr<Object>::FromInstanceID(id[1])));
    EXPECT_EQ(Collect(BundleNames({"missing", "shared"}), {id[1], id[1]}, false),
              (std::vector<int>{id[1], id[3]}));
}

TEST_F(AssetBundleManagerTest, ADependencyCycleEnds)
{
    auto* x = Make<TestTexture>("x");
    auto* y = Make<TestTexture>("y");
    AssetBundle* a = Register("a");
    AssetBundle* b = Register("b");
    a->m_Dependencies = BundleNames({"b"});
    b->m_Dependencies = BundleNames({"a"});
    b->m_PreloadTable.push_back(PPtr<Object>(y));
    b->AddEntry("assets/x.png", Preloading(0, 1, x));
    a->m_PreloadTable.push_back(PPtr<Object>(x));
    // Following x through b gives y, and y through a gives x again, while a and b name each other
    // as dependencies. Collection has to stop at the two IDs already found.
    a->AddEntry("assets/y.png", Preloading(0, 1, y));
    const std::vector<int> result = Collect(BundleNames({"b"}), {x->GetInstanceID()}, false);
    EXPECT_EQ(result.size(), 2u);
    EXPECT_NE(std::find(result.begin(), result.end(), y->GetInstanceID()), result.end());
}

TEST_F(AssetBundleManagerTest, ConcurrentCollectWhileTheMainThreadRegisters)
{
    auto* x = Make<TestTexture>("x");
    auto* y = Make<TestTexture>("y");
    // Stays registered for the whole test, so each collection yields x and y, two IDs, whether or
    // not "churn" is registered at that moment.
    AssetBundle* held = Register("held");
    held->m_PreloadTable.push_back(PPtr<Object>(y));
    held->AddEntry("assets/x.png", Preloading(0, 1, x));
    AssetBundle* churn = MakeBundle("churn");
    churn->m_IsStreamedSceneAssetBundle = true;
    churn->AddEntry("scenes/churn.orvex", AssetInfo());

    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread loader(
        [&]
        {
            const std::vector<SharedNameString> dependencies = BundleNames({"churn", "held"});
            while (!stop.load())
            {
                // Built anew each round, since the call changes the array in place.
                dynamic_array<int> ids(kMemTempAlloc);
                ids.push_back(x->GetInstanceID());
                GetAssetBundleManager().CollectPreloadData(dependencies, ids, false);
                EXPECT_EQ(ids.size(), 2u);
                rounds.fetch_add(1);
            }
        });
    AssetBundleManager& manager = GetAssetBundleManager();
    // Goes on until there have been at least 2000 registrations and 10 finished collections, so a
    // loader thread that starts late still overlaps with the changes.
    for (int i = 0; i < 2000 || rounds.load() < 10; ++i)
    {
        manager.RegisterAssetBundle(*churn);
        manager.GetLevelPath("churn");
        manager.UnregisterAssetBundle(*churn);
    }
    stop.store(true);
    // The thread uses this function's locals by reference, so it must end before they go out of
    // scope and before TearDown unregisters "held".
    loader.join();
}

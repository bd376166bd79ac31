// OrvexEngine.SceneManagement.SceneManager and Scene through the engine API's members, over
// the real scene manager with a two-scene build list and a load queue that records.
#include <cstring>
#include <string>
#include <vector>

#include "Managed/OrvexEngine/SceneManagement/SceneManager.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Resources/AsyncOperation.h"
#include "Runtime/Resources/AsyncOperationBindings.h"

namespace M = OrvexEngine;
namespace SM = OrvexEngine::SceneManagement;

namespace
{
// A scene's place here is its build index: Sample is 0 and Level1 is 1. The names expected for
// loads by index are these file names without folder and extension.
const char* const kBuildScenes[] = {"Assets/Scenes/Sample.orvex", "Assets/Scenes/Level1.orvex"};

// A load that does no work. It reports half progress until a test sets done by hand, which lets
// the test decide when the managed side sees it finish.
class QueuedLoad : public AsyncOperation
{
public:
    QueuedLoad(int mode, bool mustCompleteNextFrame)
        : loadMode(mode), completeNextFrame(mustCompleteNextFrame)
    {
    }
    bool IsDone() override { return done; }
    float GetProgress() override { return done ? 1.0f : 0.5f; }

    int loadMode;
    bool completeNextFrame;
    bool done = false;
};

struct LoadQueue
{
    std::vector<QueuedLoad*> loads; ///< each holds the queue's reference
    int unloadUnusedRequests = 0;
};
// The hooks capture nothing, so they reach the running test's queue through this pointer. SetUp
// points it at the fixture's queue and TearDown clears it, so the queueing hooks may run only
// between the two.
LoadQueue* s_Queue = nullptr;

// "Start" stands for the first scene under another name, as a path below the first folder may.
int BuildSceneIndex(const char* name)
{
    if (std::strcmp(name, "Start") == 0)
        return 0;
    // The slash in front and the extension behind make the whole file name match: "Level1" finds
    // index 1, while "Level" would look for "/Level.orvex" and find nothing. An empty name looks
    // for "/.orvex" and also ends at -1.
    for (int i = 0; i < 2; ++i)
        if (std::strstr(kBuildScenes[i], (std::string("/") + name + ".orvex").c_str()))
            return i;
    return -1;
}

void* QueueLoad(SceneRecord&, const char*, int loadMode, bool mustCompleteNextFrame)
{
    auto* load = new QueuedLoad(loadMode, mustCompleteNextFrame);
    // This reference belongs to the queue. It keeps the load alive after the managed operation is
    // destroyed, so a test can still read its count, and TearDown gives it back.
    load->Retain();
    s_Queue->loads.push_back(load);
    return load;
}

// Built once at file scope, so the address handed to the scene manager stays valid across tests.
// Hooks not assigned here keep whatever SceneLoadHooks gives them by default.
const SceneLoadHooks kHooks = []
{
    SceneLoadHooks hooks;
    hooks.getBuildSceneCount = [] { return 2; };
    hooks.getBuildScenePath = [](int index) { return kBuildScenes[index]; };
    hooks.getBuildSceneIndex = &BuildSceneIndex;
    hooks.queueLoadSceneOperation = &QueueLoad;
    hooks.queueUnloadUnusedAssets = [] { ++s_Queue->unloadUnusedRequests; };
    return hooks;
}();
} // namespace

// Gives each test a fresh scene manager wired to the recording hooks, then puts the earlier hooks
// back. Tests read results from two sides: m_Queue shows what was asked of the loader, and the
// scene manager shows which records were made.
class SceneManagerCallsTest : public InternalCallTest
{
protected:
    void SetUp() override
    {
        InternalCallTest::SetUp();
        // The hooks are copied by value before the test's own are installed. After
        // SetSceneLoadHooks the earlier ones could no longer be read from here.
        m_SavedHooks = GetSceneLoadHooks();
        m_HadManager = GetSceneManagerPtr() != nullptr;
        // Starting from a new manager gives a scene count of 0. The tests depend on that when they
        // expect no scenes at all or take the first record with GetSceneAt(0).
        DestroySceneManager();
        CreateSceneManager();
        s_Queue = &m_Queue;
        SetSceneLoadHooks(&kHooks);
    }
    void TearDown() override
    {
        SetSceneLoadHooks(&m_SavedHooks);
        DestroySceneManager();
        // A manager is left behind only if there was one before the test. It is a new one, so
        // scenes held by the earlier manager don't come back.
        if (m_HadManager)
            CreateSceneManager();
        // Drops the references QueueLoad took. Tests destroy their managed operations themselves,
        // so by now the queue's reference is the one left on each load.
        for (QueuedLoad* load : m_Queue.loads)
            load->Release();
        s_Queue = nullptr;
        InternalCallTest::TearDown();
    }

    // A null name becomes "(null)", so a handle that names no scene can be compared as a string
    // and isn't confused with a scene whose name is empty.
    static std::string NameOf(SM::Scene scene)
    {
        QuarnString* name = SM::Scene_get_name(&scene);
        return name ? ScriptingStringToUTF8(name) : "(null)";
    }

    LoadQueue m_Queue;

private:
    // The scene manager keeps the address of the hooks it is given: they outlive the test.
    static inline SceneLoadHooks m_SavedHooks;
    bool m_HadManager = false;
};

TEST_F(SceneManagerCallsTest, LoadsByNameOrIndexQueueTheSceneAndHandBackTheOperation)
{
    struct Row
    {
        const char* name; ///< null: by build index
        int32_t buildIndex;
        SM::LoadSceneMode mode;
        const char* sceneName; ///< the new record's name
        int unloadUnusedRequests;
    };
    // By name the record takes the name as given; by index the one the path gives. A single
    // load also asks for the unused assets to be cleaned up.
    const Row rows[] = {
        {"Level1", -1, SM::LoadSceneMode::Additive, "Level1", 0},
        {"Start", -1, SM::LoadSceneMode::Single, "Start", 1},
        {nullptr, 1, SM::LoadSceneMode::Additive, "Level1", 0},
        {nullptr, 0, SM::LoadSceneMode::Single, "Sample", 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name ? row.name : std::to_string(row.buildIndex));
        // Loads and clean-up requests pile up over the rows, so each row is judged by the
        // difference from these two counts.
        const size_t before = m_Queue.loads.size();
        const int unloadsBefore = m_Queue.unloadUnusedRequests;
        M::AsyncOperation* managed =
            row.name ? SM::SceneManager_LoadSceneAsync(NewScriptingStringFromUTF8(row.name), row.mode)
                     : SM::SceneManager_LoadSceneAsync(row.buildIndex, row.mode);
        ASSERT_NE(managed, nullptr);
        ASSERT_EQ(m_Queue.loads.size(), before + 1);
        QueuedLoad* load = m_Queue.loads.back();
        EXPECT_EQ(GetNativeAsyncOperation(managed), load);
        EXPECT_EQ(load->GetRefCount(), 2); // the queue's and the managed object's
        EXPECT_EQ(load->loadMode,
                  row.mode == SM::LoadSceneMode::Additive ? kLoadSceneAdditive : kLoadSceneSingle);
        EXPECT_FALSE(load->completeNextFrame);
        EXPECT_EQ(m_Queue.unloadUnusedRequests - unloadsBefore, row.unloadUnusedRequests);

        // The new record is expected at the end of the list, after whatever the earlier rows left
        // there.
        SceneRecord& record = GetSceneManager().GetSceneAt(GetSceneManager().GetSceneCount() - 1);
        EXPECT_STREQ(record.name.c_str(), row.sceneName);
        EXPECT_EQ(NameOf(SM::Scene{record.handle}), row.sceneName);
        EXPECT_FALSE(M::AsyncOperation_get_isDone(managed));
        // Changing the native load alone must change the managed answer, which shows that isDone
        // is read through to the native object and not stored at creation.
        load->done = true;
        EXPECT_TRUE(M::AsyncOperation_get_isDone(managed));
        // Destroying the managed side gives up its one reference, so the count goes from 2 to 1
        // and the queue's reference remains.
        AsyncOperation_CUSTOM_InternalDestroy(managed);
        EXPECT_EQ(load->GetRefCount(), 1);
    }
}

// Covers a name not in the list, an empty name, index 2, which is one past the last valid index,
// and a negative index. In every case the caller gets a null operation.
TEST_F(SceneManagerCallsTest, ScenesOutsideTheBuildListLoadNothing)
{
    struct Row
    {
        const char* name;
        int32_t buildIndex;
        const char* logged; ///< null: nothing
    };
    const Row rows[] = {
        {"Nowhere", -1,
         "Scene 'Nowhere' (-1) couldn't be loaded because it has not been added to the build settings"},
        {"", -1, "Scene '' (-1) couldn't be loaded"},
        {nullptr, 2, nullptr},
        {nullptr, -5, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name ? row.name : std::to_string(row.buildIndex));
        const size_t before = Logged().size();
        M::AsyncOperation* managed =
            row.name ? SM::SceneManager_LoadSceneAsync(NewScriptingStringFromUTF8(row.name),
                                                       SM::LoadSceneMode::Single)
                     : SM::SceneManager_LoadSceneAsync(row.buildIndex, SM::LoadSceneMode::Single);
        EXPECT_EQ(managed, nullptr);
        const std::vector<std::string> logged = Logged();
        if (row.logged)
        {
            ASSERT_EQ(logged.size(), before + 1);
            // The expected text is looked for as a part of the logged line, so the line may carry
            // more before or after it.
            EXPECT_NE(logged.back().find(row.logged), std::string::npos) << logged.back();
        }
    }
    // Checked once after all rows, since nothing may pile up: no load queued, no scene record left
    // behind, and no clean-up request although each row asked for a single load.
    EXPECT_TRUE(m_Queue.loads.empty());
    EXPECT_EQ(GetSceneManager().GetSceneCount(), 0);
    EXPECT_EQ(m_Queue.unloadUnusedRequests, 0);
}

TEST_F(SceneManagerCallsTest, ActiveSceneAndNamesByHandle)
{
    // Nothing active and nothing integrated: handle 0, which names no scene.
    SM::Scene none = SM::SceneManager_GetActiveScene();
    EXPECT_EQ(none.m_Handle, 0);
    EXPECT_EQ(NameOf(none), "(null)");

    M::AsyncOperation* managed =
        SM::SceneManager_LoadSceneAsync(NewScriptingStringFromUTF8("Level1"), SM::LoadSceneMode::Additive);
    ASSERT_NE(managed, nullptr);
    // This is the first record of the manager made in SetUp. Its load is not completed in this
    // test, so Level1 doesn't become active and can answer only while it is pushed as being
    // integrated. The reference is read again after another scene is created, so adding a record
    // must not move this one.
    SceneRecord& level1 = GetSceneManager().GetSceneAt(0);
    // While its load is integrated the loading scene answers; once active it does by itself.
    GetSceneManager().PushSceneBeingIntegrated(level1);
    EXPECT_EQ(SM::SceneManager_GetActiveScene().m_Handle, level1.handle);
    GetSceneManager().PopSceneBeingIntegrated();
    SceneRecord& other = GetSceneManager().CreateAndActivateScene();
    other.name = "Other";
    const SM::Scene active = SM::SceneManager_GetActiveScene();
    EXPECT_EQ(active.m_Handle, other.handle);
    EXPECT_EQ(NameOf(active), "Other");
    EXPECT_EQ(NameOf(SM::Scene{level1.handle}), "Level1");
    // With handles that aren't negative, the sum plus 1000 is larger than both, so it matches
    // neither scene.
    EXPECT_EQ(NameOf(SM::Scene{level1.handle + other.handle + 1000}), "(null)");
    AsyncOperation_CUSTOM_InternalDestroy(managed);
}

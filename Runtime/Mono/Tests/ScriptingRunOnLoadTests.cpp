// RuntimeInitializeOnLoadManager: which loads run the recorded lists, their order, and the
// stored form.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Tests/CoroutineTestScripts.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Serialize/AwakeAfterLoadQueue.h"

namespace
{
typedef std::vector<std::string> Calls;
typedef RuntimeInitializeOnLoadManager Manager;

// The fixture puts a hand-filled manager into ManagerContext, where the load hooks can reach it.
// Setup changes process-wide state, namely the assembly list, the manager slot and the class
// registration, so TearDown has to undo each of them.
class RunOnLoadTest : public CoroutineTest
{
protected:
    void SetUp() override
    {
        CoroutineTest::SetUp();
        // The recorded classes are found through the assembly list: the scripts join it.
        m_SavedImages = GetScriptingAssemblyImages();
        std::vector<ScriptingImagePtr> images = m_SavedImages;
        images.push_back(c.scripts);
        SetScriptingAssemblyImages(images);
        RegisterClass_RuntimeInitializeOnLoadManager();
        Object::BuildDerivationTable();
        InitializeClass_RuntimeInitializeOnLoadManager();
        m_Manager = static_cast<Manager*>(Object::Produce(300, 0, kMemBaseObject, kCreateObjectDefault));
        // The hooks get no manager argument, so the one under test has to be in the context slot
        // before RunLoad is called.
        SetManagerByIndex(ManagerContext::kRuntimeInitializeOnLoadManager, m_Manager);
        Fill(*m_Manager);
    }
    // The slot is cleared before the manager is deleted, so the context never holds a dangling
    // pointer. The assembly list goes back to what it was before the base fixture is torn down.
    void TearDown() override
    {
        SetManagerByIndex(ManagerContext::kRuntimeInitializeOnLoadManager, nullptr);
        DeleteObject(m_Manager);
        CleanupClass_RuntimeInitializeOnLoadManager();
        SetScriptingAssemblyImages(m_SavedImages);
        CoroutineTest::TearDown();
    }
    /// Methods 0 Engine, 1 Game, 2 Throws, 3 Missing, 4 of a class that does not exist.
    static void Fill(Manager& m)
    {
        m.m_AssemblyNames = {"Assembly-Behaviour.dll", "Elsewhere.dll"};
        m.m_NamespaceNames = {"Tests"};
        Manager::ClassInfo startup;
        startup.m_ClassName = "Startup";
        startup.m_AssemblyNameIndex = 1; // the stored assembly never decides
        Manager::ClassInfo absent;
        absent.m_ClassName = "Absent";
        m.m_ClassInfos = {startup, absent};
        for (const char* name : {"Engine", "Game", "Throws", "Missing"})
        {
            Manager::ClassMethodInfo method;
            method.m_MethodName = name;
            m.m_ClassMethodInfos.push_back(method);
        }
        Manager::ClassMethodInfo inAbsent;
        inAbsent.m_ClassIndex = 1;
        inAbsent.m_MethodName = "Engine";
        m.m_ClassMethodInfos.push_back(inAbsent);
        // These are indices into the five methods. 1 and 2 resolve, 3 and 4 name things that do
        // not exist, and 99 and -1 are out of range. The second 1 comes after all of them, so it
        // shows that the list runs to its end and that duplicates run again.
        m.m_BeforeMethodExecutionOrders = {1, 2, 3, 4, 99, -1, 1};
        m.m_BeforeOrvexMethodExecutionOrders = {0};
        m.m_AfterMethodExecutionOrders = {1};
    }
    // Fires both scene hooks by hand, with an "awake" marker between them, so the result shows on
    // which side of the awake step each method ran. The result is returned by value, so a later
    // load does not change it.
    static Calls RunLoad(int loadMode)
    {
        ScriptCalls().clear();
        AwakeAfterLoadQueue queue(kMemTempAlloc);
        GetRuntimeHooks().sceneBeforeAwake.Invoke(0, queue, loadMode);
        ScriptCalls().push_back("awake");
        GetRuntimeHooks().sceneAfterAwake.Invoke(0, queue, loadMode);
        return ScriptCalls();
    }
    Manager* m_Manager = nullptr;
    std::vector<ScriptingImagePtr> m_SavedImages;
};

TEST_F(RunOnLoadTest, OnlyTheFirstLevelsLoadRunsTheListsEngineFirst)
{
    for (int mode : {0, 1, 5})
        EXPECT_EQ(RunLoad(mode), Calls{"awake"}) << mode;
    ScriptingLogCapture log;
    // The Orvex list {0} gives Engine. The before list gives Game, Throws and the repeated Game.
    // After the marker, the after list {1} gives Game once more.
    for (int mode : {2, 4})
        EXPECT_EQ(RunLoad(mode), (Calls{"Startup.Engine", "Startup.Game", "Startup.Throws", "Startup.Game",
                                        "awake", "Startup.Game"}))
            << "a throwing method does not stop its list; bad indices and missing names are skipped";
    EXPECT_FALSE(log.Get().empty()) << "the exception is logged";

    // With an empty slot the hooks still fire but run nothing. The fixture keeps its own pointer,
    // so TearDown can still delete the manager.
    SetManagerByIndex(ManagerContext::kRuntimeInitializeOnLoadManager, nullptr);
    EXPECT_EQ(RunLoad(2), Calls{"awake"});
}

TEST_F(RunOnLoadTest, StoredFormRoundTrips)
{
    const scripttest::Bytes bytes = scripttest::Write(*m_Manager);
    auto* copy = static_cast<Manager*>(Object::Produce(300, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_TRUE(scripttest::Read<StreamedBinaryReader>(*copy, bytes));
    EXPECT_EQ(copy->m_AssemblyNames, m_Manager->m_AssemblyNames);
    // Four methods come from the loop in Fill and one from the absent class. This is an ASSERT
    // because index 3 is read next.
    ASSERT_EQ(copy->m_ClassMethodInfos.size(), 5u);
    EXPECT_EQ(copy->m_ClassMethodInfos[3].m_MethodName, "Missing");
    EXPECT_EQ(copy->m_ClassInfos[0].m_AssemblyNameIndex, 1);
    EXPECT_EQ(copy->m_BeforeMethodExecutionOrders, m_Manager->m_BeforeMethodExecutionOrders);
    // Writing the copy again and comparing bytes also covers the fields that have no check of
    // their own above.
    const scripttest::Bytes again = scripttest::Write(*copy);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()));
    // Every string is padded to four bytes, so the whole form is too.
    EXPECT_EQ(bytes.size() % 4, 0u);
    const TypeTree tree = scripttest::TreeOf(*m_Manager);
    EXPECT_TRUE(scripttest::ReadWithTree(*copy, tree, bytes));
    DeleteObject(copy);
}
} // namespace

/*
 * Checks the native table of engine classes and methods that is filled from the loaded managed
 * assemblies. The first test walks every entry through the table's own macro list and demands that
 * none is null. The second replaces the process-wide assembly list with one lacking the engine,
 * follows the rebuild and its log, then restores the list. That restore matters to later tests,
 * since the table and the images are shared by the whole process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Managed/OrvexEngine/HostData.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/StackTraceUtility.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"

namespace
{
/// Names of the entries a table left null.
std::vector<std::string> MissingEntries(const CommonScriptingClasses& table)
{
    std::vector<std::string> missing;
// Expands to one null test per class entry, and to a readable name for the failure report.
#define ORVEX_CHECK_CLASS(member, ns, name)                                                                  \
    if (!table.member)                                                                                       \
        missing.push_back(std::string(ns) + "." + name);
#define ORVEX_CHECK_METHOD(member, ns, klass, name)                                                          \
    if (!table.member)                                                                                       \
        missing.push_back(std::string(ns) + "." + klass + "::" + name);
    // The list takes two macros for classes and two for methods; passing the same check twice
    // treats both kinds alike.
    ORVEX_COMMON_SCRIPTING_CLASSES(ORVEX_CHECK_CLASS, ORVEX_CHECK_CLASS, ORVEX_CHECK_METHOD,
                                   ORVEX_CHECK_METHOD)
#undef ORVEX_CHECK_CLASS
#undef ORVEX_CHECK_METHOD
    return missing;
}

size_t Count(const ScriptingLogCapture& log, const std::string& message)
{
    // Compares the whole message, so a similar report for another type is not counted.
    return std::count_if(log.Get().begin(), log.Get().end(),
                         [&](const CapturedLogEntry& e) { return e.message == message; });
}

TEST(CommonScriptingClassesTest, EveryEntryIsFoundInTheEngineAssembly)
{
    GetManagedTestWorld();
    const CommonScriptingClasses& table = GetCommonScriptingClasses();
    // Without an assembly load in between, a second call returns the same table.
    EXPECT_EQ(&GetCommonScriptingClasses(), &table);
    // Pins the size of the list; adding or removing an entry needs this number changed too.
    EXPECT_EQ(GetCommonScriptingClassesEntryCount(), 121);
    // Compared with an empty list instead of testing a count, so a failure prints the missing
    // names.
    EXPECT_EQ(MissingEntries(table), std::vector<std::string>());
    EXPECT_EQ(table.object, QuarnClassOf<OrvexEngine::Object>);
    EXPECT_EQ(GetScriptingMethodClass(table.extractStackTrace), QuarnClassOf<OrvexEngine::StackTraceUtility>);
    EXPECT_EQ(std::string(GetScriptingClassNamespace(table.gcScoreData)),
              "OrvexEngine.SocialPlatforms.GameCenter");
    // The stack-trace helpers of the exception report come from the table.
    EXPECT_EQ(GetScriptingStackTraceMethods().postprocessStacktrace, table.postprocessStacktrace);
    EXPECT_EQ(GetScriptingStackTraceMethods().setProjectFolder, table.setProjectFolder);
}

TEST(CommonScriptingClassesTest, RebuiltWhenAssembliesLoadAndMissingEntriesReported)
{
    const ManagedTestWorld& w = GetManagedTestWorld();
    // A copy, because the list is about to be replaced.
    const std::vector<ScriptingImagePtr> saved = GetScriptingAssemblyImages();
    // Registers the rebuild, whichever test built the table first.
    GetCommonScriptingClasses();

    // An assembly list without the engine assembly: the logging entries report their miss
    // once each, the quiet ones say nothing.
    SetScriptingAssemblyImages({w.probes});
    const CommonScriptingClasses* before = nullptr;
    {
        ScriptingLogCapture log;
        CoreScriptingClasses core;
        // Setting the images is followed by a core load, during which the table is rebuilt. The
        // capture is opened first so that it sees the reports of that load.
        LoadCoreScriptingClasses(core);
        before = &GetCommonScriptingClasses();
        EXPECT_EQ(before->hostData, nullptr);
        EXPECT_EQ(before->vector3, nullptr);
        // Both classes are null here, yet HostData reports its miss and Vector3 stays quiet.
        EXPECT_EQ(Count(log, "Unable to find type [OrvexEngine.dll]OrvexEngine.HostData"), 1u);
        EXPECT_EQ(Count(log, "Unable to find type [OrvexEngine.dll]OrvexEngine.Vector3"), 0u);
        EXPECT_EQ(
            Count(
                log,
                "Unable to find method ExtractStackTrace in [OrvexEngine.dll]OrvexEngine.StackTraceUtility"),
            1u);
        EXPECT_EQ(Count(log, "Unable to find method OnAfterDeserialize in "
                             "[OrvexEngine.dll]OrvexEngine.ISerializationCallbackReceiver"),
                  0u);
    }

    // The load of the real list builds a fresh table pointing at the loaded classes.
    SetScriptingAssemblyImages(saved);
    CoreScriptingClasses core;
    LoadCoreScriptingClasses(core);
    const CommonScriptingClasses& after = GetCommonScriptingClasses();
    // Compares addresses; the old table is not read again after the rebuild.
    EXPECT_NE(&after, before);
    EXPECT_EQ(after.hostData, QuarnClassOf<OrvexEngine::HostData>);
    EXPECT_EQ(after.vector3, QuarnClassOf<OrvexEngine::Vector3>);
}
} // namespace

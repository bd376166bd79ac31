/*
 * Checks how scripting classes and methods are found by namespace and name, which lookups log a
 * miss, and how the table of core classes is filled. Lookups try the core library first and then
 * the loaded assemblies in order; the assembly name in the call does not steer the search but
 * appears in the error text. Loading the core classes also runs the registered after-load
 * callbacks. Those registrations and the classes declared here outlast a single test, so they sit
 * behind statics and the callback checks compare differences, not totals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Mono/Tests/ScriptingTestAssembly.h"

namespace
{
class ScriptingClassLookupTest : public ::testing::Test
{
protected:
    const ScriptingTestAssemblies& t = GetScriptingTestAssemblies();

    // Compares whole messages, so text that merely contains the wanted message is not counted.
    static size_t Count(const ScriptingLogCapture& log, const std::string& message)
    {
        return std::count_if(log.Get().begin(), log.Get().end(),
                             [&](const CapturedLogEntry& e) { return e.message == message; });
    }
};

struct ShadowBoolean : QuarnObject
{
};
struct GenericThing : QuarnObject
{
};

TEST_F(ScriptingClassLookupTest, CoreLibraryFirstThenAssemblyListOrder)
{
    // A class with the same full name as a core one, placed in the game image. The "Boolean" case
    // below shows that it loses to the core library.
    static QuarnClass* shadowBoolean = QuarnDeclareClass<ShadowBoolean>(t.game, "System", "Boolean");
    ASSERT_NE(shadowBoolean, nullptr);

    struct Case
    {
        const char* ns;
        const char* name;
        QuarnClass* expected;
    };
    const Case cases[] = {
        {"System", "String", quarn_corlib().stringClass}, // whatever assembly the caller names
        {"System", "Boolean", quarn_corlib().booleanClass},
        {"Game", "Shadow", t.shadowFirst},
        {"Game", "SecondOnly", t.secondOnly}, // past the assembly that failed to open
        {"OrvexEngine", "OrvexException", t.engineException},
        {"Game", "Missing", nullptr},
        {"game", "Thing", nullptr},
    };
    // The same assembly name goes with every case, although most of the classes live elsewhere.
    // That is how the table shows that the name does not restrict the search.
    for (const Case& c : cases)
        EXPECT_EQ(FindScriptingClass("OrvexEngine.dll", c.ns, c.name), c.expected) << c.ns << "." << c.name;
}

TEST_F(ScriptingClassLookupTest, LoggingLookupsReportEachMissOnce)
{
    ScriptingLogCapture log;
    EXPECT_EQ(RequireScriptingClass("Assembly-Game.dll", "Game", "Missing"), nullptr);
    // The class exists and only the method is missing, so one line is logged, about the method.
    EXPECT_FALSE(RequireScriptingMethod("Assembly-Game.dll", "Game", "Thing", "Nope"));
    EXPECT_EQ(RequireScriptingClass("Assembly-Game.dll", "Game", "Thing"), t.thing);
    // BaseOnly is declared by the base class, so this lookup succeeds by climbing and logs
    // nothing.
    EXPECT_TRUE(RequireScriptingMethod("Assembly-Game.dll", "Game", "ThingChild", "BaseOnly"));
    // Fatal, because the entries are indexed next.
    ASSERT_EQ(log.Get().size(), 2u);
    EXPECT_EQ(log.Get()[0].message, "Unable to find type [Assembly-Game.dll]Game.Missing");
    EXPECT_EQ(log.Get()[1].message, "Unable to find method Nope in [Assembly-Game.dll]Game.Thing");
    EXPECT_EQ(log.Get()[0].type, kLogTypeError);

    // The quiet forms say nothing.
    EXPECT_EQ(FindScriptingClass("x", "Game", "Missing"), nullptr);
    EXPECT_FALSE(FindScriptingMethod("x", "Game", "Missing", "Run"));
    // A null class is an ordinary miss, so the result of a failed class lookup can be passed
    // straight in.
    EXPECT_FALSE(FindScriptingMethodWithFlags(nullptr, "Run", 0));
    EXPECT_EQ(log.Get().size(), 2u);
}

TEST_F(ScriptingClassLookupTest, MethodBelowClassStopsBeforeTheStopClass)
{
    // The stop class is itself excluded: BaseOnly is declared by the stop class and is not found.
    // With null as the stop class the search runs through all the parents.
    EXPECT_FALSE(FindScriptingMethodBelowClass("BaseOnly", t.child, t.thing));
    EXPECT_EQ(GetScriptingMethodClass(FindScriptingMethodBelowClass("BaseOnly", t.child, nullptr)), t.thing);
    EXPECT_EQ(GetScriptingMethodClass(FindScriptingMethodBelowClass("Run", t.child, t.thing)), t.child);
    // Each level alone: the child's open generic does not hide the base's closed one.
    EXPECT_EQ(GetScriptingMethodClass(FindScriptingMethodBelowClass("Generic", t.child, nullptr)), t.thing);
}

TEST_F(ScriptingClassLookupTest, SkipsOpenGenericDefinitions)
{
    static QuarnClass* generic =
        QuarnDeclareClass<GenericThing>(t.game, "Game", "GenericThing`1").Parent(t.thing).GenericDefinition();
    // The walk goes up from the open generic to its first parent that is not one. Reaching the
    // stop class ends it first, even if that class is an open generic, and a class that is not
    // generic is returned unchanged.
    EXPECT_EQ(SkipGenericDefinitionClasses(generic, nullptr), t.thing);
    EXPECT_EQ(SkipGenericDefinitionClasses(generic, generic), generic);
    EXPECT_EQ(SkipGenericDefinitionClasses(t.child, nullptr), t.child);
}

// Callbacks are plain functions without a user argument, so their results have to go through
// globals.
int g_AfterLoadRuns = 0;
bool g_SixtyFifthRan = false;
void CountAfterLoad()
{
    ++g_AfterLoadRuns;
}
void SixtyFifth()
{
    g_SixtyFifthRan = true;
}
// Registration takes a pair of callbacks; this one only fills the second place.
void BeforeUnload() {}

// The callback lists live for the process, so this is the one test that fills them.
TEST_F(ScriptingClassLookupTest, AfterLoadCallbacksAndCoreClasses)
{
    // Must exist before the registrations, or the overflow message would be missed.
    ScriptingLogCapture log;
    // Other tables of the process may hold slots already: 65 registrations overflow
    // whatever is left, and the one past the end must never run.
    static bool s_Registered = false;
    // A repeated run in the same process skips this, since the slots filled the first time stay
    // filled.
    if (!s_Registered)
    {
        s_Registered = true;
        for (int i = 0; i < 64; ++i)
            RegisterScriptingClassCallbacks(&CountAfterLoad, &BeforeUnload);
        // If other code already holds slots, some of the 64 before this one overflow too. Hence at
        // least one message is expected, not exactly one.
        RegisterScriptingClassCallbacks(&SixtyFifth, &BeforeUnload);
        EXPECT_GE(Count(log, "Callback registration failed. Increase kMaxCallback."), 1u);
    }

    // The counter keeps its value between runs, so only the increase caused by this load is
    // checked.
    const int runsBefore = g_AfterLoadRuns;
    CoreScriptingClasses core;
    LoadCoreScriptingClasses(core);
    // Every accepted callback runs once per load.
    EXPECT_GE(g_AfterLoadRuns - runsBefore, 1);
    // The upper limit of 64 is reached when no other code held a slot; a callback that ran twice
    // could exceed it.
    EXPECT_LE(g_AfterLoadRuns - runsBefore, 64);
    EXPECT_FALSE(g_SixtyFifthRan);

    const QuarnCorlib& c = quarn_corlib();
    EXPECT_EQ(core.engineImage, t.engine);
    EXPECT_EQ(core.string, c.stringClass);
    EXPECT_EQ(core.int32, c.int32Class);
    EXPECT_EQ(core.systemObject, c.objectClass);
    EXPECT_EQ(core.enumClass, c.enumClass);
    ASSERT_EQ(core.floatSingle, c.singleClass);
    // Equal pointers here mean that asking twice for the array class of one element type gives one
    // and the same class.
    EXPECT_EQ(core.floatSingleArray, GetScriptingArrayClass(c.singleClass, 1));

    // Whatever the core library lacks is logged by name and left null; nothing else is.
    struct Named
    {
        ScriptingClassPtr klass;
        const char* fullName;
    };
    const Named named[] = {
        {core.iEnumerator, "System.Collections.IEnumerator"},
        {core.multicastDelegate, "System.MulticastDelegate"},
        {core.hashtable, "System.Collections.Hashtable"},
        {core.arrayList, "System.Collections.ArrayList"},
        {core.iList, "System.Collections.IList"},
        {core.iDictionary, "System.Collections.IDictionary"},
        {core.dateTime, "System.DateTime"},
        {core.boolean, "System.Boolean"},
    };
    // The check holds whether or not the core library has a class: a pointer that was found
    // requires no message, and a null one requires exactly one.
    for (const Named& n : named)
        EXPECT_EQ(Count(log, std::string("Unable to find type [mscorlib.dll]") + n.fullName),
                  n.klass ? 0u : 1u)
            << n.fullName;
    // Method lookups follow the same rule on their own account, so a null method needs its own
    // message apart from any about its class.
    EXPECT_EQ(Count(log, "Unable to find method MoveNext in [mscorlib.dll]System.Collections.IEnumerator"),
              core.iEnumeratorMoveNext ? 0u : 1u);
    EXPECT_EQ(Count(log, "Unable to find method Dispose in [mscorlib.dll]System.IDisposable"),
              core.iDisposableDispose ? 0u : 1u);
}
} // namespace

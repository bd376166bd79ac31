/*
 * Starts the managed runtime and declares three small assemblies whose method bodies are the
 * native functions below. The first call to GetScriptingTestAssemblies runs Declare, which
 * registers the assemblies, builds their classes, and then installs the assembly list and the
 * stack-trace methods; later calls return the same result. The StackTraceUtility bodies read their
 * flags from GetTestStackTraceBehaviour on each call, so a test can make them throw without
 * declaring anything again. That state and the recorded folder calls last for the whole process,
 * so a test that changes a flag has to set it back.
 */
#include "Runtime/Mono/Tests/ScriptingTestAssembly.h"

#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
struct TestEngineObject : QuarnObject
{
    int32_t instanceID;
    void* cachedPtr;
};
struct TestEngineException : QuarnException
{
};
struct TestStackTraceUtility : QuarnObject
{
};
struct TestShadowFirst : QuarnObject
{
};
struct TestShadowSecond : QuarnObject
{
};
struct TestSecondOnly : QuarnObject
{
};
struct TestThrowingCtor : QuarnObject
{
};

// Copies the text before freeing the runtime's buffer. A null buffer becomes an empty string.
std::string ToUTF8(QuarnString* s)
{
    char* text = quarn_string_to_utf8(s);
    std::string out = text ? text : "";
    quarn_free(text);
    return out;
}

// The managed bodies of the test StackTraceUtility.
QuarnString* Utility_ExtractStackTrace()
{
    if (GetTestStackTraceBehaviour().extractThrows)
        quarn_raise_exception(quarn_not_supported_exception("extract"));
    return quarn_string_new(GetTestStackTraceBehaviour().extractedTrace.c_str());
}
QuarnString* Utility_PostprocessStacktrace(QuarnString* raw, bool full)
{
    if (GetTestStackTraceBehaviour().postprocessThrows)
        quarn_raise_exception(quarn_not_supported_exception("postprocess"));
    // The prefix shows which flag arrived, and the rest shows the input. A raw trace "abc" becomes
    // "P:abc" when full is true and "p:abc" when it is false.
    return quarn_string_new(((full ? "P:" : "p:") + ToUTF8(raw)).c_str());
}
void Utility_ExtractStringFromExceptionInternal(QuarnObject* exception, QuarnString** message,
                                                QuarnString** trace)
{
    // Raised before either output is assigned, to imitate a helper that fails while it is
    // describing another exception.
    if (GetTestStackTraceBehaviour().exceptionStringThrows)
        quarn_raise_exception(quarn_invalid_cast_exception("nested"));
    // The cast is unchecked, so the caller has to pass an exception object. Its message is handed
    // on as the same string object, while the trace is a new string: "X" becomes "T:X".
    auto* ex = static_cast<QuarnException*>(exception);
    *message = ex->message;
    *trace = quarn_string_new(("T:" + ToUTF8(ex->stackTrace)).c_str());
}
void Utility_SetProjectFolder(QuarnString* folder)
{
    ++GetTestProjectFolderCalls().count;
    // Only the last folder is kept, while the count covers every call.
    GetTestProjectFolderCalls().folder = ToUTF8(folder);
}

// The bodies are empty because only the names and parameter lists matter to method search. Run,
// for example, takes no argument or one on the base class and two on the child.
void Thing_Run0(TestThing*) {}
void Thing_Run1(TestThing*, int32_t) {}
void Thing_Static0() {}
void Thing_Generic(TestThing*) {}
void Thing_BaseOnly(TestThing*) {}
void Child_Generic(TestThingChild*) {}
void Child_Run2(TestThingChild*, int32_t, int32_t) {}
void Child_Static1(int32_t) {}
void ThrowingCtor_ctor(TestThrowingCtor*)
{
    quarn_raise_exception(quarn_not_supported_exception("ctor failed"));
}
void EngineException_ctor(TestEngineException*) {}

// The runtime has to be started before the core classes are fetched or an assembly is registered.
// The bridge's lists are installed last, when the classes they refer to exist.
ScriptingTestAssemblies Declare()
{
    quarn_init("Quarn Root Domain");
    ScriptingTestAssemblies t{};
    const QuarnCorlib& core = quarn_corlib();
    t.engine = quarn_assembly_image(quarn_register_assembly("OrvexEngine.dll"));
    t.game = quarn_assembly_image(quarn_register_assembly("Assembly-Game.dll"));
    t.second = quarn_assembly_image(quarn_register_assembly("Assembly-Second.dll"));

    t.engineObject = QuarnDeclareClass<TestEngineObject>(t.engine, "OrvexEngine", "Object")
                         .Field("m_InstanceID", &TestEngineObject::instanceID, kQuarnFieldPrivate)
                         .Field("m_CachedPtr", &TestEngineObject::cachedPtr, kQuarnFieldPrivate);
    t.engineException = QuarnDeclareClass<TestEngineException>(t.engine, "OrvexEngine", "OrvexException")
                            .Parent(core.systemExceptionClass)
                            .Method(".ctor", &EngineException_ctor);
    t.stackTraceUtility =
        QuarnDeclareClass<TestStackTraceUtility>(t.engine, "OrvexEngine", "StackTraceUtility")
            .StaticMethod("ExtractStackTrace", &Utility_ExtractStackTrace)
            .StaticMethod("PostprocessStacktrace", &Utility_PostprocessStacktrace)
            .StaticMethod("ExtractStringFromExceptionInternal", &Utility_ExtractStringFromExceptionInternal)
            .StaticMethod("SetProjectFolder", &Utility_SetProjectFolder);

    // Declaration order is the search order: overloads and an open generic come first.
    t.thing = QuarnDeclareClass<TestThing>(t.game, "Game", "Thing")
                  .Field("value", &TestThing::value)
                  .Field("label", &TestThing::label)
                  .Method("Generic", &Thing_Generic)
                  .Method("Run", &Thing_Run1)
                  .Method("Run", &Thing_Run0)
                  .StaticMethod("Make", &Thing_Static0)
                  .Method("BaseOnly", &Thing_BaseOnly);
    // The child reuses the base's names with other shapes: an open generic Generic, a two-argument
    // Run and a one-argument static Make. BaseOnly is not declared here, so a search from the
    // child has to go on to the parent to find it.
    t.child = QuarnDeclareClass<TestThingChild>(t.game, "Game", "ThingChild")
                  .Parent(t.thing)
                  .Field("extra", &TestThingChild::extra)
                  .Method("Generic", &Child_Generic)
                  .OpenGeneric()
                  .Method("Run", &Child_Run2)
                  .StaticMethod("Make", &Child_Static1);
    // Has the namespace and name of the framework's generic list but lives in the game assembly,
    // so a check by name alone would take it for the real one.
    t.fakeList = QuarnDeclareClass<TestFakeList>(t.game, "System.Collections.Generic", "List`1")
                     .Field("first", &TestFakeList::first)
                     .Field("items", &TestFakeList::items);
    // Two images define Game.Shadow, so which one a lookup finds depends on the image it starts
    // with or the list order. SecondOnly exists only behind the null entry of that list, so a
    // search has to get past that entry to reach it.
    t.shadowFirst = QuarnDeclareClass<TestShadowFirst>(t.game, "Game", "Shadow");
    t.shadowSecond = QuarnDeclareClass<TestShadowSecond>(t.second, "Game", "Shadow");
    t.secondOnly = QuarnDeclareClass<TestSecondOnly>(t.second, "Game", "SecondOnly");
    t.throwingCtor = QuarnDeclareClass<TestThrowingCtor>(t.game, "Game", "ThrowingCtor")
                         .Method(".ctor", &ThrowingCtor_ctor);

    // A null entry stands for an assembly that failed to open.
    SetScriptingAssemblyImages({t.engine, t.game, nullptr, t.second});
    // The numbers are parameter counts and have to match the native signatures above: 0, 2, 3 and
    // 1. If a body gains or loses a parameter, its count here has to change too.
    ScriptingStackTraceMethods methods;
    methods.extractStackTrace = FindScriptingMethodByName(t.stackTraceUtility, "ExtractStackTrace", 0);
    methods.postprocessStacktrace =
        FindScriptingMethodByName(t.stackTraceUtility, "PostprocessStacktrace", 2);
    methods.extractStringFromExceptionInternal =
        FindScriptingMethodByName(t.stackTraceUtility, "ExtractStringFromExceptionInternal", 3);
    methods.setProjectFolder = FindScriptingMethodByName(t.stackTraceUtility, "SetProjectFolder", 1);
    SetScriptingStackTraceMethods(methods);
    return t;
}
} // namespace

TestStackTraceBehaviour& GetTestStackTraceBehaviour()
{
    static TestStackTraceBehaviour s_Behaviour;
    return s_Behaviour;
}

TestProjectFolderCalls& GetTestProjectFolderCalls()
{
    static TestProjectFolderCalls s_Calls;
    return s_Calls;
}

// The local static makes Declare run once, on first use, so the runtime is not started and the
// assemblies are not registered a second time.
const ScriptingTestAssemblies& GetScriptingTestAssemblies()
{
    static const ScriptingTestAssemblies s_Assemblies = Declare();
    return s_Assemblies;
}

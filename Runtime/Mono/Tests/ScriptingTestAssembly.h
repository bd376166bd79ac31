#pragma once
// Small managed assemblies for the bridge's tests: an engine API assembly with the engine's
// exception class and a scriptable StackTraceUtility, a game assembly with a class
// hierarchy for method search, and a second game assembly that shadows one of its classes.
#include <string>

#include "Platform/Quarn/QuarnRegistration.h"

struct TestThing : QuarnObject
{
    int32_t value;
    QuarnString* label;
};

struct TestThingChild : TestThing
{
    int32_t extra;
};

struct TestFakeList : QuarnObject
{
    QuarnObject* first;
    QuarnArray* items;
};

/// How the managed StackTraceUtility of the test engine assembly behaves.
struct TestStackTraceBehaviour
{
    std::string extractedTrace = "Game.Thing:Update ()";
    bool extractThrows = false;
    bool postprocessThrows = false;
    bool exceptionStringThrows = false;
};

/// What SetProjectFolder received over the whole process.
struct TestProjectFolderCalls
{
    int count = 0;
    std::string folder;
};

struct ScriptingTestAssemblies
{
    QuarnImage* engine;
    QuarnImage* game;
    QuarnImage* second;
    QuarnClass* engineObject;
    QuarnClass* engineException;
    QuarnClass* stackTraceUtility;
    QuarnClass* thing;
    QuarnClass* child;
    QuarnClass* fakeList;
    QuarnClass* shadowFirst;  ///< "Game"."Shadow" in the game assembly
    QuarnClass* shadowSecond; ///< the same name in the second assembly
    QuarnClass* secondOnly;
    QuarnClass* throwingCtor;
};

/// Starts the runtime once per process, declares the assemblies and installs them as the
/// assembly list (engine, game, a failed one, second) and the stack-trace helpers.
const ScriptingTestAssemblies& GetScriptingTestAssemblies();
TestStackTraceBehaviour& GetTestStackTraceBehaviour();
TestProjectFolderCalls& GetTestProjectFolderCalls();

#pragma once
// Scripts for the coroutine, delayed-invocation and script-utility tests: the engine's yield
// classes declared into the bridge tests' engine assembly, an enumerator class whose steps
// are C++ functions, and a runner script whose methods record their calls. A virtual clock
// drives the delayed-call passes of a frame.
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Mono/Tests/BehaviourTestWorld.h"

/// One step of a test enumerator: runs inside MoveNext and gives the value it yields.
typedef std::function<QuarnObject*()> RoutineStep;

struct CoroutineTestClasses
{
    QuarnClass* coroutine;
    QuarnClass* waitForSeconds;
    QuarnClass* waitForFixedUpdate;
    QuarnClass* waitForEndOfFrame;
    QuarnClass* asyncOperation;
    QuarnClass* www;
    QuarnClass* routine;           ///< IEnumerator over RoutineSteps
    QuarnClass* runner;            ///< "Walk" (IEnumerator), "Ping", "ping", "Hello"(object), "Die"
    QuarnClass* pingableInterface; ///< Tests.IPingable
    QuarnClass* pingable;          ///< a script implementing it
    QuarnClass* transformNamed;    ///< Tests.Transform, a script named like an engine class
    QuarnClass* componentList;     ///< laid out as the core library's List: items, size, version
    QuarnClass* startup;           ///< static "Engine", "Game", "Throws" (records "Startup.<name>")
};

/// The managed List shape the component search fills.
struct TestComponentList : QuarnObject
{
    QuarnArray* items;
    int32_t size;
    int32_t version;
};

/// Declares once per process and rebuilds the common class table over the new classes.
const CoroutineTestClasses& GetCoroutineTestClasses();

/// A new enumerator: MoveNext records "<name>:<step>" and runs step i, false after the last.
QuarnObject* NewRoutine(const std::string& name, std::vector<RoutineStep> steps);
/// What the runner's "Walk" returns next.
void SetNextWalk(const std::string& name, std::vector<RoutineStep> steps);
QuarnObject* NewWaitForSeconds(float seconds);
QuarnObject* NewYield(QuarnClass* klass);
/// A managed AsyncOperation pointing at the native operation.
QuarnObject* NewManagedAsyncOperation(void* operation);
/// A managed WWW holding the native request.
QuarnObject* NewManagedWWW(void* request);

class CoroutineTest : public BehaviourTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// The frame advances by dt; then the pass after the Update behaviours.
    void NextFrame(double dt = 0.02);
    static void FixedPass();
    static void EndOfFramePass();

    const CoroutineTestClasses& k = GetCoroutineTestClasses();
};

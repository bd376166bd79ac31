/*
 * Declares managed yield and script classes whose bodies are C++ functions, and drives delayed
 * calls from a virtual clock. NewRoutine puts a list of steps into a process-wide table and
 * returns a managed object that holds its index; MoveNext finds the steps again through that
 * index. Script bodies report to ScriptCalls(), so a test can compare the order of calls. The
 * fixture installs hooks and clock in SetUp, moves time in NextFrame and empties the step table in
 * TearDown, so no routine may be advanced after its own test.
 */
#include "Runtime/Mono/Tests/CoroutineTestScripts.h"

#include <map>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Tests/ScriptingTestAssembly.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Resources/AsyncOperationCoroutines.h"

namespace
{
struct TestCoroutine : QuarnObject
{
    QuarnIntPtr m_Ptr;
};
struct TestWaitForSeconds : QuarnObject
{
    float m_Seconds;
};
struct TestWaitForFixedUpdate : QuarnObject
{
};
struct TestWaitForEndOfFrame : QuarnObject
{
};
struct TestAsyncOperation : QuarnObject
{
    QuarnIntPtr m_Ptr;
};
struct TestWWW : QuarnObject
{
    QuarnIntPtr m_Ptr;
};
struct TestRoutine : QuarnObject
{
    // Index into Programs(); it means nothing once TearDown has cleared the table.
    int32_t program;
    // Index of the next step to run; it stays at the number of steps once the routine is over.
    int32_t step;
    QuarnObject* current;
};
struct TestRunner : TestWrapper
{
};
// Has no body because its one use is as the C++ type argument of the interface declaration in
// Declare().
struct PingableTag;

struct Program
{
    std::string name;
    std::vector<RoutineStep> steps;
};
// Entries are appended or cleared all at once, so a stored index stays right when the vector
// reallocates, where a stored pointer would not.
std::vector<Program>& Programs()
{
    static std::vector<Program> s_Programs;
    return s_Programs;
}
// Copied by each call of Walk and not used up, so two calls give two separate routines with the
// same steps.
Program s_NextWalk;

double s_Time = 0;
int s_Frame = 0;
double ReadTime()
{
    return s_Time;
}
int ReadFrame()
{
    return s_Frame;
}

// Records before the bounds check, so the call that ends the routine is logged too: a routine "A"
// with two steps leaves A:0, A:1 and then A:2, the last one returning false.
bool Routine_MoveNext(TestRoutine* self)
{
    // Copied out: a step may start routines, which grows the table.
    const Program program = Programs()[size_t(self->program)];
    ScriptCalls().push_back(program.name + ":" + std::to_string(self->step));
    if (size_t(self->step) >= program.steps.size())
        return false;
    // The index moves on before the step runs, so a step that raises, or that advances this same
    // routine, is not run a second time.
    const int32_t step = self->step++;
    self->current = program.steps[size_t(step)]();
    return true;
}

// Repeated reads give the same object. After the end it is still the last step's value, because
// the false return leaves current alone.
QuarnObject* Routine_Current(TestRoutine* self)
{
    return self->current;
}

// Declared as the class's Finalize, so finalising the managed handle is what releases the engine's
// coroutine.
void Coroutine_Finalize(TestCoroutine* self)
{
    Coroutine_CUSTOM_ReleaseCoroutine(self);
}

QuarnObject* Runner_Walk(TestRunner*)
{
    return NewRoutine(s_NextWalk.name, s_NextWalk.steps);
}
// Also serves the Pingable class: TestRunner adds no fields to TestWrapper, so both have cachedPtr
// at the same place. A wrapper without a native object records "?:Ping" instead of being read
// through.
void Runner_Ping(TestRunner* self)
{
    auto* behaviour = static_cast<MonoBehaviour*>(self->cachedPtr);
    ScriptCalls().push_back(std::string(behaviour ? behaviour->GetName() : "?") + ":Ping");
}
// The record differs from Ping's only in case, which shows a test which of the two a lookup by
// name has picked.
void Runner_LowerPing(TestRunner* self)
{
    auto* behaviour = static_cast<MonoBehaviour*>(self->cachedPtr);
    ScriptCalls().push_back(std::string(behaviour ? behaviour->GetName() : "?") + ":ping");
}
// Records whether an argument arrived, not which one.
void Runner_Hello(TestRunner* self, QuarnObject* argument)
{
    auto* behaviour = static_cast<MonoBehaviour*>(self->cachedPtr);
    ScriptCalls().push_back(std::string(behaviour ? behaviour->GetName() : "?") + ":Hello" +
                            (argument ? "(arg)" : "(null)"));
}

// Needs a live native behaviour. The name is recorded first because the behaviour goes away
// together with its GameObject.
void Runner_Die(TestRunner* self)
{
    auto* behaviour = static_cast<MonoBehaviour*>(self->cachedPtr);
    ScriptCalls().push_back(std::string(behaviour->GetName()) + ":Die");
    DestroyObjectImmediate(behaviour->GetGameObjectPtr());
}

void Startup_Engine()
{
    ScriptCalls().push_back("Startup.Engine");
}
void Startup_Game()
{
    ScriptCalls().push_back("Startup.Game");
}
// Records before raising, so the log shows that the method was reached.
void Startup_Throws()
{
    ScriptCalls().push_back("Startup.Throws");
    quarn_raise_exception(quarn_not_supported_exception("run-on-load failed"));
}

// The two assembly getters run first because the images and base classes used below come from
// them.
CoroutineTestClasses Declare()
{
    const ScriptingTestAssemblies& t = GetScriptingTestAssemblies();
    const BehaviourTestClasses& b = GetBehaviourTestClasses();
    const QuarnCorlib& core = quarn_corlib();
    CoroutineTestClasses k{};
    QuarnImage* engine = t.engine;
    k.coroutine = QuarnDeclareClass<TestCoroutine>(engine, "OrvexEngine", "Coroutine")
                      .Field("m_Ptr", &TestCoroutine::m_Ptr, kQuarnFieldPrivate)
                      .Virtual("Finalize", &Coroutine_Finalize, kQuarnMethodPrivate);
    k.waitForSeconds = QuarnDeclareClass<TestWaitForSeconds>(engine, "OrvexEngine", "WaitForSeconds")
                           .Field("m_Seconds", &TestWaitForSeconds::m_Seconds, kQuarnFieldPrivate);
    k.waitForFixedUpdate =
        QuarnDeclareClass<TestWaitForFixedUpdate>(engine, "OrvexEngine", "WaitForFixedUpdate");
    k.waitForEndOfFrame =
        QuarnDeclareClass<TestWaitForEndOfFrame>(engine, "OrvexEngine", "WaitForEndOfFrame");
    k.asyncOperation = QuarnDeclareClass<TestAsyncOperation>(engine, "OrvexEngine", "AsyncOperation")
                           .Field("m_Ptr", &TestAsyncOperation::m_Ptr, kQuarnFieldPrivate);
    k.www = QuarnDeclareClass<TestWWW>(engine, "OrvexEngine", "WWW").Field("m_Ptr", &TestWWW::m_Ptr, kQuarnFieldPrivate);
    k.routine = QuarnDeclareClass<TestRoutine>(b.scripts, "Tests", "Routine")
                    .Interface(core.enumeratorInterface)
                    .Field("program", &TestRoutine::program)
                    .Field("step", &TestRoutine::step)
                    .Field("current", &TestRoutine::current)
                    .Virtual("MoveNext", &Routine_MoveNext)
                    .Virtual("get_Current", &Routine_Current);
    QuarnClassBuilder runner = QuarnDeclareClass<TestRunner>(b.scripts, "Tests", "CoroutineRunner")
                                   .Parent(b.monoBehaviour)
                                   .Method("Ping", &Runner_Ping)
                                   .Method("ping", &Runner_LowerPing)
                                   .Method("Hello", &Runner_Hello)
                                   .Method("Die", &Runner_Die);
    // The signature deduced from the C++ function returns a plain object, so the return type is
    // replaced with the enumerator interface before Walk is added.
    quarn_detail::MethodSignature walk = quarn_detail::InstanceSignature(&Runner_Walk);
    walk.returnType = QuarnTypeRefOfClass(core.enumeratorInterface);
    runner.AddMethod("Walk", walk, kQuarnMethodPublic);
    k.runner = runner;
    k.pingableInterface = QuarnDeclareInterface<PingableTag>(b.scripts, "Tests", "IPingable");
    // Has no C++ struct of its own, so the size is given by hand; it must cover the wrapper fields
    // that Runner_Ping reads.
    k.pingable = QuarnDeclareClassRaw(b.scripts, "Tests", "Pingable", nullptr, kQuarnShapeReference,
                                      sizeof(TestWrapper))
                     .Parent(b.monoBehaviour)
                     .Interface(k.pingableInterface)
                     .Method("Ping", &Runner_Ping);
    k.transformNamed = QuarnDeclareClassRaw(b.scripts, "Tests", "Transform", nullptr, kQuarnShapeReference,
                                            sizeof(TestWrapper))
                           .Parent(b.monoBehaviour);
    // The offset and type of items are spelled out because QuarnArray* does not say what the
    // elements are: here a one-dimensional array of Component.
    k.componentList = QuarnDeclareClass<TestComponentList>(b.scripts, "Tests", "ComponentList")
                          .Field("items", QUARN_OFFSETOF(TestComponentList, items),
                                 QuarnTypeRefOfClass(quarn_array_class(b.component, 1)))
                          .Field("size", &TestComponentList::size)
                          .Field("version", &TestComponentList::version);
    k.startup = QuarnDeclareClassRaw(b.scripts, "Tests", "Startup", nullptr, kQuarnShapeReference,
                                     sizeof(QuarnObject))
                    .StaticMethod("Engine", &Startup_Engine)
                    .StaticMethod("Game", &Startup_Game)
                    .StaticMethod("Throws", &Startup_Throws);

    // The table may have been built before these classes existed.
    GetCommonScriptingClasses();
    // Nothing reads this local afterwards; the load is called for its effect on the shared class
    // table.
    CoreScriptingClasses reload;
    LoadCoreScriptingClasses(reload);
    return k;
}
} // namespace

// The static runs Declare() once, on the first call. The fixture's member k makes that call during
// construction, before SetUp.
const CoroutineTestClasses& GetCoroutineTestClasses()
{
    static const CoroutineTestClasses s_Classes = Declare();
    return s_Classes;
}

// The index is the table size before the push, so the first routine of a test gets 0. step is not
// set here: starting at step 0 relies on the new object being zeroed.
QuarnObject* NewRoutine(const std::string& name, std::vector<RoutineStep> steps)
{
    auto* routine = static_cast<TestRoutine*>(quarn_object_new(GetCoroutineTestClasses().routine));
    routine->program = int32_t(Programs().size());
    Programs().push_back(Program{name, std::move(steps)});
    return routine;
}

void SetNextWalk(const std::string& name, std::vector<RoutineStep> steps)
{
    s_NextWalk = Program{name, std::move(steps)};
}

QuarnObject* NewWaitForSeconds(float seconds)
{
    auto* wait = static_cast<TestWaitForSeconds*>(quarn_object_new(GetCoroutineTestClasses().waitForSeconds));
    wait->m_Seconds = seconds;
    return wait;
}

// For yield classes with no field to fill in, such as WaitForFixedUpdate.
QuarnObject* NewYield(QuarnClass* klass)
{
    return quarn_object_new(klass);
}

// Stores the bare address and takes no reference here, so the caller must keep the operation alive
// while the managed object is in use.
QuarnObject* NewManagedAsyncOperation(void* operation)
{
    auto* managed =
        static_cast<TestAsyncOperation*>(quarn_object_new(GetCoroutineTestClasses().asyncOperation));
    managed->m_Ptr.value = operation;
    return managed;
}

QuarnObject* NewManagedWWW(void* request)
{
    auto* managed = static_cast<TestWWW*>(quarn_object_new(GetCoroutineTestClasses().www));
    managed->m_Ptr.value = request;
    return managed;
}

// Time and frame restart at 0 for each test, so due times do not depend on the tests that ran
// before.
void CoroutineTest::SetUp()
{
    GetCoroutineTestClasses();
    BehaviourTest::SetUp();
    InstallCoroutineAsyncOperationHooks();
    s_Time = 0;
    s_Frame = 0;
    DelayedCallClock clock;
    // All three time sources read the same value, so fixed, frame and current time cannot drift
    // apart. With the default step, NextFrame gives 0.02, 0.04 and 0.06, so a wait of 0.05 is
    // passed on the third frame.
    clock.getCurrentTime = &ReadTime;
    clock.getFixedTime = &ReadTime;
    clock.getFrameTime = &ReadTime;
    clock.getFrameCount = &ReadFrame;
    SetDelayedCallClock(&clock);
}

// The world goes down while clock, hooks and steps are still in place; the table is cleared last
// because that makes every stored program index invalid.
void CoroutineTest::TearDown()
{
    BehaviourTest::TearDown();
    SetCoroutineAsyncOperationHooks(nullptr);
    SetDelayedCallClock(nullptr);
    Programs().clear();
}

// Time and frame count move before the pass, so calls that fall due at the new time are seen in
// this frame and not in the next.
void CoroutineTest::NextFrame(double dt)
{
    s_Frame++;
    s_Time += dt;
    GetDelayedCallManager()->Update(kRunDynamicFrameRate);
}

// Leaves time and frame count as they are; a test that needs later times must call NextFrame.
void CoroutineTest::FixedPass()
{
    GetDelayedCallManager()->Update(kRunFixedFrameRate);
}

void CoroutineTest::EndOfFramePass()
{
    GetDelayedCallManager()->Update(kEndOfFrame);
}

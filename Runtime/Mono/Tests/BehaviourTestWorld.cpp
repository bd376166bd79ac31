/*
 * Builds a scripted world for behaviour tests: fake engine and user script classes whose method
 * bodies append lines to one shared call log. DeclareClasses registers the classes once per
 * process, while SetUpBehaviourWorld and TearDownBehaviourWorld start and stop the native side
 * around each test. A test makes objects through the BehaviourTest fixture, drives them with
 * RunDelayedCalls and UpdatePass, then compares what TakeScriptCalls returns with the calls it
 * expected. The log and the update hook are process-wide, so set-up resets both, and the fixture
 * destroys its objects before the native classes are stopped.
 */
#include "Runtime/Mono/Tests/BehaviourTestWorld.h"

#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Mono/Tests/ScriptingTestAssembly.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ScriptingObjectHooks.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"

// Declared at global scope so that the function of the same name inside the namespace below can
// forward to it with a leading ::.
void RegisterClass_Component();

namespace behaviour_test_native
{
/// Stands for the physics module's collider (class 56) in the object registry.
class Collider : public Component
{
    // The ID 56 must match the one tested in SetUpBehaviourWorld, where the scripting class for
    // this native class is looked up.
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(Collider, Component, 56, false)
    Collider(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
};
// The class macro names its base's registration unqualified.
void RegisterClass_Component()
{
    ::RegisterClass_Component();
}
// Provides the RegisterClass_Collider that SetUpBehaviourWorld hands to
// StartScriptComponentClasses.
ORVEX_IMPLEMENT_OBJECT_CLASS(Collider, Component)
} // namespace behaviour_test_native

namespace
{
// One entry per class declared through Declare or QuarnDeclareClassRaw. The array is static
// because its element addresses are handed to the runtime with each declaration.
QuarnClass* s_Slots[64];
// Index of the next unused entry; it only grows, as classes are declared once and never withdrawn.
int s_NextSlot = 0;

// Declares a reference class whose instances have the TestWrapper layout, which is what lets the
// script bodies read cachedPtr from self. The builder is returned so that callers can chain
// methods onto it.
QuarnClassBuilder Declare(QuarnImage* image, const char* ns, const char* name, QuarnClass* parent)
{
    // The index is not checked against the array size. DeclareClasses takes 28 of the 64 entries,
    // so enlarge the array before adding more than 36 further classes.
    QuarnClassBuilder builder =
        QuarnDeclareClassRaw(image, ns, name, &s_Slots[s_NextSlot++], kQuarnShapeReference, sizeof(TestWrapper));
    // A null parent is skipped silently, so a class declared before its parent has been stored
    // ends up without that parent instead of failing here.
    if (parent)
        builder.Parent(parent);
    return builder;
}

// Gives "?" when the wrapper has no native object, so a call on a detached wrapper can still be
// logged.
std::string NameOf(TestWrapper* self)
{
    auto* behaviour = static_cast<MonoBehaviour*>(self->cachedPtr);
    return behaviour ? behaviour->GetName() : "?";
}

// Appends one "name:what" entry: Awake on a behaviour named A becomes "A:Awake". Tests match these
// strings exactly, so changing the format breaks their expectations.
void Record(TestWrapper* self, const char* what)
{
    ScriptCalls().push_back(NameOf(self) + ":" + what);
}

// Adds a method that counts as a coroutine. The C++ functions return a plain QuarnObject*, from
// which the enumerator type can't be deduced, so the deduced signature has its return type
// replaced while its parameters stay as they were.
template <class F>
void AddEnumeratorMethod(QuarnClassBuilder& builder, const char* name, F fn, uint32_t flags = kQuarnMethodPublic)
{
    quarn_detail::MethodSignature signature = quarn_detail::InstanceSignature(fn);
    signature.returnType = QuarnTypeRefOfClass(quarn_corlib().enumeratorInterface);
    builder.AddMethod(name, signature, flags);
}

// Shared return value for the routine bodies; it is a string object, so nothing may try to step
// through it as a real enumerator.
QuarnObject* SomeEnumerator()
{
    // Only the declared return type decides a coroutine start; any object will do.
    return quarn_string_new("enumerator");
}

// ---- script bodies --------------------------------------------------------------------------
#define RECORDER(method) \
    void Recorder_##method(TestWrapper* self) { Record(self, #method); }
// Each line expands to a function that logs its own method name, so RECORDER(Awake) defines
// Recorder_Awake, which logs "Awake".
RECORDER(Awake)
RECORDER(OnEnable)
RECORDER(Start)
RECORDER(Main)
RECORDER(Update)
RECORDER(FixedUpdate)
RECORDER(LateUpdate)
RECORDER(OnDisable)
RECORDER(OnDestroy)
RECORDER(OnRenderObject)
#undef RECORDER

void Throwing_Awake(TestWrapper* self)
{
    // Logged before the raise, so the entry shows that the method was entered even though it never
    // finishes normally.
    Record(self, "Awake");
    quarn_raise_exception(quarn_not_supported_exception("awake failed"));
}

// The Bad_ bodies leave no log entry; what matters about them is the parameter list and return
// type they are declared with.
void Bad_UpdateWithInt(TestWrapper*, int32_t) {}
QuarnObject* Bad_LateUpdateRoutine(TestWrapper*) { return SomeEnumerator(); }
void Bad_TakesInt(TestWrapper*, int32_t) {}
void Bad_TakesBool(TestWrapper*, bool) {}
void Bad_TakesCollider(TestWrapper*, TestColliderWrapper*) {}
void Bad_TakesObject(TestWrapper*, QuarnObject*) {}
void Bad_NoArgs(TestWrapper*) {}
void Bad_TwoInts(TestWrapper*, int32_t, int32_t) {}
void Bad_RenderImage(TestWrapper*, TestRenderTextureWrapper*, int32_t) {}
void Bad_AudioFilter(TestWrapper*, int32_t, int32_t) {}

QuarnObject* Coroutine_Start(TestWrapper* self)
{
    Record(self, "Start");
    return SomeEnumerator();
}

// The class name is part of the entry so that the log tells which override ran: "A:Derived.Update"
// as against "A:Base.Update".
void Base_Update(TestWrapper* self) { Record(self, "Base.Update"); }
void Base_FixedUpdate(TestWrapper* self) { Record(self, "Base.FixedUpdate"); }
void Derived_Update(TestWrapper* self) { Record(self, "Derived.Update"); }
// A static method gets no self, so there is no behaviour name to log.
void Derived_StaticLateUpdate() {}

// Messages and calls by name.
void Messenger_OnApplicationPause(TestWrapper* self, bool paused)
{
    Record(self, paused ? "OnApplicationPause(true)" : "OnApplicationPause(false)");
}
// std::to_string prints a float with six decimals, so a force of 2.5 is logged as
// "OnJointBreak(2.500000)". TakeFloat and TakeDouble follow the same format.
void Messenger_OnJointBreak(TestWrapper* self, float force)
{
    Record(self, ("OnJointBreak(" + std::to_string(force) + ")").c_str());
}
void Messenger_OnLevelWasLoaded(TestWrapper* self, int32_t level)
{
    Record(self, ("OnLevelWasLoaded(" + std::to_string(level) + ")").c_str());
}
// Only whether an argument arrived is logged, not which object it was.
void Messenger_OnControllerColliderHit(TestWrapper* self, TestColliderWrapper* hit)
{
    Record(self, hit ? "OnControllerColliderHit(hit)" : "OnControllerColliderHit(null)");
}
void Messenger_OnTriggerEnter(TestWrapper* self, TestColliderWrapper* other)
{
    Record(self, other ? "OnTriggerEnter(collider)" : "OnTriggerEnter(null)");
}
void Messenger_OnWillRenderObject(TestWrapper* self) { Record(self, "OnWillRenderObject"); }
QuarnObject* Messenger_OnBecameVisible(TestWrapper* self)
{
    Record(self, "OnBecameVisible");
    return SomeEnumerator();
}
void Messenger_TakeFloat(TestWrapper* self, float value)
{
    Record(self, ("TakeFloat(" + std::to_string(value) + ")").c_str());
}
void Messenger_TakeInt(TestWrapper* self, int32_t value)
{
    Record(self, ("TakeInt(" + std::to_string(value) + ")").c_str());
}
void Messenger_TakeDouble(TestWrapper* self, double value)
{
    Record(self, ("TakeDouble(" + std::to_string(value) + ")").c_str());
}
void Messenger_TakeString(TestWrapper* self, QuarnString* value)
{
    // The UTF-8 copy belongs to the caller and is released with quarn_free after the entry is
    // built. A null result is logged as empty text, since building a std::string from null is
    // undefined.
    char* text = quarn_string_to_utf8(value);
    Record(self, ("TakeString(" + std::string(text ? text : "") + ")").c_str());
    quarn_free(text);
}
void Messenger_TakeCollider(TestWrapper* self, TestColliderWrapper*) { Record(self, "TakeCollider"); }
void Messenger_NoArgs(TestWrapper* self) { Record(self, "NoArgs"); }
void Messenger_TwoArgs(TestWrapper* self, int32_t, int32_t) { Record(self, "TwoArgs"); }
QuarnObject* Messenger_Routine(TestWrapper* self)
{
    Record(self, "Routine");
    return SomeEnumerator();
}
// Same body shape as Messenger_Routine, but registered through plain Method, so its declared
// return type stays object. The pair separates a true coroutine from a method that merely returns
// something.
QuarnObject* Messenger_ObjectRoutine(TestWrapper* self)
{
    Record(self, "ObjectRoutine");
    return SomeEnumerator();
}
void Messenger_Throws(TestWrapper* self)
{
    Record(self, "Throws");
    quarn_raise_exception(quarn_not_supported_exception("thrown by name"));
}
void Messenger_Reset(TestWrapper* self) { Record(self, "Reset"); }

// Takes the place of the engine's coroutine helper and logs how it was called. For the name "Foo"
// with an instance and no argument the entry is "InvokeMember:Foo:null"; a missing instance adds
// ":no-instance". The named member itself isn't run.
QuarnObject* SetupCoroutine_InvokeMember(QuarnObject* instance, QuarnString* name, QuarnObject* argument)
{
    char* text = quarn_string_to_utf8(name);
    ScriptCalls().push_back(std::string("InvokeMember:") + (text ? text : "") + (argument ? ":arg" : ":null") +
                            (instance ? "" : ":no-instance"));
    quarn_free(text);
    return nullptr;
}

void SelfDestroying_Awake(TestWrapper* self)
{
    // Must come before the destruction, because Record reads the behaviour's name through
    // cachedPtr.
    Record(self, "Awake");
    auto* behaviour = static_cast<MonoBehaviour*>(self->cachedPtr);
    DestroyObjectImmediate(behaviour);
}

// Has an Update method yet logs nothing, so it leaves the call log untouched.
void Empty_Update(TestWrapper*) {}
void Raiser_Update(TestWrapper* self)
{
    Record(self, "Update");
    quarn_raise_exception(quarn_not_supported_exception("update failed"));
}
void Destroyer_Update(TestWrapper* self)
{
    Record(self, "Update");
    DestroyObjectImmediate(static_cast<MonoBehaviour*>(self->cachedPtr));
}

// Lets a test run its own code in the middle of an update pass. The entry is logged first because
// the hook may destroy the behaviour, and an unset hook is skipped since calling an empty
// std::function throws.
void Hook_Update(TestWrapper* self)
{
    Record(self, "Update");
    if (UpdateHook())
        UpdateHook()(*static_cast<MonoBehaviour*>(self->cachedPtr));
}

// Declares parents before children, since each child passes its parent's stored class pointer. It
// must run once only: every run would use up more slots and register the script assembly again.
BehaviourTestClasses DeclareClasses()
{
    const ScriptingTestAssemblies& t = GetScriptingTestAssemblies();
    const QuarnCorlib& core = quarn_corlib();
    BehaviourTestClasses c{};
    QuarnImage* engine = t.engine;

    c.component = Declare(engine, "OrvexEngine", "Component", t.engineObject);
    c.behaviour = Declare(engine, "OrvexEngine", "Behaviour", c.component);
    c.monoBehaviour = Declare(engine, "OrvexEngine", "MonoBehaviour", c.behaviour);
    c.scriptableObject = Declare(engine, "OrvexEngine", "ScriptableObject", t.engineObject);
    c.stateMachineBehaviour = Declare(engine, "OrvexEngine", "StateMachineBehaviour", c.scriptableObject);
    // Declared raw, not through Declare, because its instances are plain QuarnObjects without the
    // wrapper's native pointer.
    c.sharedAttribute = QuarnDeclareClassRaw(engine, "OrvexEngine", "SharedBetweenAnimatorsAttribute",
                                             &s_Slots[s_NextSlot++], kQuarnShapeReference, sizeof(QuarnObject))
                            .Parent(core.attributeClass);
    // The typed declarations take no entry from s_Slots.
    c.collider = QuarnDeclareClass<TestColliderWrapper>(engine, "OrvexEngine", "Collider").Parent(c.component);
    QuarnDeclareClass<TestRenderTextureWrapper>(engine, "OrvexEngine", "RenderTexture").Parent(t.engineObject);
    QuarnDeclareClass<TestBitStream>(engine, "OrvexEngine", "BitStream");
    QuarnDeclareClass<TestNetworkMessageInfo>(engine, "OrvexEngine", "NetworkMessageInfo");
    c.setupCoroutine = QuarnDeclareClassRaw(engine, "OrvexEngine", "SetupCoroutine", &s_Slots[s_NextSlot++],
                                            kQuarnShapeReference, sizeof(QuarnObject))
                           .StaticMethod("InvokeMember", &SetupCoroutine_InvokeMember);

    // User scripts go into an assembly of their own, apart from the engine classes above, which
    // are added to the shared test engine image.
    c.scripts = quarn_assembly_image(quarn_register_assembly("Assembly-Behaviour.dll"));
    QuarnImage* s = c.scripts;
    c.recorder = Declare(s, "Tests", "Recorder", c.monoBehaviour)
                     .Method("Awake", &Recorder_Awake)
                     .Method("OnEnable", &Recorder_OnEnable)
                     .Method("Main", &Recorder_Main)
                     .Method("Start", &Recorder_Start)
                     .Method("Update", &Recorder_Update)
                     .Method("FixedUpdate", &Recorder_FixedUpdate)
                     .Method("LateUpdate", &Recorder_LateUpdate)
                     .Method("OnDisable", &Recorder_OnDisable)
                     .Method("OnDestroy", &Recorder_OnDestroy)
                     .Method("OnRenderObject", &Recorder_OnRenderObject);
    c.throwingAwake = Declare(s, "Tests", "ThrowingAwake", c.monoBehaviour)
                          .Method("Awake", &Throwing_Awake)
                          .Method("OnEnable", &Recorder_OnEnable)
                          .Method("Update", &Recorder_Update)
                          .Method("OnDisable", &Recorder_OnDisable);
    // Message names paired with various signatures. OnTriggerEnter takes a collider just as in
    // Messenger, while its neighbours OnTriggerExit and OnTriggerStay take an object and an int.
    // Update takes an int, and LateUpdate is added below as a coroutine.
    QuarnClassBuilder bad = Declare(s, "Tests", "BadSignatures", c.monoBehaviour)
                                .Method("Update", &Bad_UpdateWithInt)
                                .Method("OnTriggerEnter", &Bad_TakesCollider)
                                .Method("OnTriggerExit", &Bad_TakesObject)
                                .Method("OnTriggerStay", &Bad_TakesInt)
                                .Method("OnApplicationQuit", &Bad_TakesBool)
                                .Method("OnApplicationPause", &Bad_TwoInts)
                                .Method("OnSerializeNetworkView", &Bad_NoArgs)
                                .Method("OnRenderImage", &Bad_RenderImage)
                                .Method("OnAudioFilterRead", &Bad_AudioFilter);
    // AddEnumeratorMethod takes the builder by reference and can't be chained, which is why the
    // builder is held in a local and converted to a class pointer only afterwards.
    AddEnumeratorMethod(bad, "LateUpdate", &Bad_LateUpdateRoutine);
    c.badSignatures = bad;
    // Has both Main and a coroutine Start, so a test can see how the two are run together.
    QuarnClassBuilder coroutine = Declare(s, "Tests", "CoroutineStart", c.monoBehaviour).Method("Main", &Recorder_Main);
    AddEnumeratorMethod(coroutine, "Start", &Coroutine_Start);
    c.coroutineStart = coroutine;
    c.baseScript = Declare(s, "Tests", "BaseScript", c.monoBehaviour)
                       .Method("Update", &Base_Update)
                       .Method("FixedUpdate", &Base_FixedUpdate);
    // Overrides Update, inherits FixedUpdate from BaseScript, and has a LateUpdate that is static
    // and so is no instance method.
    c.derivedScript = Declare(s, "Tests", "DerivedScript", c.baseScript)
                          .Method("Update", &Derived_Update)
                          .StaticMethod("LateUpdate", &Derived_StaticLateUpdate);
    c.outer = Declare(s, "Tests", "Outer", c.monoBehaviour);
    // Nested in Outer, which must therefore be declared first.
    c.inner = Declare(s, "Tests", "Inner", c.monoBehaviour).DeclaringClass(c.outer);
    c.globalScript = Declare(s, "", "GlobalScript", c.monoBehaviour);
    // Flags is given the public bit together with the abstract one, so the class stays visible
    // while being abstract.
    c.abstractScript = Declare(s, "Tests", "AbstractScript", c.monoBehaviour).Flags(kQuarnTypePublic | kQuarnTypeAbstract);
    // The `1 suffix is the .NET naming convention for a generic type with one type parameter.
    c.genericScript = Declare(s, "Tests", "GenericScript`1", c.monoBehaviour).GenericDefinition();
    // Descends from the engine's base object directly, bypassing MonoBehaviour and
    // ScriptableObject.
    c.notDerived = Declare(s, "Tests", "NotDerived", t.engineObject);
    // Reuses the Recorder bodies, which cast cachedPtr to MonoBehaviour, so instances of this
    // class must be backed by that native type as well.
    c.scriptable = Declare(s, "Tests", "Scriptable", c.scriptableObject)
                       .Method("Awake", &Recorder_Awake)
                       .Method("OnEnable", &Recorder_OnEnable)
                       .Method("OnDisable", &Recorder_OnDisable)
                       .Method("OnDestroy", &Recorder_OnDestroy);
    c.stateMachine = Declare(s, "Tests", "StateMachine", c.stateMachineBehaviour).Method("Awake", &Recorder_Awake);
    // Differs from StateMachine only in its attribute, so a differing result between the two comes
    // from the attribute.
    c.sharedStateMachine = Declare(s, "Tests", "SharedStateMachine", c.stateMachineBehaviour)
                               .Attribute(c.sharedAttribute)
                               .Method("Awake", &Recorder_Awake);
    // Targets for messages and for calls by name, with one method per argument type so that the
    // log shows which value arrived after any conversion.
    QuarnClassBuilder messenger = Declare(s, "Tests", "Messenger", c.monoBehaviour)
                                      .Method("OnApplicationPause", &Messenger_OnApplicationPause)
                                      .Method("OnJointBreak", &Messenger_OnJointBreak)
                                      .Method("OnLevelWasLoaded", &Messenger_OnLevelWasLoaded)
                                      .Method("OnControllerColliderHit", &Messenger_OnControllerColliderHit)
                                      .Method("OnTriggerEnter", &Messenger_OnTriggerEnter)
                                      .Method("OnWillRenderObject", &Messenger_OnWillRenderObject)
                                      .Method("TakeFloat", &Messenger_TakeFloat)
                                      .Method("TakeInt", &Messenger_TakeInt)
                                      .Method("TakeDouble", &Messenger_TakeDouble)
                                      .Method("TakeString", &Messenger_TakeString)
                                      .Method("TakeCollider", &Messenger_TakeCollider)
                                      .Method("NoArgs", &Messenger_NoArgs)
                                      .Method("TwoArgs", &Messenger_TwoArgs)
                                      .Method("ObjectRoutine", &Messenger_ObjectRoutine)
                                      .Method("Throws", &Messenger_Throws)
                                      .Method("Reset", &Messenger_Reset);
    AddEnumeratorMethod(messenger, "Routine", &Messenger_Routine);
    AddEnumeratorMethod(messenger, "OnBecameVisible", &Messenger_OnBecameVisible);
    c.messenger = messenger;
    // OnEnable and OnDestroy are logged too, so a test can tell which callbacks still run once
    // Awake has destroyed its own behaviour.
    c.selfDestroying = Declare(s, "Tests", "SelfDestroying", c.monoBehaviour)
                           .Method("Awake", &SelfDestroying_Awake)
                           .Method("OnEnable", &Recorder_OnEnable)
                           .Method("OnDestroy", &Recorder_OnDestroy);
    c.emptyUpdate = Declare(s, "Tests", "EmptyUpdate", c.monoBehaviour).Method("Update", &Empty_Update);
    c.updateRaiser = Declare(s, "Tests", "UpdateRaiser", c.monoBehaviour).Method("Update", &Raiser_Update);
    c.updateDestroyer = Declare(s, "Tests", "UpdateDestroyer", c.monoBehaviour).Method("Update", &Destroyer_Update);
    c.updateHook = Declare(s, "Tests", "UpdateHook", c.monoBehaviour).Method("Update", &Hook_Update);
    return c;
}

// Held from StartScriptComponentClasses until it is handed back to StopScriptComponentClasses;
// null outside a running world.
Object* s_WorldDelayedCalls = nullptr;
} // namespace

// The function-local static makes the first call declare the classes and later calls return the
// same pointers, so they stay valid across tests.
const BehaviourTestClasses& GetBehaviourTestClasses()
{
    static const BehaviourTestClasses s_Classes = DeclareClasses();
    return s_Classes;
}

std::vector<std::string>& ScriptCalls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

std::function<void(MonoBehaviour&)>& UpdateHook()
{
    static std::function<void(MonoBehaviour&)> s_Hook;
    return s_Hook;
}

// Swapping empties the log, so each call returns only what was recorded since the previous one.
// After Awake and OnEnable the first call returns two entries and an immediate second call none.
std::vector<std::string> TakeScriptCalls()
{
    std::vector<std::string> calls;
    calls.swap(ScriptCalls());
    return calls;
}

// Classes are declared first, because the lookup installed below returns one of them. The log is
// cleared last, so anything recorded during start-up doesn't reach the test.
void SetUpBehaviourWorld()
{
    GetBehaviourTestClasses();
    s_WorldDelayedCalls = StartScriptComponentClasses(&behaviour_test_native::RegisterClass_Collider);
    // Only ID 56 maps to a scripting class; every other ID yields null. The lambda captures
    // nothing and fetches the class when called.
    SetScriptingClassForClassIDFunction([](int32_t classID) -> ScriptingClassPtr {
        return classID == 56 ? GetBehaviourTestClasses().collider : nullptr;
    });
    ScriptCalls().clear();
    UpdateHook() = nullptr;
}

// Undoes the set-up in reverse: the class lookup is removed before the component classes are
// stopped.
void TearDownBehaviourWorld()
{
    SetScriptingClassForClassIDFunction(nullptr);
    StopScriptComponentClasses(s_WorldDelayedCalls);
    s_WorldDelayedCalls = nullptr;
}

void BehaviourTest::SetUp()
{
    SetUpBehaviourWorld();
}

void BehaviourTest::TearDown()
{
    // Objects must go first: the cache count below is only expected to be zero once the last
    // behaviour is gone, and the classes are stopped after that. EXPECT_EQ doesn't abort, so the
    // world is torn down even if the count is wrong.
    DestroyAll();
    EXPECT_EQ(GetMonoScriptCacheCount(), 0u) << "every cache is released with its last behaviour";
    TearDownBehaviourWorld();
}

GameObject& BehaviourTest::MakeGameObject(const char* name, bool active)
{
    GameObject& gameObject = CreateGameObjectWithHideFlags(name, active, 0, "Transform", nullptr);
    // The ID is kept instead of the pointer, so DestroyAll can detect an object that the test has
    // already destroyed.
    m_Made.push_back(gameObject.GetInstanceID());
    return gameObject;
}

MonoBehaviour& BehaviourTest::AddScript(GameObject& gameObject, QuarnClass* klass, bool enabled)
{
    return AddScriptComponent(gameObject, klass, enabled);
}

// Runs one pass of the dynamic-frame-rate calls, and does nothing when no manager exists.
void BehaviourTest::RunDelayedCalls()
{
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->Update(kRunDynamicFrameRate);
}

// Makes no call to the delayed call manager; a test that depends on delayed calls must also use
// RunDelayedCalls.
void BehaviourTest::UpdatePass()
{
    GetBehaviourManager().Update();
}

void BehaviourTest::DestroyAll()
{
    // By ID: a test may have destroyed some of them already.
    for (int id : m_Made)
        if (Object* gameObject = Object::IDToPointer(id))
            DestroyObjectImmediate(gameObject);
    // Lets a test call DestroyAll itself: the later call from TearDown then finds an empty list.
    m_Made.clear();
}

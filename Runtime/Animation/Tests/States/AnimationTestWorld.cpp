/*
 * Builds the world in which the state and event tests run. Script classes are declared from C++
 * functions, and their calls are recorded as text, with the fields of the last event kept beside
 * them. The runtime and the script assembly start once per process; SetUp clears the recordings,
 * registers the native classes and hooks the log, and TearDown undoes this and destroys the
 * objects made through the fixture. A log message passes Capture first and Listen after it, and
 * the two are joined by their text to find the context object.
 */
#include "Runtime/Animation/Tests/States/AnimationTestWorld.h"

#include "Managed/OrvexEngine/AnimationEvent.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Testing/DeclaredMetadata.h"

namespace
{
namespace M = OrvexEngine;

// Has no fields of its own; the script's methods are the free functions below, which take the
// instance as their first parameter.
struct EventScript : M::MonoBehaviour
{
};
struct DerivedScript : EventScript
{
};
struct ThrowingScript : M::MonoBehaviour
{
};
enum class Direction : int32_t
{
    Left,
    Right,
};

// Set by DeclareScripts and read by StartRuntimeOnce, which adds it to the images searched for
// script classes.
QuarnImage* s_Image = nullptr;
std::vector<LoggedMessage> s_Log;

std::string Text(QuarnString* s)
{
    return s ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(s)) : "<null>";
}

// The call is recorded before the hook runs, so a hook that reads ScriptCalls finds its own call
// last. The class name is fixed text: a method called on a DerivedScript is recorded under
// EventScript as well.
void Record(const std::string& method, const std::string& argument)
{
    ScriptCalls().push_back("EventScript." + method + "(" + argument + ")");
    if (EventHook())
        EventHook()(method);
}

void Hit(EventScript*)
{
    Record("Hit", "");
}
void NoArgument(EventScript*)
{
    Record("NoArgument", "");
}
void OnFloat(EventScript*, float v)
{
    // std::to_string prints six decimals and the first four characters are kept, so 1.5 is
    // recorded as "1.50".
    Record("OnFloat", std::to_string(v).substr(0, 4));
}
void OnInt(EventScript*, int32_t v)
{
    Record("OnInt", std::to_string(v));
}
void OnString(EventScript*, QuarnString* s)
{
    Record("OnString", Text(s));
}
void OnEnum(EventScript*, Direction d)
{
    Record("OnEnum", std::to_string(int(d)));
}
void OnTransform(EventScript*, M::Transform* t)
{
    // Records the instance id, which lets a test tell which transform arrived; OnGameObject
    // records no more than whether there was an object.
    Record("OnTransform", t ? std::to_string(reinterpret_cast<M::Object*>(t)->m_InstanceID) : "null");
}
void OnGameObject(EventScript*, M::GameObject* g)
{
    Record("OnGameObject", g ? "object" : "null");
}
void TwoArguments(EventScript*, int32_t, int32_t)
{
    Record("TwoArguments", "");
}
void OnEvent(EventScript*, M::AnimationEvent* e)
{
    ReceivedEvent& r = LastReceivedEvent();
    // Emptied first, so a null event leaves the defaults with a source of -1, which differs from
    // the 0 of an event fired by neither source.
    r = ReceivedEvent{};
    if (e)
    {
        // Through the engine API's own getters, as a script reads the record.
        r.time = M::AnimationEvent_get_time(e);
        r.functionName = Text(M::AnimationEvent_get_functionName(e));
        r.stringParameter = Text(M::AnimationEvent_get_stringParameter(e));
        M::Object* object = M::AnimationEvent_get_objectReferenceParameter(e);
        r.objectInstanceID = object ? object->m_InstanceID : 0;
        r.floatParameter = M::AnimationEvent_get_floatParameter(e);
        r.intParameter = M::AnimationEvent_get_intParameter(e);
        r.messageOptions = M::AnimationEvent_get_messageOptions(e);
        // The source is 1 for an event of the legacy system, 2 for one of an Animator and 0 for
        // neither. The state and the animator infos are read just for the source they belong to.
        r.source = M::AnimationEvent_get_isFiredByLegacy(e) ? 1 : M::AnimationEvent_get_isFiredByAnimator(e) ? 2 : 0;
        if (M::AnimationEvent_get_isFiredByLegacy(e))
        {
            M::AnimationState* state = M::AnimationEvent_get_animationState(e);
            // Takes the native pointer out of the wrapper, so a test can compare it with the state
            // it made.
            r.state = state ? state->m_Ptr.value : nullptr;
        }
        if (M::AnimationEvent_get_isFiredByAnimator(e))
        {
            r.stateInfo = M::AnimationEvent_get_animatorStateInfo(e);
            r.clipInfo = M::AnimationEvent_get_animatorClipInfo(e);
        }
    }
    // Comes last because Record runs the hook, which can then already read the received event.
    Record("OnEvent", e ? "event" : "null");
}
QuarnObject* Routine(EventScript*)
{
    Record("Routine", "");
    // Only the declared return type makes a coroutine start; any object will do.
    return quarn_string_new("enumerator");
}
void Raise(ThrowingScript*)
{
    // The exception leaves the method here and nothing is recorded, so a call of this script shows
    // in the log and not in ScriptCalls.
    quarn_raise_exception(
        quarn_exception_from_name(quarn_corlib_image(), "System", "InvalidOperationException", "Hit failed"));
}

void DeclareScripts()
{
    s_Image = quarn_assembly_image(quarn_register_assembly("AnimationTestScripts.dll"));
    QuarnDeclareEnum<Direction>(s_Image, "", "Direction");
    QuarnDeclareClass<EventScript>(s_Image, "", "EventScript")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Method("Hit", &Hit, kQuarnMethodPrivate)
        .Method("NoArgument", &NoArgument, kQuarnMethodPrivate)
        .Method("OnFloat", &OnFloat, kQuarnMethodPrivate)
        .Method("OnInt", &OnInt, kQuarnMethodPrivate)
        .Method("OnString", &OnString, kQuarnMethodPrivate)
        .Method("OnEnum", &OnEnum, kQuarnMethodPrivate)
        .Method("OnTransform", &OnTransform, kQuarnMethodPrivate)
        .Method("OnGameObject", &OnGameObject, kQuarnMethodPrivate)
        .Method("TwoArguments", &TwoArguments, kQuarnMethodPrivate)
        .Method("OnEvent", &OnEvent, kQuarnMethodPrivate);
    // The signature is derived from the C++ function, whose return type is a plain object. The
    // return type is then replaced by the enumerator interface, which is what marks the method as
    // a coroutine.
    quarn_detail::MethodSignature routine = quarn_detail::InstanceSignature(&Routine);
    routine.returnType = QuarnTypeRefOfClass(quarn_corlib().enumeratorInterface);
    QuarnClassBuilder(QuarnClassOf<EventScript>).AddMethod("Routine", routine, kQuarnMethodPrivate);
    // The parent's class pointer is read at this point, so EventScript has to be declared before
    // the class that derives from it.
    QuarnDeclareClass<DerivedScript>(s_Image, "", "DerivedScript").Parent(QuarnClassOf<EventScript>);
    QuarnDeclareClass<ThrowingScript>(s_Image, "", "ThrowingScript")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Method("Hit", &Raise, kQuarnMethodPrivate);
}

void StartRuntimeOnce()
{
    // The initializer of a function static runs once, so later tests pass straight through. The
    // runtime has to be up before assemblies are registered, and s_Image is set by DeclareScripts
    // before the image list uses it. The list is not set again for later tests, so a test that
    // changes it has to put it back.
    static const bool s_Started = []
    {
        quarn_init("Quarn Root Domain");
        RegisterOrvexEngineAssembly();
        DeclareScripts();
        EXPECT_TRUE(LoadDeclaredMetadata());
        SetScriptingAssemblyImages({GetOrvexEngineImage(), s_Image});
        return true;
    }();
    (void)s_Started;
}

// Messages seen by Capture, kept so that Listen can look up the context object, which its own
// parameters do not carry.
std::vector<LoggedMessage> s_Contexts;

// Messages logged through LogMessage come by here first, with their context object.
int Capture(const char* message, EngineString&, EngineString&, int, EngineString&, int&, int, int instanceID)
{
    // The type is filled with 0 because Listen reads just the text and the instance id from here.
    s_Contexts.push_back({message, 0, instanceID});
    return 0;
}

void Listen(const char* message, const char*, LogType type, bool)
{
    LoggedMessage m{message, int(type), 0};
    // The search runs to the end, so of several captured messages with the same text the latest
    // gives the id. A text that was not captured keeps 0.
    for (const LoggedMessage& c : s_Contexts)
        if (c.text == m.text)
            m.instanceID = c.instanceID;
    s_Log.push_back(m);
}

void RegisterAnimationClasses()
{
    RegisterClass_Motion();
    RegisterClass_AnimationClip();
    RegisterClass_Animation();
    RegisterClass_TimeManager();
}
} // namespace

std::vector<std::string>& ScriptCalls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

std::vector<std::string> TakeScriptCalls()
{
    std::vector<std::string> calls;
    // Swapping hands the calls over and leaves the shared list empty, so a call is returned once.
    calls.swap(ScriptCalls());
    return calls;
}

ReceivedEvent& LastReceivedEvent()
{
    static ReceivedEvent s_Event;
    return s_Event;
}

std::function<void(const std::string&)>& EventHook()
{
    static std::function<void(const std::string&)> s_Hook;
    return s_Hook;
}

ScriptingClassPtr EventScriptClass()
{
    return QuarnClassOf<EventScript>;
}
ScriptingClassPtr DerivedScriptClass()
{
    return QuarnClassOf<DerivedScript>;
}
ScriptingClassPtr ThrowingScriptClass()
{
    return QuarnClassOf<ThrowingScript>;
}

void AnimationWorldTest::SetUp()
{
    StartRuntimeOnce();
    // The returned object is kept because TearDown has to pass it back when the classes are
    // stopped.
    m_DelayedCalls = StartScriptComponentClasses(&RegisterAnimationClasses);
    // Wrappers of engine objects take the engine API class of the same name.
    SetScriptingClassForClassIDFunction(
        [](int32_t classID) -> ScriptingClassPtr
        {
            return FindScriptingClass("OrvexEngine.dll", "OrvexEngine",
                                      Object::ClassIDToString(ClassIDType(classID)));
        });
    // The recordings are statics that outlive a test, so what the previous one left is dropped
    // here.
    ScriptCalls().clear();
    EventHook() = nullptr;
    LastReceivedEvent() = ReceivedEvent{};
    s_Log.clear();
    s_Contexts.clear();
    // Hooked in last, so that messages logged by the set-up itself do not reach the test.
    SetLogPreprocessHook(&Capture);
    RegisterLogListener(&Listen);
}

void AnimationWorldTest::TearDown()
{
    // The log is released before the objects are destroyed, so messages from their destruction are
    // not recorded.
    UnregisterLogListener(&Listen);
    SetLogPreprocessHook(nullptr);
    // A hook may refer to locals of the test body, which are gone by now, so it is dropped before
    // destruction can run any script.
    EventHook() = nullptr;
    // Objects are kept as ids and not as pointers: one that the test has destroyed already is no
    // longer found and is skipped.
    for (int id : m_Made)
        if (Object* object = Object::IDToPointer(id))
            DestroyObjectImmediate(object);
    m_Made.clear();
    AnimationClip::SetClipUsersCallback(nullptr);
    SetScriptingClassForClassIDFunction(nullptr);
    StopScriptComponentClasses(m_DelayedCalls);
}

GameObject& AnimationWorldTest::MakeGameObject(bool active)
{
    // The null pointer ends the list of component names, so the object starts with a Transform and
    // nothing else.
    GameObject& gameObject = CreateGameObjectWithHideFlags("Animated", active, 0, "Transform", nullptr);
    m_Made.push_back(gameObject.GetInstanceID());
    return gameObject;
}

MonoBehaviour& AnimationWorldTest::AddScript(GameObject& gameObject, ScriptingClassPtr klass)
{
    return AddScriptComponent(gameObject, klass);
}

AnimationClip& AnimationWorldTest::MakeClip(float start, float end,
                                            const std::vector<std::pair<float, const char*>>& events)
{
    auto* clip = static_cast<AnimationClip*>(
        Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
    m_Made.push_back(clip->GetInstanceID());
    // Setting the cached range gives the clip a length without any curves. Awaking the clip
    // measures the range again and replaces this one.
    clip->m_CachedRange = {start, end};
    for (const auto& [time, name] : events)
    {
        AnimationEvent e;
        e.time = time;
        e.functionName = name;
        // Read before the event is appended, so the first one gets 0. Events stay in the order
        // given and are not sorted by time.
        e.intParameter = int32_t(clip->m_Events.size());
        clip->m_Events.push_back(e);
    }
    return *clip;
}

std::vector<LoggedMessage> AnimationWorldTest::TakeLog()
{
    std::vector<LoggedMessage> log;
    log.swap(s_Log);
    // Cleared together with the log; otherwise an old context id could be attached to a later
    // message with the same text.
    s_Contexts.clear();
    return log;
}

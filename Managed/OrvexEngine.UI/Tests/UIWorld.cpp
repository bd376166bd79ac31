/*
 * Starts the scripting runtime with a test assembly and builds a fresh world of native classes
 * around each test. The runtime part runs once per process and is kept, while SetUp and TearDown
 * create and remove the native classes, the script manager and the component hooks for each test.
 * Receivers declared here are called by the toolkit through their virtual methods and append text
 * lines to one shared list, which the tests read through ReceiverCalls and SetUp empties. Game
 * objects made through the fixture are tracked by instance id, so a test may destroy them itself.
 */
#include "Managed/OrvexEngine.UI/Tests/UIWorld.h"

#include "Managed/OrvexEngine.UI/Tests/LayoutProbes.h"

#include <cstdio>

#include "Managed/OrvexEngine.UI/Events/EventDispatch.h"
#include "Managed/OrvexEngine.UI/Events/EventReceivers.h"
#include "Managed/OrvexEngine.UI/OrvexEngineUIAssembly.h"
#include "Managed/OrvexEngine.UI/Utility/TweenDriver.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptComponentBinding.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/DeclaredMetadata.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

namespace
{
namespace UI = OrvexEngine::UI;

struct TripleReceiver : OrvexEngine::MonoBehaviour
{
};
struct ClickRecorder : OrvexEngine::MonoBehaviour
{
};
// Derives from QuarnObject directly, so it has no native component behind it and quarn_object_new
// alone makes a usable one. That is also why its lines carry an id and not an object name.
struct TriggerProbe : QuarnObject
{
    int32_t id;
};

// Set once by StartRuntimeOnce and kept for the whole process; TestClass looks names up in it, so
// it must not be called before the first SetUp.
QuarnImage* s_Tests = nullptr;

// The cast is unchecked: the argument must be a component wrapper with its native object still
// present. The text is copied before the buffer is freed, and a null text gives an empty name.
std::string NameOf(QuarnObject* component)
{
    auto* c = static_cast<OrvexEngine::Component*>(component);
    char* text = quarn_string_to_utf8(OrvexEngine::Object_get_name(c));
    std::string name = text ? text : "";
    quarn_free(text);
    return name;
}

// The class name in the line is the literal the handler passes, not the object's runtime class.
// The record pointer is unnamed because its content is not recorded. A click on a ClickRecorder of
// object "Host" gives "ClickRecorder Host OnPointerClicked".
template <class Self, class R> void Record(Self* self, const char* klass, const char* operation, R*)
{
    ReceiverCalls().push_back(std::string(klass) + " " + NameOf(self) + " " + operation);
}

void Triple_Click(TripleReceiver* self, UI::PointerEventRecord* r)
{
    Record(self, "TripleReceiver", "OnPointerClicked", r);
}
void Triple_Drag(TripleReceiver* self, UI::PointerEventRecord* r)
{
    Record(self, "TripleReceiver", "OnDragged", r);
}
void Triple_Submit(TripleReceiver* self, UI::SystemEventRecord* r)
{
    Record(self, "TripleReceiver", "OnSubmitted", r);
}
void Recorder_Click(ClickRecorder* self, UI::PointerEventRecord* r)
{
    Record(self, "ClickRecorder", "OnPointerClicked", r);
}

// The press line is written before the action, so it is present even when the action raises, and
// it stands ahead of whatever a nested dispatch records. The target is cast without a check, so
// its type must suit the action.
void PressProbe_Press(PressProbe* self, UI::PointerEventRecord* record)
{
    // The id, not the name: a destroyed probe is still called and has no native object.
    ReceiverCalls().push_back("press " + std::to_string(self->id));
    switch (PressAction(self->action))
    {
    case PressAction::Record:
        break;
    case PressAction::Raise:
        // This case has no break: it relies on the raise not returning, since control would
        // otherwise run on into the Destroy case.
        quarn_raise_exception(
            quarn_exception_from_name(quarn_corlib_image(), "System", "InvalidOperationException", "probe failed"));
    case PressAction::Destroy:
        OrvexEngine::Object_DestroyImmediate(static_cast<OrvexEngine::Object*>(self->target));
        break;
    case PressAction::Disable:
        OrvexEngine::Behaviour_set_enabled(static_cast<OrvexEngine::Behaviour*>(self->target), false);
        break;
    case PressAction::DispatchUp:
    {
        // Runs a second dispatch with the same record while the outer one is still in progress.
        // Receivers reached by it write their own lines first, then the "nested" line tells which
        // object was found.
        OrvexEngine::GameObject* found = UI::DispatchUpHierarchy<UI::IPointerDownReceiver>(
            static_cast<OrvexEngine::GameObject*>(self->target), record, UI::EventDispatch_get_pointerDownFunctor());
        // NameOf takes a component, so the found object's name is read through its transform. No
        // receiver up the hierarchy gives "nested none".
        ReceiverCalls().push_back("nested " + (found ? NameOf(OrvexEngine::GameObject_get_transform(found)) : "none"));
        break;
    }
    }
}

// Called through the delegate that TriggerProbeAction makes. The record's runtime class is
// written, so a test can tell which kind of record arrived; a null record gives, for id 3, "probe
// 3 null".
void TriggerProbe_Note(TriggerProbe* self, QuarnObject* record)
{
    ReceiverCalls().push_back("probe " + std::to_string(self->id) + " " +
                              (record ? quarn_class_name(quarn_object_class(record)) : "null"));
}

} // namespace

void TestFade::Apply(float fraction) const
{
    // The format %g drops trailing zeros, so 1.0f is written as "apply 1" and 0.5f as "apply 0.5".
    // At six significant digits the longest result is well under 32 characters.
    char text[32];
    std::snprintf(text, sizeof text, "apply %g", fraction);
    ReceiverCalls().push_back(text);
}

namespace
{
// The work sits in the initialiser of a static local, so it runs on the first call and later calls
// do nothing. Assemblies and classes are registered with the process-wide runtime and are not
// taken down between tests.
void StartRuntimeOnce()
{
    static const bool s_Started = [] {
        RunInternalCallRegistrationList();
        RegisterInputFieldStandIns();
        quarn_init("Quarn Root Domain");
        RegisterOrvexEngineUIAssembly();
        // The image must exist before the declarations below, which all place their classes in it.
        s_Tests = quarn_assembly_image(quarn_register_assembly("UIToolkitTests.dll"));
        // Three interfaces on one class let a test see which of several events reached the same
        // component. The method names must match those of the interfaces they implement.
        QuarnDeclareClass<TripleReceiver>(s_Tests, "Tests", "TripleReceiver")
            .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
            .Interface(QuarnClassOf<UI::IPointerClickReceiver>)
            .Interface(QuarnClassOf<UI::IDragReceiver>)
            .Interface(QuarnClassOf<UI::ISubmitReceiver>)
            .Virtual("OnPointerClicked", &Triple_Click)
            .Virtual("OnDragged", &Triple_Drag)
            .Virtual("OnSubmitted", &Triple_Submit);
        QuarnDeclareClass<ClickRecorder>(s_Tests, "Tests", "ClickRecorder")
            .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
            .Interface(QuarnClassOf<UI::IPointerClickReceiver>)
            .Virtual("OnPointerClicked", &Recorder_Click);
        QuarnDeclareClass<PressProbe>(s_Tests, "Tests", "PressProbe")
            .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
            .Interface(QuarnClassOf<UI::IPointerDownReceiver>)
            .Field("id", &PressProbe::id)
            .Field("action", &PressProbe::action)
            .Field("target", &PressProbe::target)
            .Virtual("OnPointerPressed", &PressProbe_Press);
        // Declared without a parent and with Note as a plain method, not a virtual:
        // TriggerProbeAction finds it by name and binds it to a delegate.
        QuarnDeclareClass<TriggerProbe>(s_Tests, "Tests", "TriggerProbe")
            .Field("id", &TriggerProbe::id)
            .Method("Note", &TriggerProbe_Note);
        QuarnDeclareValueType<TestFade>(s_Tests, "Tests", "TestFade")
            .Field("target", &TestFade::target)
            .Field("duration", &TestFade::duration)
            .Field("unscaledTime", &TestFade::unscaledTime);
        // Follows the declaration of TestFade, the type the driver is closed over.
        UI::DeclareTweenDriver<TestFade>(s_Tests);
        DeclareEventSystemTestClasses(s_Tests);
        DeclareInputModuleTestClasses(s_Tests);
        DeclareRebuildProbes(s_Tests);
        DeclareMaskingProbes(s_Tests);
        DeclareSelectableProbes(s_Tests);
        DeclareButtonProbes(s_Tests);
        DeclareEventTriggerProbes(s_Tests);
        DeclareLayoutProbes(s_Tests);
        // These checks come after the last declaration, so they cover the whole set. A failure is
        // reported in whichever test starts the runtime and is not repeated in later ones, since
        // the initialiser does not run again.
        EXPECT_EQ(quarn_check_declarations(), 0);
        EXPECT_TRUE(LoadDeclaredMetadata());
        SetScriptingAssemblyImages({GetOrvexEngineImage(), GetOrvexEngineUIImage(), s_Tests});
        return true;
    }();
    (void)s_Started;
}
// Passed to StartScriptComponentClasses as a callback and run for each test. A native class a test
// creates, directly or through a component, has to be registered here or by that function.
void RegisterWorldClasses()
{
    RegisterClass_MonoManager();
    // Scripts for components added by type, meshes for the vertex helper's fills.
    RegisterClass_MonoScript();
    RegisterClass_Mesh();
    // The input the pointer module reads; the cameras whose depths order raycasters.
    RegisterClass_InputManager();
    RegisterClass_Camera();
    // Graphics: rect transforms, the renderers they fill, and the groups their raycasts ask.
    RegisterClass_RectTransform();
    RegisterClass_CanvasRenderer();
    RegisterClass_CanvasGroup();
    RegisterClass_Canvas();
    RegisterClass_Material();
    RegisterClass_Shader();
    // The sprites images draw.
    RegisterClass_Texture2D();
    RegisterClass_Sprite();
    // The fonts texts draw with.
    RegisterClass_Font();
    // Colliders the physics raycaster hits and the blocking colliders of the graphic one.
    RegisterClass_PhysicsManager();
    RegisterClass_Rigidbody();
    RegisterClass_BoxCollider();
    // Fades step by the time manager's frame time.
    RegisterClass_TimeManager();
}
} // namespace

// The list is a function static, so it exists by the time of the first call, whatever order the
// test files initialise in. The reference is to the shared list itself: tests clear it between
// steps.
std::vector<std::string>& ReceiverCalls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

// The order matters: the native classes come first because the manager is one of them, then the
// manager, then the class map built from the core classes it has loaded, and last the lookup and
// the hooks that tests rely on when adding components.
void UIWorldTest::SetUp()
{
    StartRuntimeOnce();
    // The returned object is owned by this world until TearDown hands it back to
    // StopScriptComponentClasses.
    m_DelayedCalls = StartScriptComponentClasses(&RegisterWorldClasses);
    // Wrappers of the class the scripting manager maps each native class to, as in the player.
    m_Mono = static_cast<MonoManager*>(Object::Produce(ClassID(MonoManager), 0, kMemBaseObject, kCreateObjectDefault));
    LoadCoreScriptingClasses(m_Mono->GetCoreScriptingClasses());
    // Must follow LoadCoreScriptingClasses, since the map is from native class ids to scripting
    // classes that have to be loaded already.
    m_Mono->RebuildClassIDToScriptingClass();
    SetScriptingClassForClassIDFunction(&GetScriptingClassForClassID);
    // AddComponent of a script class binds the new component to its script, as in the player.
    InstallScriptComponentHooks();
    ReceiverCalls().clear();
}

// Destroys the objects while the hooks, the class lookup and the manager still exist, then undoes
// SetUp in reverse: hooks, lookup, manager, native classes.
void UIWorldTest::TearDown()
{
    // Goes from the newest object to the oldest, so a child made after its parent is destroyed
    // before it. An id whose object is already gone, destroyed by the test or along with a parent,
    // resolves to null and is skipped.
    for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
        if (Object* gameObject = Object::IDToPointer(*it))
            DestroyObjectImmediate(gameObject);
    m_Made.clear();
    RemoveScriptComponentHooks();
    SetScriptingClassForClassIDFunction(nullptr);
    DeleteObject(m_Mono);
    StopScriptComponentClasses(m_DelayedCalls);
}

// The object is recorded by instance id and not by pointer, so TearDown can tell whether it still
// exists. The returned reference is valid only until the object is destroyed.
GameObject& UIWorldTest::MakeObject(const char* name, GameObject* parent)
{
    GameObject& gameObject = CreateGameObjectWithHideFlags(name, true, 0, "Transform", nullptr);
    m_Made.push_back(gameObject.GetInstanceID());
    if (parent)
        gameObject.GetTransform().SetParent(&parent->GetTransform());
    return gameObject;
}

MonoBehaviour& UIWorldTest::AddToolkitComponent(GameObject& gameObject, QuarnClass* klass, bool enabled)
{
    return AddScriptComponent(gameObject, klass, enabled);
}

QuarnObject* UIWorldTest::ManagedWrapperOf(Object& object)
{
    return GetOrCreateScriptingWrapper(&object);
}

QuarnClass* UIWorldTest::TestClass(const char* name)
{
    // Looks in the "Tests" namespace of the test assembly alone; toolkit classes have to come from
    // elsewhere, such as QuarnClassOf.
    return quarn_class_from_name(s_Tests, "Tests", name);
}

// The probe becomes the delegate's target, so an invocation ends in TriggerProbe_Note with this
// id. Giving listeners different ids lets a test read their call order from ReceiverCalls. Needs
// the runtime started, because the probe's class is set by its declaration.
OrvexEngine::Events::EventAction<OrvexEngine::Events::EventObject>* TriggerProbeAction(int32_t id)
{
    auto* probe = static_cast<TriggerProbe*>(quarn_object_new(QuarnClassOf<TriggerProbe>));
    probe->id = id;
    // Found by name and parameter count; both must agree with the declaration in StartRuntimeOnce.
    const QuarnMethod* note = quarn_class_method_from_name(QuarnClassOf<TriggerProbe>, "Note", 1);
    return static_cast<OrvexEngine::Events::EventAction<OrvexEngine::Events::EventObject>*>(quarn_delegate_new(
        OrvexEngine::Events::EventActionClass<OrvexEngine::Events::EventObject>(), probe, note));
}

/*
 * Implements the recording components and the fixture that the GameObject tests build on. SetUp
 * registers the classes, then the message handlers, and resolves the callbacks before a test makes
 * objects. Messages and lifecycle calls leave their traces in RecordedEvents or in fields of the
 * receiving component. MakeGameObject notes its objects in m_Made, and TearDown frees them before
 * the class and registry set-up is undone.
 */
#include "Runtime/Objects/Tests/HierarchyTestFixtures.h"

#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/UserList.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(RecordingComponent, Component)
ORVEX_IMPLEMENT_OBJECT_CLASS(TestCollider, Component)
ORVEX_IMPLEMENT_OBJECT_CLASS(TestBoxCollider, TestCollider)
ORVEX_IMPLEMENT_OBJECT_CLASS(TestScriptComponent, Component)

std::vector<std::string>& RecordedEvents()
{
    static std::vector<std::string> s_Events;
    return s_Events;
}

// Gives "?" for a component without a GameObject, so recording an event on a detached component
// does not follow a null pointer.
static std::string NameOf(Component& c) { return c.GetGameObjectPtr() ? c.GetGameObject().GetName() : "?"; }

void RecordingComponent::AwakeAfterLoad(int mode)
{
    RecordedEvents().push_back("awake:" + NameOf(*this) + ":" + std::to_string(mode));
}

void RecordingComponent::Deactivate(int mode)
{
    // Recorded before the hook runs, so events that the hook causes come after this one.
    RecordedEvents().push_back("deactivate:" + NameOf(*this));
    if (m_OnDeactivate)
        m_OnDeactivate(*this);
}

static void OnTransformChangedHandler(Object* receiver, int, MessageData& data)
{
    auto& recorder = *static_cast<RecordingComponent*>(receiver);
    ++recorder.m_TransformChanged;
    // The latest mask replaces the one before, while the counter adds up.
    recorder.m_LastChangeMask = data.GetData<int>();
}

static void OnParentChangedHandler(Object* receiver, int, MessageData&)
{
    ++static_cast<RecordingComponent*>(receiver)->m_ParentChanged;
}

static void OnTriggerHandler(Object* receiver, int, MessageData&) { ++static_cast<TestCollider*>(receiver)->m_Triggers; }

static void ScriptHandler(Object* receiver, int index, MessageData&)
{
    auto* script = static_cast<TestScriptComponent*>(receiver);
    // Noted before the list is cleared, so the message that triggers the clearing is recorded too.
    // The hook lets a test empty a UserList in the middle of a delivery.
    script->m_Received.push_back(index);
    if (script->m_ClearOnMessage)
        script->m_ClearOnMessage->Clear();
}

static bool ScriptAccepts(Object* receiver, int, MessageData&)
{
    return static_cast<TestScriptComponent*>(receiver)->m_HasMethod;
}

void HierarchyTest::SetUp()
{
    FreshObjectRegistryTest::SetUp();
    RegisterClass_GameObject();
    RegisterClass_Transform();
    RegisterClass_RecordingComponent();
    RegisterClass_TestBoxCollider();
    RegisterClass_TestScriptComponent();
    // The derivation table is built from the registered classes, and the callbacks are resolved
    // further down once the handlers are in place. A class or handler added to this fixture
    // belongs before its step.
    Object::BuildDerivationTable();
    MessageHandler::Initialize();
    RegisterMessageHandler(33, kTransformChanged, OnTransformChangedHandler, 100000);
    RegisterMessageHandler(33, kTransformParentChanged, OnParentChangedHandler, 0);
    RegisterMessageHandler(56, kOnTriggerEnter, OnTriggerHandler, 56);
    RegisterAllMessagesHandler(114, ScriptHandler, ScriptAccepts);
    GetMessageHandler().ResolveCallbacks();
    InitializeClass_GameObject();
    RecordedEvents().clear();
}

void HierarchyTest::TearDown()
{
    DestroyAll();
    CleanupClass_GameObject();
    FreshObjectRegistryTest::TearDown();
}

GameObject& HierarchyTest::MakeGameObject(const char* name, bool active)
{
    auto* gameObject = static_cast<GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->SetName(name);
    auto* transform = static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->AddComponentInternal(transform);
    // The Transform is linked before this awake and activation follows it, so the GameObject
    // starts up with its Transform in place. With active false the object is left switched off.
    gameObject->AwakeAfterLoad(kInstantiateOrCreate);
    if (active)
        gameObject->Activate();
    m_Made.push_back(gameObject);
    return *gameObject;
}

RecordingComponent& HierarchyTest::AddRecorder(GameObject& gameObject)
{
    auto* recorder = static_cast<RecordingComponent*>(
        Object::Produce(33, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject.AddComponentInternal(recorder);
    return *recorder;
}

void HierarchyTest::DestroyAll()
{
    // Components first (their GameObjects may be gone from one another's lists), then
    // the GameObjects; nothing is dereferenced after its own deletion.
    for (GameObject* gameObject : m_Made)
    {
        if (!Object::IDToPointer(gameObject->GetInstanceID()))
            continue;
        auto& components = gameObject->GetComponentContainerInternal();
        while (!components.empty())
        {
            Component* component = components.back().component;
            // Taken out before the component is freed, so the list does not hold a pointer to a
            // freed object. It also shrinks the list for null entries, without which the loop
            // would not end.
            components.pop_back();
            if (component && Object::IDToPointer(component->GetInstanceID()) == component)
                DeleteObject(component);
        }
    }
    for (GameObject* gameObject : m_Made)
        if (Object::IDToPointer(gameObject->GetInstanceID()) == gameObject)
            DeleteObject(gameObject);
    m_Made.clear();
}

#include "Runtime/Objects/Tests/ComponentRuleFixtures.h"

#include <algorithm>

#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/ScriptComponentHooks.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(RuleComponent, Component)
ORVEX_IMPLEMENT_OBJECT_CLASS(RuleScript, Component)

void RuleComponent::Deactivate(int)
{
    ++s_Deactivated;
    // The callback comes last because it may destroy this component; no member may be used after
    // it.
    if (s_OnDeactivate)
        s_OnDeactivate(*this);
}

// Each stand-in answers the ID it was registered under, which registration stamps into
// its flag word.
namespace
{
template <ClassIDType ID> class StandIn : public RuleComponent
{
public:
    StandIn(MemLabelIdentifier label, ObjectCreationMode mode) : RuleComponent(label, mode) {}
    ClassIDType GetClassID() const override { return ID; }
};

template <ClassIDType ID> Object* ProduceStandIn(MemLabelIdentifier label, ObjectCreationMode mode)
{
    void* memory = MallocWithLabel(sizeof(StandIn<ID>), 16, label, 0, "", __LINE__);
    return new (memory) StandIn<ID>(label, mode);
}

Object::FactoryFunction FactoryFor(ClassIDType id)
{
    switch (id)
    {
    case 20: return &ProduceStandIn<20>;
    case 54: return &ProduceStandIn<54>;
    case 58: return &ProduceStandIn<58>;
    case 59: return &ProduceStandIn<59>;
    case 61: return &ProduceStandIn<61>;
    case 65: return &ProduceStandIn<65>;
    case 82: return &ProduceStandIn<82>;
    case 108: return &ProduceStandIn<108>;
    case 124: return &ProduceStandIn<124>;
    case 223: return &ProduceStandIn<223>;
    default: return nullptr;
    }
}

// ---- the scripting stand-in ----

Object* AsScript(FakeScriptClass* klass) { return reinterpret_cast<Object*>(klass); }
// These casts change only the pointer type. A script pointer made this way is for the hooks to
// read; using it as a real Object would be undefined behaviour.
FakeScriptClass* AsClass(ScriptingClassPtr p) { return reinterpret_cast<FakeScriptClass*>(p); }

// The lambda runs once, so the table can be const. It has static lifetime because
// SetScriptComponentHooks receives its address.
const ScriptComponentHooks kFakeScripting = [] {
    ScriptComponentHooks h;
    h.findScriptOfClass = [](ScriptingClassPtr k) { return AsClass(k)->hasScript ? AsScript(AsClass(k)) : nullptr; };
    h.getScriptTypeCheck = [](Object* s) { return reinterpret_cast<FakeScriptClass*>(s)->typeCheck; };
    h.isEditorScript = [](Object* s) { return reinterpret_cast<FakeScriptClass*>(s)->editorScript; };
    h.getScriptName = [](Object* s) { return reinterpret_cast<FakeScriptClass*>(s)->name; };
    h.getScriptClass = [](Object* s) { return AsHandle(reinterpret_cast<FakeScriptClass*>(s)); };
    // The ID is checked before the cast, since only class 114 has an m_Class; other components
    // yield null.
    h.getComponentScriptClass = [](Component& c) -> ScriptingClassPtr {
        return c.GetCachedClassID() == 114 ? AsHandle(static_cast<RuleScript&>(c).m_Class) : nullptr;
    };
    h.getEngineClass = [](ClassIDType id) -> ScriptingClassPtr { return id == 108 ? AsHandle(&ManagedLightClass()) : nullptr; };
    h.getClassName = [](ScriptingClassPtr k) { return AsClass(k)->name; };
    h.getClassNamespace = [](ScriptingClassPtr k) { return AsClass(k)->nameSpace; };
    // The walk starts at the class itself, so a class counts as its own subclass: Player against
    // Player is true at the first step.
    h.isSubclassOf = [](ScriptingClassPtr d, ScriptingClassPtr b) {
        for (FakeScriptClass* k = AsClass(d); k; k = k->base)
            if (AsHandle(k) == b)
                return true;
        return false;
    };
    // Returns the nearest flagged class, which may be a base: with the flag on Player, a query for
    // Boss passes over Boss and returns Player.
    h.getSingleInstanceClass = [](ScriptingClassPtr k) -> ScriptingClassPtr {
        for (FakeScriptClass* c = AsClass(k); c; c = c->base)
            if (c->singleInstance)
                return AsHandle(c);
        return nullptr;
    };
    // Null entries are handed on as null handles, and only the list of the class itself is read,
    // not those of its bases.
    h.getRequiredTypes = [](ScriptingClassPtr k, dynamic_array<ScriptingClassPtr>& out) {
        for (FakeScriptClass* r : AsClass(k)->required)
            out.push_back(AsHandle(r));
    };
    // The cast is unchecked, so this hook and the next one may be given class 114 components only.
    h.setScript = [](Component& c, Object*, ScriptingClassPtr k) { static_cast<RuleScript&>(c).m_Class = AsClass(k); };
    h.isBeingDestroyed = [](Component& c) { return static_cast<RuleScript&>(c).m_Destroying; };
    return h;
}();
} // namespace

FakeScriptClass& ManagedLightClass()
{
    // Built at the first call and kept at one address for the whole run, which matters because
    // handles are compared by address.
    static FakeScriptClass s_Light{"Light", "OrvexEngine", nullptr};
    return s_Light;
}

void ComponentRuleTest::RegisterStandIn(ClassIDType classID, ClassIDType baseID, const char* name, bool isAbstract)
{
    Object::RegisterClass(classID, baseID, name, int(sizeof(RuleComponent)), isAbstract ? nullptr : FactoryFor(classID),
                          isAbstract);
}

void ComponentRuleTest::SetUp()
{
    // The base fixture must come first, since the registrations below go into its fresh registry.
    // Base classes are registered before the classes that name them, such as 57 before 59.
    FreshObjectRegistryTest::SetUp();
    CleanupComponentRequirements();
    RegisterClass_GameObject();
    RegisterClass_Transform();
    RegisterClass_RuleScript();
    RegisterStandIn(20, 2, "Camera", false);
    RegisterStandIn(124, 2, "FlareLayer", false);
    RegisterStandIn(54, 2, "Rigidbody", false);
    RegisterStandIn(57, 2, "Joint", true);
    RegisterStandIn(59, 57, "HingeJoint", false);
    RegisterStandIn(53, 2, "Collider2D", true);
    RegisterStandIn(61, 53, "BoxCollider2D", false);
    RegisterStandIn(58, 53, "CircleCollider2D", false);
    RegisterStandIn(56, 2, "Collider", true);
    RegisterStandIn(65, 56, "BoxCollider", false);
    RegisterStandIn(82, 2, "AudioSource", false);
    RegisterStandIn(108, 2, "Light", false);
    // Comes after the last registration so that the table covers all the classes above.
    Object::BuildDerivationTable();
    InitializeClass_GameObject();
    SetScriptComponentHooks(&kFakeScripting);
    // These are static and would otherwise carry counts and a callback over from the test before.
    RuleComponent::s_Destructed = RuleComponent::s_BeforeDestroy = RuleComponent::s_Deactivated = 0;
    RuleComponent::s_OnDeactivate = nullptr;
}

void ComponentRuleTest::TearDown()
{
    // Objects are deleted while their classes and the hooks are still in place. The steps after
    // this undo SetUp in reverse order.
    DestroyAll();
    SetScriptComponentHooks(nullptr);
    CleanupClass_GameObject();
    FreshObjectRegistryTest::TearDown();
}

GameObject& ComponentRuleTest::Make(const char* name)
{
    GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
    // The ID is kept instead of the pointer, so an object that the test destroys itself is simply
    // not found later.
    m_Made.push_back(gameObject.GetInstanceID());
    return gameObject;
}

Component& ComponentRuleTest::AddUnchecked(GameObject& gameObject, ClassIDType classID)
{
    // classID must name a concrete class, because the produced component is dereferenced right
    // away.
    auto* component = static_cast<Component*>(Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject.AddComponentInternal(component);
    return *component;
}

std::vector<std::string> ComponentRuleTest::ClassesOf(const GameObject& gameObject) const
{
    std::vector<std::string> names;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        names.push_back(gameObject.GetComponentAtIndex(i).GetClassName());
    return names;
}

void ComponentRuleTest::DestroyAll()
{
    // Every GameObject the test made, with its Transform subtree and components.
    std::vector<Object*> objects;
    std::vector<GameObject*> stack;
    for (int id : m_Made)
        if (Object* object = Object::IDToPointer(id))
            stack.push_back(static_cast<GameObject*>(object));
    while (!stack.empty())
    {
        GameObject* gameObject = stack.back();
        stack.pop_back();
        // A child created by Make is reached twice, through m_Made and through its parent, and
        // would otherwise be deleted twice.
        if (std::find(objects.begin(), objects.end(), gameObject) != objects.end())
            continue;
        objects.push_back(gameObject);
        // The children are read while all the Transforms still exist; deleting starts only when
        // the stack is empty.
        if (Transform* t = gameObject->GetTransformPtr())
            for (int i = 0; i < t->GetChildrenCount(); ++i)
                if (t->GetChild(i).GetGameObjectPtr())
                    stack.push_back(t->GetChild(i).GetGameObjectPtr());
    }
    for (Object* object : objects)
    {
        auto& components = static_cast<GameObject*>(object)->GetComponentContainerInternal();
        while (!components.empty())
        {
            // The entry is removed before its component is deleted, so the container does not hold
            // a pointer to freed memory meanwhile.
            Component* component = components.back().component;
            components.pop_back();
            if (component && Object::IDToPointer(component->GetInstanceID()) == component)
                DeleteObject(component);
        }
    }
    // The GameObjects go last, when their component containers are already empty.
    for (Object* object : objects)
        DeleteObject(object);
    m_Made.clear();
}

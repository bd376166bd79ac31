/*
 * Decides which components may be added to or removed from a GameObject, and does the adding. A
 * table filled at the first query holds, by class ID, what a class needs, what it excludes and
 * whether it may occur more than once. Adding takes two steps: CanAddComponent follows the
 * requirements recursively and only fills lists, then AddComponentWithRequirements produces the
 * listed components, so a refused check leaves the GameObject as it was. Script components bring
 * further rules through the hooks, whose entries are tested for null before use.
 */
#include "Runtime/Objects/ComponentRequirements.h"

#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTable.h"

// ---- the rule tables ----

namespace
{
// Indexed directly by class ID. The lists hold sorted, unique IDs, and built tells tables that are
// allocated but still empty from filled ones.
struct ComponentRuleTables
{
    dynamic_array<int> required[kClassIDTableSize];
    dynamic_array<int> conflicting[kClassIDTableSize];
    bool multiple[kClassIDTableSize] = {};
    bool built = false;

    ComponentRuleTables()
    {
        for (int i = 0; i < kClassIDTableSize; ++i)
        {
            required[i].set_memory_label(kMemResource);
            conflicting[i].set_memory_label(kMemResource);
        }
    }
};

ComponentRuleTables* s_Rules = nullptr;
const dynamic_array<int> s_NoClasses;

// Appends, then shifts: for 5 into 1, 4, 9 the search stops at position 2, the append gives 1, 4,
// 9, 5, the loop moves 9 up one place and 5 is written to position 2. A value already present
// changes nothing, so rules for a base and a derived class may overlap.
void InsertSortedUniqueInt(dynamic_array<int>& list, int value)
{
    size_t at = 0;
    while (at < list.size() && list[at] < value)
        ++at;
    if (at < list.size() && list[at] == value)
        return;
    list.push_back(value);
    for (size_t i = list.size() - 1; i > at; --i)
        list[i] = list[i - 1];
    list[at] = value;
}

bool InTable(ClassIDType classID) { return classID >= 0 && classID < kClassIDTableSize; }

// The rule is entered for the class and every registered class deriving from it, so a
// lookup by the exact class of a component finds it.
void AddRule(dynamic_array<int>* lists, ClassIDType klass, ClassIDType other)
{
    // An ID that is negative or outside the tables drops the whole rule silently, whereas a
    // derived class outside them is skipped on its own.
    if (klass < 0 || other < 0 || !InTable(klass))
        return;
    dynamic_array<int> derived(kMemTempAlloc);
    // Only classes registered by now are found. The first query therefore has to come after
    // RegisterAllClasses has built the derivation table, as the rules are not worked out again
    // later.
    Object::FindAllDerivedClasses(klass, derived, false);
    InsertSortedUniqueInt(lists[klass], other);
    for (int d : derived)
        if (InTable(d))
            InsertSortedUniqueInt(lists[d], other);
}

void CreateRuleTables(void*)
{
    if (!s_Rules)
        s_Rules = ORVEX_NEW(ComponentRuleTables, kMemResource)();
}

void DestroyRuleTables(void*)
{
    ORVEX_DELETE(s_Rules, kMemResource);
    s_Rules = nullptr;
}

InitCleanupRegistrar s_RuleTablesRegistrar(CreateRuleTables, DestroyRuleTables, 0);

// Fills the tables at the first query and hands out the same ones afterwards. After
// DestroyRuleTables the next query allocates and fills a new set, and references into the old one
// are dead.
ComponentRuleTables& GetRules()
{
    CreateRuleTables(nullptr);
    ComponentRuleTables& rules = *s_Rules;
    if (rules.built)
        return rules;
    rules.built = true;

    static const ClassIDType kNeedTransform[] = {
        ClassID(Renderer),     ClassID(MeshFilter),     ClassID(ParticleAnimator), ClassID(EllipsoidParticleEmitter),
        ClassID(Camera),       ClassID(Light),          ClassID(SpriteRenderer),   ClassID(Rigidbody),
        ClassID(Collider2D),   ClassID(GUIElement),     ClassID(AudioSource),      ClassID(AudioListener),
        ClassID(Collider)};
    for (ClassIDType klass : kNeedTransform)
        AddRule(rules.required, klass, ClassID(Transform));
    // Only direct needs are entered. That a Joint also needs a Transform follows from its
    // Rigidbody when CanAddComponent recurses.
    AddRule(rules.required, ClassID(Joint), ClassID(Rigidbody));
    AddRule(rules.required, ClassID(FlareLayer), ClassID(Camera));
    AddRule(rules.required, ClassID(GUILayer), ClassID(Camera));
    AddRule(rules.required, ClassID(Canvas), ClassID(RectTransform));

    // Conflicts are entered in both directions, because a check reads only the list of the class
    // being added. With the first line alone, a MeshFilter would be refused beside a
    // SpriteRenderer, but a SpriteRenderer would be accepted beside a MeshFilter.
    AddRule(rules.conflicting, ClassID(MeshFilter), ClassID(SpriteRenderer));
    AddRule(rules.conflicting, ClassID(MeshRenderer), ClassID(SpriteRenderer));
    AddRule(rules.conflicting, ClassID(SpriteRenderer), ClassID(MeshFilter));
    AddRule(rules.conflicting, ClassID(SpriteRenderer), ClassID(MeshRenderer));
    for (ClassIDType klass : {ClassID(Rigidbody), ClassID(Collider), ClassID(Joint)})
    {
        AddRule(rules.conflicting, klass, ClassID(Collider2D));
        AddRule(rules.conflicting, ClassID(Collider2D), klass);
    }

    static const ClassIDType kMultiple[] = {
        ClassID(Skybox),         ClassID(HingeJoint),      ClassID(MeshCollider), ClassID(BoxCollider),
        ClassID(AudioSource),    ClassID(MonoBehaviour),   ClassID(SphereCollider), ClassID(CapsuleCollider),
        ClassID(NetworkView),    ClassID(ConfigurableJoint)};
    // Unlike the lists, this flag is not passed on to derived classes, so a class allowed to
    // repeat must be named itself. Its ID must lie inside the table, as the index is not
    // range-checked here.
    for (ClassIDType klass : kMultiple)
        rules.multiple[klass] = true;
    return rules;
}
} // namespace

// The reference points into the shared tables, or to one empty list for an ID outside them, and
// holds until the tables are destroyed.
const dynamic_array<int>& GetRequiredComponents(ClassIDType classID)
{
    ComponentRuleTables& rules = GetRules();
    return InTable(classID) ? rules.required[classID] : s_NoClasses;
}

const dynamic_array<int>& GetConflictingComponents(ClassIDType classID)
{
    ComponentRuleTables& rules = GetRules();
    return InTable(classID) ? rules.conflicting[classID] : s_NoClasses;
}

bool AllowsMultipleComponents(ClassIDType classID)
{
    ComponentRuleTables& rules = GetRules();
    return InTable(classID) && rules.multiple[classID];
}

void CleanupComponentRequirements() { DestroyRuleTables(nullptr); }

// ---- adding ----

namespace
{
void SetError(EngineString* error, const EngineString& message)
{
    if (error)
        *error = message;
}

// Never null, so the result can go straight into a %s; a missing class, hook or name gives empty
// text.
const char* ScriptClassName(ScriptingClassPtr klass)
{
    const ScriptComponentHooks& hooks = GetScriptComponentHooks();
    const char* name = klass && hooks.getClassName ? hooks.getClassName(klass) : nullptr;
    return name ? name : "";
}

// A class counts as its own subclass. Null on either side, or a missing hook for two different
// classes, gives false.
bool IsSubclass(ScriptingClassPtr derived, ScriptingClassPtr base)
{
    if (!derived || !base)
        return false;
    if (derived == base)
        return true;
    const ScriptComponentHooks& hooks = GetScriptComponentHooks();
    return hooks.isSubclassOf && hooks.isSubclassOf(derived, base);
}

ScriptingClassPtr ManagedClassOfEntry(const ComponentToAdd& entry)
{
    if (entry.scriptClass)
        return entry.scriptClass;
    const ScriptComponentHooks& hooks = GetScriptComponentHooks();
    return hooks.getEngineClass ? hooks.getEngineClass(entry.classID) : nullptr;
}

ScriptingClassPtr ScriptClassOfComponent(Component& component)
{
    const ScriptComponentHooks& hooks = GetScriptComponentHooks();
    return hooks.getComponentScriptClass ? hooks.getComponentScriptClass(component) : nullptr;
}

// Adds a requirement through the same checks, after making sure it names a concrete class.
bool AddRequirement(GameObject& gameObject, ClassIDType classID, ScriptingClassPtr scriptClass,
                    ComponentsToAdd& output, ComponentsToAdd& pending, EngineString* error)
{
    EngineString local;
    if (!CheckRequiredComponents(gameObject, classID, error ? *error : local))
        return false;
    return CanAddComponent(gameObject, classID, scriptClass, output, pending, error);
}

const char* ScriptCheckMessage(int check, bool editorScript)
{
    // The order of the tests picks the message: -3 wins over the editor flag, and the editor flag
    // over the remaining codes, so -4 on an editor script reports the 'Editor' folder. Each text
    // holds exactly one %s, which the caller fills with the script's name.
    if (check == -3)
        return "Can't add script behaviour %s. The scripts file name does not match the name of the class defined "
               "in the script!";
    if (editorScript)
        return "Can't add script behaviour %s because it is an editor script. To attach a script it needs to be "
               "outside the 'Editor' folder.";
    switch (check)
    {
    case -5: return "Can't add script behaviour %s. The script can't be an interface!";
    case -4: return "Can't add script behaviour %s. The script class can't be abstract!";
    case -1:
        return "Script %s has not finished compilation yet. Please wait until compilation of the script has finished "
               "and try again.";
    case -6: return "Can't add script behaviour %s. Generic MonoBehaviours are not supported!";
    default: return "Can't add script behaviour %s. The script needs to derive from MonoBehaviour!";
    }
}

// Steps of a script component: its script's state, the one-instance rule, its required types.
bool CanAddScriptComponent(GameObject& gameObject, ScriptingClassPtr scriptClass, ComponentsToAdd& output,
                           ComponentsToAdd& pending, EngineString* error)
{
    const ScriptComponentHooks& hooks = GetScriptComponentHooks();
    Object* script = scriptClass && hooks.findScriptOfClass ? hooks.findScriptOfClass(scriptClass) : nullptr;
    if (script)
    {
        const int check = hooks.getScriptTypeCheck ? hooks.getScriptTypeCheck(script) : 0;
        if (check != 0)
        {
            const bool editor = hooks.isEditorScript && hooks.isEditorScript(script);
            const char* name = hooks.getScriptName ? hooks.getScriptName(script) : nullptr;
            SetError(error, FormatString(ScriptCheckMessage(check, editor), name ? name : ""));
            return false;
        }
    }

    // The hook names the class that may be present only once, which can be a base of the script.
    // If it names B and a component of class C derived from B is present, a script D derived from
    // B is refused with the longer message; a component of exactly B gives the shorter one.
    ScriptingClassPtr single =
        scriptClass && hooks.getSingleInstanceClass ? hooks.getSingleInstanceClass(scriptClass) : nullptr;
    if (single)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            ScriptingClassPtr existing = ScriptClassOfComponent(gameObject.GetComponentAtIndex(i));
            if (!IsSubclass(existing, single))
                continue;
            if (existing == single)
                SetError(error, FormatString("Can't add '%s' to %s because a '%s' is already added to the game object!",
                                             ScriptClassName(scriptClass), gameObject.GetName(),
                                             ScriptClassName(existing)));
            else
                SetError(error, FormatString("Can't add '%s' to %s because a '%s' is already added to the game "
                                             "object!\nA GameObject can only contain one '%s' component.",
                                             ScriptClassName(scriptClass), gameObject.GetName(),
                                             ScriptClassName(existing), ScriptClassName(single)));
            return false;
        }
    }

    dynamic_array<ScriptingClassPtr> requiredTypes(kMemTempAlloc);
    if (scriptClass && hooks.getRequiredTypes)
        hooks.getRequiredTypes(scriptClass, requiredTypes);
    for (ScriptingClassPtr type : requiredTypes)
    {
        if (!type)
            continue;
        // A requirement is met by a component on the GameObject or by one already planned in this
        // add. Planned engine components are compared through their managed class, so they can
        // satisfy a script's requirement too.
        bool satisfied = false;
        for (const ComponentToAdd& entry : pending)
            satisfied = satisfied || IsSubclass(ManagedClassOfEntry(entry), type);
        for (int i = 0; !satisfied && i < gameObject.GetComponentCount(); ++i)
            satisfied = ComponentMatchesScriptClass(gameObject.GetComponentAtIndex(i), type);
        if (satisfied)
            continue;

        // A type in the engine's namespace is looked up by name as an engine class. If that gives
        // no component class, the type is tried as a script further down.
        const char* nameSpace = hooks.getClassNamespace ? hooks.getClassNamespace(type) : nullptr;
        const ClassIDType engineClass = nameSpace && std::strcmp(nameSpace, "OrvexEngine") == 0
                                            ? Object::StringToClassID(ScriptClassName(type))
                                            : CLASS_Undefined;
        if (engineClass >= 0 && Object::IsDerivedFromClassID(engineClass, ClassID(Component)))
        {
            if (!AddRequirement(gameObject, engineClass, nullptr, output, pending, error))
                return false;
            continue;
        }
        // A type with no script behind it is passed over and does not refuse the add.
        if (!hooks.findScriptOfClass || !hooks.findScriptOfClass(type))
            continue;
        if (!AddRequirement(gameObject, ClassID(MonoBehaviour), type, output, pending, error))
            return false;
    }
    output.push_back(ComponentToAdd{ClassID(MonoBehaviour), scriptClass});
    return true;
}
} // namespace

// Checks one class and, recursively, what it needs. A class enters pending before its requirements
// and output after them: for a FlareLayer on an object with a Transform but no Camera, pending
// becomes FlareLayer, Camera and output becomes Camera, FlareLayer. On false both lists may be
// partly filled and must not be used.
bool CanAddComponent(GameObject& gameObject, ClassIDType classID, ScriptingClassPtr scriptClass,
                     ComponentsToAdd& output, ComponentsToAdd& pending, EngineString* error)
{
    const char* className = Object::ClassIDToString(classID);
    if (gameObject.IsDestroying())
    {
        SetError(error, "Can't add component to object that is being destroyed.");
        return false;
    }
    if (!Object::IsDerivedFromClassID(classID, ClassID(Component)))
    {
        SetError(error, FormatString("Can't add component because '%s' is not derived from Component.", className));
        return false;
    }

    const dynamic_array<int>& conflicts = GetConflictingComponents(classID);
    if (Component* existing = gameObject.FindConflictingComponent(conflicts.data(), int(conflicts.size())))
    {
        SetError(error, FormatString("Can't add component '%s' to %s because it conflicts with the existing '%s' "
                                     "derived component!",
                                     className, gameObject.GetName(), existing->GetClassName()));
        return false;
    }
    // Components planned in the same add exclude each other too: if a script requires a MeshFilter
    // and then a SpriteRenderer, the second is refused although neither is on the GameObject yet.
    for (const ComponentToAdd& entry : pending)
        for (int conflict : conflicts)
            if (Object::IsDerivedFromClassID(entry.classID, conflict))
            {
                SetError(error, FormatString("Can't add component '%s' to %s because it conflicts with the '%s' "
                                             "derived component!",
                                             className, gameObject.GetName(), Object::ClassIDToString(conflict)));
                return false;
            }

    // A derived component counts as well, so a RectTransform keeps a plain Transform from being
    // added, while a plain Transform does not stop a RectTransform here.
    if (!AllowsMultipleComponents(classID) && gameObject.FindComponentDerivedFrom(classID))
    {
        SetError(error, FormatString("Can't add component '%s' to %s because such a component is already added to "
                                     "the game object!",
                                     className, gameObject.GetName()));
        return false;
    }
    if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & 8))
    {
        SetError(error, FormatString("Can't add component '%s' to %s because the game object is a generated prefab "
                                     "and can only be modified through an AssetPostprocessor.",
                                     className, gameObject.GetName()));
        return false;
    }
    const Object::RTTI* rtti = Object::GetClassRTTI(classID);
    if (!rtti || rtti->isAbstract)
    {
        SetError(error, FormatString("Cannot add component of type '%s' because it is abstract. Add component of "
                                     "type that is derived from '%s' instead.",
                                     className, className));
        return false;
    }

    // Entered before the requirements are visited: one that leads back to this class then finds it
    // pending, which ends the recursion when two classes require each other.
    pending.push_back(ComponentToAdd{classID, scriptClass});

    // The tables are complete before the first query returns, so the recursion cannot move them.
    const dynamic_array<int>& required = GetRequiredComponents(classID);
    for (int requirement : required)
    {
        // A derived component meets the need, so a RectTransform serves where a Transform is
        // required. The reverse does not hold: a Canvas on an object with a plain Transform puts a
        // RectTransform into the output.
        if (gameObject.FindComponentDerivedFrom(requirement))
            continue;
        bool pendingHasIt = false;
        for (const ComponentToAdd& entry : pending)
            pendingHasIt = pendingHasIt || Object::IsDerivedFromClassID(entry.classID, requirement);
        if (pendingHasIt)
            continue;
        if (!AddRequirement(gameObject, requirement, nullptr, output, pending, error))
            return false;
    }

    if (classID != ClassID(MonoBehaviour))
    {
        output.push_back(ComponentToAdd{classID, nullptr});
        return true;
    }
    return CanAddScriptComponent(gameObject, scriptClass, output, pending, error);
}

// True for a registered, concrete class, leaving the string alone. Otherwise someone has to
// choose, so the message lists the derived classes, two of them as 'A' or 'B'.
bool CheckRequiredComponents(GameObject& gameObject, ClassIDType classID, EngineString& error)
{
    const Object::RTTI* rtti = Object::GetClassRTTI(classID);
    if (rtti && !rtti->isAbstract)
        return true;
    dynamic_array<int> concrete(kMemTempAlloc);
    Object::FindAllDerivedClasses(classID, concrete, true);
    EngineString names;
    for (size_t i = 0; i < concrete.size(); ++i)
    {
        if (i > 0)
            names += " or ";
        names += FormatString("'%s'", Object::ClassIDToString(concrete[i]));
    }
    error = FormatString("Adding component failed. Add required component of type %s to the game object '%s' first.",
                         names.c_str(), gameObject.GetName());
    return false;
}

// Returns the component that was asked for: it is last in the output because its requirements
// precede it. Messages from the single adds are appended, so text already in the caller's string
// stays in front.
Component* AddComponentWithRequirements(GameObject& gameObject, ClassIDType classID, ScriptingClassPtr scriptClass,
                                        EngineString* error)
{
    ComponentsToAdd output(kMemTempAlloc);
    ComponentsToAdd pending(kMemTempAlloc);
    if (!CanAddComponent(gameObject, classID, scriptClass, output, pending, error))
        return nullptr;
    Component* last = nullptr;
    for (const ComponentToAdd& entry : output)
    {
        EngineString itemError;
        last = AddComponent(gameObject, entry.classID, entry.scriptClass, nullptr, &itemError);
        if (error)
            *error += itemError;
        // The requirements made so far stay; a requirement is not what was asked for.
        if (!last)
            return nullptr;
    }
    return last;
}

// Adds exactly one component and applies none of the CanAddComponent rules, only the test for a
// second plain Transform. It is attached before its script is bound and announced to the other
// components before it is woken, so each step finds the earlier ones done.
Component* AddComponent(GameObject& gameObject, ClassIDType classID, ScriptingClassPtr scriptClass, Object* script,
                        EngineString* error)
{
    if (classID == ClassID(Transform) && gameObject.FindComponentOfExactClass(ClassID(Transform)))
    {
        SetError(error, FormatString("Can't add a %s component because one is already added.", "Transform"));
        return nullptr;
    }
    Object* produced = Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault);
    if (!produced)
    {
        SetError(error, FormatString("Can't add component because the component '%s' can't be produced.",
                                     Object::ClassIDToString(classID)));
        return nullptr;
    }
    Component* component = static_cast<Component*>(produced);
    // Kept because script binding, the transform clean-up, the message or the awake may destroy
    // the component. Comparing the ID's current object with the pointer shows this without reading
    // through a pointer that may be dead.
    const int id = component->GetInstanceID();
    component->Reset();
    gameObject.AddComponentInternal(component);

    if (classID == ClassID(MonoBehaviour))
    {
        const ScriptComponentHooks& hooks = GetScriptComponentHooks();
        if (hooks.setScript)
            hooks.setScript(*component, script, scriptClass);
        if (Object::IDToPointer(id) != component)
            return nullptr;
    }

    component->Reset();
    component->ResetFromContext();

    if (classID == ClassID(Transform) || classID == ClassID(RectTransform))
    {
        // A RectTransform can be added beside an existing plain Transform, so for a moment the
        // GameObject may hold two.
        gameObject.EnsureSingleTransform(classID == ClassID(Transform), true);
        if (Object::IDToPointer(id) != component)
            return nullptr;
    }

    MessageData data;
    data.SetData(static_cast<Object*>(component), ClassID(Component));
    gameObject.SendMessageToComponents(kDidAddComponent, data);
    if (Object::IDToPointer(id) != component)
        return nullptr;
    component->AwakeAfterLoad(kInstantiateOrCreate);
    return Object::IDToPointer(id) == component ? component : nullptr;
}

Component* AddComponentByName(GameObject& gameObject, const char* className, EngineString* error)
{
    if (!className)
        className = "";
    // The prefix is 12 characters long, so "OrvexEngine.Camera" becomes "Camera"; a name without
    // it is used whole.
    const char* name = std::strncmp(className, "OrvexEngine.", 12) == 0 ? className + 12 : className;
    const ClassIDType classID = Object::StringToClassID(name);
    // Engine components are tried first, so a script that shares its name with one is not reached
    // from here.
    if (classID >= 0 && Object::IsDerivedFromClassID(classID, ClassID(Component)))
        return AddComponentWithRequirements(gameObject, classID, nullptr, error);

    const ScriptComponentHooks& hooks = GetScriptComponentHooks();
    if (Object* script = hooks.findScriptByClassName ? hooks.findScriptByClassName(name) : nullptr)
    {
        ScriptingClassPtr klass = hooks.getScriptClass ? hooks.getScriptClass(script) : nullptr;
        return AddComponentWithRequirements(gameObject, ClassID(MonoBehaviour), klass, error);
    }
    if (classID < 0)
        SetError(error, FormatString("Can't add component because class '%s' doesn't exist!", name));
    else
        SetError(error, FormatString("Can't add component because '%s' is not derived from Component.", name));
    return nullptr;
}

void AddComponentsByName(GameObject& gameObject, const char* const* classNames)
{
    // The array ends with a null pointer. A name that fails is logged and the rest are still
    // tried.
    for (; classNames && *classNames; ++classNames)
    {
        EngineString error;
        if (!AddComponentByName(gameObject, *classNames, &error))
            ErrorStringObject(error.c_str(), &gameObject);
    }
}

// ---- removing ----

bool CanRemoveComponent(Component& component, EngineString* error)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    // Refused without a message, so the caller's string keeps whatever it held.
    if (!gameObject || gameObject->GetComponentIndex(&component) < 0)
        return false;
    const ClassIDType classID = component.GetCachedClassID();
    if (classID == ClassID(Transform))
    {
        SetError(error, FormatString("Can't destroy Transform component of '%s'. If you want to destroy the game "
                                     "object, please call 'Destroy' on the game object instead. Destroying the "
                                     "transform component is not allowed.",
                                     gameObject->GetName()));
        return false;
    }

    ScriptingClassPtr scriptClass = ScriptClassOfComponent(component);
    EngineString dependents;
    int sameKind = 0;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component& other = gameObject->GetComponentAtIndex(i);
        const ClassIDType otherClass = other.GetCachedClassID();
        const dynamic_array<int>& required = GetRequiredComponents(otherClass);
        // Collects the components whose table entry names exactly this class. With a FlareLayer
        // and a GUILayer present in that order, removing the Camera is refused with "FlareLayer,
        // GUILayer depends on it".
        for (int r : required)
            if (r == classID)
            {
                if (!dependents.empty())
                    dependents += ", ";
                dependents += other.GetClassName();
                break;
            }
        // The count includes the component itself, so 2 or more means that another of its kind
        // remains to serve the dependents. Script components are of one kind only when their
        // script classes match.
        if (otherClass == classID && (classID != ClassID(MonoBehaviour) || ScriptClassOfComponent(other) == scriptClass))
            ++sameKind;
    }
    if (!dependents.empty() && sameKind < 2)
    {
        const EngineString name = scriptClass ? EngineString(ScriptClassName(scriptClass)) + " (Script)"
                                              : EngineString(component.GetClassName());
        SetError(error, FormatString("Can't remove %s because %s depends on it", name.c_str(), dependents.c_str()));
        return false;
    }
    if (error)
        error->clear();
    return true;
}

bool ComponentMatchesScriptClass(Component& component, ScriptingClassPtr klass)
{
    ScriptingClassPtr managed = ScriptClassOfComponent(component);
    // A component without a script class is compared through the managed class of its engine
    // class, so either kind can meet a required type.
    if (!managed)
    {
        const ScriptComponentHooks& hooks = GetScriptComponentHooks();
        managed = hooks.getEngineClass ? hooks.getEngineClass(component.GetCachedClassID()) : nullptr;
    }
    return IsSubclass(managed, klass);
}

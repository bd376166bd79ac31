/*
 * Calls from scripts on game objects, event dispatch and pointer hover reach native code here:
 * managed wrappers are turned into GameObject pointers, the engine's component, tag, hierarchy and
 * messaging functions do the work, and results go back as wrappers, strings, arrays or counts.
 * Most entry points resolve through ResolveScriptingWrapper and dereference the result at once,
 * whereas several event calls use EventTarget, which can give null and is checked by its caller or
 * callee. Component queries other than the fast path share one search and differ in the flags they
 * pass. The state kept between calls is a four-entry table of shared-ancestor answers, each tied
 * to the shape version it was found under.
 */
#include "Runtime/Mono/InternalCalls/CoreObjectBindings.h"

#include <string>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptObjectUtilities.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ScriptingObjectHooks.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Packs the arguments of the four slower component queries into one ComponentSearchOptions, so a
// new query needs only another set of flags. With no resultList given, the found components come
// back through the return value alone.
ScriptingObjectPtr SearchComponents(ScriptingObjectPtr self, ScriptingObjectPtr type, bool recursive,
                                    bool firstOnly, bool includeInactive, int32_t direction,
                                    bool elementTypeFromType, ScriptingObjectPtr resultList = nullptr)
{
    ComponentSearchOptions options;
    options.gameObject = ResolveScriptingWrapper<GameObject>(self);
    options.type = type;
    options.resultList = resultList;
    options.recursive = recursive;
    options.firstOnly = firstOnly;
    options.includeInactive = includeInactive;
    // The callers pass 0 for the object itself and for its children, and 1 for the parent search
    // or a reversed GetComponentsInternal.
    options.direction = direction;
    options.elementTypeFromType = elementTypeFromType;
    return ScriptingGetComponents(options);
}

// Adds by one of two routes: a class deriving from the common MonoBehaviour class goes in under
// that class ID with its own class alongside, while any other class must be an engine type with an
// ID of its own. Failure returns null, and the messages logged here name the game object as
// context rather than raising into the script.
Component* AddComponentOfType(GameObject& gameObject, ScriptingObjectPtr type)
{
    ScriptingClassPtr klass = GetScriptingClassFromSystemType(type);
    if (!klass)
    {
        ErrorStringObject("AddComponent asking for invalid type", &gameObject);
        return nullptr;
    }
    EngineString error;
    Component* added = nullptr;
    // While the common classes hold no MonoBehaviour class this is null, and every type then takes
    // the engine-type route below.
    ScriptingClassPtr behaviourClass = GetCommonScriptingClasses().monoBehaviour;
    if (behaviourClass && IsScriptingClassSubclassOf(klass, behaviourClass))
    {
        // The component needs its script: the registered one of the class, or a run-time one.
        ScriptingManager* manager = GetScriptingManager();
        // A missing manager counts as "not registered"; the order of the tests keeps the registry
        // from being reached through a null pointer.
        if (!manager || !manager->GetScriptRegistry().FindByClass(klass))
            CreateMonoScriptForClass(klass);
        added = AddComponentWithRequirements(gameObject, ClassID(MonoBehaviour), klass, &error);
    }
    else
    {
        const int classID = ScriptingClassToEngineClassID(klass);
        // The ID has to map back to exactly the class asked for. A class that merely shares
        // another class's ID fails here, as it would otherwise add a component of a different type
        // from the one requested.
        if (classID == -1 || GetScriptingClassForClassID(classID) != klass)
        {
            const std::string message = "AddComponent asking for \"" +
                                        std::string(GetScriptingClassName(klass)) +
                                        "\" which is not a Orvex engine type.";
            ErrorStringObject(message.c_str(), &gameObject);
            return nullptr;
        }
        // An engine type is fully named by its class ID, so no script class goes with it.
        added = AddComponentWithRequirements(gameObject, ClassIDType(classID), nullptr, &error);
    }
    // The error text counts only when nothing was added; a refusal that leaves it empty returns
    // null without a log line from here.
    if (!added && !error.empty())
        ErrorStringObject(error.c_str(), &gameObject);
    return added;
}
} // namespace

ScriptingObjectPtr GetTransformWrapperOf(GameObject& gameObject)
{
    // Index 0 holds the Transform only while the list is consistent; a damaged file can
    // leave a game object without one.
    Transform* transform = gameObject.GetTransformPtr();
    return transform ? GetOrCreateScriptingWrapper(transform) : nullptr;
}

// Given a wrapper, the new native object is bound to that existing managed object; given null, a
// wrapper is fetched or made for it.
ScriptingObjectPtr GameObject_CUSTOM_Internal_CreateGameObject(ScriptingObjectPtr wrapper,
                                                               ScriptingStringArg name)
{
    const std::string text = name.ToUTF8();
    // A null name and an empty one stay distinct: the first is passed as a null pointer, the
    // second as "". The text local must outlive this call, since c_str() points into it.
    GameObject& gameObject = CreateGameObjectFromScript(name.IsNull() ? nullptr : text.c_str());
    return wrapper ? BindScriptingWrapper(wrapper, &gameObject) : GetOrCreateScriptingWrapper(&gameObject);
}

ScriptingObjectPtr GameObject_CUSTOM_Internal_AddComponentWithType(ScriptingObjectPtr self,
                                                                   ScriptingObjectPtr type)
{
    return GetOrCreateScriptingWrapper(AddComponentOfType(*ResolveScriptingWrapper<GameObject>(self), type));
}

// Looks at this one object for the first match, with inactive ones included.
ScriptingObjectPtr GameObject_CUSTOM_GetComponent(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    return SearchComponents(self, type, false, true, true, 0, true);
}

void GameObject_CUSTOM_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                            void* oneFurtherThanResult)
{
    // The caller passes the address just after its result slot, so the slot lies one pointer
    // lower: with 8-byte pointers, 0x1008 means the result goes to 0x1000.
    ScriptingObjectPtr* slot = static_cast<ScriptingObjectPtr*>(oneFurtherThanResult) - 1;
    auto* gameObject = static_cast<GameObject*>(GetCachedPtrFromScriptingObject(self));
    if (!gameObject)
    {
        *slot = nullptr;
        // The slot is already cleared, so the caller never reads a stale value from it. Control
        // must not come back from this call, because the statement after the block dereferences
        // gameObject.
        RaiseNullReferenceExceptionForWrapper(self);
    }
    *slot = ScriptingGetComponentFastPath(*gameObject, type);
}

ScriptingObjectPtr GameObject_CUSTOM_GetComponentInChildren(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                                            bool includeInactive)
{
    return SearchComponents(self, type, true, true, includeInactive, 0, true);
}

// Unlike the children search, the script has no say over inactive objects here: the flag is fixed
// at false.
ScriptingObjectPtr GameObject_CUSTOM_GetComponentInParent(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    return SearchComponents(self, type, true, true, false, 1, true);
}

// Collects all matches instead of stopping at the first. A true reverse selects the same direction
// value as the parent search.
ScriptingObjectPtr GameObject_CUSTOM_GetComponentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                                           bool useSearchTypeAsArrayReturnType,
                                                           bool recursive, bool includeInactive, bool reverse,
                                                           ScriptingObjectPtr resultList)
{
    return SearchComponents(self, type, recursive, false, includeInactive, reverse ? 1 : 0,
                            useSearchTypeAsArrayReturnType, resultList);
}

namespace
{
/// The wrapper's game object read in place: the toolkit's event calls run for every object
/// an event passes.
GameObject* EventTarget(ScriptingObjectPtr gameObject)
{
    // Null comes back both for a null wrapper and for one whose cached pointer is null, and
    // nothing is raised, so whoever uses the result has to allow for null.
    return gameObject ? static_cast<GameObject*>(reinterpret_cast<ScriptingWrapperHeader*>(gameObject)->cachedPtr)
                      : nullptr;
}
} // namespace

// Without a native object the results list is left as it was.
void EventDispatch_CUSTOM_CollectEventHandlersInternal(ScriptingObjectPtr gameObject, ScriptingClassPtr receiver,
                                                       ScriptingObjectPtr results)
{
    if (GameObject* native = EventTarget(gameObject))
        ScriptingCollectEventHandlers(*native, receiver, results);
}

// Returns 0 without touching out when there is no native object, so the caller must go by the
// count and not by the buffer's contents.
int32_t EventDispatch_CUSTOM_SnapshotEventHandlersInternal(ScriptingObjectPtr gameObject, ScriptingClassPtr receiver,
                                                           QuarnBoundInterfaceCall* out, int32_t capacity)
{
    GameObject* native = EventTarget(gameObject);
    return native ? ScriptingSnapshotEventHandlers(*native, receiver, out, capacity) : 0;
}

// The target is passed on even when null, unlike in the two calls above, which leaves that case to
// ScriptingSetTransformChain.
void EventDispatch_CUSTOM_BuildEventChainInternal(ScriptingObjectPtr gameObject, ScriptingObjectPtr results)
{
    ScriptingSetTransformChain(EventTarget(gameObject), results);
}

ScriptingObjectPtr InputModule_CUSTOM_HoverStepInternal(ScriptingObjectPtr gameObject, ScriptingObjectPtr stop,
                                                        ScriptingClassPtr receiver, QuarnBoundInterfaceCall* out,
                                                        int32_t capacity, int32_t* count)
{
    // The object is dereferenced straight away, so this call resolves it through
    // ResolveScriptingWrapper and not through EventTarget.
    return ScriptingHoverStep(*ResolveScriptingWrapper<GameObject>(gameObject), stop, receiver, out, capacity, count);
}

int32_t InputModule_CUSTOM_HoverChainInternal(ScriptingObjectPtr gameObject, ScriptingObjectPtr stop,
                                              ScriptingClassPtr receiver, ScriptingObjectPtr* objects,
                                              int32_t* counts, int32_t levels, QuarnBoundInterfaceCall* calls,
                                              int32_t callCapacity, uint64_t* version)
{
    return ScriptingHoverChain(gameObject, stop, receiver, objects, counts, levels, calls, callCapacity, version);
}

// The same version guards the kept ancestor answers below: a result obtained under one value holds
// only while the value stays equal.
uint64_t InputModule_CUSTOM_HoverShapeVersionInternal()
{
    return ScriptingShapeVersion();
}

void InputModule_CUSTOM_HoverMoveInternal(ScriptingObjectPtr from, ScriptingObjectPtr to,
                                          ScriptingClassPtr exitReceiver, ScriptingClassPtr enterReceiver,
                                          ScriptingObjectPtr* objects, int32_t* counts,
                                          QuarnBoundInterfaceCall* calls, int32_t* taken,
                                          ScriptingObjectPtr* root, uint64_t* version)
{
    ScriptingHoverMove(from, to, exitReceiver, enterReceiver, objects, counts, calls, taken, root, version);
}

namespace
{
/// The last few answers, kept while no parent, activity or component list has changed: a
/// pointer moving back and forth asks the same pairs again and again. Destroying either object
/// moves the counts too.
struct KeptAncestor
{
    // The pair is ordered: (a, b) and (b, a) are matched separately and can fill two entries. A
    // null in a marks an entry not yet filled.
    ScriptingObjectPtr a = nullptr, b = nullptr, answer = nullptr;
    uint64_t version = 0;
};
// Plain static data with no lock, so calls that read or fill it must not overlap.
KeptAncestor s_KeptAncestors[4];
// Index of the entry to overwrite next; it runs 0, 1, 2, 3 and back to 0, so a fifth stored pair
// replaces the first.
uint32_t s_NextKeptAncestor = 0;
} // namespace

// Answers from the kept entries when pair and version both match, otherwise searches and stores
// the result.
ScriptingObjectPtr InputModule_CUSTOM_NearestSharedAncestorInternal(ScriptingObjectPtr a, ScriptingObjectPtr b)
{
    // Read before the search so that the comparison afterwards can tell whether the shape moved in
    // the meantime.
    const uint64_t version = ScriptingShapeVersion();
    for (const KeptAncestor& kept : s_KeptAncestors)
        if (kept.a == a && kept.b == b && kept.version == version && a)
            return kept.answer;
    GameObject* first = EventTarget(a);
    GameObject* second = EventTarget(b);
    // Returns before the storing step, so a pair with a missing object never takes up an entry.
    if (!first || !second)
        return nullptr;
    ScriptingObjectPtr answer = ScriptingNearestSharedAncestor(*first, *second);
    // Reading created a wrapper at most, which moves none of the counts.
    if (version == ScriptingShapeVersion())
    {
        s_KeptAncestors[s_NextKeptAncestor] = KeptAncestor{a, b, answer, version};
        s_NextKeptAncestor = (s_NextKeptAncestor + 1) % 4;
    }
    return answer;
}

ScriptingObjectPtr GameObject_Get_Custom_PropTransform(ScriptingObjectPtr self)
{
    return GetTransformWrapperOf(*ResolveScriptingWrapper<GameObject>(self));
}

int32_t GameObject_Get_Custom_PropLayer(ScriptingObjectPtr self)
{
    return int32_t(ResolveScriptingWrapper<GameObject>(self)->GetLayer());
}

void GameObject_Set_Custom_PropLayer(ScriptingObjectPtr self, int32_t layer)
{
    // Negative layers arrive as large unsigned values and take the range error.
    ResolveScriptingWrapper<GameObject>(self)->SetLayer(uint32_t(layer));
}

void GameObject_CUSTOM_SetActive(ScriptingObjectPtr self, bool value)
{
    ResolveScriptingWrapper<GameObject>(self)->SetActive(value);
}

bool GameObject_Get_Custom_PropActiveSelf(ScriptingObjectPtr self)
{
    return ResolveScriptingWrapper<GameObject>(self)->IsSelfActive();
}

bool GameObject_Get_Custom_PropActiveInHierarchy(ScriptingObjectPtr self)
{
    return ResolveScriptingWrapper<GameObject>(self)->IsActive();
}

// A missing tag manager and a tag without a name both end as an empty string, and so raise the
// same exception.
ScriptingStringPtr GameObject_Get_Custom_PropTag(ScriptingObjectPtr self)
{
    GameObject& gameObject = *ResolveScriptingWrapper<GameObject>(self);
    const TagManager* tags = GetTagManager();
    const std::string name = tags ? tags->TagToString(gameObject.GetTag()) : std::string();
    if (name.empty())
        RaiseOrvexException("GameObject has undefined tag!");
    return NewScriptingStringFromUTF8(name.c_str());
}

void GameObject_Set_Custom_PropTag(ScriptingObjectPtr self, ScriptingStringArg tag)
{
    GameObject& gameObject = *ResolveScriptingWrapper<GameObject>(self);
    // The tag number is narrowed to 16 bits, the width the two tag searches below use as well.
    gameObject.SetTag(uint16_t(ScriptingTagFromString(tag)));
}

ScriptingObjectPtr GameObject_CUSTOM_FindGameObjectWithTag(ScriptingStringArg tag)
{
    return GetOrCreateScriptingWrapper(FindGameObjectWithTag(uint16_t(ScriptingTagFromString(tag))));
}

ScriptingArrayPtr GameObject_CUSTOM_FindGameObjectsWithTag(ScriptingStringArg tag)
{
    dynamic_array<GameObject*> found(kMemTempAlloc);
    // The matches are gathered first because the managed array needs its length when it is
    // created.
    FindGameObjectsWithTag(uint16_t(ScriptingTagFromString(tag)), found);
    // Before the scripting manager has mapped the classes, the engine API's own class.
    ScriptingClassPtr elementClass = GetScriptingClassForClassID(ClassID(GameObject));
    if (!elementClass)
        elementClass = FindScriptingClass("OrvexEngine.dll", "OrvexEngine", "GameObject");
    ScriptingArrayPtr result =
        NewScriptingArray(elementClass, sizeof(ScriptingObjectPtr), int32_t(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        SetScriptingArrayElement(result, int32_t(i), GetOrCreateScriptingWrapper(found[i]));
    return result;
}

// The path search yields a Transform, so its owning game object is what gets wrapped; no match
// gives null.
ScriptingObjectPtr GameObject_CUSTOM_Find(ScriptingStringArg path)
{
    const std::string text = path.ToUTF8();
    Transform* found = FindActiveTransformByPath(text.c_str());
    return found ? GetOrCreateScriptingWrapper(found->GetGameObjectPtr()) : nullptr;
}

void GameObject_CUSTOM_SendMessage(ScriptingObjectPtr self, ScriptingStringArg methodName,
                                   ScriptingObjectPtr value, int32_t)
{
    Scripting::SendMessage(*ResolveScriptingWrapper<GameObject>(self), methodName.ToUTF8(), value);
}

void GameObject_CUSTOM_BroadcastMessage(ScriptingObjectPtr self, ScriptingStringArg methodName,
                                        ScriptingObjectPtr value, int32_t)
{
    Scripting::BroadcastMessage(*ResolveScriptingWrapper<GameObject>(self), methodName.ToUTF8(), value);
}

#pragma once
// The engine side of the most used script calls on objects: component searches by managed
// type and by class name, messages sent by method name to a GameObject and its relatives,
// destruction from scripts, ScriptableObject creation, listing the loaded objects of a
// managed type, and managed companions of native records that are not engine objects.
// Main thread only; the called script methods may destroy objects or change hierarchies.
#include <cstdint>
#include <string>

#include "Runtime/Mono/ScriptingTypes.h"

namespace Orvex
{
class GameObject;
}
using Orvex::GameObject;
class Object;

/// What drives a component search by managed type.
struct ComponentSearchOptions
{
    GameObject* gameObject = nullptr;
    ScriptingObjectPtr type = nullptr;       ///< the System.Type asked for
    ScriptingObjectPtr resultList = nullptr; ///< a managed List to fill, or null for a new array
    bool recursive = false;
    bool firstOnly = false;
    bool includeInactive = false;
    int32_t direction = 0; ///< 0: the object and its children; 1: the object and its ancestors
    bool elementTypeFromType = false;
};

/// The first match's wrapper (first only), a new array of every match (no list), or null
/// after filling the list. A null type raises ArgumentException "Type cannot be null.".
ScriptingObjectPtr ScriptingGetComponents(const ComponentSearchOptions& options);
/// Appends to results (a managed List) the components of an object active in the hierarchy
/// whose managed class implements receiver, in component order, skipping behaviours that
/// are not active and enabled: the UI event handlers of one object.
void ScriptingCollectEventHandlers(GameObject& gameObject, ScriptingClassPtr receiver, ScriptingObjectPtr results);
/// The same handlers, each with receiver's first operation looked up on it, written to out
/// when they fit in capacity; the count, which may exceed capacity (nothing written then).
/// Both read the object's handler cache: its entries are rebuilt when the component list
/// version moves, its enabled ones when the behaviour-state version does; only the activity
/// is read on every call.
int32_t ScriptingSnapshotEventHandlers(GameObject& gameObject, ScriptingClassPtr receiver,
                                       QuarnBoundInterfaceCall* out, int32_t capacity);
/// The game object of gameObject's parent transform (null at the top or without a transform)
/// and, unless its wrapper is stop, its handlers as ScriptingSnapshotEventHandlers takes them,
/// their number in count (0 otherwise): a hover walk's step in one call.
ScriptingObjectPtr ScriptingHoverStep(GameObject& gameObject, ScriptingObjectPtr stop, ScriptingClassPtr receiver,
                                      QuarnBoundInterfaceCall* out, int32_t capacity, int32_t* count);
/// A hover walk's whole chain in one call: first (a game object's wrapper) and each parent's
/// game object up to stop (not stop itself) or the top, their wrappers into objects and the
/// number of each one's handlers into counts, the handlers one level after another into calls
/// as ScriptingSnapshotEventHandlers takes them. The number of levels taken; its complement
/// (~n) when the chain goes on past them (objects, counts or calls full); 0 for a first
/// without a transform, ~0 for a destroyed one. version holds ScriptingShapeVersion as the
/// chain was read: each level beyond the first stands while it has not moved. The last few
/// chains are kept under it and answer the same question again without reading the objects.
int32_t ScriptingHoverChain(ScriptingObjectPtr first, ScriptingObjectPtr stop, ScriptingClassPtr receiver,
                            ScriptingObjectPtr* objects, int32_t* counts, int32_t levels,
                            QuarnBoundInterfaceCall* calls, int32_t callCapacity, uint64_t* version);
/// Moves whenever any component list, behaviour state, parent or activity does: what was read
/// of objects' handlers and parents holds while it stands.
uint64_t ScriptingShapeVersion();
/// The first transform of a's chain that is also in b's, its game object's wrapper; null when
/// the two never meet.
ScriptingObjectPtr ScriptingNearestSharedAncestor(GameObject& a, GameObject& b);
/// A pointer's move from one hovered object to another in one call: their nearest shared
/// ancestor into root (null when either is null or destroyed, or the two never meet), then the
/// chain from from up to root with exitReceiver's handlers and the one from to with
/// enterReceiver's, each as ScriptingHoverChain takes it with 16 levels and 32 handlers: the
/// exit chain at the start of objects, counts and calls, the enter chain 16 levels and 32
/// handlers on, their results in taken (0 for a chain that starts at root, not read). version
/// holds ScriptingShapeVersion as both were read: they stand while it has not moved.
void ScriptingHoverMove(ScriptingObjectPtr from, ScriptingObjectPtr to, ScriptingClassPtr exitReceiver,
                        ScriptingClassPtr enterReceiver, ScriptingObjectPtr* objects, int32_t* counts,
                        QuarnBoundInterfaceCall* calls, int32_t* taken, ScriptingObjectPtr* root,
                        uint64_t* version);
/// Replaces the content of results (a managed List) with the object's components, inactive
/// and disabled ones too, whose managed class implements interfaceClass (an interface), in
/// component order: what a search by the interface's type fills it with, without the type.
/// With activeAndEnabledOnly, behaviours that are not active and enabled are left out.
void ScriptingGetComponentsImplementing(GameObject& gameObject, ScriptingClassPtr interfaceClass,
                                        ScriptingObjectPtr results, bool activeAndEnabledOnly = false);
/// The same components written to out when they fit in capacity; the count, which may exceed
/// capacity (nothing to read then). No list is touched: the layout passes ask every object of a
/// tree several times a rebuild.
int32_t ScriptingSnapshotComponentsImplementing(GameObject& gameObject, ScriptingClassPtr interfaceClass,
                                                ScriptingObjectPtr* out, int32_t capacity,
                                                bool activeAndEnabledOnly);
/// Replaces the content of results (a managed List) with the wrappers of the object's
/// transform and of each parent up to the top of the hierarchy; empty for no object.
void ScriptingSetTransformChain(GameObject* gameObject, ScriptingObjectPtr results);
ScriptingObjectPtr ScriptingGetComponentFastPath(GameObject& gameObject, ScriptingObjectPtr type);
ScriptingObjectPtr ScriptingGetComponentByName(GameObject& gameObject, const char* name);

/// The engine class ID a managed class stands for, walking towards its bases; -1 when none.
int ScriptingClassToEngineClassID(ScriptingClassPtr klass);

namespace Scripting
{
/// False on an inactive object or when no script has the method; enabled state is not asked.
bool SendMessage(GameObject& gameObject, const char* name, ScriptingObjectPtr argument);
bool SendMessage(GameObject& gameObject, const std::string& name, ScriptingObjectPtr argument);
bool BroadcastMessage(GameObject& gameObject, const char* name, ScriptingObjectPtr argument);
bool BroadcastMessage(GameObject& gameObject, const std::string& name, ScriptingObjectPtr argument);
bool SendMessageUpwards(GameObject& gameObject, const char* name, ScriptingObjectPtr argument);
bool SendMessageUpwards(GameObject& gameObject, const std::string& name, ScriptingObjectPtr argument);

void DestroyObjectImmediate(Object* object, bool allowDestroyingAssets);
/// A delay of 0 or less disables behaviours at once (a GameObject's and its children's).
void DestroyObjectFromScripting(int instanceID, float delay);
} // namespace Scripting

/// Null for a null type; the reset flag resets and awakes the new object.
ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr type, bool reset);
/// Null, after one of three errors, unless a compiled ScriptableObject script has the name.
ScriptingObjectPtr CreateScriptableObjectByName(const std::string& className);

/// A ScriptableObject made with the managed new: warns, then gives the wrapper its native
/// object (reset and awoken). A wrapper that already has an object is left alone.
void CreateNativeScriptableObjectForWrapper(ScriptingObjectPtr wrapper);

/// Mode 0: every loaded object, assets too; mode 1: active scene objects only. Null after
/// an error for a type that is no engine Object type.
ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr type, int mode);

/// A native record whose first field is a GC handle: the live companion, or a new instance
/// of the class pointing back at the record.
ScriptingObjectPtr GetOrCreateTrackedReference(void* record, ScriptingClassPtr klass);
/// The record a tracked reference points at; null for a null reference or a released record.
void* GetTrackedReferenceRecord(ScriptingObjectPtr reference);

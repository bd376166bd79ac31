#pragma once
// The managed wrapper of a native engine object: reading it, resolving it for an internal
// call, and handing native objects out to script code as their one wrapper each.
#include <cstdint>

#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ScriptingObjectHooks.h"

// ---- Wrapper access (all accept a null wrapper) -------------------------------------------
// Inline: every internal call on an object reads its wrapper first.
/// The wrapper's native object; null for a null, unbound or destroyed wrapper.
inline Object* GetCachedPtrFromScriptingObject(ScriptingObjectPtr wrapper)
{
    return wrapper ? reinterpret_cast<const ScriptingWrapperHeader*>(wrapper)->cachedPtr : nullptr;
}
/// The wrapper's instance ID; 0 for a null wrapper.
inline int32_t GetInstanceIDFromScriptingObject(ScriptingObjectPtr wrapper)
{
    return wrapper ? reinterpret_cast<const ScriptingWrapperHeader*>(wrapper)->instanceID : 0;
}
/// 0 gives null without a lookup; otherwise the object (loaded from its file if need be)
/// and its wrapper, or null when no object has the ID.
ScriptingObjectPtr GetScriptingWrapperForInstanceID(int32_t instanceID);
/// Asks for the lookup that is safe on the loading thread.
constexpr uint32_t kScriptingWrapperLoadingThread = 0x800000;
/// Null for 0. Without the flag as GetScriptingWrapperForInstanceID; with it the object table
/// is searched under its lock, then the persistent manager's loaded, pending or produced (not
/// yet read) object of the ID is taken; nothing else is created.
ScriptingObjectPtr ScriptingWrapperForInstanceID(int32_t instanceID, uint32_t flags);

// ---- Resolving the wrapper an internal call is made on ----------------------------------
/// The native object, or NullReferenceException with an empty message. No class check:
/// the managed type system guarantees the wrapper's class.
template <class T> T* ResolveScriptingWrapper(ScriptingObjectPtr wrapper)
{
    Object* object = GetCachedPtrFromScriptingObject(wrapper);
    if (!object)
        RaiseNullReferenceExceptionForWrapper(wrapper);
    return static_cast<T*>(object);
}

/// For reference arguments a call cannot go on without: NullReferenceException "(null)".
inline void RequireScriptingArgument(const void* argument)
{
    if (!argument)
        RaiseNullReferenceException("(null)");
}
/// The same for arguments passed as a pair of words: the first word is the reference.
template <class Pair> void RequireScriptingArgumentPair(const Pair& argument)
{
    static_assert(sizeof(Pair) == 2 * sizeof(void*), "a pair of words");
    RequireScriptingArgument(*reinterpret_cast<void* const*>(&argument));
}

// ---- Handing native objects out ------------------------------------------------------------
/// GetOrCreateScriptingWrapper of an object without a cached wrapper.
ScriptingObjectPtr CreateScriptingWrapperOf(Object* object);
/// Null for null; the cached wrapper when there is one; null for a MonoBehaviour (its
/// managed object is the script instance); otherwise a new wrapper bound to the object.
/// Inline for the cached wrapper, which most calls find.
inline ScriptingObjectPtr GetOrCreateScriptingWrapper(Object* object)
{
    if (!object)
        return nullptr;
    if (void* cached = object->GetCachedScriptingObject())
        return static_cast<ScriptingObjectPtr>(cached);
    return CreateScriptingWrapperOf(object);
}
/// A new unbound wrapper of the managed class of the class ID or of its nearest base that
/// has one; null when none up to the root does.
ScriptingObjectPtr NewScriptingWrapperForClassID(ClassIDType classID);
/// Pairs wrapper and object under the object-table lock; when the object gained a wrapper
/// meanwhile, that one wins and is returned.
ScriptingObjectPtr BindScriptingWrapper(ScriptingObjectPtr wrapper, Object* object);

/// Where the managed class of a native class ID comes from (the scripting manager's table).
typedef ScriptingClassPtr (*ScriptingClassForClassIDFunction)(int32_t classID);
/// Null (the default) means no class ID has a managed class.
void SetScriptingClassForClassIDFunction(ScriptingClassForClassIDFunction function);
/// The managed class the installed lookup gives the class ID itself (no base is tried);
/// null without a lookup.
ScriptingClassPtr ScriptingClassForClassID(ClassIDType classID);

/// Gives the object model its pinned GC handles for cached wrappers; done when the
/// runtime starts.
void InstallScriptingObjectHooks();

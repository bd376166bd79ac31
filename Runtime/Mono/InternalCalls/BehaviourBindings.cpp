/*
 * Bridges managed Behaviour and MonoBehaviour members to the engine. Each call resolves the
 * managed wrapper to its native object, converts string arguments to UTF-8 and hands the work to
 * Behaviour, the delayed invocations or the coroutine functions. Starting a coroutine, or stopping
 * one by enumerator or handle, goes through a stricter check of the target than the other calls.
 */
#include "Runtime/Mono/InternalCalls/CoreObjectBindings.h"

#include <string>
#include <vector>

#include "Managed/OrvexEngine/Coroutine.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/DelayedInvoke.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Behaviour.h"

namespace
{
// Coroutines run only on script components that are real objects.
MonoBehaviour& RequireMonoBehaviour(ScriptingObjectPtr self, const char* refusal)
{
    // Resolved as a plain Object first, since the cast to MonoBehaviour below is valid only once
    // the class test has passed. An instance ID of 0 is refused before the class is looked at.
    Object* object = ResolveScriptingWrapper<Object>(self);
    if (object->GetInstanceID() == 0 || !object->IsDerivedFrom(ClassID(MonoBehaviour)))
        RaiseArgumentException("%s", refusal);
    return *static_cast<MonoBehaviour*>(object);
}

constexpr const char* kStartRefusal = "Coroutines can only be started from a MonoBehaviour";
constexpr const char* kStopRefusal = "Coroutines can only be stopped on a MonoBehaviour";
} // namespace

bool Behaviour_Get_Custom_PropEnabled(ScriptingObjectPtr self)
{
    return ResolveScriptingWrapper<Behaviour>(self)->GetEnabled();
}

void Behaviour_Set_Custom_PropEnabled(ScriptingObjectPtr self, bool value)
{
    ResolveScriptingWrapper<Behaviour>(self)->SetEnabled(value);
}

bool Behaviour_Get_Custom_PropIsActiveAndEnabled(ScriptingObjectPtr self)
{
    // Reads whether the behaviour is currently added to its manager, not the enabled flag that the
    // enabled property returns.
    return ResolveScriptingWrapper<Behaviour>(self)->IsAddedToManager();
}

void MonoBehaviour_CUSTOM_Invoke(ScriptingObjectPtr self, ScriptingStringArg methodName, float time)
{
    // The rate of 0 passes InvokeDelayed's rate check and marks a call that does not repeat. The
    // temporary string lives until the statement ends, which is enough because InvokeDelayed
    // copies the name.
    InvokeDelayed(*ResolveScriptingWrapper<MonoBehaviour>(self), methodName.ToUTF8().c_str(), time, 0.0f);
}

void MonoBehaviour_CUSTOM_InvokeRepeating(ScriptingObjectPtr self, ScriptingStringArg methodName, float time,
                                          float repeatRate)
{
    InvokeDelayed(*ResolveScriptingWrapper<MonoBehaviour>(self), methodName.ToUTF8().c_str(), time,
                  repeatRate);
}

void MonoBehaviour_CUSTOM_CancelInvoke(ScriptingObjectPtr self, ScriptingStringArg methodName)
{
    // A null managed string converts to an empty name here, so it is not refused as StartCoroutine
    // refuses it.
    CancelInvoke(*ResolveScriptingWrapper<MonoBehaviour>(self), methodName.ToUTF8().c_str());
}

void MonoBehaviour_CUSTOM_Internal_CancelInvokeAll(ScriptingObjectPtr self)
{
    // Pending coroutine resumes are left alone; StopAllCoroutines deals with those.
    CancelInvokeAll(*ResolveScriptingWrapper<MonoBehaviour>(self));
}

bool MonoBehaviour_CUSTOM_IsInvoking(ScriptingObjectPtr self, ScriptingStringArg methodName)
{
    return IsInvoking(*ResolveScriptingWrapper<MonoBehaviour>(self), methodName.ToUTF8().c_str());
}

bool MonoBehaviour_CUSTOM_Internal_IsInvokingAll(ScriptingObjectPtr self)
{
    return IsInvokingAll(*ResolveScriptingWrapper<MonoBehaviour>(self));
}

ScriptingObjectPtr MonoBehaviour_CUSTOM_StartCoroutine_Auto(ScriptingObjectPtr self,
                                                            ScriptingObjectPtr routine)
{
    // The routine is checked before self is resolved, so a bad routine is reported first.
    RequireScriptingArgument(routine);
    return StartCoroutineFromEnumerator(RequireMonoBehaviour(self, kStartRefusal), routine);
}

ScriptingObjectPtr MonoBehaviour_CUSTOM_StartCoroutine(ScriptingObjectPtr self, ScriptingStringArg methodName,
                                                       ScriptingObjectPtr value)
{
    // Tests the managed pointer itself, because after conversion a null name could not be told
    // from an empty one.
    RequireScriptingArgument(methodName.str);
    MonoBehaviour& behaviour = RequireMonoBehaviour(self, kStartRefusal);
    // A buffer of its own, NUL-terminated: the started coroutine keeps no pointer into it.
    const std::string utf8 = methodName.ToUTF8();
    std::vector<char> name(utf8.begin(), utf8.end());
    name.push_back('\0');
    return StartCoroutineByNameManaged(behaviour, name.data(), value);
}

void MonoBehaviour_CUSTOM_StopCoroutine(ScriptingObjectPtr self, ScriptingStringArg methodName)
{
    // Matches by method name, so a coroutine started from an enumerator, whose record has no
    // method, has to be stopped through one of the two calls below.
    StopCoroutineByName(*ResolveScriptingWrapper<MonoBehaviour>(self), methodName.ToUTF8().c_str());
}

void MonoBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    RequireScriptingArgument(routine);
    StopCoroutineByEnumerator(RequireMonoBehaviour(self, kStopRefusal), routine);
}

void MonoBehaviour_CUSTOM_StopCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    RequireScriptingArgument(routine);
    // The managed Coroutine object carries the address of its native record. ReleaseCoroutine
    // clears that address, so the pointer needs its own check after the managed object has passed.
    auto* coroutine =
        static_cast<Coroutine*>(reinterpret_cast<OrvexEngine::Coroutine*>(routine)->m_Ptr.value);
    RequireScriptingArgument(coroutine);
    StopCoroutineByHandle(RequireMonoBehaviour(self, kStopRefusal), coroutine);
}

void MonoBehaviour_CUSTOM_StopAllCoroutines(ScriptingObjectPtr self)
{
    // Uses the plain wrapper resolution, so the instance ID and class test of RequireMonoBehaviour
    // does not apply here.
    StopAllCoroutines(*ResolveScriptingWrapper<MonoBehaviour>(self));
}

bool MonoBehaviour_Get_Custom_PropUseGUILayout(ScriptingObjectPtr self)
{
    return ResolveScriptingWrapper<MonoBehaviour>(self)->GetUseGUILayout();
}

void MonoBehaviour_Set_Custom_PropUseGUILayout(ScriptingObjectPtr self, bool value)
{
    ResolveScriptingWrapper<MonoBehaviour>(self)->SetUseGUILayout(value);
}

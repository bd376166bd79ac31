/*
 * Turns name-based invocations into delayed-call entries keyed by instance ID, with
 * InvokeDelayedCallback as the callback and a heap copy of the name as user data. Scheduling
 * creates an entry, and cancelling or querying finds it again by the same ID and callback, with or
 * without a name test. When an entry fires, the callback calls the named method on the behaviour.
 */
#include "Runtime/Mono/DelayedInvoke.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/DelayedCallManager.h"

namespace
{
constexpr int kInvokeMode = kRunFixedFrameRate | kRunDynamicFrameRate; // 3

void FreeName(void* name)
{
    // Pairs with the strdup in InvokeDelayed, so it has to be free and not delete.
    std::free(name);
}

bool NameEquals(void* stored, void* wanted)
{
    return std::strcmp(static_cast<const char*>(stored), static_cast<const char*>(wanted)) == 0;
}
} // namespace

void InvokeDelayed(MonoBehaviour& behaviour, const char* name, float time, float repeatRate)
{
    // Checked before the copy is made, so a refused call leaves nothing behind. NaN fails both tests.
    if (!(repeatRate > 0.00001f || repeatRate == 0.0f))
        RaiseOrvexException("Invoke repeat rate has to be larger than 0.00001F)");
    // A null name is stored as "", the same substitution CancelInvoke and IsInvoking make, so all
    // three agree. The entry takes the copy along with FreeName as its clean-up.
    char* copy = strdup(name ? name : "");
    ScheduleDelayedCall(&InvokeDelayedCallback, behaviour.GetInstanceID(), copy, &FreeName, kInvokeMode, time,
                        repeatRate);
}

void CancelInvoke(MonoBehaviour& behaviour, const char* name)
{
    CancelDelayedCalls(behaviour.GetInstanceID(), &InvokeDelayedCallback, &NameEquals,
                       const_cast<char*>(name ? name : ""));
}

void CancelInvokeAll(MonoBehaviour& behaviour)
{
    // No name test, so the callback address alone tells invocations from the behaviour's other
    // delayed calls.
    CancelDelayedCalls(behaviour.GetInstanceID(), &InvokeDelayedCallback, nullptr, nullptr);
}

bool IsInvoking(MonoBehaviour& behaviour, const char* name)
{
    return HasDelayedCall(behaviour.GetInstanceID(), &InvokeDelayedCallback, &NameEquals,
                          const_cast<char*>(name ? name : ""));
}

bool IsInvokingAll(MonoBehaviour& behaviour)
{
    return HasDelayedCall(behaviour.GetInstanceID(), &InvokeDelayedCallback, nullptr, nullptr);
}

void InvokeDelayedCallback(Object* object, void* name)
{
    auto* behaviour = static_cast<MonoBehaviour*>(object);
    if (!behaviour->GetInstance())
        return;
    behaviour->CallMethodByName(static_cast<const char*>(name));
}

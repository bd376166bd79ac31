/*
 * Bridges the script-facing members of MonoBehaviour to engine functions: delayed calls,
 * coroutines and the GUI layout switch. A call from a script enters through a registered function,
 * passes for most overloaded names through a one-signature adapter, and ends in an internal call
 * whose pointer comes from a slot accessor. No timer or coroutine state is kept here, so the
 * arguments go on unchanged and the engine's answer comes straight back. The print member is the
 * exception, as it ends in the debug log and needs no behaviour.
 */
#include "Managed/OrvexEngine/MonoBehaviour.h"

#include "Managed/OrvexEngine/Coroutine.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_MONOBEHAVIOUR_INTERNAL_CALLS(X)                                                                \
    X(InvokeCall, "OrvexEngine.MonoBehaviour::Invoke(System.String,System.Single)",                          \
      void (*)(MonoBehaviour*, QuarnString*, float))                                                         \
    X(InvokeRepeatingCall,                                                                                   \
      "OrvexEngine.MonoBehaviour::InvokeRepeating(System.String,System.Single,System.Single)",               \
      void (*)(MonoBehaviour*, QuarnString*, float, float))                                                  \
    X(CancelInvokeCall, "OrvexEngine.MonoBehaviour::CancelInvoke(System.String)",                            \
      void (*)(MonoBehaviour*, QuarnString*))                                                                \
    X(CancelInvokeAllCall, "OrvexEngine.MonoBehaviour::Internal_CancelInvokeAll()",                          \
      void (*)(MonoBehaviour*))                                                                              \
    X(IsInvokingCall, "OrvexEngine.MonoBehaviour::IsInvoking(System.String)",                                \
      bool (*)(MonoBehaviour*, QuarnString*))                                                                \
    X(IsInvokingAllCall, "OrvexEngine.MonoBehaviour::Internal_IsInvokingAll()", bool (*)(MonoBehaviour*))    \
    X(StartCoroutineAuto, "OrvexEngine.MonoBehaviour::StartCoroutine_Auto(System.Collections.IEnumerator)",  \
      Coroutine* (*)(MonoBehaviour*, QuarnObject*))                                                          \
    X(StartCoroutineCall, "OrvexEngine.MonoBehaviour::StartCoroutine(System.String,System.Object)",          \
      Coroutine* (*)(MonoBehaviour*, QuarnString*, QuarnObject*))                                            \
    X(StopCoroutineCall, "OrvexEngine.MonoBehaviour::StopCoroutine(System.String)",                          \
      void (*)(MonoBehaviour*, QuarnString*))                                                                \
    X(StopCoroutineViaEnumerator,                                                                            \
      "OrvexEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto(System.Collections.IEnumerator)",          \
      void (*)(MonoBehaviour*, QuarnObject*))                                                                \
    X(StopCoroutineAuto, "OrvexEngine.MonoBehaviour::StopCoroutine_Auto(OrvexEngine.Coroutine)",             \
      void (*)(MonoBehaviour*, Coroutine*))                                                                  \
    X(StopAllCoroutinesCall, "OrvexEngine.MonoBehaviour::StopAllCoroutines()", void (*)(MonoBehaviour*))     \
    X(GetUseGUILayout, "OrvexEngine.MonoBehaviour::get_useGUILayout()", bool (*)(MonoBehaviour*))            \
    X(SetUseGUILayout, "OrvexEngine.MonoBehaviour::set_useGUILayout(System.Boolean)",                        \
      void (*)(MonoBehaviour*, bool))

namespace
{
// Expands the table into one accessor per row. The quoted name and the pointer type of a row have
// to be changed together: System.String stands for QuarnString*, System.Single for float, and the
// behaviour itself comes first in the pointer type though the name does not list it. The compiler
// cannot compare the two.
ORVEX_MONOBEHAVIOUR_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)
} // namespace

void MonoBehaviour_Invoke(MonoBehaviour* self, QuarnString* methodName, float time)
{
    InvokeCall()(self, methodName, time);
}

// Both times are floats, so swapping them would still compile; the order has to stay that of the
// internal call, first time and then repeatRate.
void MonoBehaviour_InvokeRepeating(MonoBehaviour* self, QuarnString* methodName, float time, float repeatRate)
{
    InvokeRepeatingCall()(self, methodName, time, repeatRate);
}

void MonoBehaviour_CancelInvoke(MonoBehaviour* self, QuarnString* methodName)
{
    CancelInvokeCall()(self, methodName);
}

// Goes to an internal call of its own, Internal_CancelInvokeAll, and not to the by-name call with
// a null name.
void MonoBehaviour_CancelInvoke(MonoBehaviour* self)
{
    CancelInvokeAllCall()(self);
}

bool MonoBehaviour_IsInvoking(MonoBehaviour* self, QuarnString* methodName)
{
    return IsInvokingCall()(self, methodName);
}

// Asks without a method name, again through a separate internal call, so the answer is not tied to
// one method.
bool MonoBehaviour_IsInvoking(MonoBehaviour* self)
{
    return IsInvokingAllCall()(self);
}

// The routine is an enumerator object, passed on as a plain QuarnObject*. The Coroutine* that
// comes back is the handle type which one of the StopCoroutine overloads takes.
Coroutine* MonoBehaviour_StartCoroutine(MonoBehaviour* self, QuarnObject* routine)
{
    return StartCoroutineAuto()(self, routine);
}

// The value goes to the engine as given, null included; the adapter for the name-only form relies
// on this.
Coroutine* MonoBehaviour_StartCoroutine(MonoBehaviour* self, QuarnString* methodName, QuarnObject* value)
{
    return StartCoroutineCall()(self, methodName, value);
}

void MonoBehaviour_StopCoroutine(MonoBehaviour* self, QuarnString* methodName)
{
    StopCoroutineCall()(self, methodName);
}

// Overloads are picked by the static type of the pointer, not by the object behind it. A string
// held as QuarnObject* would land here and be passed on as an enumerator, so callers must keep the
// exact pointer type.
void MonoBehaviour_StopCoroutine(MonoBehaviour* self, QuarnObject* routine)
{
    StopCoroutineViaEnumerator()(self, routine);
}

// Stops by handle, which has its own internal call; the three StopCoroutine forms share no path
// below this level.
void MonoBehaviour_StopCoroutine(MonoBehaviour* self, Coroutine* routine)
{
    StopCoroutineAuto()(self, routine);
}

void MonoBehaviour_StopAllCoroutines(MonoBehaviour* self)
{
    StopAllCoroutinesCall()(self);
}

bool MonoBehaviour_get_useGUILayout(MonoBehaviour* self)
{
    return GetUseGUILayout()(self);
}

void MonoBehaviour_set_useGUILayout(MonoBehaviour* self, bool value)
{
    SetUseGUILayout()(self, value);
}

// Takes no self, which is why it is registered as a static method.
void MonoBehaviour_print(QuarnObject* message)
{
    Debug_Log(message);
}

namespace
{
// Overloads as the runtime sees them: one function per parameter list.
void CancelInvokeByName(MonoBehaviour* self, QuarnString* methodName)
{
    // The two-argument call selects the by-name overload; the adapter itself adds no logic.
    MonoBehaviour_CancelInvoke(self, methodName);
}
void CancelInvokeAll(MonoBehaviour* self)
{
    MonoBehaviour_CancelInvoke(self);
}
bool IsInvokingByName(MonoBehaviour* self, QuarnString* methodName)
{
    return MonoBehaviour_IsInvoking(self, methodName);
}
bool IsInvokingAny(MonoBehaviour* self)
{
    return MonoBehaviour_IsInvoking(self);
}
Coroutine* StartCoroutineFromRoutine(MonoBehaviour* self, QuarnObject* routine)
{
    return MonoBehaviour_StartCoroutine(self, routine);
}
Coroutine* StartCoroutineByName(MonoBehaviour* self, QuarnString* methodName, QuarnObject* value)
{
    return MonoBehaviour_StartCoroutine(self, methodName, value);
}
// The runtime needs a separate function for the shorter parameter list, since a function pointer
// carries no default arguments. It fills in a null value and so shares the internal call of the
// two-parameter form: three StartCoroutine entries end in two engine calls.
Coroutine* StartCoroutineByNameAlone(MonoBehaviour* self, QuarnString* methodName)
{
    return MonoBehaviour_StartCoroutine(self, methodName, nullptr);
}
void StopCoroutineByName(MonoBehaviour* self, QuarnString* methodName)
{
    MonoBehaviour_StopCoroutine(self, methodName);
}
// The parameter type chosen here decides the target: QuarnObject* leads to the enumerator call,
// Coroutine* in the next adapter to the handle call.
void StopCoroutineByRoutine(MonoBehaviour* self, QuarnObject* routine)
{
    MonoBehaviour_StopCoroutine(self, routine);
}
void StopCoroutineByHandle(MonoBehaviour* self, Coroutine* routine)
{
    MonoBehaviour_StopCoroutine(self, routine);
}
} // namespace

void DeclareMonoBehaviour(QuarnImage* image)
{
    // Entries with the same managed name differ only in their parameter lists, so each must point
    // at the adapter with the matching list. Invoke and the other names without overloads are
    // registered directly.
    QuarnDeclareClass<MonoBehaviour>(image, "OrvexEngine", "MonoBehaviour")
        .Parent(QuarnClassOf<Behaviour>)
        .Method("Invoke", &MonoBehaviour_Invoke)
        .Method("InvokeRepeating", &MonoBehaviour_InvokeRepeating)
        .Method("CancelInvoke", &CancelInvokeByName)
        .Method("CancelInvoke", &CancelInvokeAll)
        .Method("IsInvoking", &IsInvokingByName)
        .Method("IsInvoking", &IsInvokingAny)
        .Method("StartCoroutine", &StartCoroutineFromRoutine)
        .Method("StartCoroutine", &StartCoroutineByName)
        .Method("StartCoroutine", &StartCoroutineByNameAlone)
        .Method("StopCoroutine", &StopCoroutineByName)
        .Method("StopCoroutine", &StopCoroutineByRoutine)
        .Method("StopCoroutine", &StopCoroutineByHandle)
        .Method("StopAllCoroutines", &MonoBehaviour_StopAllCoroutines)
        .Method("get_useGUILayout", &MonoBehaviour_get_useGUILayout)
        .Method("set_useGUILayout", &MonoBehaviour_set_useGUILayout)
        .StaticMethod("print", &MonoBehaviour_print);
}
} // namespace OrvexEngine

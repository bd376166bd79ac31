#include "Managed/OrvexEngine/MonoBehaviour.h"

#include "Managed/OrvexEngine/Coroutine.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
void MonoBehaviour_Invoke(MonoBehaviour* self, QuarnString* methodName, float time)
{
    static InternalCallSlot<void (*)(MonoBehaviour*, QuarnString*, float)> s_Invoke;
    s_Invoke.Get("OrvexEngine.MonoBehaviour::Invoke")(self, methodName, time);
}

void MonoBehaviour_InvokeRepeating(MonoBehaviour* self, QuarnString* methodName, float time, float repeatRate)
{
    static InternalCallSlot<void (*)(MonoBehaviour*, QuarnString*, float, float)> s_Invoke;
    s_Invoke.Get("OrvexEngine.MonoBehaviour::InvokeRepeating")(self, methodName, time, repeatRate);
}

void MonoBehaviour_CancelInvoke(MonoBehaviour* self, QuarnString* methodName)
{
    static InternalCallSlot<void (*)(MonoBehaviour*, QuarnString*)> s_Cancel;
    s_Cancel.Get("OrvexEngine.MonoBehaviour::CancelInvoke")(self, methodName);
}

void MonoBehaviour_CancelInvoke(MonoBehaviour* self)
{
    static InternalCallSlot<void (*)(MonoBehaviour*)> s_Cancel;
    s_Cancel.Get("OrvexEngine.MonoBehaviour::Internal_CancelInvokeAll")(self);
}

bool MonoBehaviour_IsInvoking(MonoBehaviour* self, QuarnString* methodName)
{
    static InternalCallSlot<bool (*)(MonoBehaviour*, QuarnString*)> s_Test;
    return s_Test.Get("OrvexEngine.MonoBehaviour::IsInvoking")(self, methodName);
}

bool MonoBehaviour_IsInvoking(MonoBehaviour* self)
{
    static InternalCallSlot<bool (*)(MonoBehaviour*)> s_Test;
    return s_Test.Get("OrvexEngine.MonoBehaviour::Internal_IsInvokingAll")(self);
}

Coroutine* MonoBehaviour_StartCoroutine(MonoBehaviour* self, QuarnObject* routine)
{
    static InternalCallSlot<Coroutine* (*)(MonoBehaviour*, QuarnObject*)> s_Start;
    return s_Start.Get("OrvexEngine.MonoBehaviour::StartCoroutine_Auto")(self, routine);
}

Coroutine* MonoBehaviour_StartCoroutine(MonoBehaviour* self, QuarnString* methodName, QuarnObject* value)
{
    static InternalCallSlot<Coroutine* (*)(MonoBehaviour*, QuarnString*, QuarnObject*)> s_Start;
    return s_Start.Get("OrvexEngine.MonoBehaviour::StartCoroutine")(self, methodName, value);
}

void MonoBehaviour_StopCoroutine(MonoBehaviour* self, QuarnString* methodName)
{
    static InternalCallSlot<void (*)(MonoBehaviour*, QuarnString*)> s_Stop;
    s_Stop.Get("OrvexEngine.MonoBehaviour::StopCoroutine")(self, methodName);
}

void MonoBehaviour_StopCoroutine(MonoBehaviour* self, QuarnObject* routine)
{
    static InternalCallSlot<void (*)(MonoBehaviour*, QuarnObject*)> s_Stop;
    s_Stop.Get("OrvexEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto")(self, routine);
}

void MonoBehaviour_StopCoroutine(MonoBehaviour* self, Coroutine* routine)
{
    static InternalCallSlot<void (*)(MonoBehaviour*, Coroutine*)> s_Stop;
    s_Stop.Get("OrvexEngine.MonoBehaviour::StopCoroutine_Auto")(self, routine);
}

void MonoBehaviour_StopAllCoroutines(MonoBehaviour* self)
{
    static InternalCallSlot<void (*)(MonoBehaviour*)> s_Stop;
    s_Stop.Get("OrvexEngine.MonoBehaviour::StopAllCoroutines")(self);
}

bool MonoBehaviour_get_useGUILayout(MonoBehaviour* self)
{
    static InternalCallSlot<bool (*)(MonoBehaviour*)> s_Get;
    return s_Get.Get("OrvexEngine.MonoBehaviour::get_useGUILayout")(self);
}

void MonoBehaviour_set_useGUILayout(MonoBehaviour* self, bool value)
{
    static InternalCallSlot<void (*)(MonoBehaviour*, bool)> s_Set;
    s_Set.Get("OrvexEngine.MonoBehaviour::set_useGUILayout")(self, value);
}

namespace
{
// Overloads as the runtime sees them: one function per parameter list.
void CancelInvokeByName(MonoBehaviour* self, QuarnString* methodName)
{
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
void StopCoroutineByName(MonoBehaviour* self, QuarnString* methodName)
{
    MonoBehaviour_StopCoroutine(self, methodName);
}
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
        .Method("StopCoroutine", &StopCoroutineByName)
        .Method("StopCoroutine", &StopCoroutineByRoutine)
        .Method("StopCoroutine", &StopCoroutineByHandle)
        .Method("StopAllCoroutines", &MonoBehaviour_StopAllCoroutines)
        .Method("get_useGUILayout", &MonoBehaviour_get_useGUILayout)
        .Method("set_useGUILayout", &MonoBehaviour_set_useGUILayout);
}
} // namespace OrvexEngine

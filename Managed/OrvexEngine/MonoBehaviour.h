#pragma once
// OrvexEngine.MonoBehaviour: base of script components: the script instance is the component's wrapper.
#include <cstdint>

#include "Managed/OrvexEngine/Behaviour.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct MonoBehaviour : Behaviour
{
};

struct Coroutine;

// Members whose bodies are internal calls, bound by name on first use.
void MonoBehaviour_Invoke(MonoBehaviour* self, QuarnString* methodName, float time);
void MonoBehaviour_InvokeRepeating(MonoBehaviour* self, QuarnString* methodName, float time,
                                   float repeatRate);
void MonoBehaviour_CancelInvoke(MonoBehaviour* self, QuarnString* methodName);
/// CancelInvoke(): every delayed call of this behaviour.
void MonoBehaviour_CancelInvoke(MonoBehaviour* self);
bool MonoBehaviour_IsInvoking(MonoBehaviour* self, QuarnString* methodName);
bool MonoBehaviour_IsInvoking(MonoBehaviour* self);
Coroutine* MonoBehaviour_StartCoroutine(MonoBehaviour* self, QuarnObject* routine);
Coroutine* MonoBehaviour_StartCoroutine(MonoBehaviour* self, QuarnString* methodName, QuarnObject* value);
void MonoBehaviour_StopCoroutine(MonoBehaviour* self, QuarnString* methodName);
void MonoBehaviour_StopCoroutine(MonoBehaviour* self, QuarnObject* routine);
void MonoBehaviour_StopCoroutine(MonoBehaviour* self, Coroutine* routine);
void MonoBehaviour_StopAllCoroutines(MonoBehaviour* self);
bool MonoBehaviour_get_useGUILayout(MonoBehaviour* self);
void MonoBehaviour_set_useGUILayout(MonoBehaviour* self, bool value);
/// print(message): logs as Debug.Log does.
void MonoBehaviour_print(QuarnObject* message);

void DeclareMonoBehaviour(QuarnImage* image);
} // namespace OrvexEngine

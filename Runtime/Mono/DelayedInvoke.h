#pragma once
// Invoke, InvokeRepeating, CancelInvoke and IsInvoking: a script's own methods called by
// name after a delay, kept as entries of the delayed-call manager under the behaviour's
// instance ID with a C-heap copy of the name. Names compare byte for byte.
class MonoBehaviour;
class Object;

/// A rate that is neither 0 nor above 0.00001 raises OrvexException and schedules nothing.
void InvokeDelayed(MonoBehaviour& behaviour, const char* name, float time, float repeatRate);
void CancelInvoke(MonoBehaviour& behaviour, const char* name);
/// Invocations only: the behaviour's coroutine resumes stay.
void CancelInvokeAll(MonoBehaviour& behaviour);
bool IsInvoking(MonoBehaviour& behaviour, const char* name);
bool IsInvokingAll(MonoBehaviour& behaviour);
/// The entries' callback: the parameterless method of that name, when the script has an instance.
void InvokeDelayedCallback(Object* behaviour, void* name);

#pragma once
// OrvexEngine.Events.SerializableEventBase and its events of zero to four arguments: the
// persistent listeners stored with the scene, then the runtime ones code adds, called in
// that order. SerializableEvent<T...> is a C++ template over the instances ListenerCall.h lists.
#include <cstdint>

#include "Managed/OrvexEngine/Events/ListenerCallList.h"
#include "Managed/OrvexEngine/Events/PersistentListener.h"

namespace OrvexEngine::Events
{
struct SerializableEventBase : QuarnObject
{
    ListenerCallList* m_Calls; ///< not serialized
    PersistentListenerGroup* m_PersistentCalls;
    QuarnString* m_TypeName;
    bool m_CallsDirty;
};

/// SerializableEvent (no T) and SerializableEvent<T0..T3>.
template <class... T> struct SerializableEvent : SerializableEventBase
{
    QuarnArray* m_InvokeArray; ///< one element per argument
};

/// The engine assembly's name that persistent listeners qualify their type names with.
constexpr const char* kEngineAssemblyQualifier = "OrvexEngine, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

/// Base constructor work: call list, empty group, type name, dirty.
void SerializableEventBase_ctor(SerializableEventBase* self);
/// Abstract slots in order: FindMethod_Impl(name, target), GetDelegate(target, method).
QuarnReflectionMethod* SerializableEventBase_FindMethod_Impl(SerializableEventBase* self, QuarnString* name,
                                                             QuarnObject* target);
ListenerCallBase* SerializableEventBase_GetDelegate(SerializableEventBase* self, QuarnObject* target,
                                                    QuarnReflectionMethod* method);
QuarnReflectionMethod* SerializableEventBase_FindMethod(SerializableEventBase* self, PersistentListener* listener);
QuarnReflectionMethod* SerializableEventBase_FindMethod(SerializableEventBase* self, QuarnString* name,
                                                        QuarnObject* target, PersistentListenerMode mode,
                                                        QuarnClass* argumentType);
/// The instance method of exactly those parameter classes, public or not, searched from the
/// target's class up to (not including) System.Object; null when none.
QuarnReflectionMethod* SerializableEventBase_GetValidMethodInfo(QuarnObject* target, QuarnString* name,
                                                                QuarnClass* const* argumentTypes, int32_t count);
/// The argument type of a listener's stored object: its type name's type, else Object.
QuarnClass* SerializableEventBase_ObjectArgumentType(PersistentListener* listener);
void SerializableEventBase_Invoke(SerializableEventBase* self, QuarnArray* args);
void SerializableEventBase_AddCall(SerializableEventBase* self, ListenerCallBase* call);
void SerializableEventBase_RemoveListener(SerializableEventBase* self, QuarnObject* target,
                                          QuarnReflectionMethod* method);
/// ISerializationCallbackReceiver.
void SerializableEventBase_OnBeforeSerialize(SerializableEventBase* self);
void SerializableEventBase_OnAfterDeserialize(SerializableEventBase* self);
QuarnString* SerializableEventBase_ToString(SerializableEventBase* self);

template <class... T> SerializableEvent<T...>* NewSerializableEvent();
template <class... T> void SerializableEvent_Invoke(SerializableEvent<T...>* self, T... args);
template <class... T> void SerializableEvent_AddListener(SerializableEvent<T...>* self, EventAction<T...>* action);
template <class... T> void SerializableEvent_RemoveListener(SerializableEvent<T...>* self, EventAction<T...>* action);

void DeclareSerializableEvents(QuarnImage* image);
} // namespace OrvexEngine::Events

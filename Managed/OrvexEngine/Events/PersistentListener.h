#pragma once
// The stored side of an event: OrvexEngine.Events.PersistentListenerMode, ListenerArguments,
// PersistentListener and PersistentListenerGroup. Each field also reads under its former name.
#include <cstdint>
#include <string>

#include "Managed/OrvexEngine/Events/ListenerCall.h"
#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnCollections.h"

namespace OrvexEngine::Events
{
enum class PersistentListenerMode : int32_t
{
    EventDefined = 0,
    Void = 1,
    Object = 2,
    Int = 3,
    Float = 4,
    String = 5,
    Bool = 6,
};

struct ListenerArguments : QuarnObject
{
    OrvexEngine::Object* m_ObjectArgument;
    QuarnString* m_ObjectArgumentAssemblyTypeName;
    int32_t m_IntArgument;
    float m_FloatArgument;
    QuarnString* m_StringArgument;
    bool m_BoolArgument;
};

struct PersistentListener : QuarnObject
{
    OrvexEngine::Object* m_Target;
    QuarnString* m_MethodName;
    PersistentListenerMode m_Mode;
    ListenerArguments* m_Arguments;
    int32_t m_CallState; ///< 0 off, anything else on; 2 when new
};

struct PersistentListenerGroup : QuarnObject
{
    QuarnList* m_Calls; ///< List<PersistentListener>
};

struct SerializableEventBase;
struct ListenerCallList;

/// An assembly-qualified type name without its ", Version=", ", Culture=" and
/// ", PublicKeyToken=" parts (each up to the next comma or closing bracket).
std::string TidyAssemblyTypeName(const std::string& name);
void ListenerArguments_TidyTypeName(ListenerArguments* self);

PersistentListener* NewPersistentListener();
/// The target is alive and the method name is not empty.
bool PersistentListener_IsValid(PersistentListener* self);
/// The call this listener makes in theEvent, or null (off, no event, method not found).
ListenerCallBase* PersistentListener_GetRuntimeCall(PersistentListener* self, SerializableEventBase* theEvent);

PersistentListenerGroup* NewPersistentListenerGroup();
/// AddPersistent of each valid listener's call, in list order; nothing is cleared first.
void PersistentListenerGroup_Initialize(PersistentListenerGroup* self, ListenerCallList* calls,
                                        SerializableEventBase* theEvent);

void DeclarePersistentListeners(QuarnImage* image);
} // namespace OrvexEngine::Events

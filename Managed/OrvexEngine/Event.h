#pragma once
// OrvexEngine.Event: a handle on a native GUI event record. The native module makes the one
// master event current before each dispatch; scripts may own further events.
#include <cstdint>

#include "Managed/OrvexEngine/Vector2.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
enum EventTypeCode : int32_t
{
    kEventMouseDown = 0,
    kEventMouseUp = 1,
    kEventMouseMove = 2,
    kEventMouseDrag = 3,
    kEventKeyDown = 4,
    kEventKeyUp = 5,
    kEventScrollWheel = 6,
    kEventRepaint = 7,
    kEventLayout = 8,
    kEventUsed = 12,
    kEventValidateCommand = 13,
    kEventExecuteCommand = 14,
};

struct Event : QuarnObject
{
    QuarnIntPtr m_Ptr;
};

struct EventStatics
{
    Event* s_Current;
    Event* s_MasterEvent;
};

EventStatics* Event_Statics();
Event* Event_new();
Event* Event_new(int32_t displayIndex);
Event* Event_get_current();
void Event_Internal_MakeMasterEventCurrent(int32_t displayIndex);
int32_t Event_get_type(Event* self);
int32_t Event_get_rawType(Event* self);
int32_t Event_get_modifiers(Event* self);
char16_t Event_get_character(Event* self);
QuarnString* Event_get_commandName(Event* self);
int32_t Event_get_keyCode(Event* self);
Vector2 Event_get_mousePosition(Event* self);
void Event_set_displayIndex(Event* self, int32_t value);
bool Event_get_isKey(Event* self);
bool Event_get_isMouse(Event* self);
bool Event_PopEvent(Event* outEvent);
int32_t Event_GetHashCode(Event* self);
bool Event_Equals(Event* self, QuarnObject* other);
QuarnString* Event_ToString(Event* self);
void Event_Finalize(Event* self);

void DeclareEvent(QuarnImage* image);
} // namespace OrvexEngine

namespace OrvexEngine
{
/// The runtime's marshalling of an Event by value, both ways: refused, the event holds the
/// current-event slot's type. Native code only ever gets the handle.
[[noreturn]] void Event_MarshalToNative(Event* managed, void* native);
[[noreturn]] void Event_MarshalFromNative(const void* native, Event* managed);
void Event_MarshalCleanup(void* native);
} // namespace OrvexEngine

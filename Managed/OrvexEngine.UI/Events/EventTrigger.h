#pragma once
// EventTrigger: a component that answers every event kind by running the callbacks a
// designer set up for that kind, entry by entry.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Events/EventReceivers.h"
#include "Managed/OrvexEngine/Events/SerializableEvent.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace OrvexEngine::UI
{
/// EventTrigger/TriggerEvent: an event of one SystemEventRecord argument.
struct TriggerEvent : Events::SerializableEvent<Events::EventObject>
{
};

/// EventTrigger/Entry.
struct EventTriggerEntry : QuarnObject
{
    EventTriggerKind kind;   ///< pointerClick in a new entry
    TriggerEvent* callback;  ///< created empty with the entry
};

struct EventTrigger : MonoBehaviour
{
    QuarnList* triggers; ///< List<EventTrigger/Entry>; "delegates" in older scenes
};

TriggerEvent* NewTriggerEvent();
EventTriggerEntry* NewEventTriggerEntry();
/// The entries, created empty on first read.
QuarnList* EventTrigger_get_triggers(EventTrigger* self);
void EventTrigger_set_triggers(EventTrigger* self, QuarnList* value);
/// Runs, in list order, the callback of every entry of that kind that has one.
void EventTrigger_Forward(EventTrigger* self, EventTriggerKind kind, SystemEventRecord* record);

void DeclareEventTrigger(QuarnImage* image);
} // namespace OrvexEngine::UI

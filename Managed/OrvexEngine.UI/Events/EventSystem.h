#pragma once
// OrvexEngine.UI.EventSystem: each frame lets its input modules read input, picks the active
// one and lets it process the frame; owns the selection, the drag threshold and the raycast
// over every registered raycaster, whose hits it orders nearest and top-most first.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Events/EventRecords.h"
#include "Managed/OrvexEngine.UI/Events/UIComponent.h"

namespace OrvexEngine::UI
{
struct InputModule;

struct EventSystem : UIComponent
{
    QuarnList* inputModules; ///< List<InputModule>
    InputModule* currentModule;
    GameObject* firstSelected; ///< "m_Selected" in older scenes
    bool navigationEventsEnabled;
    int32_t dragThreshold;
    GameObject* currentSelection;
    bool isSelecting;
    SystemEventRecord* selectionRecord;
};

void EventSystem_ctor(EventSystem* self);
EventSystem* EventSystem_get_current();
void EventSystem_set_current(EventSystem* value);

InputModule* EventSystem_get_currentModule(EventSystem* self);
GameObject* EventSystem_get_currentSelection(EventSystem* self);
bool EventSystem_get_isSelecting(EventSystem* self);
int32_t EventSystem_get_dragThreshold(EventSystem* self);
void EventSystem_set_dragThreshold(EventSystem* self, int32_t value);
GameObject* EventSystem_get_firstSelected(EventSystem* self);
void EventSystem_set_firstSelected(EventSystem* self, GameObject* value);
bool EventSystem_get_navigationEventsEnabled(EventSystem* self);
void EventSystem_set_navigationEventsEnabled(EventSystem* self, bool value);
/// Always null.
GameObject* EventSystem_get_lastSelectedGameObject(EventSystem* self);
/// Created bound to this event system on first use, never reset here.
SystemEventRecord* EventSystem_get_selectionRecord(EventSystem* self);

/// The input modules on the object in component order, destroyed and inactive ones left out.
void EventSystem_RefreshModules(EventSystem* self);
void EventSystem_SwitchModule(EventSystem* self, InputModule* module);
/// Deselects the old selection and selects the new one, each object by itself; a call made
/// while a selection is being sent is refused with a logged error.
void EventSystem_SelectObject(EventSystem* self, GameObject* selected, SystemEventRecord* record);
void EventSystem_SelectObject(EventSystem* self, GameObject* selected);
/// Clears results, lets each active registered raycaster append its hits, then sorts them.
void EventSystem_RaycastAllRaycasters(EventSystem* self, PointerEventRecord* record, QuarnList* results);
/// Negative when a comes first.
int32_t EventSystem_CompareRaycastHits(const UIRaycastHit& a, const UIRaycastHit& b);
bool EventSystem_IsPointerOverObject(EventSystem* self, int32_t pointerKey);
bool EventSystem_IsPointerOverObject(EventSystem* self);

// The event-system properties of SystemEventRecord.
InputModule* SystemEventRecord_get_currentModule(SystemEventRecord* self);
GameObject* SystemEventRecord_get_selection(SystemEventRecord* self);
/// Selects through the record's event system, passing the record along.
void SystemEventRecord_set_selection(SystemEventRecord* self, GameObject* value);

void EventSystem_OnEnable(EventSystem* self);
void EventSystem_OnDisable(EventSystem* self);
void EventSystem_Update(EventSystem* self);
QuarnString* EventSystem_ToString(EventSystem* self);

void DeclareEventSystem(QuarnImage* image);
} // namespace OrvexEngine::UI

#pragma once
// OrvexEngine.UI.InputModule: the base of the components that turn platform input into UI
// events. It sits on the event system's object, keeps reusable records and does the
// pointer enter/exit walk, the first-hit choice and the move-direction rule.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Events/EventRecords.h"
#include "Managed/OrvexEngine.UI/Events/UIComponent.h"

namespace OrvexEngine::UI
{
struct EventSystem;

struct InputModule : UIComponent
{
    QuarnList* hitCache; ///< List<UIRaycastHit>, empty between uses
    MoveEventRecord* moveRecord;
    EventSystem* eventSystem;
    SystemEventRecord* systemRecord;
};

constexpr float kMoveDeadZone = 0.6f;

void InputModule_ctor(InputModule* self);
EventSystem* InputModule_get_eventSystem(InputModule* self);
/// The first hit with an object; a zeroed hit when none has one.
UIRaycastHit InputModule_FirstHit(QuarnList* hits);
MoveDirection InputModule_MoveDirectionOf(float x, float y, float deadZone = kMoveDeadZone);
/// The first transform of a's chain that is also on b's, as its game object; null when the
/// chains never meet or either object is null.
GameObject* InputModule_NearestSharedAncestor(GameObject* a, GameObject* b);
/// Sends exits to what the pointer left and enters to what it reached, stopping at the
/// nearest ancestor the old and new objects share.
void InputModule_UpdateHover(InputModule* self, PointerEventRecord* record, GameObject* entered);
/// The base class's ShouldActivate: enabled, and active in the hierarchy.
bool InputModule_BaseShouldActivate(InputModule* self);

// Virtual calls of the overridable operations.
void InputModule_Process(InputModule* self);
MoveEventRecord* InputModule_GetMoveRecord(InputModule* self, float x, float y, float deadZone);
SystemEventRecord* InputModule_GetSystemRecord(InputModule* self);
bool InputModule_IsPointerOverObject(InputModule* self, int32_t pointerKey);
bool InputModule_ShouldActivate(InputModule* self);
void InputModule_Deactivate(InputModule* self);
void InputModule_Activate(InputModule* self);
void InputModule_UpdateModule(InputModule* self);
bool InputModule_IsSupported(InputModule* self);

void DeclareInputModule(QuarnImage* image);
} // namespace OrvexEngine::UI

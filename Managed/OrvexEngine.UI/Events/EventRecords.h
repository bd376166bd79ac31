#pragma once
// The records of UI events: EventRecord and its system, move and pointer records, and the
// hit record of a UI raycast. The event system and the input modules own and reuse them.
#include <cstdint>

#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnCollections.h"

namespace OrvexEngine
{
struct Camera;
}

namespace OrvexEngine::UI
{
struct UIComponent;
struct UIRaycaster;

enum class MoveDirection : int32_t
{
    Left = 0,
    Up = 1,
    Right = 2,
    Down = 3,
    None = 4,
};

enum class PointerButton : int32_t
{
    Left = 0,
    Right = 1,
    Middle = 2,
};

/// One hit of a UI raycast, copied on assignment.
struct UIRaycastHit
{
    GameObject* m_GameObject;
    UIRaycaster* raycaster;
    float distance;
    float index;
    int32_t depth;
    int32_t sortingLayer;
    int32_t sortingOrder;
    Vector3 worldPosition;
    Vector3 worldNormal;
    Vector2 screenPoint;
};

struct EventRecord : QuarnObject
{
    bool m_Used;
};

struct SystemEventRecord : EventRecord
{
    UIComponent* m_EventSystem; ///< the event system the record belongs to
};

struct MoveEventRecord : SystemEventRecord
{
    Vector2 vector;
    MoveDirection direction;
};

struct PointerEventRecord : SystemEventRecord
{
    GameObject* m_PressedObject;
    QuarnList* hoveredObjects; ///< List<GameObject>
    GameObject* enteredObject;
    GameObject* lastPressedObject;
    GameObject* rawPressedObject;
    GameObject* dragObject;
    UIRaycastHit pointerCurrentRaycast;
    UIRaycastHit pointerPressRaycast;
    bool clickEligible;
    int32_t pointerKey;
    Vector2 position;
    Vector2 delta;
    Vector2 pressPoint;
    Vector3 worldPosition;
    Vector3 worldNormal;
    float lastPressTime;
    int32_t pressCount;
    Vector2 scrollAmount;
    bool dragThresholdApplies;
    bool isDragging;
    PointerButton button;
};

// ---- UIRaycastHit ----
bool UIRaycastHit_HasTarget(UIRaycastHit* self);
void UIRaycastHit_Clear(UIRaycastHit* self);
GameObject* UIRaycastHit_get_gameObject(UIRaycastHit* self);
void UIRaycastHit_set_gameObject(UIRaycastHit* self, GameObject* value);
/// Empty text without a target; otherwise one labelled line per value.
QuarnString* UIRaycastHit_ToString(UIRaycastHit* self);

// ---- EventRecord: virtual Reset, Use, IsUsed ----
void EventRecord_Reset(EventRecord* self);
void EventRecord_Use(EventRecord* self);
bool EventRecord_IsUsed(EventRecord* self);

SystemEventRecord* NewSystemEventRecord(UIComponent* eventSystem);
MoveEventRecord* NewMoveEventRecord(UIComponent* eventSystem);
PointerEventRecord* NewPointerEventRecord(UIComponent* eventSystem);

// ---- PointerEventRecord ----
GameObject* PointerEventRecord_get_pressedObject(PointerEventRecord* self);
/// The same object again changes nothing; otherwise the old one becomes lastPressedObject.
void PointerEventRecord_set_pressedObject(PointerEventRecord* self, GameObject* value);
bool PointerEventRecord_HasMoved(PointerEventRecord* self);
bool PointerEventRecord_HasScrolled(PointerEventRecord* self);
Camera* PointerEventRecord_get_hoverCamera(PointerEventRecord* self);
Camera* PointerEventRecord_get_pressCamera(PointerEventRecord* self);
QuarnString* PointerEventRecord_ToString(PointerEventRecord* self);

/// The class names of records of the wrong type, in the conversion's error text.
const char* EventRecordClassName(EventRecord* record);

/// UIRaycastHit first: the raycaster's cast takes a list of them.
void DeclareUIRaycastHit(QuarnImage* image);
void DeclareEventRecords(QuarnImage* image);
} // namespace OrvexEngine::UI

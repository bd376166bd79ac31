/*
 * Turns the state in a pointer record into the event sequence of a press or a release.
 * PointerPress chooses the pressed and drag objects and stores them in the record; PointerRelease
 * reads them, sends the closing events and clears them. The touch pass runs both for each direct
 * touch and then moves and drags the fingers still down. Since a lifted finger's record is
 * removed, TouchPressHistory carries its click counting over to the next new record.
 */
#include "Managed/OrvexEngine.UI/Events/PointerPressRelease.h"

#include "Managed/OrvexEngine.UI/Events/EventDispatch.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine/Input.h"
#include "Managed/OrvexEngine/Time.h"

namespace OrvexEngine::UI
{
namespace
{
constexpr int32_t kIndirectTouch = 1;

bool Same(GameObject* a, GameObject* b)
{
    return Object_op_Equality(a, b);
}
} // namespace

TouchPressHistory* NewTouchPressHistory()
{
    return static_cast<TouchPressHistory*>(quarn_object_new(QuarnClassOf<TouchPressHistory>));
}

void PointerPress(PointerModule* self, PointerEventRecord* record, bool refreshHover)
{
    GameObject* under = record->pointerCurrentRaycast.m_GameObject;
    record->clickEligible = true;
    record->delta = Vector2{0.0f, 0.0f};
    record->isDragging = false;
    record->dragThresholdApplies = true;
    record->pressPoint = record->position;
    record->pointerPressRaycast = record->pointerCurrentRaycast;
    // Deselecting comes before the pointer down event, so a handler that selects its own object on
    // pointer down keeps that selection.
    PointerModule_DeselectIfElsewhere(self, under, record);
    if (refreshHover && !Same(record->enteredObject, under))
    {
        InputModule_UpdateHover(self, record, under);
        record->enteredObject = under;
    }
    GameObject* pressed =
        DispatchUpHierarchy<IPointerDownReceiver>(under, record, EventDispatch_get_pointerDownFunctor());
    // A control that only clicks still becomes the pressed object, so its release clicks it.
    if (IsNullObject(pressed))
        pressed = FindEventHandler<IPointerClickReceiver>(under);
    const float t = Time_get_unscaledTime();
    // Presses on one object at 1.0, 1.2 and 1.6 seconds count 1, 2 and 1: the second comes 0.2
    // after the first, the third 0.4 after the second, which is past the 0.3 limit.
    if (Same(pressed, record->lastPressedObject))
    {
        record->pressCount = t - record->lastPressTime < kMultiPressSeconds ? record->pressCount + 1 : 1;
        record->lastPressTime = t;
    }
    else
        record->pressCount = 1;
    // The new press is stored only after the counting above has read the previous one.
    PointerEventRecord_set_pressedObject(record, pressed);
    record->rawPressedObject = under;
    record->lastPressTime = t;
    // Searched separately from the pressed object, so the two can differ. The drag processing then
    // cancels the press once the drag is running.
    record->dragObject = FindEventHandler<IDragReceiver>(under);
    if (!IsNullObject(record->dragObject))
        DispatchEvent<IPotentialDragReceiver>(record->dragObject, record,
                                              EventDispatch_get_potentialDragFunctor());
}

void PointerRelease(PointerModule*, PointerEventRecord* record)
{
    GameObject* under = record->pointerCurrentRaycast.m_GameObject;
    DispatchEvent<IPointerUpReceiver>(record->m_PressedObject, record, EventDispatch_get_pointerUpFunctor());
    // Decided once and used for both the drop and the drag end, although click or drop handlers
    // run in between.
    const bool dragging = !IsNullObject(record->dragObject) && record->isDragging;
    // A click needs the release to resolve to the same click handler as the press: pressing A and
    // letting go over B clicks neither. A click rules out the drop, even if a drag was running.
    if (Same(record->m_PressedObject, FindEventHandler<IPointerClickReceiver>(under)) &&
        record->clickEligible)
        DispatchEvent<IPointerClickReceiver>(record->m_PressedObject, record,
                                             EventDispatch_get_pointerClickFunctor());
    else if (dragging)
        DispatchUpHierarchy<IDropReceiver>(under, record, EventDispatch_get_dropFunctor());
    record->clickEligible = false;
    PointerEventRecord_set_pressedObject(record, nullptr);
    record->rawPressedObject = nullptr;
    // Drag end goes out after the pressed object is cleared but before dragObject is, since it is
    // still the target.
    if (dragging)
        DispatchEvent<IDragEndReceiver>(record->dragObject, record, EventDispatch_get_dragEndFunctor());
    record->isDragging = false;
    record->dragObject = nullptr;
}

void ProcessTouchPressRelease(PointerModule* self, PointerEventRecord* record, bool pressed, bool released)
{
    // Both flags can be set at once. The press has to run first, because the release works on the
    // objects it stores.
    if (pressed)
        PointerPress(self, record, true);
    if (!released)
        return;
    PointerRelease(self, record);
    // A lifted finger leaves its object; the hover list goes with the record.
    DispatchUpHierarchy<IPointerExitReceiver>(record->enteredObject, record,
                                              EventDispatch_get_pointerExitFunctor());
    record->enteredObject = nullptr;
}

bool ProcessTouches(PointerModule* self, TouchPressHistory* history)
{
    const int32_t count = Input_get_touchCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const Touch touch = Input_GetTouch(i);
        if (touch.m_Type == kIndirectTouch)
            continue;
        bool pressed = false, released = false;
        PointerEventRecord* record = PointerModule_GetTouchRecord(self, touch, &pressed, &released);
        // Every record is pressed in its first frame, so only a new one has no count yet.
        if (pressed && record->pressCount == 0)
        {
            // If the history holds one press at 1.0 seconds, a new finger on the same object at
            // 1.2 becomes press 2 instead of press 1.
            record->lastPressedObject = history->lastPressedObject;
            record->lastPressTime = history->lastPressTime;
            record->pressCount = history->pressCount;
        }
        ProcessTouchPressRelease(self, record, pressed, released);
        // A lifted touch skips move and drag. Its entered object was just cleared, and a move
        // would enter the object again.
        if (!released)
        {
            PointerModule_ProcessPointerMove(self, record);
            PointerModule_ProcessPointerDrag(self, record);
            continue;
        }
        history->lastPressedObject = record->lastPressedObject;
        history->lastPressTime = record->lastPressTime;
        history->pressCount = record->pressCount;
        PointerModule_RemovePointerRecord(self, record);
    }
    // Skipped touches count too, so StandaloneInputModule's Process leaves the mouse alone even
    // when no touch was handled.
    return count > 0;
}

void DeclarePointerPressRelease(QuarnImage* image)
{
    QuarnDeclareClass<TouchPressHistory>(image, "OrvexEngine.UI", "TouchPressHistory")
        .Flags(kQuarnTypeNotPublic | kQuarnTypeSealed)
        .Field("lastPressedObject", &TouchPressHistory::lastPressedObject)
        .Field("lastPressTime", &TouchPressHistory::lastPressTime)
        .Field("pressCount", &TouchPressHistory::pressCount);
}
} // namespace OrvexEngine::UI

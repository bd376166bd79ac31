/*
 * Keeps one record per pointer in a dictionary, keyed by touch finger id or by the negative mouse
 * keys, and refreshes it from polled input. A touch fills its own record. For the mouse, the left
 * record is filled and raycast once, then copied to the right and middle ones, and all three go
 * into mouseState with their button changes. Records outlive the frame, because deltas, drags and
 * clicks compare new input with what the record held before. Move and drag processing work from a
 * record that has already been filled this frame. The public GetMouseState and ProcessPointer
 * functions dispatch through virtual slots, so a derived module's override runs instead of the
 * defaults here.
 */
#include "Managed/OrvexEngine.UI/Events/PointerModule.h"

#include <cstdio>

#include "Managed/OrvexEngine.UI/Events/EventDispatch.h"
#include "Managed/OrvexEngine.UI/Events/EventSystem.h"
#include "Managed/OrvexEngine.UI/Utility/ClosedTypeSignature.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine.UI/Utility/ListAppend.h"
#include "Managed/OrvexEngine/Input.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnStringBuilder.h"

namespace OrvexEngine::UI
{
namespace
{
QuarnStringLiteral s_PointerLabel("Pointer: ");

// The parameter count is part of the lookup because GetMouseState exists with both 0 and 1
// parameters, and the name alone would not tell them apart.
int32_t Slot(const char* name, int params)
{
    return quarn_virtual_slot(QuarnClassOf<PointerModule>, name, params);
}

QuarnClass* RecordMapClass()
{
    return quarn_dictionary_class(QuarnClassOf<int32_t>, QuarnClassOf<PointerEventRecord>);
}
QuarnClass* SlotListClass()
{
    return quarn_list_class(QuarnClassOf<MouseButtonSlot>);
}

// Starts with an empty slot list. MouseFrameState_GetSlot adds a button's slot the first time it
// is asked for.
MouseFrameState* NewMouseFrameState()
{
    auto* state = static_cast<MouseFrameState*>(quarn_object_new(QuarnClassOf<MouseFrameState>));
    state->slots = quarn_list_new(SlotListClass(), 0);
    return state;
}

/// A module enabled without an event system raises null-reference, as a member call on null would.
EventSystem* SystemOf(PointerModule* self)
{
    if (!self->eventSystem)
        quarn_throw_null_reference();
    return self->eventSystem;
}

// The cast works on the record as it stands, so both callers store this frame's position first.
// The first hit has to be read before the clear, which leaves the shared hitCache empty between
// casts.
void CastUnderPointer(PointerModule* self, PointerEventRecord* record)
{
    EventSystem_RaycastAllRaycasters(SystemOf(self), record, self->hitCache);
    record->pointerCurrentRaycast = InputModule_FirstHit(self->hitCache);
    quarn_list_clear(self->hitCache);
}

// Finds or creates the button's record and overlays the left record's pointer state. Press, click
// and drag fields are not copied, so each button keeps its own across frames. The left record must
// be complete, raycast included, before this runs.
PointerEventRecord* MouseRecord(PointerModule* self, int32_t key, PointerButton button,
                                PointerEventRecord* left)
{
    PointerEventRecord* record = nullptr;
    PointerModule_GetPointerRecord(self, key, &record, true);
    PointerModule_CopyPointerState(left, record);
    record->button = button;
    return record;
}

// The default mouse state. The id parameter is unused, so every id yields the same state. The
// returned object is the module's own and is overwritten by the next call.
MouseFrameState* MouseStateOfFrame(PointerModule* self, int32_t)
{
    PointerEventRecord* left = nullptr;
    const bool created = PointerModule_GetPointerRecord(self, kMouseLeftKey, &left, true);
    EventRecord_Reset(left);
    const Vector3 p = Input_get_mousePosition();
    // A new record has no earlier mouse position, so it is seeded with the current one and its
    // first delta is zero. On a later frame, moving from (300, 200) to (310, 195) gives a delta of
    // (10, -5).
    if (created)
        left->position = Vector2{p.x, p.y};
    // The delta needs the previous position, so it is computed before the position is overwritten.
    left->delta = Vector2{p.x - left->position.x, p.y - left->position.y};
    left->position = Vector2{p.x, p.y};
    left->scrollAmount = Input_get_mouseScrollDelta();
    left->button = PointerButton::Left;
    CastUnderPointer(self, left);

    // Taken after the left record's cast, so the right and middle records receive its raycast
    // result and no further cast is needed.
    PointerEventRecord* right = MouseRecord(self, kMouseRightKey, PointerButton::Right, left);
    PointerEventRecord* middle = MouseRecord(self, kMouseMiddleKey, PointerButton::Middle, left);

    MouseFrameState_SetSlot(self->mouseState, PointerButton::Left, PointerModule_MouseButtonFrameState(0),
                            left);
    MouseFrameState_SetSlot(self->mouseState, PointerButton::Right, PointerModule_MouseButtonFrameState(1),
                            right);
    MouseFrameState_SetSlot(self->mouseState, PointerButton::Middle, PointerModule_MouseButtonFrameState(2),
                            middle);
    return self->mouseState;
}
MouseFrameState* MouseStateOfFirst(PointerModule* self)
{
    return PointerModule_GetMouseState(self, 0);
}

// Takes the hover target from the raycast stored in the record and casts nothing itself, so a
// stale record would give a stale hover.
void Move(PointerModule* self, PointerEventRecord* record)
{
    InputModule_UpdateHover(self, record, record->pointerCurrentRaycast.m_GameObject);
}

// Runs in two stages: start the drag once the pointer has passed the threshold, then send the drag
// event. Both can happen in the same call, so the first drag event follows the begin event at
// once. A frame in which the pointer has not moved sends nothing, even during a drag.
void Drag(PointerModule* self, PointerEventRecord* record)
{
    if (!PointerEventRecord_HasMoved(record))
        return;
    // isDragging latches after the begin event, so the begin event goes out once per drag.
    // PointerPress and PointerRelease reset it.
    if (!IsNullObject(record->dragObject) && !record->isDragging)
    {
        const float threshold = float(EventSystem_get_dragThreshold(SystemOf(self)));
        if (PointerModule_PassesDragThreshold(record->pressPoint, record->position, threshold,
                                              record->dragThresholdApplies))
        {
            DispatchEvent<IDragBeginReceiver>(record->dragObject, record,
                                              EventDispatch_get_dragBeginFunctor());
            record->isDragging = true;
        }
    }
    // The drag object is tested again because the begin handler has run in between, and because a
    // drag that began in an earlier frame skips the block above.
    if (record->isDragging && !IsNullObject(record->dragObject))
    {
        // Dragging something other than the pressed object gives up the press, for example when a
        // pressed button sits inside a draggable list. The button gets its pointer up here, and
        // clearing clickEligible keeps the later release from clicking it.
        if (!Object_op_Equality(record->m_PressedObject, record->dragObject))
        {
            DispatchEvent<IPointerUpReceiver>(record->m_PressedObject, record,
                                              EventDispatch_get_pointerUpFunctor());
            record->clickEligible = false;
            PointerEventRecord_set_pressedObject(record, nullptr);
            record->rawPressedObject = nullptr;
        }
        DispatchEvent<IDragReceiver>(record->dragObject, record, EventDispatch_get_dragFunctor());
    }
}

// Looks the key up without creating a record, so an unseen pointer counts as over nothing. The
// answer reflects the last hover update, not a new cast.
bool OverByKey(PointerModule* self, int32_t key)
{
    PointerEventRecord* record = PointerModule_GetLastPointerRecord(self, key);
    return record && !IsNullObject(record->enteredObject);
}

// Does no bounds check: i must be at least 0 and below slots->size.
MouseButtonSlot* SlotAt(MouseFrameState* self, int32_t i)
{
    return self->slots->items->Data<MouseButtonSlot*>()[i];
}
} // namespace

// The base part is constructed first. The record map must exist before any pointer lookup, and
// mouseState before the first mouse pass.
void PointerModule_ctor(PointerModule* self)
{
    InputModule_ctor(self);
    self->pointerRecords = quarn_dictionary_new(RecordMapClass(), 0);
    self->mouseState = NewMouseFrameState();
}

bool PointerModule_GetPointerRecord(PointerModule* self, int32_t key, PointerEventRecord** record,
                                    bool create)
{
    *record = nullptr;
    // A found record also returns false, so callers can read true as "first seen now" and seed the
    // position. They must look at the record, not the result, to learn whether one exists.
    if (QuarnDictionaryTryGetValue(self->pointerRecords, key, record) || !create)
        return false;
    // The key is stored in the record as well as in the map, so that
    // PointerModule_RemovePointerRecord can find the entry from the record alone.
    PointerEventRecord* made = NewPointerEventRecord(self->eventSystem);
    made->pointerKey = key;
    QuarnDictionaryAdd(self->pointerRecords, key, made);
    *record = made;
    return true;
}

PointerEventRecord* PointerModule_GetLastPointerRecord(PointerModule* self, int32_t key)
{
    PointerEventRecord* record = nullptr;
    // The result is ignored because it is false for both a found and a missing key when create is
    // false. A null record is what tells them apart.
    PointerModule_GetPointerRecord(self, key, &record, false);
    return record;
}

void PointerModule_RemovePointerRecord(PointerModule* self, PointerEventRecord* record)
{
    // Relies on pointerKey still being the key the record was added under. Changing it on a stored
    // record would leave the entry behind.
    QuarnDictionaryRemove(self->pointerRecords, record->pointerKey);
}

PointerEventRecord* PointerModule_GetTouchRecord(PointerModule* self, Touch touch, bool* pressed,
                                                 bool* released)
{
    PointerEventRecord* record = nullptr;
    // A finger without a record counts as pressed whatever its phase, so a touch first noticed
    // after its start still gets a press. Phases 3 and 4 both report a release, and pressed and
    // released can both be true in the same call.
    const bool created = PointerModule_GetPointerRecord(self, touch.m_FingerId, &record, true);
    EventRecord_Reset(record);
    *pressed = created || touch.m_Phase == 0;
    *released = touch.m_Phase == 4 || touch.m_Phase == 3;
    if (created)
        record->position = touch.m_Position;
    // A press has no movement yet, so its delta is zero even if an old record for the finger still
    // holds another position. Otherwise, going from (100, 50) to (104, 47) gives (4, -3). The
    // stored position is replaced only afterwards.
    record->delta =
        *pressed ? Vector2{0.0f, 0.0f}
                 : Vector2{touch.m_Position.x - record->position.x, touch.m_Position.y - record->position.y};
    record->position = touch.m_Position;
    record->button = PointerButton::Left;
    CastUnderPointer(self, record);
    return record;
}

// Copies where the pointer is and what it is over. Key, button, press, click and drag fields of
// the target stay as they were.
void PointerModule_CopyPointerState(PointerEventRecord* from, PointerEventRecord* to)
{
    to->position = from->position;
    to->delta = from->delta;
    to->scrollAmount = from->scrollAmount;
    to->pointerCurrentRaycast = from->pointerCurrentRaycast;
    to->enteredObject = from->enteredObject;
}

ButtonFrameState PointerModule_MouseButtonFrameState(int32_t button)
{
    const bool down = Input_GetMouseButtonDown(button);
    const bool up = Input_GetMouseButtonUp(button);
    // The combined case is tested first. With the single tests ahead of it, a click that goes down
    // and up within one frame would report just the press and lose its release.
    if (down && up)
        return ButtonFrameState::PressedAndReleased;
    if (down)
        return ButtonFrameState::Pressed;
    if (up)
        return ButtonFrameState::Released;
    return ButtonFrameState::NotChanged;
}

// Compares squared lengths, which avoids a square root, and reaching the threshold exactly is
// enough. With threshold 5, a press at (10, 10) and the pointer at (13, 14) give 9 + 16 = 25 >=
// 25, so the drag may start. When applies is false, any distance passes.
bool PointerModule_PassesDragThreshold(Vector2 pressPoint, Vector2 current, float threshold, bool applies)
{
    if (!applies)
        return true;
    const float dx = pressPoint.x - current.x, dy = pressPoint.y - current.y;
    return dx * dx + dy * dy >= threshold * threshold;
}

// Compares the select handler found for the object with the current selection, so pressing a child
// of the selected control keeps the selection. On a difference the selection is just cleared.
// Selecting the newly pressed object is left to others.
void PointerModule_DeselectIfElsewhere(PointerModule* self, GameObject* under, EventRecord* record)
{
    GameObject* selectable = FindEventHandler<ISelectReceiver>(under);
    EventSystem* system = SystemOf(self);
    if (!Object_op_Equality(selectable, EventSystem_get_currentSelection(system)))
        EventSystem_SelectObject(system, nullptr, CastEventData<SystemEventRecord>(record));
}

void PointerModule_ResetPointers(PointerModule* self)
{
    SystemEventRecord* record = InputModule_GetSystemRecord(self);
    // The map is walked before it is cleared because the hover update needs each record to leave
    // the objects it had entered. The cursor yields the address of the stored pointer, hence the
    // extra dereference.
    QuarnDictionaryCursor cursor = quarn_dictionary_begin(self->pointerRecords);
    void* key = nullptr;
    void* value = nullptr;
    while (quarn_dictionary_next(self->pointerRecords, &cursor, &key, &value))
        InputModule_UpdateHover(self, *static_cast<PointerEventRecord**>(value), nullptr);
    quarn_dictionary_clear(self->pointerRecords);
    EventSystem_SelectObject(SystemOf(self), nullptr, record);
}

QuarnString* PointerModule_ToString(PointerModule* self)
{
    QuarnStringBuilder* sb = quarn_string_builder_new(256);
    quarn_string_builder_append_utf8(sb, "<b>");
    // Uses the object's run-time class, so a derived module prints its own name.
    quarn_string_builder_append_utf8(sb, quarn_class_name(quarn_object_class(self)));
    quarn_string_builder_append_utf8(sb, "</b>\n\n");
    PointerModule_AppendPointers(self, sb);
    return quarn_string_builder_to_string(sb);
}

void PointerModule_AppendPointers(PointerModule* self, QuarnStringBuilder* sb)
{
    QuarnDictionaryCursor cursor = quarn_dictionary_begin(self->pointerRecords);
    void* key = nullptr;
    void* value = nullptr;
    while (quarn_dictionary_next(self->pointerRecords, &cursor, &key, &value))
    {
        auto* record = *static_cast<PointerEventRecord**>(value);
        if (!record)
            continue;
        // The longest int, -2147483648, takes 11 characters. With the newline and the terminator
        // that makes 13, which fits in 16.
        char number[16];
        std::snprintf(number, sizeof number, "%d\n", *static_cast<int32_t*>(key));
        quarn_string_builder_append(sb, s_PointerLabel.Get());
        quarn_string_builder_append_utf8(sb, number);
        quarn_string_builder_append(sb, PointerEventRecord_ToString(record));
    }
}

MouseFrameState* PointerModule_GetMouseState(PointerModule* self)
{
    // The slot is looked up on the first call and kept for later ones. The call itself goes
    // through self, so an override in a derived class is reached.
    static const int32_t s_Slot = Slot("GetMouseState", 0);
    return quarn_call_virtual<MouseFrameState*>(s_Slot, self);
}
MouseFrameState* PointerModule_GetMouseState(PointerModule* self, int32_t id)
{
    static const int32_t s_Slot = Slot("GetMouseState", 1);
    return quarn_call_virtual<MouseFrameState*>(s_Slot, self, id);
}
void PointerModule_ProcessPointerMove(PointerModule* self, PointerEventRecord* record)
{
    static const int32_t s_Slot = Slot("ProcessPointerMove", 1);
    quarn_call_virtual<void>(s_Slot, self, record);
}
void PointerModule_ProcessPointerDrag(PointerModule* self, PointerEventRecord* record)
{
    static const int32_t s_Slot = Slot("ProcessPointerDrag", 1);
    quarn_call_virtual<void>(s_Slot, self, record);
}

// Stops at the first pressed button. An empty slot list gives false.
bool MouseFrameState_AnyPressed(MouseFrameState* self)
{
    for (int32_t i = 0; i < self->slots->size; ++i)
        if (MouseButtonFrame_PressedNow(SlotAt(self, i)->frame))
            return true;
    return false;
}
bool MouseFrameState_AnyReleased(MouseFrameState* self)
{
    for (int32_t i = 0; i < self->slots->size; ++i)
        if (MouseButtonFrame_ReleasedNow(SlotAt(self, i)->frame))
            return true;
    return false;
}
// Searches the few slots linearly and adds one when the button has none, so the list holds at most
// one slot per button. The state and record of a new slot's frame are not set here;
// MouseFrameState_SetSlot fills them.
MouseButtonSlot* MouseFrameState_GetSlot(MouseFrameState* self, PointerButton button)
{
    for (int32_t i = 0; i < self->slots->size; ++i)
        if (SlotAt(self, i)->button == button)
            return SlotAt(self, i);
    auto* slot = static_cast<MouseButtonSlot*>(quarn_object_new(QuarnClassOf<MouseButtonSlot>));
    slot->button = button;
    slot->frame = static_cast<MouseButtonFrame*>(quarn_object_new(QuarnClassOf<MouseButtonFrame>));
    ListAppend(self->slots, slot);
    return slot;
}
void MouseFrameState_SetSlot(MouseFrameState* self, PointerButton button, ButtonFrameState state,
                             PointerEventRecord* record)
{
    // Writes into the existing frame instead of replacing it, so a MouseButtonFrame kept from an
    // earlier frame shows the newest state.
    MouseButtonFrame* frame = MouseFrameState_GetSlot(self, button)->frame;
    frame->state = state;
    frame->record = record;
}
// PressedAndReleased satisfies this test and MouseButtonFrame_ReleasedNow alike, so a click within
// one frame gets both its press and its release handled.
bool MouseButtonFrame_PressedNow(MouseButtonFrame* self)
{
    return self->state == ButtonFrameState::Pressed || self->state == ButtonFrameState::PressedAndReleased;
}
bool MouseButtonFrame_ReleasedNow(MouseButtonFrame* self)
{
    return self->state == ButtonFrameState::Released || self->state == ButtonFrameState::PressedAndReleased;
}

void DeclarePointerModule(QuarnImage* image)
{
    s_PointerLabel.Declare();
    QuarnDeclareEnum<ButtonFrameState>(image, "OrvexEngine.UI", "ButtonFrameState");
    QuarnDeclareClass<MouseButtonFrame>(image, "OrvexEngine.UI", "MouseButtonFrame")
        .Field("state", &MouseButtonFrame::state)
        .Field("record", &MouseButtonFrame::record)
        .Method("PressedNow", &MouseButtonFrame_PressedNow)
        .Method("ReleasedNow", &MouseButtonFrame_ReleasedNow);
    QuarnDeclareClass<MouseButtonSlot>(image, "OrvexEngine.UI", "MouseButtonSlot")
        .Field("button", &MouseButtonSlot::button)
        .Field("frame", &MouseButtonSlot::frame);
    // slots is a plain QuarnList in the struct, which does not name its element type, so the
    // field's type is given explicitly as the list of MouseButtonSlot. pointerRecords below is
    // handled the same way.
    QuarnDeclareClass<MouseFrameState>(image, "OrvexEngine.UI", "MouseFrameState")
        .AddField("slots", QUARN_OFFSETOF(MouseFrameState, slots), QuarnTypeRefOfClass(SlotListClass()),
                  kQuarnFieldPrivate)
        .Method("AnyPressed", &MouseFrameState_AnyPressed)
        .Method("AnyReleased", &MouseFrameState_AnyReleased)
        .Method("GetSlot", &MouseFrameState_GetSlot)
        .Method("SetSlot", &MouseFrameState_SetSlot);
    const QuarnTypeRef outRecord{&QuarnClassOf<PointerEventRecord>, nullptr, true};
    // The virtual names and parameter counts registered here must match those passed to Slot
    // above, or the dispatching functions will not find their methods.
    QuarnDeclareClass<PointerModule>(image, "OrvexEngine.UI", "PointerModule")
        .Parent(QuarnClassOf<InputModule>)
        .Flags(kQuarnTypePublic | kQuarnTypeAbstract)
        .AddField("pointerRecords", QUARN_OFFSETOF(PointerModule, pointerRecords),
                  QuarnTypeRefOfClass(RecordMapClass()), kQuarnFieldPrivate)
        .Field("mouseState", &PointerModule::mouseState, kQuarnFieldPrivate)
        .Method(".ctor", &PointerModule_ctor, kQuarnMethodFamily | kQuarnMethodSpecialName)
        .AddMethod("GetPointerRecord",
                   ClosedTypeSignature(&PointerModule_GetPointerRecord, true, QuarnTypeRef{},
                                       {QuarnTypeRefOf<int32_t>(), outRecord, QuarnTypeRefOf<bool>()}),
                   kQuarnMethodFamily)
        .Method("GetLastPointerRecord", &PointerModule_GetLastPointerRecord, kQuarnMethodFamily)
        .Method("RemovePointerRecord", &PointerModule_RemovePointerRecord, kQuarnMethodFamily)
        .Method("GetTouchRecord", &PointerModule_GetTouchRecord, kQuarnMethodFamily)
        .Method("CopyPointerState", &PointerModule_CopyPointerState, kQuarnMethodFamily)
        .StaticMethod("MouseButtonFrameState", &PointerModule_MouseButtonFrameState, kQuarnMethodFamily)
        .Virtual("GetMouseState", &MouseStateOfFirst, kQuarnMethodFamily)
        .Virtual("GetMouseState", &MouseStateOfFrame, kQuarnMethodFamily)
        .StaticMethod("PassesDragThreshold", &PointerModule_PassesDragThreshold, kQuarnMethodPrivate)
        .Virtual("ProcessPointerMove", &Move, kQuarnMethodFamily)
        .Virtual("ProcessPointerDrag", &Drag, kQuarnMethodFamily)
        .Virtual("IsPointerOverObject", &OverByKey)
        .Method("DeselectIfElsewhere", &PointerModule_DeselectIfElsewhere, kQuarnMethodFamily)
        .Method("ResetPointers", &PointerModule_ResetPointers, kQuarnMethodFamily)
        .Virtual("ToString", &PointerModule_ToString);
}
} // namespace OrvexEngine::UI

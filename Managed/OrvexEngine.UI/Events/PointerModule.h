#pragma once
// OrvexEngine.UI.PointerModule: the base of the pointer-driven input modules. It keeps one
// pointer record per touch finger or mouse button across frames, fills them from touches
// and the mouse with their raycast, and does hover and drag processing.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Events/InputModule.h"
#include "Managed/OrvexEngine/Touch.h"
#include "Platform/Quarn/QuarnDictionary.h"
#include "Platform/Quarn/QuarnStringBuilder.h"

namespace OrvexEngine::UI
{
constexpr int32_t kMouseLeftKey = -1;
constexpr int32_t kMouseRightKey = -2;
constexpr int32_t kMouseMiddleKey = -3;

enum class ButtonFrameState : int32_t
{
    Pressed = 0,
    Released = 1,
    PressedAndReleased = 2,
    NotChanged = 3,
};

struct MouseButtonFrame : QuarnObject
{
    ButtonFrameState state;
    PointerEventRecord* record;
};

struct MouseButtonSlot : QuarnObject
{
    PointerButton button;
    MouseButtonFrame* frame; ///< created with the slot
};

/// What the mouse buttons did this frame: a slot per button, created on demand.
struct MouseFrameState : QuarnObject
{
    QuarnList* slots; ///< List<MouseButtonSlot>
};

struct PointerModule : InputModule
{
    QuarnDictionary* pointerRecords; ///< Dictionary<int, PointerEventRecord>
    MouseFrameState* mouseState;
};

void PointerModule_ctor(PointerModule* self);

/// True only when a record was created (create set and the key unseen); record is the found
/// or created record, or null.
bool PointerModule_GetPointerRecord(PointerModule* self, int32_t key, PointerEventRecord** record,
                                    bool create);
/// The stored record, never creating one.
PointerEventRecord* PointerModule_GetLastPointerRecord(PointerModule* self, int32_t key);
void PointerModule_RemovePointerRecord(PointerModule* self, PointerEventRecord* record);
/// The touch's record, reset and updated from the touch, with its raycast.
PointerEventRecord* PointerModule_GetTouchRecord(PointerModule* self, Touch touch, bool* pressed,
                                                 bool* released);
void PointerModule_CopyPointerState(PointerEventRecord* from, PointerEventRecord* to);
ButtonFrameState PointerModule_MouseButtonFrameState(int32_t button);
bool PointerModule_PassesDragThreshold(Vector2 pressPoint, Vector2 current, float threshold, bool applies);
void PointerModule_DeselectIfElsewhere(PointerModule* self, GameObject* under, EventRecord* record);
/// Exits for every pointer, all records forgotten, the selection cleared.
void PointerModule_ResetPointers(PointerModule* self);
QuarnString* PointerModule_ToString(PointerModule* self);
/// One "Pointer: <key>" line and the record's description per stored record.
void PointerModule_AppendPointers(PointerModule* self, QuarnStringBuilder* sb);

// Virtual calls of the overridable operations.
MouseFrameState* PointerModule_GetMouseState(PointerModule* self);
MouseFrameState* PointerModule_GetMouseState(PointerModule* self, int32_t id);
void PointerModule_ProcessPointerMove(PointerModule* self, PointerEventRecord* record);
void PointerModule_ProcessPointerDrag(PointerModule* self, PointerEventRecord* record);

bool MouseFrameState_AnyPressed(MouseFrameState* self);
bool MouseFrameState_AnyReleased(MouseFrameState* self);
MouseButtonSlot* MouseFrameState_GetSlot(MouseFrameState* self, PointerButton button);
void MouseFrameState_SetSlot(MouseFrameState* self, PointerButton button, ButtonFrameState state,
                             PointerEventRecord* record);
bool MouseButtonFrame_PressedNow(MouseButtonFrame* self);
bool MouseButtonFrame_ReleasedNow(MouseButtonFrame* self);

void DeclarePointerModule(QuarnImage* image);
} // namespace OrvexEngine::UI

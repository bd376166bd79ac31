#pragma once
// OrvexEngine.UI.Scrollbar: a selectable whose handle slides inside its parent. The value
// (0 to 1) places the handle, the size is the handle's share of the track and an optional
// number of steps quantizes the value. Dragging moves the handle, a press beside it pages by
// the size while held, and move events step the value.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Controls/Selectable.h"
#include "Managed/OrvexEngine/Coroutine.h"
#include "Managed/OrvexEngine/Events/SerializableEvent.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Managed/OrvexEngine/Vector2.h"

namespace OrvexEngine::UI
{
enum class ScrollbarDirection : int32_t
{
    LeftToRight = 0,
    RightToLeft = 1,
    BottomToTop = 2,
    TopToBottom = 3,
};

struct ScrollbarEvent : Events::SerializableEvent<float>
{
};

struct Scrollbar : Selectable
{
    RectTransform* m_HandleRect;
    ScrollbarDirection m_Direction;
    float m_Value; ///< the raw value; the property reads it stepped
    float m_Size;
    int32_t m_NumberOfSteps;
    ScrollbarEvent* m_OnValueChanged;
    RectTransform* m_ContainerRect;
    Vector2 m_Offset;
    Coroutine* m_PointerDownRepeat;
    bool isPointerDownAndNotDragging;
};

void Scrollbar_ctor(Scrollbar* self);

RectTransform* Scrollbar_get_handleRect(Scrollbar* self);
void Scrollbar_set_handleRect(Scrollbar* self, RectTransform* value);
ScrollbarDirection Scrollbar_get_direction(Scrollbar* self);
void Scrollbar_set_direction(Scrollbar* self, ScrollbarDirection value);
/// The stepped value.
float Scrollbar_get_value(Scrollbar* self);
void Scrollbar_set_value(Scrollbar* self, float value);
float Scrollbar_get_size(Scrollbar* self);
void Scrollbar_set_size(Scrollbar* self, float value);
int32_t Scrollbar_get_numberOfSteps(Scrollbar* self);
void Scrollbar_set_numberOfSteps(Scrollbar* self, int32_t value);
ScrollbarEvent* Scrollbar_get_onValueChanged(Scrollbar* self);
float Scrollbar_get_stepSize(Scrollbar* self);
/// 0 for the horizontal directions, 1 for the vertical ones.
int32_t Scrollbar_get_axis(Scrollbar* self);
bool Scrollbar_get_reverseValue(Scrollbar* self);

/// Stores the clamped raw value; refreshes and notifies only when the old raw value differs
/// from the new stepped one.
void Scrollbar_Set(Scrollbar* self, float input, bool sendCallback);
void Scrollbar_RefreshChildReferences(Scrollbar* self);
void Scrollbar_RefreshVisuals(Scrollbar* self);
void Scrollbar_ApplyDrag(Scrollbar* self, PointerEventRecord* data);
void Scrollbar_SetDirection(Scrollbar* self, ScrollbarDirection direction, bool includeRectLayouts);

void Scrollbar_OnPotentialDrag(Scrollbar* self, PointerEventRecord* data);
void Scrollbar_OnDragBegun(Scrollbar* self, PointerEventRecord* data);
void Scrollbar_OnDragged(Scrollbar* self, PointerEventRecord* data);
void Scrollbar_OnEnable(Scrollbar* self);
void Scrollbar_OnDisable(Scrollbar* self);

// Shared by the value controls (scrollbar and slider).
/// Automatic navigation has no neighbour along the control's own axis (0 across, 1 up).
bool ValueControl_AutomaticOn(Selectable* self, int32_t ownAxis, int32_t axis);
/// +1 or -1 when the move along the axis, with no neighbour there, steps the value; else 0.
int32_t ValueControl_MoveSense(Selectable* self, MoveEventRecord* data, int32_t axis, bool reversed);
/// Mirrors the control's rect layout when a direction change turned its axis or its sense.
void ValueControl_FlipLayouts(Selectable* self, int32_t oldAxis, bool oldReverse, int32_t axis, bool reverse);

void DeclareScrollbar(QuarnImage* image);
} // namespace OrvexEngine::UI

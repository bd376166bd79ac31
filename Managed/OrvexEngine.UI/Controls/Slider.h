#pragma once
// OrvexEngine.UI.Slider: a selectable that edits a value between a minimum and a maximum,
// shown by a fill (stretched, or through a Filled image's fill amount) and a handle. A drag
// or a press anywhere on the track sets it; move events step it.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Controls/Selectable.h"
#include "Managed/OrvexEngine/Events/SerializableEvent.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Managed/OrvexEngine/Vector2.h"

namespace OrvexEngine::UI
{
struct Image;

enum class SliderDirection : int32_t
{
    LeftToRight = 0,
    RightToLeft = 1,
    BottomToTop = 2,
    TopToBottom = 3,
};

struct SliderEvent : Events::SerializableEvent<float>
{
};

struct Slider : Selectable
{
    RectTransform* m_FillRect;
    RectTransform* m_HandleRect;
    SliderDirection m_Direction;
    float m_MinValue;
    float m_MaxValue;
    bool m_WholeNumbers;
    float m_Value; ///< stored; the property rounds it for whole numbers
    SliderEvent* m_OnValueChanged;
    Image* m_FillImage;
    Transform* m_FillTransform;
    RectTransform* m_FillContainerRect;
    Transform* m_HandleTransform;
    RectTransform* m_HandleContainerRect;
    Vector2 m_Offset;
};

void Slider_ctor(Slider* self);

RectTransform* Slider_get_fillRect(Slider* self);
void Slider_set_fillRect(Slider* self, RectTransform* value);
RectTransform* Slider_get_handleRect(Slider* self);
void Slider_set_handleRect(Slider* self, RectTransform* value);
SliderDirection Slider_get_direction(Slider* self);
void Slider_set_direction(Slider* self, SliderDirection value);
float Slider_get_minValue(Slider* self);
void Slider_set_minValue(Slider* self, float value);
float Slider_get_maxValue(Slider* self);
void Slider_set_maxValue(Slider* self, float value);
bool Slider_get_wholeNumbers(Slider* self);
void Slider_set_wholeNumbers(Slider* self, bool value);
float Slider_get_value(Slider* self);
void Slider_set_value(Slider* self, float value);
/// 0 when the range is empty, else the value's clamped fraction of it.
float Slider_get_normalizedValue(Slider* self);
void Slider_set_normalizedValue(Slider* self, float value);
SliderEvent* Slider_get_onValueChanged(Slider* self);
float Slider_get_stepSize(Slider* self);
int32_t Slider_get_axis(Slider* self);
bool Slider_get_reverseValue(Slider* self);

/// Clamped to the range, minimum tested first; rounded halves to even for whole numbers.
float Slider_ClampValue(Slider* self, float input);
void Slider_Set(Slider* self, float input, bool sendCallback);
void Slider_RefreshChildReferences(Slider* self);
void Slider_RefreshVisuals(Slider* self);
void Slider_ApplyDrag(Slider* self, PointerEventRecord* data, Camera* camera);
void Slider_SetDirection(Slider* self, SliderDirection direction, bool includeRectLayouts);

void Slider_OnPotentialDrag(Slider* self, PointerEventRecord* data);
void Slider_OnDragged(Slider* self, PointerEventRecord* data);
void Slider_OnEnable(Slider* self);
void Slider_OnDisable(Slider* self);
/// An animation may have written the stored value: fires once when the shown fraction moved.
void Slider_OnDidApplyAnimationProperties(Slider* self);

void DeclareSlider(QuarnImage* image);
} // namespace OrvexEngine::UI

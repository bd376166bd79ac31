/*
 * Copies the layout held in the component's fields into the object's rect transform once, when the
 * object awakes; later changes to the fields have no effect.
 */
#include "samples/Scripts/RectPlacement.h"

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/RectTransform.h"

namespace M = OrvexEngine;

namespace
{
void RectPlacement_ctor(samples::RectPlacement* self)
{
    // Set in the constructor so that the values hold where nothing else fills these fields in.
    // Size and position get no default here.
    self->anchorMin = self->anchorMax = self->pivot = M::Vector2{0.5f, 0.5f};
}

void RectPlacement_Awake(samples::RectPlacement* self)
{
    // An object with a plain transform is left alone, without an error.
    M::RectTransform* rect = M::AsExistingRectTransform(M::Component_get_transform(self));
    if (!rect)
        return;
    M::RectTransform_set_anchorMin(rect, self->anchorMin);
    M::RectTransform_set_anchorMax(rect, self->anchorMax);
    M::RectTransform_set_pivot(rect, self->pivot);
    M::RectTransform_set_sizeDelta(rect, self->size);
    M::RectTransform_set_anchoredPosition(rect, self->position);
}
} // namespace

// The constructor is registered under its runtime name, since the defaults depend on it being run.
void DeclareRectPlacement(QuarnImage* image)
{
    QuarnDeclareClass<samples::RectPlacement>(image, "", "RectPlacement")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("size", &samples::RectPlacement::size)
        .Field("position", &samples::RectPlacement::position)
        .Field("anchorMin", &samples::RectPlacement::anchorMin)
        .Field("anchorMax", &samples::RectPlacement::anchorMax)
        .Field("pivot", &samples::RectPlacement::pivot)
        .Method(".ctor", &RectPlacement_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("Awake", &RectPlacement_Awake, kQuarnMethodPrivate);
}

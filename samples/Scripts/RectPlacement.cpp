#include "samples/Scripts/RectPlacement.h"

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/RectTransform.h"

namespace M = OrvexEngine;

namespace
{
void RectPlacement_Awake(samples::RectPlacement* self)
{
    M::RectTransform* rect = M::AsExistingRectTransform(M::Component_get_transform(self));
    if (!rect)
        return;
    M::RectTransform_set_sizeDelta(rect, self->size);
    M::RectTransform_set_anchoredPosition(rect, self->position);
}
} // namespace

void DeclareRectPlacement(QuarnImage* image)
{
    QuarnDeclareClass<samples::RectPlacement>(image, "", "RectPlacement")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("size", &samples::RectPlacement::size)
        .Field("position", &samples::RectPlacement::position)
        .Method("Awake", &RectPlacement_Awake, kQuarnMethodPrivate);
}

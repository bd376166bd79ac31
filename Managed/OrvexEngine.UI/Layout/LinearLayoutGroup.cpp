#include "Managed/OrvexEngine.UI/Layout/LinearLayoutGroup.h"

#include <algorithm>

#include "Managed/OrvexEngine.UI/Layout/LayoutRebuildJob.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutUtility.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/SerializeField.h"

namespace OrvexEngine::UI
{
namespace
{
/// The i-th collected child's sizes, its sources read from the kept tree while it stands.
LayoutAxisSizes SizesOf(LinearLayoutGroup* self, int32_t node, int32_t i, RectTransform* child, int32_t axis)
{
    LayoutComponentCopy sources;
    LayoutAxisSizes s;
    if (!child || !LayoutTree_CollectedSources(node, self->m_LayoutChildren, i, child, sources))
        s = LayoutUtility_GetAxisSizes(child, axis);
    else if (sources.count == 1 && sources.items[0]->klass == QuarnClassOf<LayoutElement>)
        s = LayoutUtility_SoleElementSizes(*static_cast<const LayoutElement*>(sources.items[0]), axis);
    else
        s = LayoutUtility_GetAxisSizesFrom(sources, axis);
    if (axis == 0 ? self->m_ExpandChildWidth : self->m_ExpandChildHeight)
        s.flexible = std::max(s.flexible, 1.0f);
    return s;
}

float PaddingOn(LinearLayoutGroup* self, int32_t axis)
{
    RectOffset* padding = LayoutGroup_get_padding(self);
    return float(axis == 0 ? RectOffset_get_horizontal(padding) : RectOffset_get_vertical(padding));
}

template <class T> void SetLinearProperty(LinearLayoutGroup* self, T& field, T value)
{
    if (field == value)
        return;
    field = value;
    LayoutGroup_SetDirty(self);
}
} // namespace

void LinearLayoutGroup_ctor(LinearLayoutGroup* self)
{
    LayoutGroup_ctor(self);
    self->m_Spacing = 0;
    self->m_ExpandChildWidth = true;
    self->m_ExpandChildHeight = true;
}

float LinearLayoutGroup_get_spacing(LinearLayoutGroup* self)
{
    return self->m_Spacing;
}
void LinearLayoutGroup_set_spacing(LinearLayoutGroup* self, float value)
{
    SetLinearProperty(self, self->m_Spacing, value);
}
bool LinearLayoutGroup_get_expandChildWidth(LinearLayoutGroup* self)
{
    return self->m_ExpandChildWidth;
}
void LinearLayoutGroup_set_expandChildWidth(LinearLayoutGroup* self, bool value)
{
    SetLinearProperty(self, self->m_ExpandChildWidth, value);
}
bool LinearLayoutGroup_get_expandChildHeight(LinearLayoutGroup* self)
{
    return self->m_ExpandChildHeight;
}
void LinearLayoutGroup_set_expandChildHeight(LinearLayoutGroup* self, bool value)
{
    SetLinearProperty(self, self->m_ExpandChildHeight, value);
}

void LinearLayoutGroup_ComputeAlongAxis(LinearLayoutGroup* self, int32_t axis, bool vertical)
{
    const float pad = PaddingOn(self, axis);
    float totalMin = pad, totalPreferred = pad, totalFlexible = 0;
    const bool along = (axis == 1) == vertical;
    QuarnList* children = self->m_LayoutChildren;
    const int32_t node = LayoutTree_CurrentNode(LayoutGroup_get_rectTransform(self));
    for (int32_t i = 0; i < children->size; ++i)
    {
        const LayoutAxisSizes s = SizesOf(self, node, i, QuarnListGet<RectTransform*>(children, i), axis);
        if (along)
        {
            totalMin += s.min + self->m_Spacing;
            totalPreferred += s.preferred + self->m_Spacing;
            totalFlexible += s.flexible;
        }
        else
        {
            totalMin = std::max(s.min + pad, totalMin);
            totalPreferred = std::max(s.preferred + pad, totalPreferred);
            totalFlexible = std::max(s.flexible, totalFlexible);
        }
    }
    if (along && children->size > 0)
    {
        totalMin -= self->m_Spacing;
        totalPreferred -= self->m_Spacing;
    }
    totalPreferred = std::max(totalMin, totalPreferred);
    LayoutGroup_SetAxisLayoutSizes(self, totalMin, totalPreferred, totalFlexible, axis);
}

void LinearLayoutGroup_PlaceChildrenAlongAxis(LinearLayoutGroup* self, int32_t axis, bool vertical)
{
    const Rect rect = RectTransform_get_rect(LayoutGroup_get_rectTransform(self));
    const float size = axis == 0 ? rect.m_Width : rect.m_Height;
    const bool along = (axis == 1) == vertical;
    QuarnList* children = self->m_LayoutChildren;
    const int32_t node = LayoutTree_CurrentNode(LayoutGroup_get_rectTransform(self));
    if (!along)
    {
        const float inner = size - PaddingOn(self, axis);
        for (int32_t i = 0; i < children->size; ++i)
        {
            RectTransform* child = QuarnListGet<RectTransform*>(children, i);
            const LayoutAxisSizes s = SizesOf(self, node, i, child, axis);
            const float high = s.flexible > 0 ? size : s.preferred;
            const float required = inner < s.min ? s.min : inner > high ? high : inner;
            LayoutGroup_PlaceChildOnAxis(self, child, axis, LayoutGroup_ContentStartOffset(self, axis, required),
                                         required);
        }
        return;
    }
    RectOffset* padding = LayoutGroup_get_padding(self);
    float pos = float(axis == 0 ? RectOffset_get_left(padding) : RectOffset_get_top(padding));
    const float totalMin = LayoutGroup_TotalMinSizeOf(self, axis);
    const float totalPreferred = LayoutGroup_TotalPreferredSizeOf(self, axis);
    const float totalFlexible = LayoutGroup_TotalFlexibleSizeOf(self, axis);
    if (totalFlexible == 0 && totalPreferred < size)
        pos = LayoutGroup_ContentStartOffset(self, axis, totalPreferred - PaddingOn(self, axis));
    const float t =
        totalMin == totalPreferred ? 0 : Mathf_Clamp01((size - totalMin) / (totalPreferred - totalMin));
    const float extra = size > totalPreferred && totalFlexible > 0 ? (size - totalPreferred) / totalFlexible : 0;
    for (int32_t i = 0; i < children->size; ++i)
    {
        RectTransform* child = QuarnListGet<RectTransform*>(children, i);
        const LayoutAxisSizes s = SizesOf(self, node, i, child, axis);
        const float childSize = Mathf_Lerp(s.min, s.preferred, t) + s.flexible * extra;
        LayoutGroup_PlaceChildOnAxis(self, child, axis, pos, childSize);
        pos += childSize + self->m_Spacing;
    }
}

void DeclareLinearLayoutGroup(QuarnImage* image)
{
    using G = LinearLayoutGroup;
    const uint32_t hidden = kQuarnFieldPrivate;
    QuarnDeclareClass<LinearLayoutGroup>(image, "OrvexEngine.UI", "LinearLayoutGroup")
        .Parent(QuarnClassOf<LayoutGroup>)
        .Flags(kQuarnTypePublic | kQuarnTypeAbstract)
        .Field("m_Spacing", &G::m_Spacing, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_ExpandChildWidth", &G::m_ExpandChildWidth, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_ExpandChildHeight", &G::m_ExpandChildHeight, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Method(".ctor", &LinearLayoutGroup_ctor,
                kQuarnMethodFamily | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("get_spacing", &LinearLayoutGroup_get_spacing)
        .Method("set_spacing", &LinearLayoutGroup_set_spacing)
        .Method("get_expandChildWidth", &LinearLayoutGroup_get_expandChildWidth)
        .Method("set_expandChildWidth", &LinearLayoutGroup_set_expandChildWidth)
        .Method("get_expandChildHeight", &LinearLayoutGroup_get_expandChildHeight)
        .Method("set_expandChildHeight", &LinearLayoutGroup_set_expandChildHeight)
        .Method("ComputeAlongAxis", &LinearLayoutGroup_ComputeAlongAxis, kQuarnMethodFamily)
        .Method("PlaceChildrenAlongAxis", &LinearLayoutGroup_PlaceChildrenAlongAxis, kQuarnMethodFamily);
}
} // namespace OrvexEngine::UI

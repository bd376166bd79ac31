/*
 * Measures and places the children of a line layout group, one axis at a time. Computing combines
 * the children's sizes and hands the totals to the base group; placing asks for those totals and
 * turns the rect's real size into a position and size per child. An axis has to be computed before
 * it is placed, and both work on m_LayoutChildren, which must have been collected first.
 * ChildSizes gives both steps each child's sizes.
 */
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
/// The collected children's sizes on one axis: a child whose one source is a plain layout
/// element is read off the kept tree's element while the tree and the list hold, any other
/// from its sources, which may run user code.
class ChildSizes
{
public:
    ChildSizes(LinearLayoutGroup* self, int32_t axis)
        : m_Self(self), m_Axis(axis), m_Node(LayoutTree_CurrentNode(LayoutGroup_get_rectTransform(self))),
          m_Kept(LayoutTree_CollectedView(m_Node, self->m_LayoutChildren, m_View))
    {
    }
    LayoutAxisSizes Of(int32_t i, RectTransform* child)
    {
        LayoutAxisSizes s;
        const LayoutCollectedChild* known = m_Kept && i < m_View.count ? &m_View.children[i] : nullptr;
        // The list's rect must be the recorded one before the recorded element is used. This
        // branch reads fields alone, so it needs no recheck.
        if (child && known && known->rect == child && known->sole)
            s = LayoutUtility_SoleElementSizes(*known->sole, m_Axis);
        else
        {
            LayoutComponentCopy sources;
            if (!child || !LayoutTree_CollectedSources(m_Node, m_Self->m_LayoutChildren, i, child, sources))
                s = LayoutUtility_GetAxisSizes(child, m_Axis);
            else
                s = LayoutUtility_GetAxisSizesFrom(sources, m_Axis);
            Recheck();
        }
        if (m_Axis == 0 ? m_Self->m_ExpandChildWidth : m_Self->m_ExpandChildHeight)
            s.flexible = std::max(s.flexible, 1.0f);
        return s;
    }
    /// After a call that may have run user code.
    void Recheck() { m_Kept = m_Kept && LayoutTree_ViewHolds(m_View); }

private:
    LinearLayoutGroup* m_Self;
    int32_t m_Axis;
    int32_t m_Node;
    LayoutCollectedView m_View{};
    // Declared after m_Node and m_View because its initialiser uses the first and fills the
    // second; the other order would zero the view afterwards. Once false it stays false, as
    // Recheck can only clear it.
    bool m_Kept;
};

float PaddingOn(LinearLayoutGroup* self, int32_t axis)
{
    RectOffset* padding = LayoutGroup_get_padding(self);
    return float(axis == 0 ? RectOffset_get_horizontal(padding) : RectOffset_get_vertical(padding));
}

template <class T> void SetLinearProperty(LinearLayoutGroup* self, T& field, T value)
{
    if (field == value)
        return;
    // Stored before the mark, so whatever the mark sets off reads the new value.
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
    // Padding counts once, so a group with no children reports it as both minimum and preferred
    // size, with no flexible size.
    float totalMin = pad, totalPreferred = pad, totalFlexible = 0;
    const bool along = (axis == 1) == vertical;
    QuarnList* children = self->m_LayoutChildren;
    ChildSizes sizes(self, axis);
    // The count is read again each turn, as asking a child for its sizes may run user code that
    // alters the list.
    for (int32_t i = 0; i < children->size; ++i)
    {
        const LayoutAxisSizes s = sizes.Of(i, QuarnListGet<RectTransform*>(children, i));
        if (along)
        {
            // Each child brings one spacing, one too many in the end. With padding 10, spacing 5
            // and minimums 20 and 30 the sum is 70, and 65 once the surplus is removed below.
            totalMin += s.min + self->m_Spacing;
            totalPreferred += s.preferred + self->m_Spacing;
            totalFlexible += s.flexible;
        }
        else
        {
            // Across the line the largest child decides, with padding added to each: the same
            // children give a minimum of 40.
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
    ChildSizes sizes(self, axis);
    if (!along)
    {
        // Goes negative when padding exceeds the rect; each child then gets its minimum.
        const float inner = size - PaddingOn(self, axis);
        for (int32_t i = 0; i < children->size; ++i)
        {
            RectTransform* child = QuarnListGet<RectTransform*>(children, i);
            const LayoutAxisSizes s = sizes.Of(i, child);
            const float high = s.flexible > 0 ? size : s.preferred;
            // The minimum is tested first, so it wins over the room. With size 100 and padding 10,
            // a child of minimum 20 and preferred 50 gets 50, or 90 if flexible; one of minimum
            // 120 gets 120 and overflows.
            const float required = inner < s.min ? s.min : inner > high ? high : inner;
            LayoutGroup_PlaceChildOnAxis(self, child, axis, LayoutGroup_ContentStartOffset(self, axis, required),
                                         required);
            sizes.Recheck();
        }
        return;
    }
    RectOffset* padding = LayoutGroup_get_padding(self);
    float pos = float(axis == 0 ? RectOffset_get_left(padding) : RectOffset_get_top(padding));
    const float totalMin = LayoutGroup_TotalMinSizeOf(self, axis);
    const float totalPreferred = LayoutGroup_TotalPreferredSizeOf(self, axis);
    const float totalFlexible = LayoutGroup_TotalFlexibleSizeOf(self, axis);
    // Space is left and no child can take it, so the children are aligned as one block. Padding is
    // taken off because the offset is asked for the content alone, as in the branch above.
    if (totalFlexible == 0 && totalPreferred < size)
        pos = LayoutGroup_ContentStartOffset(self, axis, totalPreferred - PaddingOn(self, axis));
    // Size and totals include the same padding and spacing, which cancel. Minimum 100, preferred
    // 200 and size 150 give 0.5, so a child of 20 to 60 gets 40; a rect below the minimum gives 0.
    // Equal totals would divide by zero.
    const float t =
        totalMin == totalPreferred ? 0 : Mathf_Clamp01((size - totalMin) / (totalPreferred - totalMin));
    // Size beyond preferred is shared per unit of flexibility: 60 over with a total of 3 gives 20,
    // so a child of 2 gains 40.
    const float extra = size > totalPreferred && totalFlexible > 0 ? (size - totalPreferred) / totalFlexible : 0;
    for (int32_t i = 0; i < children->size; ++i)
    {
        RectTransform* child = QuarnListGet<RectTransform*>(children, i);
        const LayoutAxisSizes s = sizes.Of(i, child);
        const float childSize = Mathf_Lerp(s.min, s.preferred, t) + s.flexible * extra;
        LayoutGroup_PlaceChildOnAxis(self, child, axis, pos, childSize);
        sizes.Recheck();
        pos += childSize + self->m_Spacing;
    }
}

void DeclareLinearLayoutGroup(QuarnImage* image)
{
    using G = LinearLayoutGroup;
    const uint32_t hidden = kQuarnFieldPrivate;
    // Abstract with a family constructor, so concrete groups derive from it and supply the passes.
    // Each SerializeField attribute follows the field it marks, so the pairs have to stay
    // together.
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

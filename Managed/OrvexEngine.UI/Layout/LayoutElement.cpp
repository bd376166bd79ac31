/*
 * Holds six author-set sizes and an ignore flag, and answers the layout system's queries from
 * them. A setter stores a changed value and goes through LayoutElement_SetDirty, which requests a
 * rebuild for the element's rect while the element is active; the lifecycle hooks take the same
 * path, except disabling, which requests without that test. One table of member pointers maps a
 * LayoutSize to its field for the constructor, getter and setter. The declaration at the end binds
 * these functions to their managed names.
 */
#include "Managed/OrvexEngine.UI/Layout/LayoutElement.h"

#include "Managed/OrvexEngine.UI/Layout/LayoutRebuildRequest.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/SerializeField.h"

namespace OrvexEngine::UI
{
namespace
{
constexpr char kElementMenuPath[] = "Layout/Layout Element";

// Indexed by int32_t(LayoutSize), so the entries must stay in that enum's order, widths before
// heights. The struct's own field order differs: index 1 is m_PreferredWidth, not m_MinHeight.
float LayoutElement::*const kSizeFields[] = {
    &LayoutElement::m_MinWidth,  &LayoutElement::m_PreferredWidth,  &LayoutElement::m_FlexibleWidth,
    &LayoutElement::m_MinHeight, &LayoutElement::m_PreferredHeight, &LayoutElement::m_FlexibleHeight,
};

RectTransform* ElementRect(LayoutElement* self)
{
    return AsExistingRectTransform(Component_get_transform(self));
}

// The sizes are stored, not computed, so both input passes of the size interface have no work to
// do here.
void ElementNothing(LayoutElement*) {}
void ElementDirty(LayoutElement* self)
{
    LayoutElement_SetDirty(self);
}
// Disabling is the one hook that runs when the element no longer counts as active: the
// mark goes out without the test, so that the parent drops the overrides.
void ElementDisabled(LayoutElement* self)
{
    RequestLayoutRebuild(ElementRect(self));
}

// The size is a template argument so that each managed getter and setter gets its own function
// with a plain accessor signature.
template <LayoutSize S> float ElementSize(LayoutElement* self)
{
    return LayoutElement_GetSize(self, S);
}
template <LayoutSize S> void SetElementSize(LayoutElement* self, float value)
{
    LayoutElement_SetSize(self, S, value);
}
} // namespace

void LayoutElement_ctor(LayoutElement* self)
{
    self->m_IgnoreLayout = false;
    for (float LayoutElement::*field : kSizeFields)
        self->*field = -1;
}

int32_t LayoutElement_get_layoutPriority(LayoutElement*)
{
    return 1;
}

bool LayoutElement_get_ignoreLayout(LayoutElement* self)
{
    return self->m_IgnoreLayout;
}

void LayoutElement_set_ignoreLayout(LayoutElement* self, bool value)
{
    if (self->m_IgnoreLayout == value)
        return;
    self->m_IgnoreLayout = value;
    LayoutElement_SetDirty(self);
}

// There is no range check: size must be one of the six values. LayoutElement_ReadSize in the
// header maps the same values with a switch, so the two have to agree.
float LayoutElement_GetSize(LayoutElement* self, LayoutSize size)
{
    return self->*kSizeFields[int32_t(size)];
}

void LayoutElement_SetSize(LayoutElement* self, LayoutSize size, float value)
{
    float& field = self->*kSizeFields[int32_t(size)];
    // An equal value returns early and spares a rebuild. NaN compares unequal to itself, so
    // storing it marks every time. Nothing is clamped; a negative value is kept as given.
    if (field == value)
        return;
    field = value;
    LayoutElement_SetDirty(self);
}

void LayoutElement_SetDirty(LayoutElement* self)
{
    // A change made while inactive requests nothing; ElementDirty, bound to OnEnable, makes up for
    // it when the element comes back.
    if (UIComponent_IsActive(self))
        RequestLayoutRebuild(ElementRect(self));
}

void DeclareLayoutElement(QuarnImage* image)
{
    using E = LayoutElement;
    using S = LayoutSize;
    const uint32_t hidden = kQuarnFieldPrivate;
    const uint32_t hook = kQuarnMethodFamily;
    // The parent hooks work as a pair: the first marks while the element still sits under its old
    // parent, the second once it is under the new one, so neither parent keeps a stale layout.
    QuarnDeclareClass<LayoutElement>(image, "OrvexEngine.UI", "LayoutElement")
        .Parent(QuarnClassOf<UIComponent>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<kElementMenuPath>)
        .Interface(QuarnClassOf<ILayoutSizeSource>)
        .Interface(QuarnClassOf<ILayoutIgnorable>)
        .Field("m_IgnoreLayout", &E::m_IgnoreLayout, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_MinWidth", &E::m_MinWidth, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_MinHeight", &E::m_MinHeight, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_PreferredWidth", &E::m_PreferredWidth, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_PreferredHeight", &E::m_PreferredHeight, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_FlexibleWidth", &E::m_FlexibleWidth, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_FlexibleHeight", &E::m_FlexibleHeight, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Method(".ctor", &LayoutElement_ctor,
                kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Virtual("get_ignoreLayout", &LayoutElement_get_ignoreLayout)
        .Virtual("set_ignoreLayout", &LayoutElement_set_ignoreLayout)
        .Virtual("CalculateHorizontalInput", &ElementNothing)
        .Virtual("CalculateVerticalInput", &ElementNothing)
        .Virtual("get_minWidth", &ElementSize<S::MinWidth>)
        .Virtual("set_minWidth", &SetElementSize<S::MinWidth>)
        .Virtual("get_minHeight", &ElementSize<S::MinHeight>)
        .Virtual("set_minHeight", &SetElementSize<S::MinHeight>)
        .Virtual("get_preferredWidth", &ElementSize<S::PreferredWidth>)
        .Virtual("set_preferredWidth", &SetElementSize<S::PreferredWidth>)
        .Virtual("get_preferredHeight", &ElementSize<S::PreferredHeight>)
        .Virtual("set_preferredHeight", &SetElementSize<S::PreferredHeight>)
        .Virtual("get_flexibleWidth", &ElementSize<S::FlexibleWidth>)
        .Virtual("set_flexibleWidth", &SetElementSize<S::FlexibleWidth>)
        .Virtual("get_flexibleHeight", &ElementSize<S::FlexibleHeight>)
        .Virtual("set_flexibleHeight", &SetElementSize<S::FlexibleHeight>)
        .Virtual("get_layoutPriority", &LayoutElement_get_layoutPriority)
        .Virtual("OnEnable", &ElementDirty, hook)
        .Virtual("OnDisable", &ElementDisabled, hook)
        .Virtual("OnBeforeTransformParentChanged", &ElementDirty, hook)
        .Virtual("OnTransformParentChanged", &ElementDirty, hook)
        .Virtual("OnDidApplyAnimationProperties", &ElementDirty, hook)
        .Method("SetDirty", &LayoutElement_SetDirty, kQuarnMethodFamily);
}
} // namespace OrvexEngine::UI

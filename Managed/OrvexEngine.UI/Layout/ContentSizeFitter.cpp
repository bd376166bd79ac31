/*
 * Resizes a rect transform to the minimum or preferred size that layout reports for it, each axis
 * on its own setting. Changing a setting, enabling the component or a change in the rect's
 * dimensions leads to SetDirty, which only requests a rebuild. The sizing itself happens later,
 * when the layout system calls the two Apply virtuals and they run FitAlongAxis for axis 0 and
 * axis 1. The rect is looked up on demand and cached for all of these paths.
 */
#include "Managed/OrvexEngine.UI/Layout/ContentSizeFitter.h"

#include "Managed/OrvexEngine.UI/Controls/PropertySetter.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutRebuildRequest.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutUtility.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/SerializeField.h"

namespace OrvexEngine::UI
{
namespace
{
constexpr char kContentMenuPath[] = "Layout/Content Size Fitter";

// Every use of the rect goes through here; reading m_Rect directly could yield a null, as neither
// the constructor nor an enable hook fills it.
RectTransform* ContentRect(ContentSizeFitter* self)
{
    if (IsNullObject(self->m_Rect))
        self->m_Rect = Component_GetComponent<RectTransform>(self);
    return self->m_Rect;
}

// Takes the field by reference so both axes share one change test. Setting the value a field
// already has requests no rebuild.
void SetFit(ContentSizeFitter* self, int32_t& field, SizeFit value)
{
    if (PropertySetter_SetValueIfChanged(&field, int32_t(value)))
        ContentSizeFitter_SetDirty(self);
}

int32_t WidthFitValue(ContentSizeFitter* self)
{
    return self->m_WidthFit;
}
// The runtime-facing accessors carry the enum as a plain int32_t; forwarding to the typed setter
// keeps the change test and the rebuild request.
void SetWidthFitValue(ContentSizeFitter* self, int32_t v)
{
    ContentSizeFitter_set_widthFit(self, SizeFit(v));
}
int32_t HeightFitValue(ContentSizeFitter* self)
{
    return self->m_HeightFit;
}
void SetHeightFitValue(ContentSizeFitter* self, int32_t v)
{
    ContentSizeFitter_set_heightFit(self, SizeFit(v));
}
void FitHorizontally(ContentSizeFitter* self)
{
    ContentSizeFitter_FitAlongAxis(self, 0);
}
void FitVertically(ContentSizeFitter* self)
{
    ContentSizeFitter_FitAlongAxis(self, 1);
}
// Requests the rebuild without SetDirty's active check, so that the layout is redone even though
// the component is going inactive.
void ContentDisabled(ContentSizeFitter* self)
{
    RequestLayoutRebuild(ContentRect(self));
}
} // namespace

// With None on both axes a new fitter leaves the rect's size alone until a fit is chosen.
void ContentSizeFitter_ctor(ContentSizeFitter* self)
{
    self->m_WidthFit = int32_t(SizeFit::None);
    self->m_HeightFit = int32_t(SizeFit::None);
}

SizeFit ContentSizeFitter_get_widthFit(ContentSizeFitter* self)
{
    return SizeFit(self->m_WidthFit);
}
void ContentSizeFitter_set_widthFit(ContentSizeFitter* self, SizeFit value)
{
    SetFit(self, self->m_WidthFit, value);
}
SizeFit ContentSizeFitter_get_heightFit(ContentSizeFitter* self)
{
    return SizeFit(self->m_HeightFit);
}
void ContentSizeFitter_set_heightFit(ContentSizeFitter* self, SizeFit value)
{
    SetFit(self, self->m_HeightFit, value);
}

// Axis 0 reads the width setting, any other value the height setting. A fit outside the enum acts
// like None.
void ContentSizeFitter_FitAlongAxis(ContentSizeFitter* self, int32_t axis)
{
    const SizeFit fit = SizeFit(axis == 0 ? self->m_WidthFit : self->m_HeightFit);
    RectTransform* rect = ContentRect(self);
    if (fit == SizeFit::MinimumSize)
        RectTransform_SetSizeWithCurrentAnchors(rect, axis, LayoutUtility_GetMinSize(rect, axis));
    else if (fit == SizeFit::PreferredSize)
        RectTransform_SetSizeWithCurrentAnchors(rect, axis, LayoutUtility_GetPreferredSize(rect, axis));
}

// Also registered directly as the OnEnable and OnRectTransformDimensionsChange hooks, so it must
// stay cheap and must not resize anything itself.
void ContentSizeFitter_SetDirty(ContentSizeFitter* self)
{
    if (UIComponent_IsActive(self))
        RequestLayoutRebuild(ContentRect(self));
}

// Registers the fitter as an ILayoutSelfDriver, with FitHorizontally and FitVertically under the
// Apply names. OnDisable gets ContentDisabled instead of SetDirty because its request must not
// depend on the active state.
void DeclareContentSizeFitter(QuarnImage* image)
{
    using F = ContentSizeFitter;
    const uint32_t hidden = kQuarnFieldPrivate;
    const uint32_t hook = kQuarnMethodFamily;
    QuarnDeclareClass<ContentSizeFitter>(image, "OrvexEngine.UI", "ContentSizeFitter")
        .Parent(QuarnClassOf<UIComponent>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<kContentMenuPath>)
        .Interface(QuarnClassOf<ILayoutSelfDriver>)
        .Field("m_WidthFit", &F::m_WidthFit, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_HeightFit", &F::m_HeightFit, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Rect", &F::m_Rect, hidden)
        .Field("m_Tracker", &F::m_Tracker, hidden)
        .Method(".ctor", &ContentSizeFitter_ctor,
                kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("get_widthFit", &WidthFitValue)
        .Method("set_widthFit", &SetWidthFitValue)
        .Method("get_heightFit", &HeightFitValue)
        .Method("set_heightFit", &SetHeightFitValue)
        .Method("SetDirty", &ContentSizeFitter_SetDirty, kQuarnMethodFamily)
        .Virtual("ApplyHorizontalLayout", &FitHorizontally)
        .Virtual("ApplyVerticalLayout", &FitVertically)
        .Virtual("OnEnable", &ContentSizeFitter_SetDirty, hook)
        .Virtual("OnDisable", &ContentDisabled, hook)
        .Virtual("OnRectTransformDimensionsChange", &ContentSizeFitter_SetDirty, hook);
}
} // namespace OrvexEngine::UI

/*
 * Keeps a rect at a fixed width-to-height ratio and exposes that behaviour to the managed runtime
 * as a component. Setters, enabling and rect-change callbacks all end in UpdateRect, which reads
 * the mode and either derives one side from the other or stretches the anchors over the parent and
 * corrects one axis. Its own resizing can come back as a rect change, so m_Updating is raised for
 * the length of the work. The two layout-pass callbacks are registered as empty functions.
 */
#include "Managed/OrvexEngine.UI/Layout/RatioFitter.h"

#include "Managed/OrvexEngine.UI/Controls/PropertySetter.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutRebuildRequest.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/SerializeField.h"

namespace OrvexEngine::UI
{
namespace
{
constexpr char kAspectMenuPath[] = "Layout/Aspect Ratio Fitter";

// Fills the cached m_Rect when it tests as null, so callers need no earlier setup call.
RectTransform* AspectRect(AspectRatioFitter* self)
{
    if (IsNullObject(self->m_Rect))
        self->m_Rect = Component_GetComponent<RectTransform>(self);
    return self->m_Rect;
}

Vector2 ParentSize(RectTransform* rect)
{
    // Without a parent RectTransform the size is zero, which for a nonzero ratio gives a zero
    // sizeDelta in both parent modes.
    RectTransform* parent = AsExistingRectTransform(Transform_get_parent(rect));
    if (!parent)
        return Vector2{0, 0};
    const Rect r = RectTransform_get_rect(parent);
    return Vector2{r.m_Width, r.m_Height};
}

// A rect's size is the span between its anchors plus sizeDelta, so this subtracts the span from
// the wanted size. With a parent 400 wide, anchors at 0.25 and 0.75 and a wanted width of 300, the
// span is 200 and the result is 100.
float SizeDeltaForSize(RectTransform* rect, Vector2 parent, float size, int32_t axis)
{
    const Vector2 anchorMin = RectTransform_get_anchorMin(rect),
                  anchorMax = RectTransform_get_anchorMax(rect);
    return axis == 0 ? size - parent.x * (anchorMax.x - anchorMin.x)
                     : size - parent.y * (anchorMax.y - anchorMin.y);
}

void AspectSetDirty(AspectRatioFitter* self)
{
    AspectRatioFitter_UpdateRect(self);
}

int32_t AspectFitValue(AspectRatioFitter* self)
{
    return self->m_AspectFit;
}
void SetAspectFitValue(AspectRatioFitter* self, int32_t v)
{
    // The integer is not range-checked; a value outside the enum is stored and falls to the
    // default case of UpdateRect, which resizes nothing.
    AspectRatioFitter_set_aspectFit(self, AspectFitMode(v));
}
void AspectNothing(AspectRatioFitter*) {}
// The size last applied stays as it is; a layout rebuild is requested for the rect instead.
void AspectDisabled(AspectRatioFitter* self)
{
    RequestLayoutRebuild(AspectRect(self));
}
} // namespace

void AspectRatioFitter_ctor(AspectRatioFitter* self)
{
    self->m_AspectFit = int32_t(AspectFitMode::None);
    self->m_AspectRatio = 1;
}

AspectFitMode AspectRatioFitter_get_aspectFit(AspectRatioFitter* self)
{
    return AspectFitMode(self->m_AspectFit);
}
void AspectRatioFitter_set_aspectFit(AspectRatioFitter* self, AspectFitMode value)
{
    // On an inactive component the new value is stored but UpdateRect returns early; OnEnable
    // applies it later.
    if (PropertySetter_SetValueIfChanged(&self->m_AspectFit, int32_t(value)))
        AspectSetDirty(self);
}
float AspectRatioFitter_get_aspectRatio(AspectRatioFitter* self)
{
    return self->m_AspectRatio;
}
void AspectRatioFitter_set_aspectRatio(AspectRatioFitter* self, float value)
{
    if (PropertySetter_SetValueIfChanged(&self->m_AspectRatio, value))
        AspectSetDirty(self);
}

void AspectRatioFitter_UpdateRect(AspectRatioFitter* self)
{
    // A ratio of 0 can give sizes that never compare equal (0 / 0): each resize would
    // report a change and call back in here without end.
    if (self->m_Updating || !UIComponent_IsActive(self))
        return;
    // Raised before the first call that can change the rect, so a nested rect-change callback
    // returns at the check above.
    self->m_Updating = true;
    RectTransform* rect = AspectRect(self);
    const float ratio = self->m_AspectRatio;
    switch (AspectFitMode(self->m_AspectFit))
    {
    case AspectFitMode::HeightFromWidth:
        // Axis 1 is the height: a width of 200 at ratio 2 gives a height of 100.
        RectTransform_SetSizeWithCurrentAnchors(rect, 1, RectTransform_get_rect(rect).m_Width / ratio);
        break;
    case AspectFitMode::WidthFromHeight:
        RectTransform_SetSizeWithCurrentAnchors(rect, 0, RectTransform_get_rect(rect).m_Height * ratio);
        break;
    case AspectFitMode::FitInsideParent:
    case AspectFitMode::CoverParent:
    {
        // The anchors must be stretched before the delta is computed, because SizeDeltaForSize
        // reads them back. With anchors at 0 and 1, sizeDelta is the wanted size minus the
        // parent's.
        RectTransform_set_anchorMin(rect, Vector2{0, 0});
        RectTransform_set_anchorMax(rect, Vector2{1, 1});
        RectTransform_set_anchoredPosition(rect, Vector2{0, 0});
        const Vector2 parent = ParentSize(rect);
        // The axis left at zero matches the parent exactly; the branch below sets the other one.
        Vector2 delta{0, 0};
        const bool inside = AspectFitMode(self->m_AspectFit) == AspectFitMode::FitInsideParent;
        // Picks the axis to correct. With a 200 by 100 parent and ratio 1, 100 < 200 is true:
        // fitting inside takes the else branch, where delta.x = 100 - 200 = -100 gives 100 by 100.
        // Covering takes the first branch, where delta.y = 200 - 100 = 100 gives 200 by 200.
        if ((parent.y * ratio < parent.x) != inside)
            delta.y = SizeDeltaForSize(rect, parent, parent.x / ratio, 1);
        else
            delta.x = SizeDeltaForSize(rect, parent, parent.y * ratio, 0);
        RectTransform_set_sizeDelta(rect, delta);
        break;
    }
    default:
        break;
    }
    self->m_Updating = false;
}

void DeclareAspectRatioFitter(QuarnImage* image)
{
    using F = AspectRatioFitter;
    const uint32_t hidden = kQuarnFieldPrivate;
    const uint32_t hook = kQuarnMethodFamily;
    // The mode and the ratio carry SerializeField; the cached rect, tracker and guard flag do not.
    // Binding OnRectTransformDimensionsChange to UpdateRect is what makes the guard flag
    // necessary.
    QuarnDeclareClass<AspectRatioFitter>(image, "OrvexEngine.UI", "AspectRatioFitter")
        .Parent(QuarnClassOf<UIComponent>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<kAspectMenuPath>)
        .Interface(QuarnClassOf<ILayoutSelfDriver>)
        .Field("m_AspectFit", &F::m_AspectFit, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_AspectRatio", &F::m_AspectRatio, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Rect", &F::m_Rect, hidden)
        .Field("m_Tracker", &F::m_Tracker, hidden)
        .Field("m_Updating", &F::m_Updating, hidden)
        .Method(".ctor", &AspectRatioFitter_ctor,
                kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("get_aspectFit", &AspectFitValue)
        .Method("set_aspectFit", &SetAspectFitValue)
        .Method("get_aspectRatio", &AspectRatioFitter_get_aspectRatio)
        .Method("set_aspectRatio", &AspectRatioFitter_set_aspectRatio)
        .Method("UpdateRect", &AspectRatioFitter_UpdateRect, kQuarnMethodPrivate)
        .Method("SetDirty", &AspectSetDirty, kQuarnMethodFamily)
        .Virtual("ApplyHorizontalLayout", &AspectNothing)
        .Virtual("ApplyVerticalLayout", &AspectNothing)
        .Virtual("OnEnable", &AspectSetDirty, hook)
        .Virtual("OnDisable", &AspectDisabled, hook)
        .Virtual("OnRectTransformDimensionsChange", &AspectRatioFitter_UpdateRect, hook);
}
} // namespace OrvexEngine::UI

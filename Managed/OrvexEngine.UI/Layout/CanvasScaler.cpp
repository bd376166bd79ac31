/*
 * Works out a scale factor and a reference pixels per unit for a canvas and pushes both to it.
 * OnEnable finds the canvas, and both OnEnable and Update run the virtual Handle, which picks one
 * of four virtual scaling steps by render mode and scale mode. Each step computes its pair of
 * values and ends in the two Write helpers, which compare against the last value written and skip
 * the canvas call when nothing changed. Property setters only store, so a new setting reaches the
 * canvas at the next Handle. OnDisable writes the defaults 1 and 100 back.
 */
#include "Managed/OrvexEngine.UI/Layout/CanvasScaler.h"

#include <cmath>
#include <iterator>

#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/Screen.h"
#include "Managed/OrvexEngine/SerializeField.h"
#include "Managed/OrvexEngine/TooltipAttribute.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace OrvexEngine::UI
{
namespace
{
// These strings are named arrays because they are passed as template arguments to ComponentMenuAt
// and TooltipOf, and C++ does not accept a string literal there.
constexpr char kScalerMenuPath[] = "Layout/Canvas Scaler";
constexpr char kScaleModeTip[] = "Determines how UI elements in the Canvas are scaled.";
constexpr char kReferencePixelsTip[] =
    "If a sprite has this 'Pixels Per Unit' setting, then one pixel in the "
    "sprite will cover one unit in the UI.";
constexpr char kScaleFactorTip[] = "Scales all UI elements in the Canvas by this factor.";
constexpr char kDesignResolutionTip[] =
    "The resolution the UI layout is designed for. If the screen resolution is larger, the UI will be scaled "
    "up, "
    "and if it's smaller, the UI will be scaled down. This is done in accordance with the Screen Match Mode.";
constexpr char kScreenFitTip[] = "A mode used to scale the canvas area if the aspect ratio of the current "
                                 "resolution doesn't fit the reference resolution.";
constexpr char kBlendTip[] =
    "Determines if the scaling is using the width or height as reference, or a mix in between.";
constexpr char kLengthUnitTip[] = "The physical unit to specify positions and sizes in.";
constexpr char kDpiFallbackTip[] = "The DPI to assume if the screen DPI is not known.";
constexpr char kSpriteDpiTip[] =
    "The pixels per inch to use for sprites that have a 'Pixels Per Unit' setting "
    "that matches the 'Reference Pixels Per Unit' setting.";
constexpr char kMeshPixelsTip[] =
    "The amount of pixels per unit to use for dynamically created bitmaps in the UI, such as Text.";

// Smallest size per axis that the design resolution setter stores; ScaleByScreenSize divides by
// these components, so the setter must not let a zero through.
constexpr float kMinDesignSize = 0.00001f;
// The Canvas_get_renderMode value for which Handle ignores the scale mode and runs
// ScaleWorldCanvas.
constexpr int32_t kScalerWorldSpace = 2;

// The overridable steps, in slot order.
const char* const kScalerSlotNames[] = {"Handle", "ScaleWorldCanvas", "ScaleFixedPixelSize",
                                        "ScaleByScreenSize", "ScaleFixedPhysicalSize"};
// Indexes both kScalerSlotNames and the slot table in CallScalerSlot, so a new step needs its
// entry at the same position in the enum and in the name list. The names must also match those
// given to Virtual in DeclareCanvasScaler, since slots are looked up by name.
enum ScalerSlot
{
    kHandle,
    kScaleWorldCanvas,
    kScaleFixedPixelSize,
    kScaleByScreenSize,
    kScaleFixedPhysicalSize,
};

// Runs a step through the object's virtual table instead of calling the function directly, so that
// a derived class's override of Handle or of a single scaling step takes effect.
void CallScalerSlot(CanvasScaler* self, ScalerSlot slot)
{
    static int32_t s_Slots[std::size(kScalerSlotNames)] = {};
    // A function-local static is initialized once, on the first call, and C++ makes concurrent
    // first callers wait for it. The whole table is therefore filled before any slot is read, and
    // later calls pay only for the index.
    static const bool s_Found = []
    {
        for (size_t i = 0; i < std::size(kScalerSlotNames); ++i)
            s_Slots[i] = quarn_virtual_slot(QuarnClassOf<CanvasScaler>, kScalerSlotNames[i], 0);
        return true;
    }();
    (void)s_Found;
    // The slot number comes from CanvasScaler's own class; the function that runs is the one
    // self's class has in that slot.
    quarn_call_virtual<void>(s_Slots[slot], self);
}

// Compares with the last value written here, not with what the canvas holds, so a factor set on
// the canvas by other code stays until the computed value changes. The constructor starts the
// cache at 1, so a first result of 1 causes no write.
void WriteScaleFactor(CanvasScaler* self, float value)
{
    if (value == self->m_PrevScaleFactor)
        return;
    Canvas_set_scaleFactor(self->m_Canvas, value);
    self->m_PrevScaleFactor = value;
}

// Same caching as WriteScaleFactor, with a cache of its own that starts at 100, so one value can
// change without rewriting the other.
void WriteReferencePixelsPerUnit(CanvasScaler* self, float value)
{
    if (value == self->m_PrevReferencePixelsPerUnit)
        return;
    Canvas_set_referencePixelsPerUnit(self->m_Canvas, value);
    self->m_PrevReferencePixelsPerUnit = value;
}

// For a world space canvas the mesh pixels per unit take the place of the scale factor; neither
// the screen size nor m_ScaleFactor plays a part.
void ScaleWorldCanvas(CanvasScaler* self)
{
    WriteScaleFactor(self, self->m_MeshPixelsPerUnit);
    WriteReferencePixelsPerUnit(self, self->m_ReferencePixelsPerUnit);
}

void ScaleFixedPixelSize(CanvasScaler* self)
{
    WriteScaleFactor(self, self->m_ScaleFactor);
    WriteReferencePixelsPerUnit(self, self->m_ReferencePixelsPerUnit);
}

// Takes the ratio of screen to design size on each axis and reduces the two to one scale. A
// 1600x600 screen with an 800x600 design gives ratios 2 and 1: expanding picks 1, shrinking picks
// 2, and blending lands between them according to m_WidthHeightBlend.
void ScaleByScreenSize(CanvasScaler* self)
{
    const float sx = float(Screen_get_width()) / self->m_DesignResolution.x;
    const float sy = float(Screen_get_height()) / self->m_DesignResolution.y;
    float scale = 0;
    switch (ScreenFitMode(self->m_ScreenFitMode))
    {
    case ScreenFitMode::BlendWidthHeight:
        // The blend is done on logarithms so that doubling and halving cancel out. With ratios 2
        // and 0.5 and a blend of 0.5, the logs 1 and -1 average to 0 and the scale is 1, where a
        // plain average would give 1.25. A blend of 0 yields the width ratio and 1 the height
        // ratio; values outside that range are clamped.
        scale =
            std::pow(2.0f, Mathf_Lerp(std::log2(sx), std::log2(sy), Mathf_Clamp01(self->m_WidthHeightBlend)));
        break;
    case ScreenFitMode::ExpandCanvas:
        // The smaller ratio keeps the whole design on screen; the axis with the larger ratio gets
        // spare room.
        scale = std::min(sx, sy);
        break;
    case ScreenFitMode::ShrinkCanvas:
        // The larger ratio makes the design fill the screen on both axes, so it can extend past
        // the screen on the axis with the smaller ratio.
        scale = std::max(sx, sy);
        break;
    }
    WriteScaleFactor(self, scale);
    WriteReferencePixelsPerUnit(self, self->m_ReferencePixelsPerUnit);
}

// Makes one canvas unit equal one m_LengthUnit on the screen. At 96 DPI with points, the scale is
// 96 / 72, about 1.333 pixels per point.
void ScaleFixedPhysicalSize(CanvasScaler* self)
{
    float dpi = Screen_get_dpi();
    // A DPI of 0 means the screen density is not known, so the configured fallback stands in.
    if (dpi == 0)
        dpi = self->m_ScreenDpiFallback;
    const float target = CanvasScaler_UnitsPerInch(PhysicalUnit(self->m_LengthUnit));
    WriteScaleFactor(self, dpi / target);
    // Converts the reference value to the chosen unit so that sprites keep their physical size:
    // 100 * 72 / 96 gives 75 for points at the default sprite DPI.
    WriteReferencePixelsPerUnit(self, self->m_ReferencePixelsPerUnit * target / self->m_SpriteDpi);
}

// Keeps the sign and lifts only the magnitude: -0.000001 becomes -0.00001. A NaN fails both
// comparisons and comes out as the positive minimum.
float ClampDesignSize(float v)
{
    if (std::fabs(v) >= kMinDesignSize)
        return v;
    return v < 0 ? -kMinDesignSize : kMinDesignSize;
}

// Getter generated per field from a member pointer, so that each property registered below has a
// function of its own to point at.
template <class T, T CanvasScaler::*Field> T ScalerValue(CanvasScaler* self)
{
    return self->*Field;
}
// Stores the value unchecked and does not touch the canvas; Update applies it on its next run. The
// design resolution has a separate setter because its components must be clamped.
template <class T, T CanvasScaler::*Field> void SetScalerValue(CanvasScaler* self, T value)
{
    self->*Field = value;
}
Vector2 ScalerDesignResolution(CanvasScaler* self)
{
    return self->m_DesignResolution;
}
} // namespace

// The two cached values must match what OnDisable restores, 1 and 100, since the Write helpers
// treat them as already on the canvas.
void CanvasScaler_ctor(CanvasScaler* self)
{
    self->m_ScaleMode = int32_t(CanvasScaleMode::FixedPixelSize);
    self->m_ReferencePixelsPerUnit = 100;
    self->m_ScaleFactor = 1;
    self->m_DesignResolution = Vector2{800, 600};
    self->m_ScreenFitMode = int32_t(ScreenFitMode::BlendWidthHeight);
    self->m_WidthHeightBlend = 0;
    self->m_LengthUnit = int32_t(PhysicalUnit::Points);
    self->m_ScreenDpiFallback = 96;
    self->m_SpriteDpi = 96;
    self->m_MeshPixelsPerUnit = 1;
    self->m_PrevScaleFactor = 1;
    self->m_PrevReferencePixelsPerUnit = 100;
}

void CanvasScaler_set_designResolution(CanvasScaler* self, Vector2 value)
{
    self->m_DesignResolution = Vector2{ClampDesignSize(value.x), ClampDesignSize(value.y)};
}

// The canvas has to be looked up first, because Handle returns early without one. Running Handle
// here applies the scale at once instead of waiting for the first Update.
void CanvasScaler_OnEnable(CanvasScaler* self)
{
    self->m_Canvas = Component_GetComponent<Canvas>(self);
    CallScalerSlot(self, kHandle);
}

void CanvasScaler_Update(CanvasScaler* self)
{
    CallScalerSlot(self, kHandle);
}

// Goes through the Write helpers so the caches follow the reset. After a later enable, Handle then
// sees a difference from 1 and 100 and writes the scale again.
void CanvasScaler_OnDisable(CanvasScaler* self)
{
    if (IsNullObject(self->m_Canvas))
        return;
    WriteScaleFactor(self, 1);
    WriteReferencePixelsPerUnit(self, 100);
}

// The render mode is tested before the scale mode, so a world space canvas gets the same treatment
// whatever m_ScaleMode says. A scale mode outside the enum runs no step and leaves the canvas as
// it was.
void CanvasScaler_Handle(CanvasScaler* self)
{
    if (IsNullObject(self->m_Canvas) || !Canvas_get_isRootCanvas(self->m_Canvas))
        return;
    if (Canvas_get_renderMode(self->m_Canvas) == kScalerWorldSpace)
    {
        CallScalerSlot(self, kScaleWorldCanvas);
        return;
    }
    switch (CanvasScaleMode(self->m_ScaleMode))
    {
    case CanvasScaleMode::FixedPixelSize:
        CallScalerSlot(self, kScaleFixedPixelSize);
        break;
    case CanvasScaleMode::ScaleWithScreen:
        CallScalerSlot(self, kScaleByScreenSize);
        break;
    case CanvasScaleMode::FixedPhysicalSize:
        CallScalerSlot(self, kScaleFixedPhysicalSize);
        break;
    }
}

// The result is a divisor in ScaleFixedPhysicalSize, which is why an unknown unit gives 1 and not
// 0.
float CanvasScaler_UnitsPerInch(PhysicalUnit unit)
{
    switch (unit)
    {
    case PhysicalUnit::Centimeters:
        return 2.54f;
    case PhysicalUnit::Millimeters:
        return 25.4f;
    case PhysicalUnit::Inches:
        return 1;
    case PhysicalUnit::Points:
        return 72;
    case PhysicalUnit::Picas:
        return 6;
    }
    return 1;
}

// Describes the class to the runtime: fields by member pointer, properties as get and set methods,
// and the overridable steps as virtuals.
void DeclareCanvasScaler(QuarnImage* image)
{
    using S = CanvasScaler;
    const uint32_t hidden = kQuarnFieldPrivate;
    const uint32_t hook = kQuarnMethodFamily;
    // Each MemberAttribute belongs to the Field before it, so order matters in this chain. The
    // canvas pointer and the two cached values carry no SerializeField, being state set up by
    // OnEnable and the constructor. Handle and the four scaling steps take new virtual slots,
    // which CallScalerSlot finds by these names.
    QuarnDeclareClass<CanvasScaler>(image, "OrvexEngine.UI", "CanvasScaler")
        .Parent(QuarnClassOf<UIComponent>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<kScalerMenuPath>)
        .Field("m_ScaleMode", &S::m_ScaleMode, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .MemberAttribute(QuarnClassOf<TooltipAttribute>, &TooltipOf<kScaleModeTip>)
        .Field("m_ReferencePixelsPerUnit", &S::m_ReferencePixelsPerUnit, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .MemberAttribute(QuarnClassOf<TooltipAttribute>, &TooltipOf<kReferencePixelsTip>)
        .Field("m_ScaleFactor", &S::m_ScaleFactor, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .MemberAttribute(QuarnClassOf<TooltipAttribute>, &TooltipOf<kScaleFactorTip>)
        .Field("m_DesignResolution", &S::m_DesignResolution, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .MemberAttribute(QuarnClassOf<TooltipAttribute>, &TooltipOf<kDesignResolutionTip>)
        .Field("m_ScreenFitMode", &S::m_ScreenFitMode, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .MemberAttribute(QuarnClassOf<TooltipAttribute>, &TooltipOf<kScreenFitTip>)
        .Field("m_WidthHeightBlend", &S::m_WidthHeightBlend, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .MemberAttribute(QuarnClassOf<TooltipAttribute>, &TooltipOf<kBlendTip>)
        .Field("m_LengthUnit", &S::m_LengthUnit, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .MemberAttribute(QuarnClassOf<TooltipAttribute>, &TooltipOf<kLengthUnitTip>)
        .Field("m_ScreenDpiFallback", &S::m_ScreenDpiFallback, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .MemberAttribute(QuarnClassOf<TooltipAttribute>, &TooltipOf<kDpiFallbackTip>)
        .Field("m_SpriteDpi", &S::m_SpriteDpi, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .MemberAttribute(QuarnClassOf<TooltipAttribute>, &TooltipOf<kSpriteDpiTip>)
        .Field("m_MeshPixelsPerUnit", &S::m_MeshPixelsPerUnit, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .MemberAttribute(QuarnClassOf<TooltipAttribute>, &TooltipOf<kMeshPixelsTip>)
        .Field("m_Canvas", &S::m_Canvas, hidden)
        .Field("m_PrevScaleFactor", &S::m_PrevScaleFactor, hidden)
        .Field("m_PrevReferencePixelsPerUnit", &S::m_PrevReferencePixelsPerUnit, hidden)
        .Method(".ctor", &CanvasScaler_ctor,
                kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("get_scaleMode", &ScalerValue<int32_t, &S::m_ScaleMode>)
        .Method("set_scaleMode", &SetScalerValue<int32_t, &S::m_ScaleMode>)
        .Method("get_referencePixelsPerUnit", &ScalerValue<float, &S::m_ReferencePixelsPerUnit>)
        .Method("set_referencePixelsPerUnit", &SetScalerValue<float, &S::m_ReferencePixelsPerUnit>)
        .Method("get_scaleFactor", &ScalerValue<float, &S::m_ScaleFactor>)
        .Method("set_scaleFactor", &SetScalerValue<float, &S::m_ScaleFactor>)
        .Method("get_designResolution", &ScalerDesignResolution)
        .Method("set_designResolution", &CanvasScaler_set_designResolution)
        .Method("get_screenFitMode", &ScalerValue<int32_t, &S::m_ScreenFitMode>)
        .Method("set_screenFitMode", &SetScalerValue<int32_t, &S::m_ScreenFitMode>)
        .Method("get_widthHeightBlend", &ScalerValue<float, &S::m_WidthHeightBlend>)
        .Method("set_widthHeightBlend", &SetScalerValue<float, &S::m_WidthHeightBlend>)
        .Method("get_lengthUnit", &ScalerValue<int32_t, &S::m_LengthUnit>)
        .Method("set_lengthUnit", &SetScalerValue<int32_t, &S::m_LengthUnit>)
        .Method("get_screenDpiFallback", &ScalerValue<float, &S::m_ScreenDpiFallback>)
        .Method("set_screenDpiFallback", &SetScalerValue<float, &S::m_ScreenDpiFallback>)
        .Method("get_spriteDpi", &ScalerValue<float, &S::m_SpriteDpi>)
        .Method("set_spriteDpi", &SetScalerValue<float, &S::m_SpriteDpi>)
        .Method("get_meshPixelsPerUnit", &ScalerValue<float, &S::m_MeshPixelsPerUnit>)
        .Method("set_meshPixelsPerUnit", &SetScalerValue<float, &S::m_MeshPixelsPerUnit>)
        .Virtual("OnEnable", &CanvasScaler_OnEnable, hook)
        .Method("Update", &CanvasScaler_Update, hook)
        .Virtual("OnDisable", &CanvasScaler_OnDisable, hook)
        .Virtual("Handle", &CanvasScaler_Handle, hook | kQuarnMethodNewSlot)
        .Virtual("ScaleWorldCanvas", &ScaleWorldCanvas, hook | kQuarnMethodNewSlot)
        .Virtual("ScaleFixedPixelSize", &ScaleFixedPixelSize, hook | kQuarnMethodNewSlot)
        .Virtual("ScaleByScreenSize", &ScaleByScreenSize, hook | kQuarnMethodNewSlot)
        .Virtual("ScaleFixedPhysicalSize", &ScaleFixedPhysicalSize, hook | kQuarnMethodNewSlot)
        .Method("WriteScaleFactor", &WriteScaleFactor, kQuarnMethodPrivate)
        .Method("WriteReferencePixelsPerUnit", &WriteReferencePixelsPerUnit, kQuarnMethodPrivate);
}
} // namespace OrvexEngine::UI

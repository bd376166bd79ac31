#pragma once
// OrvexEngine.UI.CanvasScaler ("Layout/Canvas Scaler"): sets the scale factor and reference
// pixels per unit of the root canvas on its object every frame, so that one UI fits screens
// of different sizes and densities. The canvas sees a write only when a value changes.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Events/UIComponent.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/Vector2.h"

namespace OrvexEngine::UI
{
enum class CanvasScaleMode : int32_t
{
    FixedPixelSize = 0,
    ScaleWithScreen = 1,
    FixedPhysicalSize = 2,
};
enum class ScreenFitMode : int32_t
{
    BlendWidthHeight = 0,
    ExpandCanvas = 1,
    ShrinkCanvas = 2,
};
enum class PhysicalUnit : int32_t
{
    Centimeters = 0,
    Millimeters = 1,
    Inches = 2,
    Points = 3,
    Picas = 4,
};

struct CanvasScaler : UIComponent
{
    int32_t m_ScaleMode; ///< a CanvasScaleMode
    float m_ReferencePixelsPerUnit;
    float m_ScaleFactor;
    Vector2 m_DesignResolution; ///< never below 0.00001 in size per axis
    int32_t m_ScreenFitMode;    ///< a ScreenFitMode
    float m_WidthHeightBlend;   ///< 0 the width, 1 the height
    int32_t m_LengthUnit;       ///< a PhysicalUnit
    float m_ScreenDpiFallback;
    float m_SpriteDpi;
    float m_MeshPixelsPerUnit;
    Canvas* m_Canvas; ///< found on enable
    float m_PrevScaleFactor;
    float m_PrevReferencePixelsPerUnit;
};

void CanvasScaler_ctor(CanvasScaler* self);
/// Components of size below 0.00001 become 0.00001 with their sign (0 counts as positive).
void CanvasScaler_set_designResolution(CanvasScaler* self, Vector2 value);
void CanvasScaler_OnEnable(CanvasScaler* self);
void CanvasScaler_Update(CanvasScaler* self);
void CanvasScaler_OnDisable(CanvasScaler* self);
/// The virtual Handle: nothing without a root canvas, else by render and scale mode.
void CanvasScaler_Handle(CanvasScaler* self);
/// Units per inch of the unit; 1 for an unknown one.
float CanvasScaler_UnitsPerInch(PhysicalUnit unit);

void DeclareCanvasScaler(QuarnImage* image);
} // namespace OrvexEngine::UI

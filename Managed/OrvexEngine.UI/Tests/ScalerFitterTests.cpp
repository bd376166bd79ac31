// The canvas scaler on real canvases over a screen of chosen size and density, and the two
// fitters over real rect transforms.
#include <gtest/gtest.h>

#include <cmath>

#include "Managed/OrvexEngine.UI/Layout/CanvasScaler.h"
#include "Managed/OrvexEngine.UI/Layout/ContentSizeFitter.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutElement.h"
#include "Managed/OrvexEngine.UI/Layout/RatioFitter.h"
#include "Managed/OrvexEngine.UI/Tests/CanvasWorld.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Canvas.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

// What the test's screen reports. The density of 0 stands for an unknown one: the fixed physical
// size case with 0 expects a fallback of 96.
struct ScreenShape
{
    int width = 640, height = 480;
    float dpi = 0;
};
// Static so that the screen, made by a factory without captures, can reach it. Tests write it
// before they enable a scaler.
ScreenShape s_Shape;

// Reads the shape at each call, so a test changes the screen without creating the manager again.
class ShapedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return s_Shape.width; }
    int GetHeight() const override { return s_Shape.height; }
    float GetDPI() const override { return s_Shape.dpi; }
};

class ScalerFitterTest : public CanvasWorldTest
{
protected:
    void SetUp() override
    {
        CanvasWorldTest::SetUp();
        // The shape outlives a test, so the sizes and density left by the previous one are dropped
        // here.
        s_Shape = ScreenShape();
        ReleaseScreenManager();
        // Set between the release of the old manager and the creation of the new one, so that the
        // new one is a ShapedScreen.
        SetScreenManagerFactory([]() -> ScreenManager* { return new ShapedScreen(); });
        CreateScreenManager();
    }
    /// A scaler on a root overlay canvas, set up by the caller before it is enabled.
    template <class Setup> UI::CanvasScaler* MakeScaler(GameObject*& canvasObject, Setup setup)
    {
        MakeCanvas(canvasObject);
        // Added disabled, so that the setup below fills in the fields before enabling applies
        // them. Enabled at once, the scaler would first run with its defaults.
        auto* scaler = Wrapper<UI::CanvasScaler>(
            AddToolkitComponent(*canvasObject, QuarnClassOf<UI::CanvasScaler>, false));
        setup(scaler);
        M::Behaviour_set_enabled(scaler, true);
        return scaler;
    }
    // The find result is dereferenced unchecked, so the object must already have a canvas.
    static M::Canvas* CanvasOf(GameObject& go)
    {
        return Wrapper<M::Canvas>(*go.FindComponentDerivedFrom(ClassID(Canvas)));
    }
    template <class T> T* Add(GameObject& go) { return Wrapper<T>(AddToolkitComponent(go, QuarnClassOf<T>)); }
    // Reads the computed rect and not the size delta, which differs from the size as soon as the
    // anchors are apart.
    static M::Vector2 SizeOf(GameObject& go)
    {
        const M::Rect r = M::RectTransform_get_rect(RectOf(go));
        return M::Vector2{r.m_Width, r.m_Height};
    }
};

TEST_F(ScalerFitterTest, ScaleWithScreenBlendsExpandsOrShrinks)
{
    // The expected scales rest on a width ratio of 2 and a height ratio of 1, as 1600 x 600 gives
    // over 800 x 600.
    s_Shape.width = 1600;
    s_Shape.height = 600;
    struct Case
    {
        UI::ScreenFitMode fit;
        float blend, scale;
    };
    // The blend works on powers: halfway between 2 and 1 is 2 to the 0.5, about 1.414, where a
    // plain average would give 1.5. Expanding takes the smaller ratio, 1, and shrinking the
    // larger, 2.
    const Case cases[] = {
        {UI::ScreenFitMode::BlendWidthHeight, 0.5f, std::sqrt(2.0f)},
        {UI::ScreenFitMode::BlendWidthHeight, 3, 1}, // the blend is clamped: all height
        {UI::ScreenFitMode::ExpandCanvas, 0, 1},
        {UI::ScreenFitMode::ShrinkCanvas, 0, 2},
    };
    for (const Case& c : cases)
    {
        GameObject* canvas = nullptr;
        UI::CanvasScaler* scaler = MakeScaler(canvas,
                                              [&](UI::CanvasScaler* s)
                                              {
                                                  s->m_ScaleMode =
                                                      int32_t(UI::CanvasScaleMode::ScaleWithScreen);
                                                  s->m_ScreenFitMode = int32_t(c.fit);
                                                  s->m_WidthHeightBlend = c.blend;
                                                  // Differs from the 100 expected after disabling, so
                                                  // both the handing over and the reset show.
                                                  s->m_ReferencePixelsPerUnit = 50;
                                              });
        EXPECT_NEAR(M::Canvas_get_scaleFactor(CanvasOf(*canvas)), c.scale, 1e-4) << int(c.fit);
        EXPECT_FLOAT_EQ(M::Canvas_get_referencePixelsPerUnit(CanvasOf(*canvas)), 50);
        // Disabling returns the canvas to unscaled.
        M::Behaviour_set_enabled(scaler, false);
        EXPECT_FLOAT_EQ(M::Canvas_get_scaleFactor(CanvasOf(*canvas)), 1);
        EXPECT_FLOAT_EQ(M::Canvas_get_referencePixelsPerUnit(CanvasOf(*canvas)), 100);
    }
}

TEST_F(ScalerFitterTest, FixedPhysicalSizeUsesTheDpiOrItsFallback)
{
    struct Case
    {
        float dpi;
        UI::PhysicalUnit unit;
        float scale, referencePixels;
    };
    // The scale is the density over the units in an inch: 326 / 72 for points, 254 / 2.54 = 100
    // for centimetres, 60 / 6 = 10 for picas, and 96 / 1 where the density is 0. The reference
    // pixels are 100 times the units in an inch over 96, so points give 100 * 72 / 96 = 75.
    const Case cases[] = {
        {326, UI::PhysicalUnit::Points, 326.0f / 72, 75},
        {0, UI::PhysicalUnit::Inches, 96, 100.0f / 96},
        {254, UI::PhysicalUnit::Centimeters, 100, 100 * 2.54f / 96},
        {60, UI::PhysicalUnit::Picas, 10, 100 * 6.0f / 96},
        {50, UI::PhysicalUnit(9), 50, 100.0f / 96}, // an unknown unit counts one per inch
    };
    for (const Case& c : cases)
    {
        // Set before the scaler is made, because enabling it already applies the density.
        s_Shape.dpi = c.dpi;
        GameObject* canvas = nullptr;
        MakeScaler(canvas,
                   [&](UI::CanvasScaler* s)
                   {
                       s->m_ScaleMode = int32_t(UI::CanvasScaleMode::FixedPhysicalSize);
                       s->m_LengthUnit = int32_t(c.unit);
                   });
        EXPECT_NEAR(M::Canvas_get_scaleFactor(CanvasOf(*canvas)), c.scale, 1e-4) << c.dpi;
        EXPECT_NEAR(M::Canvas_get_referencePixelsPerUnit(CanvasOf(*canvas)), c.referencePixels, 1e-4)
            << c.dpi;
    }
}

TEST_F(ScalerFitterTest, TheScalerFollowsItsSettingsEachUpdateAndOnlyOnARootCanvas)
{
    GameObject* canvas = nullptr;
    UI::CanvasScaler* scaler = MakeScaler(canvas, [](UI::CanvasScaler* s) { s->m_ScaleFactor = 2; });
    // The setup leaves the mode alone, so this pins the default that the rest of the test relies
    // on.
    EXPECT_EQ(scaler->m_ScaleMode, int32_t(UI::CanvasScaleMode::FixedPixelSize));
    EXPECT_FLOAT_EQ(M::Canvas_get_scaleFactor(CanvasOf(*canvas)), 2);
    // Written straight to the field, so the canvas can learn of it only through the update below.
    scaler->m_ScaleFactor = 3;
    UI::CanvasScaler_Update(scaler);
    EXPECT_FLOAT_EQ(M::Canvas_get_scaleFactor(CanvasOf(*canvas)), 3);

    // A nested canvas is left as it is.
    GameObject& nested = MakeUIObject("Nested", 100, 100, canvas);
    AddComponentByName(nested, "Canvas", nullptr);
    M::Canvas_set_scaleFactor(CanvasOf(nested), 1);
    auto* inner = Add<UI::CanvasScaler>(nested);
    // Neither this 5 nor the 1 set on the canvas above may show: the nested canvas reports the
    // root's 3.
    inner->m_ScaleFactor = 5;
    UI::CanvasScaler_Update(inner);
    EXPECT_FLOAT_EQ(M::Canvas_get_scaleFactor(CanvasOf(nested)), 3) << "a nested canvas takes its root's";
    EXPECT_FLOAT_EQ(M::Canvas_get_referencePixelsPerUnit(CanvasOf(nested)), 100);

    // Without a canvas: nothing, and no fault.
    GameObject& bare = MakeUIObject("Bare", 10, 10);
    // Both the update and the disabling look for a canvas that this object doesn't have.
    auto* lone = Add<UI::CanvasScaler>(bare);
    UI::CanvasScaler_Update(lone);
    M::Behaviour_set_enabled(lone, false);

    // The design resolution is never zero on an axis.
    UI::CanvasScaler_set_designResolution(scaler, M::Vector2{0, 600});
    EXPECT_FLOAT_EQ(scaler->m_DesignResolution.x, 0.00001f);
    EXPECT_FLOAT_EQ(scaler->m_DesignResolution.y, 600);
    UI::CanvasScaler_set_designResolution(scaler, M::Vector2{-0.000001f, -3});
    EXPECT_FLOAT_EQ(scaler->m_DesignResolution.x, -0.00001f);
    EXPECT_FLOAT_EQ(scaler->m_DesignResolution.y, -3);
}

TEST_F(ScalerFitterTest, TheAspectRatioFitterSizesFromItselfOrItsParent)
{
    struct Case
    {
        UI::AspectFitMode mode;
        float width, height;
    };
    // With ratio 2, a 400 x 400 parent and an own size of 300 x 50: inside the parent the width
    // 400 gives height 200; covering it the height 400 gives width 800; the own width gives 300 /
    // 2 = 150; the own height gives 50 * 2 = 100; None leaves both.
    const Case cases[] = {
        {UI::AspectFitMode::FitInsideParent, 400, 200},
        {UI::AspectFitMode::CoverParent, 800, 400},
        {UI::AspectFitMode::HeightFromWidth, 300, 150},
        {UI::AspectFitMode::WidthFromHeight, 100, 50},
        {UI::AspectFitMode::None, 300, 50},
    };
    for (const Case& c : cases)
    {
        GameObject& parent = MakeUIObject("Parent", 400, 400);
        GameObject& go = MakeUIObject("Fitted", 300, 50, &parent);
        auto* fitter = Add<UI::AspectRatioFitter>(go);
        UI::AspectRatioFitter_set_aspectRatio(fitter, 2);
        UI::AspectRatioFitter_set_aspectFit(fitter, c.mode);
        EXPECT_FLOAT_EQ(SizeOf(go).x, c.width) << int(c.mode);
        EXPECT_FLOAT_EQ(SizeOf(go).y, c.height) << int(c.mode);
        if (c.mode == UI::AspectFitMode::FitInsideParent)
        {
            // A 400 x 200 rect around a centred pivot starts at -200, -100.
            const M::Rect r = M::RectTransform_get_rect(RectOf(go));
            EXPECT_FLOAT_EQ(r.m_XMin, -200) << "centred on the parent's centre";
            EXPECT_FLOAT_EQ(r.m_YMin, -100);
        }
    }

    // The fit follows the parent's size as it changes.
    GameObject& parent = MakeUIObject("Parent", 400, 400);
    GameObject& go = MakeUIObject("Fitted", 10, 10, &parent);
    auto* fitter = Add<UI::AspectRatioFitter>(go);
    // The field write applies nothing by itself; the mode setter on the next line does the first
    // fit.
    fitter->m_AspectRatio = 2;
    UI::AspectRatioFitter_set_aspectFit(fitter, UI::AspectFitMode::FitInsideParent);
    // The fitter isn't called after this, so the new size can come only from its being told of the
    // parent's change: 100 wide, 100 / 2 = 50 high.
    M::RectTransform_set_sizeDelta(RectOf(parent), M::Vector2{100, 400});
    EXPECT_FLOAT_EQ(SizeOf(go).x, 100);
    EXPECT_FLOAT_EQ(SizeOf(go).y, 50);
}

TEST_F(ScalerFitterTest, AZeroAspectRatioNeitherFaultsNorHangs)
{
    // The infinite sizes go to the rect transform as they are; its change test counts an
    // infinite step as no change, so the rect keeps its size.
    const UI::AspectFitMode modes[] = {UI::AspectFitMode::HeightFromWidth, UI::AspectFitMode::CoverParent};
    for (UI::AspectFitMode mode : modes)
    {
        GameObject& parent = MakeUIObject("Parent", 400, 400);
        GameObject& go = MakeUIObject("Fitted", 300, 50, &parent);
        auto* fitter = Add<UI::AspectRatioFitter>(go);
        // A width of 300 over a ratio of 0 is infinite, not NaN, and the check below is for NaN
        // alone.
        UI::AspectRatioFitter_set_aspectRatio(fitter, 0);
        UI::AspectRatioFitter_set_aspectFit(fitter, mode);
        EXPECT_FALSE(std::isnan(SizeOf(go).y)) << int(mode);
    }
    // 0 / 0 never compares equal to itself: the fitter's own resize must not call it again.
    GameObject& go = MakeUIObject("Flat", 0, 10);
    auto* fitter = Add<UI::AspectRatioFitter>(go);
    UI::AspectRatioFitter_set_aspectRatio(fitter, 0);
    UI::AspectRatioFitter_set_aspectFit(fitter, UI::AspectFitMode::HeightFromWidth);
    EXPECT_TRUE(std::isnan(SizeOf(go).y));
    // A resize from outside makes the fitter work out 0 / 0 once more. That the call returns at
    // all is half of the test; the height of 20 gives way to NaN again.
    M::RectTransform_set_sizeDelta(RectOf(go), M::Vector2{0, 20});
    EXPECT_TRUE(std::isnan(SizeOf(go).y));
}

TEST_F(ScalerFitterTest, TheContentSizeFitterSetsOnlyTheAxesItFits)
{
    GameObject& go = MakeUIObject("Fitted", 30, 40);
    // The source of the sizes: minimum width 70, preferred size 120 x 90. The fitted object starts
    // at 30 x 40, so each number tells which rule was used.
    auto* element = Add<UI::LayoutElement>(go);
    element->m_MinWidth = 70;
    element->m_PreferredWidth = 120;
    element->m_PreferredHeight = 90;
    auto* fitter = Add<UI::ContentSizeFitter>(go);
    // Sizes are read after a frame, since the fit is made in the layout rebuild.
    Frame();
    EXPECT_FLOAT_EQ(SizeOf(go).x, 30) << "None on both axes";
    UI::ContentSizeFitter_set_widthFit(fitter, UI::SizeFit::PreferredSize);
    Frame();
    EXPECT_FLOAT_EQ(SizeOf(go).x, 120);
    // The element prefers 90, but the height isn't fitted yet.
    EXPECT_FLOAT_EQ(SizeOf(go).y, 40);
    // The width has to shrink from the preferred 120 to the minimum 70, so the fitter isn't merely
    // growing the rect.
    UI::ContentSizeFitter_set_widthFit(fitter, UI::SizeFit::MinimumSize);
    UI::ContentSizeFitter_set_heightFit(fitter, UI::SizeFit::PreferredSize);
    Frame();
    EXPECT_FLOAT_EQ(SizeOf(go).x, 70);
    EXPECT_FLOAT_EQ(SizeOf(go).y, 90);
    // A changed size source is picked up through the layout rebuild.
    UI::LayoutElement_SetSize(element, UI::LayoutSize::PreferredHeight, 15);
    Frame();
    EXPECT_FLOAT_EQ(SizeOf(go).y, 15);
}
} // namespace

#pragma once
// OrvexEngine.UI.AspectRatioFitter ("Layout/Aspect Ratio Fitter"). Sizes its own rect to a fixed
// ratio, taking one side from the other or fitting the parent; it resizes right away, not in the
// layout passes.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Events/UIComponent.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutGroup.h"
#include "Managed/OrvexEngine/RectTransform.h"

namespace OrvexEngine::UI
{
enum class AspectFitMode : int32_t
{
    None = 0,
    HeightFromWidth = 1,
    WidthFromHeight = 2,
    FitInsideParent = 3,
    CoverParent = 4,
};

struct AspectRatioFitter : UIComponent
{
    int32_t m_AspectFit;   ///< an AspectFitMode
    float m_AspectRatio;   ///< width divided by height
    RectTransform* m_Rect; ///< looked up on first use
    DrivenPropertiesTracker m_Tracker;
    bool m_Updating; ///< inside UpdateRect, whose own resizing comes back as a rect change
};

void AspectRatioFitter_ctor(AspectRatioFitter* self);
AspectFitMode AspectRatioFitter_get_aspectFit(AspectRatioFitter* self);
void AspectRatioFitter_set_aspectFit(AspectRatioFitter* self, AspectFitMode value);
float AspectRatioFitter_get_aspectRatio(AspectRatioFitter* self);
void AspectRatioFitter_set_aspectRatio(AspectRatioFitter* self, float value);
/// When active, resizes the rect for the mode.
void AspectRatioFitter_UpdateRect(AspectRatioFitter* self);

void DeclareAspectRatioFitter(QuarnImage* image);
} // namespace OrvexEngine::UI

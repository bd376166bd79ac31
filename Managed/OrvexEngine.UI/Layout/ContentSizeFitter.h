#pragma once
// OrvexEngine.UI.ContentSizeFitter ("Layout/Content Size Fitter"): sets its rect transform's
// width and/or height to the minimum or preferred size layout reports for it, in the layout
// passes of the canvas update.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Events/UIComponent.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutGroup.h"
#include "Managed/OrvexEngine/RectTransform.h"

namespace OrvexEngine::UI
{
enum class SizeFit : int32_t
{
    None = 0,
    MinimumSize = 1,
    PreferredSize = 2,
};

struct ContentSizeFitter : UIComponent
{
    int32_t m_WidthFit;    ///< a SizeFit
    int32_t m_HeightFit;   ///< a SizeFit
    RectTransform* m_Rect; ///< looked up on first use
    DrivenPropertiesTracker m_Tracker;
};

void ContentSizeFitter_ctor(ContentSizeFitter* self);
SizeFit ContentSizeFitter_get_widthFit(ContentSizeFitter* self);
void ContentSizeFitter_set_widthFit(ContentSizeFitter* self, SizeFit value);
SizeFit ContentSizeFitter_get_heightFit(ContentSizeFitter* self);
void ContentSizeFitter_set_heightFit(ContentSizeFitter* self, SizeFit value);
/// Sizes the rect on the axis for its fit; nothing for None.
void ContentSizeFitter_FitAlongAxis(ContentSizeFitter* self, int32_t axis);
/// When active, the fitter's rect is marked for a layout rebuild.
void ContentSizeFitter_SetDirty(ContentSizeFitter* self);

void DeclareContentSizeFitter(QuarnImage* image);
} // namespace OrvexEngine::UI

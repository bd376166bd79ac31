#pragma once
// SolidQuadGraphic: a mask-aware graphic that fills its rect transform in its colour, so that
// masks and rect masks can be seen at work in the player's frames.
#include "Managed/OrvexEngine.UI/Graphics/MaskAwareGraphic.h"

namespace samples
{
struct SolidQuadGraphic : OrvexEngine::UI::MaskAwareGraphic
{
};
} // namespace samples

void DeclareSolidQuadGraphic(QuarnImage* image);

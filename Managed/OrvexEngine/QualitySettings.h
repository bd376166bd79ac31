#pragma once
// OrvexEngine.QualitySettings: the current level's pixel-light budget and the colour space.
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct QualitySettings : QuarnObject
{
};

enum ColorSpace : int32_t
{
    kColorSpaceGamma = 0,
    kColorSpaceLinear = 1,
};

int32_t QualitySettings_get_pixelLightCount();
void QualitySettings_set_pixelLightCount(int32_t value);
int32_t QualitySettings_get_activeColorSpace();

void DeclareQualitySettings(QuarnImage* image);
} // namespace OrvexEngine

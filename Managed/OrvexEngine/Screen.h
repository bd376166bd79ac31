#pragma once
// OrvexEngine.Screen: the screen's size in pixels and its density.
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Screen : QuarnObject
{
};

int32_t Screen_get_width();
int32_t Screen_get_height();
float Screen_get_dpi();

void DeclareScreen(QuarnImage* image);
} // namespace OrvexEngine

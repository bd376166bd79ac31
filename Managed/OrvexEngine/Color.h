#pragma once
// OrvexEngine.Color
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Color
{
    float r;
    float g;
    float b;
    float a;
};
static_assert(sizeof(Color) == 16, "Color layout");

void DeclareColor(QuarnImage* image);
} // namespace OrvexEngine

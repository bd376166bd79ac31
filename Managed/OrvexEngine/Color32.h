#pragma once
// OrvexEngine.Color32
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Color32
{
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;
};
static_assert(sizeof(Color32) == 4, "Color32 layout");

void DeclareColor32(QuarnImage* image);
} // namespace OrvexEngine

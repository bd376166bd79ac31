/*
 * Defines a gradient key, a color paired with a time, and its registration function.
 */
#pragma once
// OrvexEngine.GradientColorKey
#include <cstdint>

#include "Managed/OrvexEngine/Color.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct GradientColorKey
{
    Color color;
    float time;
};
// The 4-byte time leaves 16 bytes for color.
static_assert(sizeof(GradientColorKey) == 20, "GradientColorKey layout");

void DeclareGradientColorKey(QuarnImage* image);
} // namespace OrvexEngine

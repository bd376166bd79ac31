/*
 * A plain pair of floats, alpha at offset 0 and time at offset 4, eight bytes in all.
 */
#pragma once
// OrvexEngine.GradientAlphaKey
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct GradientAlphaKey
{
    float alpha;
    float time;
};
static_assert(sizeof(GradientAlphaKey) == 8, "GradientAlphaKey layout");

void DeclareGradientAlphaKey(QuarnImage* image);
} // namespace OrvexEngine

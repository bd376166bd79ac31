#pragma once
// OrvexEngine.Random: draws from the engine's one shared generator, through internal calls.
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Random : QuarnObject
{
};

/// f·min + (1 − f)·max for f in [0, 1]: either bound can come back.
float Random_Range(float min, float max);
/// [min, max), (max, min] when min > max, min without a draw when equal.
int32_t Random_Range(int32_t min, int32_t max);
int32_t Random_RandomRangeInt(int32_t min, int32_t max);

void DeclareRandom(QuarnImage* image);
} // namespace OrvexEngine

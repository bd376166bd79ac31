#pragma once
// Direction: an enum over a 16-bit integer, a width the field serializer refuses.
#include <cstdint>

#include "Platform/Quarn/QuarnApi.h"

namespace samples
{
enum class Direction : int16_t
{
    North = 0,
    East = 90,
    South = 180,
    West = 270,
};
} // namespace samples

void DeclareDirection(QuarnImage* image);

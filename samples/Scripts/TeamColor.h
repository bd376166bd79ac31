#pragma once
// TeamColor: an enum over a byte, stored as one byte.
#include <cstdint>

#include "Platform/Quarn/QuarnApi.h"

namespace samples
{
enum class TeamColor : uint8_t
{
    Red = 0,
    Green = 1,
    Blue = 2,
};
} // namespace samples

void DeclareTeamColor(QuarnImage* image);

#pragma once
// Difficulty: an enum over a 32-bit integer, stored as four bytes.
#include <cstdint>

#include "Platform/Quarn/QuarnApi.h"

namespace samples
{
enum class Difficulty : int32_t
{
    Easy = 0,
    Normal = 1,
    Hard = 2,
};
} // namespace samples

void DeclareDifficulty(QuarnImage* image);

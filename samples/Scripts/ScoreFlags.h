#pragma once
// ScoreFlags: an enum over a 64-bit integer, a width the field serializer refuses.
#include <cstdint>

#include "Platform/Quarn/QuarnApi.h"

namespace samples
{
enum class ScoreFlags : int64_t
{
    None = 0,
    Bonus = 1,
    Record = 0x100000000,
};
} // namespace samples

void DeclareScoreFlags(QuarnImage* image);

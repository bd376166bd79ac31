#pragma once
// ItemStats: a serializable struct, stored inline in the classes that hold it.
#include <cstdint>

#include "Platform/Quarn/QuarnApi.h"

namespace samples
{
struct ItemStats
{
    int32_t attack;
    float speed;
};
} // namespace samples

void DeclareItemStats(QuarnImage* image);

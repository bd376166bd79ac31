#pragma once
// OrvexEngine.LayerMask: bit i is layer i.
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct LayerMask
{
    int32_t m_Mask;
};
static_assert(sizeof(LayerMask) == 4, "LayerMask layout");

void DeclareLayerMask(QuarnImage* image);
} // namespace OrvexEngine

#pragma once
// OrvexEngine.Vector4
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Vector4
{
    float x;
    float y;
    float z;
    float w;
};
static_assert(sizeof(Vector4) == 16, "Vector4 layout");

void DeclareVector4(QuarnImage* image);
} // namespace OrvexEngine

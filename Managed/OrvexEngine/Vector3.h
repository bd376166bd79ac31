#pragma once
// OrvexEngine.Vector3
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Vector3
{
    float x;
    float y;
    float z;
};
static_assert(sizeof(Vector3) == 12, "Vector3 layout");

void DeclareVector3(QuarnImage* image);
} // namespace OrvexEngine

#pragma once
// OrvexEngine.Quaternion: w is the scalar part.
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Quaternion
{
    float x;
    float y;
    float z;
    float w;
};
static_assert(sizeof(Quaternion) == 16, "Quaternion layout");

void DeclareQuaternion(QuarnImage* image);
} // namespace OrvexEngine

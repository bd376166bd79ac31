#pragma once
// OrvexEngine.Vector2
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Vector2
{
    float x;
    float y;
};
static_assert(sizeof(Vector2) == 8, "Vector2 layout");

void DeclareVector2(QuarnImage* image);
} // namespace OrvexEngine

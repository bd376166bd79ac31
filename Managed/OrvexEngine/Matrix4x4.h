#pragma once
// OrvexEngine.Matrix4x4: column-major: the element of row r and column c at index r + 4c.
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Matrix4x4
{
    float m00;
    float m10;
    float m20;
    float m30;
    float m01;
    float m11;
    float m21;
    float m31;
    float m02;
    float m12;
    float m22;
    float m32;
    float m03;
    float m13;
    float m23;
    float m33;
};
static_assert(sizeof(Matrix4x4) == 64, "Matrix4x4 layout");

void DeclareMatrix4x4(QuarnImage* image);
} // namespace OrvexEngine

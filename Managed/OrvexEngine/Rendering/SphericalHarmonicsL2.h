/*
 * Lays out 27 coefficients as separate floats instead of an array, so that each can be registered
 * as a named field.
 */
#pragma once
// OrvexEngine.Rendering.SphericalHarmonicsL2
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::Rendering
{
struct SphericalHarmonicsL2
{
    float shr0;
    float shr1;
    float shr2;
    float shr3;
    float shr4;
    float shr5;
    float shr6;
    float shr7;
    float shr8;
    float shg0;
    float shg1;
    float shg2;
    float shg3;
    float shg4;
    float shg5;
    float shg6;
    float shg7;
    float shg8;
    float shb0;
    float shb1;
    float shb2;
    float shb3;
    float shb4;
    float shb5;
    float shb6;
    float shb7;
    float shb8;
};
// 27 floats of 4 bytes make 108, so an added field or padding stops the build.
static_assert(sizeof(SphericalHarmonicsL2) == 108, "SphericalHarmonicsL2 layout");

void DeclareSphericalHarmonicsL2(QuarnImage* image);
} // namespace OrvexEngine::Rendering

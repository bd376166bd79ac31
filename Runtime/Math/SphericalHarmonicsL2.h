#pragma once
// Third-order spherical harmonics: coefficients 0..8 of red, then of green, then of blue.
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

struct SphericalHarmonicsL2
{
    enum
    {
        kCoefficientCount = 9,
        kColorChannels = 3,
        kFloatCount = kCoefficientCount * kColorChannels,
    };

    float sh[kFloatCount];

    float& Get(int channel, int coefficient) { return sh[channel * kCoefficientCount + coefficient]; }
    float Get(int channel, int coefficient) const { return sh[channel * kCoefficientCount + coefficient]; }

    void SetZero();
    SphericalHarmonicsL2& operator+=(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    void AddAmbient(const ColorRGBAf& color);
    /// l1 holds one 4-float row per channel (r, g, b); adds its second-order form times weight.
    void AddL1Weighted(const float l1[12], float weight);
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);
};

/// Second-order form of a first-order probe (see AddL1Weighted).
void ConvertL1ToL2(const float l1[12], SphericalHarmonicsL2& out);

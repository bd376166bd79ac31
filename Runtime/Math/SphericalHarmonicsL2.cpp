/*
 * Accumulates light into nine coefficients per colour channel. The Add methods and += sum into
 * what is already there, and sh has no initialiser, so a new object needs SetZero or ConvertL1ToL2
 * first.
 */
#include "Runtime/Math/SphericalHarmonicsL2.h"

void SphericalHarmonicsL2::SetZero()
{
    for (float& v : sh)
        v = 0.0f;
}

SphericalHarmonicsL2& SphericalHarmonicsL2::operator+=(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i];
    return *this;
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddAmbient(const ColorRGBAf& color)
{
    // Coefficient 0 is the constant term, so this adds the same light in every direction. Alpha is
    // not read.
    for (int c = 0; c < kColorChannels; ++c)
        Get(c, 0) += color[c];
}

void ConvertL1ToL2(const float l1[12], SphericalHarmonicsL2& out)
{
    out.SetZero();
    for (int c = 0; c < SphericalHarmonicsL2::kColorChannels; ++c)
    {
        const float* row = l1 + c * 4;
        // A row holds the constant, then x, y, z, while coefficients 1 to 3 run y, z, x. The row
        // (1, 0, 0.5, 0) becomes 1, 1, 0, 0.
        out.Get(c, 0) = row[0];
        out.Get(c, 1) = 2.0f * row[2];
        out.Get(c, 2) = 2.0f * row[3];
        out.Get(c, 3) = 2.0f * row[1];
    }
}

void SphericalHarmonicsL2::AddL1Weighted(const float l1[12], float weight)
{
    SphericalHarmonicsL2 l2;
    ConvertL1ToL2(l1, l2);
    AddWeighted(l2, weight);
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& d, const ColorRGBAf& color)
{
    // Expects d at unit length; the 1/3 term of coefficient 6 relies on it.
    const float basis[kCoefficientCount] = {
        0.2820948f,
        -0.48860252f * d.y,
        0.48860252f * d.z,
        -0.48860252f * d.x,
        1.0925485f * d.x * d.y,
        -1.0925485f * d.y * d.z,
        0.9461747f * (d.z * d.z - 0.33333334f),
        -1.0925485f * d.x * d.z,
        0.54627424f * (d.x * d.x - d.y * d.y),
    };
    // Band weights of the convolution with a clamped cosine lobe, normalised for the light.
    const float weights[kCoefficientCount - 1] = {-0.32573497f, 0.32573497f, -0.32573497f, 0.2731371f,
                                                  -0.2731371f,  0.07884789f, -0.2731371f,  0.13656855f};
    for (int c = 0; c < kColorChannels; ++c)
    {
        // The negative signs in basis and weights cancel. With d = (0, 0, 1) and a channel value
        // of 1, coefficient 0 gains about 0.235, coefficient 2 about 0.471 and coefficient 6 about
        // 0.147.
        float s = color[c] * 2.956793f;
        Get(c, 0) += s * 0.2820948f * 0.28209478f;
        for (int i = 1; i < kCoefficientCount; ++i)
            Get(c, i) += (s * basis[i]) * weights[i - 1];
    }
}

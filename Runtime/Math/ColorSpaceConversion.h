#pragma once
// Gamma (sRGB) and linear colour values, channel by channel. Values above 1 (HDR colours)
// follow a plain 2.2 power curve; exactly 1 maps to 1.
#include <cmath>

#include "Runtime/Math/Color.h"

inline float GammaToLinearSpace(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

inline float LinearToGammaSpace(float v)
{
    if (v <= 0.0f)
        return 0.0f;
    if (v <= 0.0031308f)
        return 12.92f * v;
    if (v < 1.0f)
        return 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    if (v == 1.0f)
        return 1.0f;
    return std::pow(v, 1.0f / 2.2f);
}

/// Red, green and blue converted; alpha is coverage, not colour, and stays.
inline ColorRGBAf GammaToLinearSpace(const ColorRGBAf& c)
{
    return ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
}
inline ColorRGBAf LinearToGammaSpace(const ColorRGBAf& c)
{
    return ColorRGBAf(LinearToGammaSpace(c.r), LinearToGammaSpace(c.g), LinearToGammaSpace(c.b), c.a);
}
/// The bytes' red, green and blue converted to linear and rounded back; alpha stays.
inline ColorRGBA32 GammaToLinearSpace(const ColorRGBA32& c)
{
    ColorRGBA32 out(GammaToLinearSpace(ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f)));
    out.a = c.a;
    return out;
}

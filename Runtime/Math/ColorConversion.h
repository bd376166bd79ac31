#pragma once
// The float-to-byte colour conversion inline, for drawing paths that convert a colour or two
// per control; Color.h keeps the constructor out of line so that it stays cheap to include.
#include "Runtime/Math/Color.h"

/// Per channel: <= 0 gives 0, > 1 gives 255, else the integer part of v * 255 + 0.5 (NaN gives 0).
inline uint8_t ColorChannelToByte(float v)
{
    // Written so that NaN fails the first test and lands on 0 instead of an undefined conversion.
    if (!(v > 0.0f))
        return 0;
    if (v > 1.0f)
        return 255;
    return uint8_t(v * 255.0f + 0.5f);
}

/// The same bytes as ColorRGBA32(c).
inline ColorRGBA32 ToColorRGBA32(const ColorRGBAf& c)
{
    return ColorRGBA32(ColorChannelToByte(c.r), ColorChannelToByte(c.g), ColorChannelToByte(c.b),
                       ColorChannelToByte(c.a));
}

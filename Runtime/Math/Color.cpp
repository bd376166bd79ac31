#include "Runtime/Math/Color.h"

namespace
{
uint8_t ToByte(float v)
{
    // Written so that NaN fails the first test and lands on 0 instead of an undefined conversion.
    if (!(v > 0.0f))
        return 0;
    if (v > 1.0f)
        return 255;
    return uint8_t(v * 255.0f + 0.5f);
}
} // namespace

ColorRGBA32::ColorRGBA32(const ColorRGBAf& c) : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a))
{
}

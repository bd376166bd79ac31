/*
 * Delegates to the inline conversion, so both routes give identical bytes.
 */
#include "Runtime/Math/Color.h"

#include "Runtime/Math/ColorConversion.h"

ColorRGBA32::ColorRGBA32(const ColorRGBAf& c) : ColorRGBA32(ToColorRGBA32(c)) {}

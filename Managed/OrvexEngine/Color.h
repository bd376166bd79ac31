/*
 * Defines the managed colour as a plain struct that can stand in for the native one, with its
 * constants and arithmetic inline. Channels are ordinary floats that are not clamped on
 * construction or multiplication, so values outside 0 to 1 pass through.
 */
#pragma once
// OrvexEngine.Color: four float channels, the layout of the native ColorRGBAf.
#include <cstddef>
#include <cstdint>

#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/NativeTwin.h"
#include "Managed/OrvexEngine/Vector4.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Math/Color.h"

namespace OrvexEngine
{
struct Color
{
    float r;
    float g;
    float b;
    float a;
};
// Each offset is compared by itself, so reordering channels on either side stops the build instead
// of swapping colours silently.
static_assert(offsetof(Color, r) == offsetof(ColorRGBAf, r) &&
                  offsetof(Color, g) == offsetof(ColorRGBAf, g) &&
                  offsetof(Color, b) == offsetof(ColorRGBAf, b) &&
                  offsetof(Color, a) == offsetof(ColorRGBAf, a),
              "Color is the layout of ColorRGBAf");

ORVEX_NATIVE_TWIN(Color, ColorRGBAf)

inline void Color_ctor(Color* self, float r, float g, float b, float a)
{
    *self = Color{r, g, b, a};
}
// Without an alpha the colour is opaque.
inline void Color_ctor(Color* self, float r, float g, float b)
{
    *self = Color{r, g, b, 1.0f};
}
inline Color Color_get_red()
{
    return Color{1.0f, 0.0f, 0.0f, 1.0f};
}
inline Color Color_get_green()
{
    return Color{0.0f, 1.0f, 0.0f, 1.0f};
}
inline Color Color_get_white()
{
    return Color{1.0f, 1.0f, 1.0f, 1.0f};
}
inline Color Color_get_black()
{
    return Color{0.0f, 0.0f, 0.0f, 1.0f};
}
inline Color Color_get_yellow()
{
    // Not pure yellow: green is 235/255 and blue is 4/255.
    return Color{1.0f, 0.92156863f, 0.015686275f, 1.0f};
}
inline Color Color_get_cyan()
{
    return Color{0.0f, 1.0f, 1.0f, 1.0f};
}
inline Color Color_get_gray()
{
    return Color{0.5f, 0.5f, 0.5f, 1.0f};
}
inline Color Color_get_clear()
{
    return Color{0.0f, 0.0f, 0.0f, 0.0f};
}
inline Color Color_Lerp(Color a, Color b, float t)
{
    // Clamping keeps the result between the ends: from 0.2 to 0.6, t = 0.5 gives 0.4 and t = 1.5
    // gives 0.6, not 0.8.
    t = Mathf_Clamp01(t);
    return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
/// Alpha included.
inline Color Color_op_Multiply(Color c, float f)
{
    // No clamp: 0.75 times 2 gives 1.5.
    return Color{c.r * f, c.g * f, c.b * f, c.a * f};
}
inline Vector4 Color_op_Implicit(Color c)
{
    return Vector4{c.r, c.g, c.b, c.a};
}

bool Color_Equals(Color* self, QuarnObject* other);
/// The hash of the colour as a Vector4.
int32_t Color_GetHashCode(Color* self);
QuarnString* Color_ToString(Color* self);

void DeclareColor(QuarnImage* image);
} // namespace OrvexEngine

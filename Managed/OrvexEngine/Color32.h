#pragma once
// OrvexEngine.Color32: four byte channels in r, g, b, a order, the layout of the native
// ColorRGBA32, and its conversions to and from Color.
#include <cstddef>
#include <cstdint>

#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/NativeTwin.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Math/Color.h"

namespace OrvexEngine
{
struct Color32
{
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;
};
static_assert(offsetof(Color32, r) == offsetof(ColorRGBA32, r) &&
                  offsetof(Color32, g) == offsetof(ColorRGBA32, g) &&
                  offsetof(Color32, b) == offsetof(ColorRGBA32, b) &&
                  offsetof(Color32, a) == offsetof(ColorRGBA32, a),
              "Color32 is the layout of ColorRGBA32");

ORVEX_NATIVE_TWIN(Color32, ColorRGBA32)

inline void Color32_ctor(Color32* self, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    *self = Color32{r, g, b, a};
}
/// A channel clamped to [0, 1], times 255, truncated (NaN gives 0, as the runtime converts).
inline uint8_t Color32_Channel(float v)
{
    return static_cast<uint8_t>(Mathf_DoubleToInt(Mathf_Clamp01(v) * 255.0f));
}
inline Color32 Color32_op_Implicit(Color c)
{
    return Color32{Color32_Channel(c.r), Color32_Channel(c.g), Color32_Channel(c.b), Color32_Channel(c.a)};
}
inline Color Color32_op_Implicit(Color32 c)
{
    return Color{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}
QuarnString* Color32_ToString(Color32* self);

void DeclareColor32(QuarnImage* image);
} // namespace OrvexEngine

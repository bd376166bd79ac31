#pragma once
// The float-to-byte colour conversion inline, for drawing paths that convert a colour or two
// per control; Color.h keeps the constructor out of line so that it stays cheap to include.
#include "Runtime/Math/Color.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#if defined(__SSE2__)
    // The four channels at once: max against 0 takes NaN to 0 (it returns its second operand
    // when either is NaN), min against 1 caps, and the truncation is ColorChannelToByte's.
    const __m128 v = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(&c.r), _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128i bytes = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    const __m128i words = _mm_packs_epi32(bytes, bytes);
    return ColorRGBA32::FromUInt32(uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words))));
#else
    return ColorRGBA32(ColorChannelToByte(c.r), ColorChannelToByte(c.g), ColorChannelToByte(c.b),
                       ColorChannelToByte(c.a));
#endif
}

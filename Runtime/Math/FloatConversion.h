#pragma once
// Float to integer conversions that stay defined for any input, for values read from files
// and material properties.
#include <cstdint>

/// Truncates toward zero, saturating to the 32-bit range; NaN gives 0.
inline int32_t TruncateToInt32Saturated(float value)
{
    // Values in range pass one pair of comparisons (NaN fails both): pass application
    // converts its stencil reference this way every time.
    if (__builtin_expect(value > -2147483648.0f && value < 2147483648.0f, 1))
        return int32_t(value);
    if (!(value == value))
        return 0;
    return value > 0.0f ? INT32_MAX : INT32_MIN;
}

/// std::floor without the library call (the baseline target has no rounding instruction), to
/// the bit for every input: NaN, infinities and whole values beyond 2^23 come back as they are,
/// and the result keeps the input's sign, so floor(-0) stays -0.
inline float FloorExact(float value)
{
    if (!(value > -8388608.0f && value < 8388608.0f))
        return value;
    const float truncated = float(int32_t(value));
    return __builtin_copysignf(truncated > value ? truncated - 1.0f : truncated, value);
}

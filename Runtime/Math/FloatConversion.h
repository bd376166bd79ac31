#pragma once
// Float to integer conversions that stay defined for any input, for values read from files
// and material properties.
#include <cstdint>

/// Truncates toward zero, saturating to the 32-bit range; NaN gives 0.
inline int32_t TruncateToInt32Saturated(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

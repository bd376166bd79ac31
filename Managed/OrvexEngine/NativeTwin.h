#pragma once
// A managed value type and the native type of the same layout: internal calls take either
// by address, and engine-side code converts with a bit copy each way.
#include <bit>

/// ToNative and FromNative for the pair; each type asserts its field offsets beside it.
#define ORVEX_NATIVE_TWIN(Managed, Native)                                                                   \
    static_assert(sizeof(Managed) == sizeof(Native), #Managed " has the size of " #Native);                  \
    inline Native ToNative(const Managed& value)                                                             \
    {                                                                                                        \
        return std::bit_cast<Native>(value);                                                                 \
    }                                                                                                        \
    inline Managed FromNative(const Native& value)                                                           \
    {                                                                                                        \
        return std::bit_cast<Managed>(value);                                                                \
    }

#pragma once
// Row converters: n pixels of one format into n pixels of another, one call per row.
// A conversion is one direct converter or two through ARGB32 (integer formats) or
// RGBAFloat (among float and half formats).
#include <cstdint>

#include "Runtime/Graphics/Image/TextureFormat.h"

typedef void (*RowConverter)(void* dst, const void* src, int count);

/// The named fast converter of a hot pair, or null.
RowConverter FindFastRowConverter(int srcFormat, int dstFormat);
/// Descriptor-driven converters between an integer format and ARGB32; null for others.
RowConverter GetGenericToARGB32(int format);
RowConverter GetGenericFromARGB32(int format);

class RowConversion
{
public:
    RowConversion() = default;
    ~RowConversion();
    RowConversion(const RowConversion&) = delete;
    RowConversion& operator=(const RowConversion&) = delete;

    /// False when either format has no descriptor (nothing converts then).
    bool Init(TextureFormat srcFormat, TextureFormat dstFormat);
    void Convert(void* dst, const void* src, int count);

private:
    RowConverter m_First = nullptr;
    RowConverter m_Second = nullptr; ///< null for a direct conversion
    int m_IntermediateBytes = 0;
    int m_TempPixels = 0;
    uint8_t* m_Temp = nullptr;
};

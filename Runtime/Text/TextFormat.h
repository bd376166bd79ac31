#pragma once
// The format state of rich text and one format change (a tag), as far as glyph requests
// need them: the layout that owns the full tag set fills them in.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

struct TextFormat
{
    int32_t style = 0; ///< bit 1 bold, bit 2 italic
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t size = 0;
    int32_t material = 0;
    Rectf imageRect = Rectf(0, 0, 1, 1);
};

struct TextFormatChange
{
    enum Flags : uint32_t
    {
        kBold = 1,
        kItalic = 2,
        kSize = 4,
        kColor = 8,
        kMaterial = 16,
        kClosing = 32,
    };
    int32_t startIndex = 0;
    int32_t length = 0; ///< characters of the tag itself
    uint32_t flags = 0;
    TextFormat format;
};

#pragma once
// The format state of rich text and one format change (a markup tag), as the markup parser
// produces them and the layout and glyph requests apply them.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

struct TextFormat
{
    int32_t style = 0; ///< bit 1 bold, bit 2 italic
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t size = 0;
    int32_t material = 0;
    Rectf imageRect = Rectf(0, 0, 1, 1); ///< texture rectangle of an inline image
};

struct TextFormatChange
{
    enum Code : int32_t
    {
        kBold = 1,
        kItalic = 2,
        kColor = 4,
        kSize = 8,
        kMaterial = 16,
        kImage = 32,
        kClosing = 0x8000,
    };
    int32_t start = 0;  ///< index of the tag's "<"
    int32_t length = 0; ///< characters of the tag itself, "<" to ">"
    TextFormat format;
    int32_t code = 0;

    bool IsClosing() const { return (code & kClosing) != 0; }
};
static_assert(sizeof(TextFormatChange) == 44, "the change record's layout");

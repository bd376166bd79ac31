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

/// The format an opening change pushes on top of the current one.
inline TextFormat OpenFormat(const TextFormat& current, const TextFormatChange& change)
{
    TextFormat format = current;
    if (change.code & TextFormatChange::kBold)
        format.style |= 1;
    if (change.code & TextFormatChange::kItalic)
        format.style |= 2;
    if (change.code & TextFormatChange::kColor)
        format.color = change.format.color;
    if (change.code & TextFormatChange::kSize)
        format.size = change.format.size;
    if (change.code & TextFormatChange::kMaterial)
        format.material = change.format.material;
    if (change.code & TextFormatChange::kImage)
        format.imageRect = change.format.imageRect;
    return format;
}

/*
 * Turns a colour name or a '#' hex string into an RGBA colour. Text without the '#' is compared
 * with a name table; other text is checked for length and digits before a byte is decoded. The
 * output is set to opaque white first, so a failed parse leaves white and forms without alpha
 * digits keep alpha 255.
 */
#include "Runtime/Math/HtmlColor.h"

#include <cstring>

namespace
{
struct NamedColor
{
    const char* name;
    uint8_t r, g, b, a;
};

const NamedColor kNamedColors[] = {
    {"red", 255, 0, 0, 255},       {"cyan", 0, 255, 255, 255},      {"blue", 0, 0, 255, 255},
    {"darkblue", 0, 0, 160, 255},  {"lightblue", 173, 216, 230, 255}, {"purple", 128, 0, 128, 255},
    {"yellow", 255, 255, 0, 255},  {"lime", 0, 255, 0, 255},        {"fuchsia", 255, 0, 255, 255},
    {"white", 255, 255, 255, 255}, {"silver", 192, 192, 192, 255},  {"grey", 128, 128, 128, 255},
    {"black", 0, 0, 0, 255},       {"orange", 255, 165, 0, 255},    {"brown", 165, 42, 42, 255},
    {"maroon", 128, 0, 0, 255},    {"green", 0, 128, 0, 255},       {"olive", 128, 128, 0, 255},
    {"navy", 0, 0, 128, 255},      {"teal", 0, 128, 128, 255},      {"aqua", 0, 255, 255, 255},
    {"magenta", 255, 0, 255, 255},
};

// Only the first string is folded, so names in the table must be lower case.
bool EqualsIgnoringAsciiCase(const char* a, const char* lowerB)
{
    for (; *a && *lowerB; ++a, ++lowerB)
    {
        char c = *a;
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != *lowerB)
            return false;
    }
    // Both strings must end together, otherwise "red" would match "redder".
    return *a == *lowerB;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

bool ParseHtmlColor(const char* text, ColorRGBA32& out)
{
    out = ColorRGBA32(255, 255, 255, 255);
    if (!text)
        return false;

    if (text[0] != '#')
    {
        for (const NamedColor& c : kNamedColors)
        {
            if (EqualsIgnoringAsciiCase(text, c.name))
            {
                out = ColorRGBA32(c.r, c.g, c.b, c.a);
                return true;
            }
        }
        return false;
    }

    const size_t length = std::strlen(text);
    if (length > 9)
        return false;
    // Rejecting bad digits here keeps the -1 of HexValue out of the arithmetic below.
    for (size_t i = 1; i < length; ++i)
        if (HexValue(text[i]) < 0)
            return false;

    uint8_t bytes[4];
    int count;
    if (length == 4 || length == 5)
    {
        count = int(length) - 1;
        // Multiplying by 17 repeats the digit: 'F' becomes 255 and '8' becomes 136, the same as
        // "88".
        for (int i = 0; i < count; ++i)
            bytes[i] = uint8_t(HexValue(text[1 + i]) * 17);
    }
    else if (length == 7 || length == 9)
    {
        count = int(length - 1) / 2;
        for (int i = 0; i < count; ++i)
            bytes[i] = uint8_t(HexValue(text[1 + 2 * i]) * 16 + HexValue(text[2 + 2 * i]));
    }
    else
    {
        // Lengths 1, 2, 3, 6 and 8 end here, a lone "#" included.
        return false;
    }
    out.r = bytes[0];
    out.g = bytes[1];
    out.b = bytes[2];
    if (count == 4)
        out.a = bytes[3];
    return true;
}

/*
 * Each struct lists its fields once, in a templated Transfer that hands them in turn to whatever
 * transfer object it is given, so the order of the calls is the stored order. StoredFont passes
 * its scalar fields, references and arrays, and its glyph array brings in StoredCharacterInfo,
 * which wraps its rectangles in a small adapter. The font's version number is an ordinary member
 * that also decides whether the grid fields are stored. The glyph record's version and one field
 * name are static, so they are shared by all fonts in the program.
 */
#pragma once
// Font layouts as files of every version store them, written field by field: version 4 (the
// current layout), version 3 grid fonts with their cell counts and per-character kerning,
// and version 1. The font tests and the font fuzz seeds write them.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/SettingsTransfers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"

namespace fontlayouts
{
struct StoredCharacterInfo
{
    // The type tree takes one element's layout for the whole array.
    static inline int version = 2;
    // Static like version, so a change renames the field in every record of every font. A caller
    // that wants another name sets it before the transfer and puts it back before writing a font
    // that needs the default.
    static inline const char* advanceName = "advance";
    uint32_t index = 0;
    Rectf uv, vert;
    float advance = 0;
    bool flipped = false;
    static const char* GetTypeString() { return "CharacterInfo"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(index, "index");
        TransferRect(transfer, uv, "uv");
        TransferRect(transfer, vert, "vert");
        transfer.Transfer(advance, advanceName);
        transfer.Transfer(flipped, "flipped");
        // The fields above take 41 bytes, the flag being the last single byte, so without padding
        // the next record of the array would start at an odd offset.
        transfer.Align();
    }
    // Holds a reference, so a transfer that reads stores straight into the caller's Rectf. The
    // four field names and the type string are fixed here, independent of any Transfer of Rectf
    // itself.
    struct Rect
    {
        Rectf& r;
        static const char* GetTypeString() { return "Rectf"; }
        template <class T> void Transfer(T& transfer)
        {
            transfer.Transfer(r.x, "x");
            transfer.Transfer(r.y, "y");
            transfer.Transfer(r.width, "width");
            transfer.Transfer(r.height, "height");
        }
    };
    template <class T> static void TransferRect(T& transfer, Rectf& r, const char* name)
    {
        Rect rect{r};
        transfer.Transfer(rect, name);
    }
};

/// A font as older files lay it out; version 4 without a grid is the current layout.
struct StoredFont
{
    // Written as the font's version and compared below: 3 or less stores the grid flag, even when
    // it is false, while with 4 the grid members are ignored whatever they hold.
    int version = 4;
    std::string name = "Stored";
    int32_t asciiStartOffset = 0;
    float tracking = 1, lineSpacing = 10;
    int32_t characterSpacing = 1, characterPadding = 0, convertCase = 0;
    PPtr<Orvex::Material> material;
    std::vector<StoredCharacterInfo> rects;
    PPtr<Texture> texture;
    std::vector<std::pair<std::pair<uint16_t, uint16_t>, float>> kerning;
    float pixelScale = 0.1f;
    bool grid = false;
    int32_t countX = 0, countY = 0;
    std::vector<std::pair<int32_t, float>> perCharacterKerning;
    std::vector<char> data;
    float fontSize = 16;
    float ascent = 0;
    uint32_t defaultStyle = 0;
    std::vector<std::string> names;
    std::vector<PPtr<Font>> fallbacks;
    int32_t renderingMode = 0;

    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Transfer(asciiStartOffset, "m_AsciiStartOffset");
        transfer.Transfer(tracking, "m_Tracking");
        transfer.Transfer(lineSpacing, "m_LineSpacing");
        transfer.Transfer(characterSpacing, "m_CharacterSpacing");
        transfer.Transfer(characterPadding, "m_CharacterPadding");
        transfer.Transfer(convertCase, "m_ConvertCase");
        transfer.Transfer(material, "m_DefaultMaterial");
        transfer.Transfer(rects, "m_CharacterRects");
        transfer.Transfer(texture, "m_Texture");
        transfer.Transfer(kerning, "m_KerningValues");
        transfer.Transfer(pixelScale, "m_PixelScale");
        transfer.Align();
        if (version <= 3)
        {
            transfer.Transfer(grid, "m_GridFont");
            // The counts and kerning pairs exist only behind a true flag, and no Align call stands
            // between the flag and them.
            if (grid)
            {
                transfer.Transfer(countX, "m_FontCountX");
                transfer.Transfer(countY, "m_FontCountY");
                transfer.Transfer(perCharacterKerning, "m_PerCharacterKerning");
            }
        }
        transfer.Transfer(data, "m_FontData");
        // The font data is a run of single bytes of any length, so the font size after it needs
        // the padding.
        transfer.Align();
        transfer.Transfer(fontSize, "m_FontSize");
        transfer.Transfer(ascent, "m_Ascent");
        transfer.Transfer(defaultStyle, "m_DefaultStyle");
        TransferAlignedStringList(transfer, names, "m_FontNames");
        transfer.Transfer(fallbacks, "m_FallbackFonts");
        transfer.Align();
        transfer.Transfer(renderingMode, "m_FontRenderingMode");
    }
};
} // namespace fontlayouts

/*
 * Passes a font and its glyph records field by field to a transfer object, with one code path that
 * fixes the stored order for reading and writing alike. Font::Transfer covers the font itself, and
 * GlyphRecord::Transfer does the same for one glyph of its character list. Conversions of older
 * data are compiled for SafeBinaryReader alone and sit between the ordinary fields. They use
 * values transferred earlier, such as the glyph rectangle or m_AsciiStartOffset, so moving a field
 * can break a conversion as well as the format.
 */
#pragma once
// The font's transfer routine for every transfer kind, in a header so that a test's own
// writer kinds can instantiate it too; the engine's kinds are instantiated in FontSerialization.cpp.
#include <cstdio>
#include <type_traits>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"

namespace TextRendering
{
namespace fonttransfer
{
// Grid fonts of old files name their cell counts; anything past this is not a font.
constexpr int64_t kMaxGridCells = 65536;

// Holds a reference, so a read through the wrapper lands directly in the caller's rectangle. The
// wrapper must not outlive that rectangle.
struct StoredRect
{
    Rectf& value;
    static const char* GetTypeString() { return "Rectf"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.width, "width");
        transfer.Transfer(value.height, "height");
    }
};

template <class TransferFunction> void TransferRect(TransferFunction& transfer, Rectf& rect, const char* name)
{
    StoredRect stored{rect};
    transfer.Transfer(stored, name);
}

// Float to int as a truncation toward zero; values no int holds (and NaN) do not reach the cast.
inline int32_t TruncateToInt(float value)
{
    // The test is negated because comparisons with NaN are false, which sends NaN to the zero
    // result too. 12.9 becomes 12, -12.9 becomes -12, and 3e9 becomes 0.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return 0;
    return int32_t(value);
}

} // namespace fonttransfer

template <class TransferFunction> void GlyphRecord::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(index, "index");
    fonttransfer::TransferRect(transfer, uv, "uv");
    fonttransfer::TransferRect(transfer, vert, "vert");
    transfer.Transfer(advance, "advance");
    transfer.Transfer(flipped, "flipped");
    transfer.Align();
    // For a record of another version, the advance just read is replaced by the glyph's width.
    // This has to follow the transfer of vert, which supplies that width.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
        if (!transfer.IsCurrentVersion())
            advance = vert.width;
}

template <class TransferFunction> void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(m_Tracking, "m_Tracking");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(m_CharacterPadding, "m_CharacterPadding");
    transfer.Transfer(m_ConvertCase, "m_ConvertCase");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    // The branch depends on the m_ConvertCase transferred just above, so that field has to stay
    // ahead of the glyph list. Both branches use the same field name, which keeps the stored
    // layout alike. For a dynamic font an empty list is written, and a list that is read goes into
    // the local and is dropped.
    if (m_ConvertCase == kDynamicFont)
    {
        // Dynamic glyphs are rendered again after loading.
        std::vector<GlyphRecord> none;
        transfer.Transfer(none, "m_CharacterRects");
    }
    else
        transfer.Transfer(m_CharacterRects, "m_CharacterRects");
    transfer.Transfer(m_Texture, "m_Texture", kMetaFlagInternal);
    transfer.Transfer(m_KerningValues, "m_KerningValues", kMetaFlagInternal);
    // Version 1 data holds the line spacing less one: a stored 0.5 becomes 1.5.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
        if (transfer.IsVersion(1))
            m_LineSpacing += 1.0f;
    transfer.Transfer(m_PixelScale, "m_PixelScale", kMetaFlagInternal);
    transfer.Align();
    // Data up to version 3 can describe a font as a plain grid of equal cells. Such a grid is
    // expanded here into ordinary glyph records, so the rest of the code needs no grid case.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
        if (transfer.IsVersionAtMost(3))
        {
            bool grid = false;
            transfer.Transfer(grid, "m_GridFont");
            if (grid)
            {
                int32_t columns = 0, rows = 0;
                transfer.Transfer(columns, "m_FontCountX");
                transfer.Transfer(rows, "m_FontCountY");
                std::vector<std::pair<int32_t, float>> kerning;
                transfer.Transfer(kerning, "m_PerCharacterKerning");
                // The product is taken in 64 bits, since 65536 x 65536 would overflow an int. Once
                // this test has passed, the int product in the loop below is in range.
                if (columns < 1 || rows < 1 || int64_t(columns) * rows > fonttransfer::kMaxGridCells)
                {
                    char message[256];
                    std::snprintf(message, sizeof(message),
                                  "Font %s: grid of %d x %d characters is out of range (1 to %d cells); no "
                                  "glyphs kept.",
                                  GetName(), int(columns), int(rows), int(fonttransfer::kMaxGridCells));
                    ErrorStringObject(message, this);
                    m_CharacterRects.clear();
                }
                else
                {
                    // Replaces the pixel scale read earlier: a grid of 16 columns gets -16.
                    m_PixelScale = -float(columns);
                    const float cw = 1.0f / float(columns), ch = 1.0f / float(rows);
                    // Cells run left to right from the top row, while uv.y grows upward. In a 16 x
                    // 16 grid, cell 17 is column 1 of row 1: uv.x is 0.0625, its top edge t is
                    // 0.9375 and uv.y is 0.875.
                    for (int32_t i = 0; i < columns * rows; ++i)
                    {
                        const int16_t column = int16_t(i % columns);
                        const int16_t row = int16_t(i / columns);
                        GlyphRecord record;
                        record.index = uint32_t(i);
                        record.uv.x = float(column) * cw;
                        const float t = 1.0f - float(row) * ch;
                        record.uv.y = t - ch;
                        // Width and height are differences of the computed edges, not cw and ch
                        // themselves, so the rounding of the edges is carried into the sizes.
                        record.uv.width = (cw + record.uv.x) - record.uv.x;
                        record.uv.height = t - record.uv.y;
                        record.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
                        record.advance = 1.0f;
                        // Kerning keys are character codes, not cell numbers: with a start offset
                        // of 32, key 65 sets the advance of cell 33. The last of several equal
                        // keys wins. The subtraction is in 64 bits so that extreme keys cannot
                        // overflow.
                        for (const auto& pair : kerning)
                            if (int64_t(pair.first) - m_AsciiStartOffset == i)
                                record.advance = pair.second;
                        m_CharacterRects.push_back(record);
                    }
                }
            }
        }
    transfer.Transfer(m_FontData, "m_FontData", kMetaFlagInternal);
    transfer.Align();
    // The size is an int in memory but a float in the stored form, so it passes through a local.
    // The member is assigned back on reading alone; a stored 13.7 gives 13.
    float fontSize = float(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize", kMetaFlagInternal);
    if (transfer.IsReading())
        m_FontSize = fonttransfer::TruncateToInt(fontSize);
    transfer.Transfer(m_Ascent, "m_Ascent", kMetaFlagInternal);
    transfer.Transfer(m_DefaultStyle, "m_DefaultStyle", kMetaFlagInternal);
    TransferAlignedStringList(transfer, m_FontNames, "m_FontNames", kMetaFlagInternal);
    transfer.Transfer(m_FallbackFonts, "m_FallbackFonts", kMetaFlagInternal);
    transfer.Align();
    transfer.Transfer(m_FontRenderingMode, "m_FontRenderingMode");
}

} // namespace TextRendering

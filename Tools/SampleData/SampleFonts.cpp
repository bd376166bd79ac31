/*
 * Fills a font with the bytes of an installed font file. BuildSampleFont takes the family from the
 * field lines, has FindSystemFont look up the file, reads it whole into m_FontData and then sets
 * up the font and its glyph texture. Errors come back as text with false.
 */
#include "Tools/SampleData/SampleFonts.h"

#include <fstream>
#include <iterator>

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Platform/iOS/PlatformServices.h"
#include "Runtime/Text/Font.h"

bool IsSampleFontField(const std::string& path)
{
    return path == "family";
}

bool BuildSampleFont(TextRendering::Font& font, const std::vector<SampleFieldLine>& fields,
                     std::string& error)
{
    const SampleFieldLine* family = nullptr;
    // The loop does not stop at a match, so the last family line wins.
    for (const SampleFieldLine& field : fields)
        if (IsSampleFontField(field.path))
            family = &field;
    // A font without a family line is left as it is and counts as success.
    if (!family)
        return true;
    const SystemFontInfo info = FindSystemFont(family->value.c_str(), false, false);
    if (info.path.empty())
    {
        error = "line " + std::to_string(family->line) + ": Font.family: no installed font of the family '" +
                family->value + "'";
        return false;
    }
    std::ifstream in(info.path, std::ios::binary);
    font.m_FontData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (font.m_FontData.empty())
    {
        error = "Font.family: cannot read '" + info.path + "'";
        return false;
    }
    font.m_ConvertCase = TextRendering::Font::kDynamicFont;
    font.m_CharacterRects.clear();
    if (font.m_FontNames.empty())
        font.m_FontNames.push_back(font.GetName());
    // Zero counts as not set; a size the description gave stays.
    if (font.m_FontSize == 0)
        font.m_FontSize = 16;
    if (Texture2D* texture = font.GetGlyphTexture())
        if (!texture->InitTexture(256, 256, kTexFormatAlpha8, 0, 1, 1))
        {
            error = "Font: its texture cannot take 256 x 256 Alpha8";
            return false;
        }
    return true;
}

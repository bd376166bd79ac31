#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Text/Tests/FontTestSupport.h"
#include "Runtime/Text/TextRenderingModule.h"

using namespace TextRendering;

TEST_F(FontTest, ModuleIsPublishedFromStartUpToCleanUp)
{
    ASSERT_EQ(GetITextRendering(), nullptr);
    CreateTextRenderingModule();
    ITextRendering* text = GetITextRendering();
    ASSERT_NE(text, nullptr);
    text->Cleanup();
    DestroyTextRenderingModule();
    EXPECT_EQ(GetITextRendering(), nullptr);
}

TEST_F(FontTest, CountCharactersInWidth)
{
    Font& font = Make<Font>();
    for (uint32_t c : {'a', 'b', 'c'})
    {
        GlyphRecord glyph;
        glyph.index = c;
        glyph.advance = 5.0f;
        font.m_CharacterRects.push_back(glyph);
    }
    font.AwakeAfterLoad(3);
    TextRenderingModule module;
    const std::u16string abc = u"abc";
    for (auto [width, expected] : {std::pair{12.0f, 2}, std::pair{15.0f, 3}, std::pair{100.0f, 3}})
        EXPECT_EQ(module.CountCharactersInWidth(font, abc.data(), 3, 0, 0, width), expected) << width;
    const std::u16string missing = u"abz";
    EXPECT_EQ(module.CountCharactersInWidth(font, missing.data(), 3, 0, 0, 100.0f), -1);

    // A dynamic font renders the characters first.
    Font& dynamic = MakeDynamicFont(16);
    const std::u16string text = u"iiii";
    const float advance = [&]
    {
        Ensure(dynamic, u"i");
        return dynamic.GetGlyphAdvance('i', 0, 0);
    }();
    ASSERT_GT(advance, 0.0f);
    EXPECT_EQ(module.CountCharactersInWidth(dynamic, text.data(), 4, 0, 0, advance * 2.5f), 2);
}

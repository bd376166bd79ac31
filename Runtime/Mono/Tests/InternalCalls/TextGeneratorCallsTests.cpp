// OrvexEngine.GUIText, OrvexEngine.Font and OrvexEngine.TextGenerator through the engine API's
// members: a GUIText's text, a script generator's native record from construction to Dispose,
// its results copied into the managed lists, and the guarded calls on a disposed generator.
#include "Managed/OrvexEngine/Font.h"
#include "Managed/OrvexEngine/GUIText.h"
#include "Managed/OrvexEngine/TextGenerator.h"
#include "Managed/OrvexEngine/UICharInfo.h"
#include "Managed/OrvexEngine/UILineInfo.h"
#include "Managed/OrvexEngine/UIVertex.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextBindings.h"

namespace M = OrvexEngine;

namespace
{
// Supplies a hand-made font with just the glyphs a and b, so the tests can state exact positions
// and counts. Generators are created per test, while the font belongs to the fixture and is
// deleted before the base class takes its world down.
class TextGeneratorCallsTest : public InternalCallTest
{
protected:
    void SetUp() override
    {
        InternalCallTest::SetUp();
        m_Font = static_cast<Font*>(Object::Produce(ClassID(Font), 0, kMemBaseObject, kCreateObjectDefault));
        m_Font->m_FontSize = 10;
        m_Font->m_LineSpacing = 10.0f;
        for (uint32_t c : {'a', 'b'})
        {
            TextRendering::GlyphRecord glyph;
            glyph.index = c;
            glyph.advance = 10.0f;
            // The glyph starts 1 unit right of the pen and is 8 wide, inside an advance of 10. In
            // "ab" the pen stands at 10 for the second glyph, which puts b's left edge at 11.
            glyph.vert = Rectf(1, 0, 8, -10);
            m_Font->m_CharacterRects.push_back(glyph);
        }
        // Awake runs after the size, spacing and glyphs are in place, so it sees the finished
        // font.
        m_Font->AwakeAfterLoad(3);
    }
    void TearDown() override
    {
        DeleteObject(m_Font);
        InternalCallTest::TearDown();
    }
    M::TextGenerator* NewGenerator()
    {
        // Allocating a managed object doesn't run its constructor, so it is called by hand on the
        // next line. The tests expect the native record behind m_Ptr to exist after that.
        auto* generator = static_cast<M::TextGenerator*>(quarn_object_new(QuarnClassOf<M::TextGenerator>));
        M::TextGenerator_ctor(generator);
        return generator;
    }
    M::TextGenerationParams Params()
    {
        // Fields not set below stay zero. The extents of 200 by 100 leave ample room for two
        // glyphs that advance 10 each, so the text fits on one line, and a pivot x of 0 puts the
        // left edge at x = 0.
        M::TextGenerationParams p{};
        p.font = Wrap<M::Font>(*m_Font);
        p.color = M::Color{1, 1, 1, 1};
        p.lineSpacing = 1;
        p.scaleFactor = 1;
        p.generationExtents = M::Vector2{200, 100};
        p.pivot = M::Vector2{0, 1};
        return p;
    }

    Font* m_Font = nullptr;
};

TEST_F(TextGeneratorCallsTest, FontCallsReadTheNativeFont)
{
    M::Font* font = Wrap<M::Font>(*m_Font);
    EXPECT_FALSE(M::Font_get_dynamic(font));
    EXPECT_EQ(M::Font_get_fontSize(font), 10);
    EXPECT_TRUE(M::Font_HasCharacter(font, u'a'));
    EXPECT_FALSE(M::Font_HasCharacter(font, u'#'));
    EXPECT_EQ(M::Font_get_material(font), nullptr);
}

TEST_F(TextGeneratorCallsTest, SetTextStoresTheStringAsUTF8)
{
    auto* text = static_cast<GUIText*>(Object::Produce(ClassID(GUIText), 0, kMemBaseObject, kCreateObjectDefault));
    // The two bytes C3 A9 are one accented letter in UTF-8. A character beyond ASCII shows that
    // the text is converted back to UTF-8, where plain letters could pass by chance.
    M::GUIText_set_text(Wrap<M::GUIText>(*text), quarn_string_new("Score \xC3\xA9"));
    EXPECT_EQ(text->GetText(), "Score \xC3\xA9");
    DeleteObject(text);
    // A null object must surface as a managed exception. The check looks for the exception's type
    // name and leaves the rest of the message open.
    EXPECT_NE(RaisedBy([&] { M::GUIText_set_text(nullptr, quarn_string_new("x")); }).find("NullReferenceException"),
              std::string::npos);
}

TEST_F(TextGeneratorCallsTest, PopulateFillsTheManagedLists)
{
    M::TextGenerator* generator = NewGenerator();
    ASSERT_NE(generator->m_Ptr.value, nullptr);
    ASSERT_TRUE(M::TextGenerator_Populate(generator, quarn_string_new("ab"), Params()));
    // Two letters give 12 vertices because the generator reports three characters, one more than
    // the string holds, with four vertices for each.
    EXPECT_EQ(M::TextGenerator_get_vertexCount(generator), 12);
    EXPECT_EQ(M::TextGenerator_get_lineCount(generator), 1);
    // The expected width is slightly above the 200 asked for. The gap is wider than the four float
    // steps EXPECT_FLOAT_EQ allows, so exactly 200 would fail here.
    EXPECT_FLOAT_EQ(M::TextGenerator_get_rectExtents(generator).m_Width, 200.0001f);

    QuarnList* vertices = M::TextGenerator_get_verts(generator);
    ASSERT_EQ(vertices->size, 12);
    // Vertices 0 to 3 are a's quad, so element 4 is the first vertex of b.
    const auto* first = static_cast<const M::UIVertex*>(quarn_array_element_address(vertices->items, sizeof(M::UIVertex), 4));
    EXPECT_EQ(first->position.x, 11.0f) << "b's left edge";
    EXPECT_EQ(first->color.a, 255);
    EXPECT_EQ(M::TextGenerator_get_characters(generator)->size, 3);
    QuarnList* lines = M::TextGenerator_get_lines(generator);
    ASSERT_EQ(lines->size, 1);
    EXPECT_EQ(static_cast<const M::UILineInfo*>(quarn_array_element_address(lines->items, sizeof(M::UILineInfo), 0))->height,
              10);

    // A backing array large enough is kept; a smaller one is replaced by one of exactly the size.
    QuarnList* roomy = quarn_list_new(quarn_list_class(QuarnClassOf<M::UIVertex>), 40);
    QuarnArray* kept = roomy->items;
    const int32_t version = roomy->version;
    // The binding is called directly with a list of the test's own, since the test has to choose
    // the list's capacity. Room for 40 is enough for 12 vertices, so the array stays, the size
    // becomes 12 and the version rises by one for the whole fill, not once per vertex.
    TextGenerator_CUSTOM_GetVerticesInternal(reinterpret_cast<ScriptingObjectPtr>(generator),
                                             reinterpret_cast<ScriptingObjectPtr>(roomy));
    EXPECT_EQ(roomy->items, kept);
    EXPECT_EQ(roomy->size, 12);
    EXPECT_EQ(roomy->version, version + 1);
    // Room for one entry is too little for three characters, so this list takes the replacement
    // path and its new array has length 3.
    QuarnList* small = quarn_list_new(quarn_list_class(QuarnClassOf<M::UICharInfo>), 1);
    TextGenerator_CUSTOM_GetCharactersInternal(reinterpret_cast<ScriptingObjectPtr>(generator),
                                               reinterpret_cast<ScriptingObjectPtr>(small));
    EXPECT_EQ(quarn_array_length(small->items), 3);
    EXPECT_EQ(RaisedBy([&] { TextGenerator_CUSTOM_GetLinesInternal(reinterpret_cast<ScriptingObjectPtr>(generator), nullptr); }),
              "ArgumentException: The results list cannot be null");

    // Without a font nothing is generated and the counts read 0.
    M::TextGenerationParams noFont = Params();
    noFont.font = nullptr;
    // The same generator held 12 vertices and one line from the earlier call, so reading 0
    // afterwards shows that a refused call also drops the old results.
    EXPECT_FALSE(M::TextGenerator_Populate(generator, quarn_string_new("ab"), noFont));
    EXPECT_EQ(M::TextGenerator_get_vertexCount(generator), 0);
    EXPECT_EQ(M::TextGenerator_get_lineCount(generator), 0);
}

TEST_F(TextGeneratorCallsTest, DisposeClearsTheNativePointer)
{
    M::TextGenerator* generator = NewGenerator();
    M::TextGenerator_Dispose(generator);
    EXPECT_EQ(generator->m_Ptr.value, nullptr);
    // A second Dispose finds the pointer already null and must raise nothing, so scripts may
    // dispose twice. The calls that need the native record raise an exception instead.
    EXPECT_EQ(RaisedBy([&] { M::TextGenerator_Dispose(generator); }), "");
    const std::string getRef = "NullReferenceException: GetRef";
    EXPECT_EQ(RaisedBy([&] { M::TextGenerator_get_vertexCount(generator); }), getRef);
    EXPECT_EQ(RaisedBy([&] { M::TextGenerator_Populate(generator, quarn_string_new("ab"), Params()); }), getRef);
    EXPECT_EQ(RaisedBy([&] { M::TextGenerator_get_rectExtents(generator); }), getRef);
}

TEST_F(TextGeneratorCallsTest, TheScriptingClassTableFindsTheRecordClasses)
{
    // The table must hold the very classes the managed side uses, so the pointers are compared.
    // For the font's rebuild callback it is enough that the method was found.
    const TextRenderingScriptingClasses& classes = GetTextRenderingScriptingClasses();
    EXPECT_EQ(classes.uiVertex, QuarnClassOf<M::UIVertex>);
    EXPECT_EQ(classes.uiCharInfo, QuarnClassOf<M::UICharInfo>);
    EXPECT_EQ(classes.uiLineInfo, QuarnClassOf<M::UILineInfo>);
    EXPECT_EQ(classes.textGenerator, QuarnClassOf<M::TextGenerator>);
    EXPECT_FALSE(classes.fontInvokeTextureRebuilt.IsNull());
}
} // namespace

// The text graphic over the real text generator and fonts: what its setters mark, the pixels
// per unit, the quads it draws from the generator's vertices, its font callback and its
// preferred size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Graphics/Text.h"
#include "Managed/OrvexEngine.UI/Layout/VerticalLayoutGroup.h"
#include "Managed/OrvexEngine.UI/Tests/CanvasWorld.h"
#include "Managed/OrvexEngine.UI/Text/FontRebuildTracker.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/UIVertex.h"
#include "Runtime/Text/Font.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;
typedef std::vector<std::string> Lines;

// Both listeners write to the one shared call log, so a test sees which flag was marked and in
// what order the two came.
void HeardVertices()
{
    ReceiverCalls().push_back("vertices");
}
void HeardLayout()
{
    ReceiverCalls().push_back("layout");
}
// A managed delegate over a plain native function carries no state of its own, which is why the
// listeners report through the global log instead of through a captured object.
UI::GraphicDirtied* Listener(void (*heard)())
{
    return static_cast<UI::GraphicDirtied*>(
        quarn_delegate_new_native(QuarnClassOf<UI::GraphicDirtied>, reinterpret_cast<QuarnMethodPointer>(heard)));
}

class TextTest : public CanvasWorldTest
{
protected:
    static void SetUpTestSuite() { ::Font::InitializeClass(); }
    static void TearDownTestSuite() { ::Font::CleanupClass(); }
    // The ids are walked newest first and resolved again at each step, so an object that has
    // already gone is skipped. Fonts in the list are passed over here and are still alive when the
    // base teardown runs.
    void TearDown() override
    {
        // Texts go before their fonts, so that each leaves the font tracker on its disable.
        for (auto it = m_Owned.rbegin(); it != m_Owned.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it); o && o->IsDerivedFrom(ClassID(GameObject)))
                DestroyObjectImmediate(o);
        CanvasWorldTest::TearDown();
    }

    /// A fixed font of the own size: letters advance 10 with glyphs from x 1 to 9, 10 high.
    M::Font* FixedFont(int32_t ownSize)
    {
        ::Font& font = *static_cast<::Font*>(Object::Produce(ClassID(Font), 0, kMemBaseObject, kCreateObjectDefault));
        m_Owned.push_back(font.GetInstanceID());
        font.SetName("FixedFont");
        // For a font that is not dynamic, the pixels per unit are this size divided by the text's
        // font size: 32 against 16 gives 2.
        font.m_FontSize = ownSize;
        font.m_LineSpacing = 10.0f;
        font.m_Ascent = 8.0f;
        // Only lower-case letters get a glyph, so texts that are measured or drawn with this font
        // should keep to a to z.
        for (uint32_t c = 'a'; c <= 'z'; ++c)
        {
            TextRendering::GlyphRecord glyph;
            glyph.index = c;
            glyph.advance = 10.0f;
            // The rectangle is x, y, width and height: it runs from x 1 to 1 + 8 = 9, and the
            // negative height takes it 10 down from y 0.
            glyph.vert = Rectf(1, 0, 8, -10);
            glyph.uv = Rectf(0.0f, 0.0f, 0.125f, 0.25f);
            font.m_CharacterRects.push_back(glyph);
        }
        // Called last, once the metrics and glyph records are in place.
        font.AwakeAfterLoad(3);
        return Wrapper<M::Font>(font);
    }
    // A font with no glyph records and no size set, for tests that read units and generation
    // settings and never look at quads.
    M::Font* DynamicFont()
    {
        ::Font& font = *static_cast<::Font*>(Object::Produce(ClassID(Font), 0, kMemBaseObject, kCreateObjectDefault));
        m_Owned.push_back(font.GetInstanceID());
        // The convert-case field is also what marks a font as dynamic.
        font.m_ConvertCase = ::Font::kDynamicFont;
        return Wrapper<M::Font>(font);
    }
    // Font and text go through the real setters, so they mark the graphic and enter the font
    // tracker as in normal use.
    UI::Text* AddText(GameObject& go, M::Font* font, const char* text)
    {
        auto* t = Wrapper<UI::Text>(AddToolkitComponent(go, QuarnClassOf<UI::Text>));
        UI::Text_set_font(t, font);
        UI::Text_set_text(t, quarn_string_new(text));
        return t;
    }
    // Call it after AddText: the log is cleared last, so that it holds just what the test does
    // next.
    static void Listen(UI::Text* text)
    {
        UI::Graphic_RegisterDirtyVerticesCallback(text, Listener(&HeardVertices));
        UI::Graphic_RegisterDirtyLayoutCallback(text, Listener(&HeardLayout));
        ReceiverCalls().clear();
    }
    /// The text's quads as the graphic fills them.
    static std::vector<M::UIVertex> Populated(UI::Text* text)
    {
        // A fresh helper starts with no vertices, so the count read below is this text's own.
        // Filling it also runs the draw generator, whose vertices a test can read afterwards.
        UI::VertexHelper* vh = UI::VertexHelper_ctor();
        UI::Text_OnPopulateMesh(text, vh);
        std::vector<M::UIVertex> out(size_t(UI::VertexHelper_get_currentVertCount(vh)));
        for (size_t i = 0; i < out.size(); ++i)
            UI::VertexHelper_PopulateUIVertex(vh, &out[i], int32_t(i));
        return out;
    }
};

TEST_F(TextTest, SettersMarkOnlyWhatChanged)
{
    GameObject& go = MakeUIObject("Label", 200, 40);
    UI::Text* text = AddText(go, nullptr, "ab");
    Listen(text);

    // Null is stored as an empty string. Emptying the text marks its vertices but not its layout.
    UI::Text_set_text(text, nullptr);
    EXPECT_EQ(TextOf(UI::Text_get_text(text)), "");
    EXPECT_NE(UI::Text_get_text(text), nullptr);
    EXPECT_EQ(ReceiverCalls(), Lines{"vertices"});
    UI::Text_set_text(text, quarn_string_new("")); // already empty: nothing
    UI::Text_set_fontSize(text, UI::Text_get_fontSize(text));
    EXPECT_EQ(ReceiverCalls(), Lines{"vertices"});

    // The first "cd" marks vertices and layout and the second, being equal, marks nothing. The
    // alignment flag marks vertices alone, and the new font size marks both again, which makes
    // five entries.
    ReceiverCalls().clear();
    UI::Text_set_text(text, quarn_string_new("cd"));
    UI::Text_set_text(text, quarn_string_new("cd"));
    UI::Text_set_alignToGeometry(text, true);
    UI::Text_set_fontSize(text, 20);
    EXPECT_EQ(ReceiverCalls(), (Lines{"vertices", "layout", "vertices", "vertices", "layout"}));
}

TEST_F(TextTest, PixelsPerUnitFollowTheCanvasAndTheFont)
{
    GameObject& loose = MakeUIObject("Loose", 200, 40);
    // With no canvas above it the text has no scale to follow and falls back to 1.
    UI::Text* uncanvassed = AddText(loose, DynamicFont(), "ab");
    EXPECT_EQ(UI::Text_get_pixelsPerUnit(uncanvassed), 1);

    GameObject* canvasObject = nullptr;
    MakeCanvas(canvasObject);
    auto* canvas = static_cast<M::Canvas*>(
        Wrapper<M::Canvas>(*canvasObject->FindComponentDerivedFrom(ClassID(Canvas))));
    M::Canvas_set_scaleFactor(canvas, 2);
    GameObject& go = MakeUIObject("Label", 200, 40, canvasObject);
    // A dynamic font is drawn at the size the canvas asks for, so the canvas scale of 2 is the
    // answer.
    UI::Text* text = AddText(go, DynamicFont(), "ab");
    EXPECT_EQ(UI::Text_get_pixelsPerUnit(text), 2);
    UI::Text_set_font(text, nullptr);
    EXPECT_EQ(UI::Text_get_pixelsPerUnit(text), 2) << "no font: the canvas scale";

    // The canvas scale goes back to 1 first, so that the 2 expected below can come only from the
    // font: 32 / 16.
    M::Canvas_set_scaleFactor(canvas, 1);
    UI::Text_set_font(text, FixedFont(32));
    UI::Text_set_fontSize(text, 16);
    EXPECT_EQ(UI::Text_get_pixelsPerUnit(text), 2);
    // A font size of 0 cannot be divided by, so the result is 1.
    UI::Text_set_fontSize(text, 0);
    EXPECT_EQ(UI::Text_get_pixelsPerUnit(text), 1);
}

TEST_F(TextTest, QuadsAreTheGeneratorsLessTheLastScaledToCanvasUnits)
{
    GameObject* canvasObject = nullptr;
    MakeCanvas(canvasObject);
    GameObject& go = MakeUIObject("Label", 200, 40, canvasObject);
    UI::Text* text = AddText(go, FixedFont(32), "ab");
    // Size 16 with a font of size 32 gives 2 pixels per unit, hence the division by 2 in the loop
    // below.
    UI::Text_set_fontSize(text, 16);

    const std::vector<M::UIVertex> quads = Populated(text);
    QuarnList* generated = M::TextGenerator_get_verts(UI::Text_get_drawGenerator(text));
    // Twelve vertices are three quads of four: one for each of the two letters and a last one that
    // the graphic leaves out, so 8 are drawn.
    ASSERT_EQ(generated->size, 12);
    ASSERT_EQ(quads.size(), 8u) << "two quads";
    for (size_t i = 0; i < quads.size(); ++i)
    {
        const M::UIVertex& g = generated->items->Data<M::UIVertex>()[i];
        EXPECT_FLOAT_EQ(quads[i].position.x, g.position.x / 2) << i;
        EXPECT_FLOAT_EQ(quads[i].position.y, g.position.y / 2) << i;
    }

    // Even an empty text yields one quad of four vertices from the generator. Dropping the last
    // quad therefore leaves nothing to draw.
    UI::Text_set_text(text, nullptr);
    EXPECT_TRUE(Populated(text).empty());
    EXPECT_EQ(M::TextGenerator_get_verts(UI::Text_get_drawGenerator(text))->size, 4);

    // Without a font nothing is touched.
    UI::Text_set_font(text, nullptr);
    UI::VertexHelper* vh = UI::VertexHelper_ctor();
    // This vertex is a marker: had the call cleared the helper before looking at the font, the
    // count would be 0.
    UI::VertexHelper_AddVert(vh, M::Vector3{1, 2, 0}, M::Color32{}, M::Vector2{});
    UI::Text_OnPopulateMesh(text, vh);
    EXPECT_EQ(UI::VertexHelper_get_currentVertCount(vh), 1);
}

TEST_F(TextTest, AnchorPivotsAreTheNineCells)
{
    // The cells run row by row from the top, so an anchor is row * 3 + column: 5 is row 1, column
    // 2, giving (1, 0.5). The tenth entry is for the value 9, past the last anchor, which falls
    // back to (0, 0).
    const M::Vector2 expected[] = {{0, 1}, {0.5f, 1}, {1, 1}, {0, 0.5f}, {0.5f, 0.5f},
                                   {1, 0.5f}, {0, 0},  {0.5f, 0}, {1, 0}, {0, 0}};
    for (int32_t a = 0; a <= 9; ++a)
    {
        const M::Vector2 p = UI::Text_GetTextAnchorPivot(UI::TextAnchor(a));
        EXPECT_EQ(p.x, expected[a].x) << a;
        EXPECT_EQ(p.y, expected[a].y) << a;
    }
}

TEST_F(TextTest, SizesReachTheGeneratorOnlyForDynamicFonts)
{
    GameObject& go = MakeUIObject("Label", 200, 40);
    UI::Text* text = AddText(go, FixedFont(10), "ab");
    // Unlike the font's own 10, so the 0 expected below is neither of the two sizes.
    UI::Text_set_fontSize(text, 20);
    M::TextGenerationParams s = UI::Text_GetGenerationSettings(text, M::Vector2{5, 6});
    EXPECT_EQ(s.fontSize, 0);
    EXPECT_EQ(s.resizeTextMaxSize, 0);
    EXPECT_EQ(s.generationExtents.y, 6);
    UI::Text_set_font(text, DynamicFont());
    s = UI::Text_GetGenerationSettings(text, M::Vector2{5, 6});
    EXPECT_EQ(s.fontSize, 20);
    // The test sets neither limit, so 10 and 40 are the values a new text starts with.
    EXPECT_EQ(s.resizeTextMinSize, 10);
    EXPECT_EQ(s.resizeTextMaxSize, 40);
}

TEST_F(TextTest, ADestroyedTextLeavesTheTrackerOnItsCallback)
{
    GameObject& go = MakeUIObject("Label", 200, 40);
    M::Font* font = FixedFont(10);
    UI::Text* text = AddText(go, font, "ab");
    QuarnList* texts = nullptr;
    // The tracker keys its lists by font, and the lookup takes the address of the key. Setting the
    // font on an active text is what entered it.
    ASSERT_TRUE(quarn_dictionary_try_get_value(UI::FontRebuildTracker_Statics()->m_Tracked, &font, &texts));
    EXPECT_EQ(texts->size, 1);

    // Destroyed without its disable running: the callback finds it gone.
    void* native = text->m_CachedPtr.value;
    // Clearing the native pointer makes the wrapper count as destroyed while the managed object,
    // and its place in the tracker, remain.
    text->m_CachedPtr.value = nullptr;
    UI::Text_OnFontTextureRebuilt(text);
    // It was the font's one text, so the font's entry goes along with it.
    EXPECT_FALSE(quarn_dictionary_try_get_value(UI::FontRebuildTracker_Statics()->m_Tracked, &font, &texts));
    // Put back so that the teardown meets a whole component again.
    text->m_CachedPtr.value = native;
}

TEST_F(TextTest, PreferredSizesComeFromTheLayoutGenerator)
{
    GameObject& go = MakeUIObject("Label", 200, 40);
    UI::Text* text = AddText(go, FixedFont(10), "");
    EXPECT_EQ(UI::Text_get_preferredWidth(text), 0);
    UI::Text_set_text(text, quarn_string_new("abc"));
    // Three letters advancing 10 each make 30, and one line is 10 high.
    EXPECT_FLOAT_EQ(UI::Text_get_preferredWidth(text), 30);
    EXPECT_FLOAT_EQ(UI::Text_get_preferredHeight(text), 10);
    // Measuring has a generator of its own, so asking for a size does not replace the vertices
    // kept for drawing.
    EXPECT_EQ(UI::Text_get_layoutGenerator(text) == UI::Text_get_drawGenerator(text), false);

    // A text in a vertical group takes its preferred height there.
    GameObject& column = MakeUIObject("Column", 200, 300);
    auto* group = Wrapper<UI::VerticalLayoutGroup>(AddToolkitComponent(column, QuarnClassOf<UI::VerticalLayoutGroup>));
    // With expansion on, the group would share its spare height out and the label would not stay
    // at its preferred 10.
    group->m_ExpandChildHeight = false;
    // Made 40 high, so that a height of 10 after the frame must have come from the group.
    GameObject& label = MakeUIObject("Caption", 200, 40, &column);
    AddText(label, FixedFont(10), "abc");
    Frame();
    EXPECT_FLOAT_EQ(M::RectTransform_get_rect(RectOf(label)).m_Height, 10);
}
} // namespace

// TextGenerator's request cache, settings validation and lazily copied results over fake
// natives that count generations and keep the counts the managed side reads back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/OrvexEngine/Font.h"
#include "Managed/OrvexEngine/TextGenerator.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Managed/OrvexEngine/UIVertex.h"
#include "Runtime/Mono/InternalCalls/DebugBindings.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Testing/DeclaredMetadata.h"

namespace M = OrvexEngine;

namespace
{
// Replaces TextGenerator's native calls with fakes and checks when the managed side really
// generates. The fake Populate appends one Generated record per call, so the length of g_Generated
// shows whether a request was answered from the cache, and g_VertexFills does the same for the
// copied vertex list. The fixture registers the fakes once, then gives each test a fresh
// generator, a font and valid settings. A last test reads UIVertex's static defaults and needs
// none of the fakes.
struct Generated
{
    int32_t fontSize, fontStyle, verticalOverflow, horizontalOverflow;
    bool bestFit, updateBounds, outOfBounds, alignByGeometry;
    float extentsX, pivotY;
};
std::vector<Generated> g_Generated;
// SetUp does not reset this count, so a test that depends on it has to set it first.
int32_t g_VertexCount = 0;
bool g_Dynamic = false;
int g_VertexFills = 0;

void Init(M::TextGenerator*) {}
// Called through an untyped pointer, so the parameters must keep the order and types of the
// signature string it is registered under; enums arrive as int32_t.
bool Populate(M::TextGenerator*, QuarnString*, M::Font*, M::Color*, int32_t fontSize, float, float, int32_t style, bool,
              bool bestFit, int32_t, int32_t, int32_t vertical, int32_t horizontal, bool updateBounds, int32_t,
              float extentsX, float, float, float pivotY, bool outOfBounds, bool alignByGeometry)
{
    // Values are matched to Generated's fields by position. Swapping two of the same type would
    // still compile and make the tests check the wrong argument.
    g_Generated.push_back(
        {fontSize, style, vertical, horizontal, bestFit, updateBounds, outOfBounds, alignByGeometry, extentsX, pivotY});
    return true;
}
// Width and height differ so that a preferred width of 120 cannot be mistaken for a preferred
// height of 30.
void Extents(M::TextGenerator*, M::Rect* r) { *r = M::Rect{0, 0, 120, 30}; }
int32_t VertexCount(M::TextGenerator*) { return g_VertexCount; }
bool Dynamic(M::Font*) { return g_Dynamic; }
void FillVertices(M::TextGenerator*, QuarnObject* list)
{
    ++g_VertexFills;
    // One vertex is added per fill, so a list count of 1 also shows that nothing was left over
    // from before.
    QuarnListAdd(static_cast<QuarnList*>(list), M::UIVertex{});
}

struct Fake
{
    const char* name;
    const void* fn;
};

class TextGeneratorApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetManagedTestWorld();
        // The static initialiser runs once per process, so later tests reuse the same
        // registrations.
        static const bool s_Registered = [] {
            const Fake fakes[] = {
                {"OrvexEngine.TextGenerator::Init()", (const void*)&Init},
                {"OrvexEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp(OrvexEngine.TextGenerator,"
                 "System.String,OrvexEngine.Font,OrvexEngine.Color&,System.Int32,System.Single,System.Single,"
                 "OrvexEngine.FontStyle,System.Boolean,System.Boolean,System.Int32,System.Int32,System.Int32,"
                 "System.Int32,System.Boolean,OrvexEngine.TextAnchor,System.Single,System.Single,System.Single,"
                 "System.Single,System.Boolean,System.Boolean)",
                 (const void*)&Populate},
                {"OrvexEngine.TextGenerator::INTERNAL_get_rectExtents(OrvexEngine.Rect&)", (const void*)&Extents},
                {"OrvexEngine.TextGenerator::get_vertexCount()", (const void*)&VertexCount},
                {"OrvexEngine.TextGenerator::GetVerticesInternal(System.Object)", (const void*)&FillVertices},
                {"OrvexEngine.Font::get_dynamic()", (const void*)&Dynamic},
                {"OrvexEngine.DebugLogHandler::Internal_Log", (const void*)&DebugLogHandler_CUSTOM_Internal_Log},
            };
            for (const Fake& fake : fakes)
                quarn_register_internal_call(fake.name, fake.fn);
            // This must be an EXPECT: ASSERT macros return without a value and would not compile
            // in a lambda that returns bool.
            EXPECT_TRUE(LoadDeclaredMetadata());
            return true;
        }();
        (void)s_Registered;
        g_Generated.clear();
        g_Dynamic = true;
        g_VertexFills = 0;
        // Allocation and construction are separate steps here, so the constructor is called by
        // hand on the next line.
        generator = static_cast<M::TextGenerator*>(quarn_object_new(QuarnClassOf<M::TextGenerator>));
        M::TextGenerator_ctor(generator);
        font = static_cast<M::Font*>(quarn_object_new(QuarnClassOf<M::Font>));
        // Any non-null address will do as the font's native pointer, because the fakes do not read
        // through it.
        static int s_Native;
        font->m_CachedPtr.value = &s_Native;
        settings = M::TextGenerationParams{};
        settings.font = font;
        settings.color = M::Color{1, 1, 1, 1};
        settings.fontSize = 14;
        settings.scaleFactor = 1;
        // The x and y values differ here and in the pivot, so a swapped pair would show up in the
        // recorded extentsX or pivotY.
        settings.generationExtents = M::Vector2{200, 40};
        settings.pivot = M::Vector2{0.5f, 0.25f};
        settings.alignByGeometry = true;
    }

    M::TextGenerator* generator = nullptr;
    M::Font* font = nullptr;
    M::TextGenerationParams settings{};
};

TEST_F(TextGeneratorApiTest, AnUnchangedRequestGeneratesOnce)
{
    QuarnString* text = quarn_string_new("hello");
    EXPECT_TRUE(M::TextGenerator_Populate(generator, text, settings));
    // A different string object with equal text is still a hit, so the cache compares contents and
    // not references.
    EXPECT_TRUE(M::TextGenerator_Populate(generator, quarn_string_new("hello"), settings));
    ASSERT_EQ(g_Generated.size(), 1u);
    // The last two arguments are the out-of-bounds flag, then the geometry alignment flag.
    EXPECT_FALSE(g_Generated[0].outOfBounds);
    EXPECT_TRUE(g_Generated[0].alignByGeometry);
    EXPECT_FLOAT_EQ(g_Generated[0].extentsX, 200);
    EXPECT_FLOAT_EQ(g_Generated[0].pivotY, 0.25f);

    // A changed flag alone makes a new request, even with the same text.
    settings.generateOutOfBounds = true;
    M::TextGenerator_Populate(generator, text, settings);
    ASSERT_EQ(g_Generated.size(), 2u);
    EXPECT_TRUE(g_Generated[1].outOfBounds);

    // A float within the approximate comparison is the same request; other text is not.
    settings.scaleFactor = 1.0000001f;
    M::TextGenerator_Populate(generator, text, settings);
    EXPECT_EQ(g_Generated.size(), 2u);
    M::TextGenerator_Populate(generator, quarn_string_new("hello!"), settings);
    EXPECT_EQ(g_Generated.size(), 3u);
    // Text and settings are unchanged after this, so the rise from 3 generations to 4 comes from
    // the invalidation alone.
    M::TextGenerator_Invalidate(generator);
    M::TextGenerator_Populate(generator, quarn_string_new("hello!"), settings);
    EXPECT_EQ(g_Generated.size(), 4u);
}

TEST_F(TextGeneratorApiTest, AStaticFontWarnsOnceAndGeneratesAtSizeZero)
{
    // Size 14, style 1 and best fit are all requests that a font which is not dynamic has refused
    // below: the native side receives 0, 0 and false.
    g_Dynamic = false;
    settings.fontStyle = 1;
    settings.resizeTextForBestFit = true;
    QuarnString* text = quarn_string_new("static");
    ScriptingLogCapture log;
    M::TextGenerator_Populate(generator, text, settings);
    // Served from the cache, so it neither generates nor warns again.
    M::TextGenerator_Populate(generator, text, settings);
    ASSERT_EQ(g_Generated.size(), 1u);
    EXPECT_EQ(g_Generated[0].fontSize, 0);
    EXPECT_EQ(g_Generated[0].fontStyle, 0);
    EXPECT_FALSE(g_Generated[0].bestFit);
    EXPECT_EQ(log.Get().size(), 2u) << "one warning for size and style, one for best fit, none from the cache";
    // Were the adjusted size 0 stored instead, the next request for 14 would not match and would
    // generate and warn each time.
    EXPECT_EQ(generator->m_LastSettings.fontSize, 14) << "the cache keeps the caller's values";
}

TEST_F(TextGeneratorApiTest, PreferredSizesPopulateACopyWithTheirOverflows)
{
    QuarnString* text = quarn_string_new("size");
    settings.horizontalOverflow = 0;
    EXPECT_FLOAT_EQ(M::TextGenerator_GetPreferredHeight(generator, text, settings), 30);
    EXPECT_FLOAT_EQ(M::TextGenerator_GetPreferredWidth(generator, text, settings), 120);
    // The two calls ask for different overflows, so the second is not a cache hit: height keeps
    // the caller's horizontal 0 and sets vertical 1, width sets horizontal 1.
    ASSERT_EQ(g_Generated.size(), 2u);
    EXPECT_EQ(g_Generated[0].horizontalOverflow, 0);
    EXPECT_EQ(g_Generated[0].verticalOverflow, 1);
    EXPECT_TRUE(g_Generated[0].updateBounds);
    EXPECT_EQ(g_Generated[1].horizontalOverflow, 1);
    // The overflow was changed in a copy; the caller's settings keep their 0.
    EXPECT_EQ(settings.verticalOverflow, 0);
}

TEST_F(TextGeneratorApiTest, CharacterCountVisibleAndResultsCopiedOncePerGeneration)
{
    EXPECT_EQ(M::TextGenerator_get_characterCountVisible(generator), 0); // no string yet
    M::TextGenerator_Populate(generator, quarn_string_new("abc"), settings);
    g_VertexCount = 3;
    // Three vertices are too few for one visible character, and the result stops at 0 instead of
    // going negative.
    EXPECT_EQ(M::TextGenerator_get_characterCountVisible(generator), 0);
    M::TextGenerator_Populate(generator, quarn_string_new("twenty characters!!!"), settings);
    g_VertexCount = 44;
    // The numbers fit four vertices per character with four set aside: (44 - 4) / 4 = 10. For 400
    // that would be 99, which is capped at the text's 20 characters.
    EXPECT_EQ(M::TextGenerator_get_characterCountVisible(generator), 10);
    g_VertexCount = 400;
    EXPECT_EQ(M::TextGenerator_get_characterCountVisible(generator), 20);

    EXPECT_EQ(quarn_list_count(M::TextGenerator_get_verts(generator)), 1);
    // A repeated read returns the list already copied, so the fill count stays at 1.
    M::TextGenerator_get_verts(generator);
    EXPECT_EQ(g_VertexFills, 1);
    // A new generation makes the copied list stale, and the next read fills it a second time.
    M::TextGenerator_Populate(generator, quarn_string_new("again"), settings);
    M::TextGenerator_get_verts(generator);
    EXPECT_EQ(g_VertexFills, 2);
}
} // namespace

namespace
{
TEST(UIVertexTest, StaticConstructorSetsTheDefaults)
{
    GetManagedTestWorld();
    const M::UIVertex& v = M::UIVertex_Statics()->simpleVert;
    // Comparing the values as one vector prints all of them when any differs.
    EXPECT_EQ(std::vector<float>({v.normal.z, v.tangent.x, v.tangent.w, v.position.x}),
              std::vector<float>({-1, 1, -1, 0}));
    EXPECT_EQ(std::vector<int>({v.color.r, v.color.a}), std::vector<int>({255, 255}));
}
} // namespace

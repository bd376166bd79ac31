#include <string>

#include "Platform/Host/HostClock.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Text/Tests/FontTestSupport.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"

using namespace TextRendering;

namespace
{
class TextMeshGeneratorTest : public FontTest
{
protected:
    static void SetUpTestSuite()
    {
        FontTest::SetUpTestSuite();
        if (!Object::GetClassRTTI(ClassID(Mesh)))
            RegisterClass_Mesh();
        if (!Object::GetClassRTTI(ClassID(TimeManager)))
            RegisterClass_TimeManager();
        Object::BuildDerivationTable();
    }
    void SetUp() override
    {
        FontTest::SetUp();
        SetTimeManagerClock(&m_Clock);
        m_Time = &Make<TimeManager>();
        m_Time->Reset();
        m_Time->AwakeAfterLoad(0);
        m_Time->ResetTime(true);
        SetManagerByIndex(ManagerContext::kTimeManager, m_Time);
        m_Font = &MakeFixedFont();
    }
    void TearDown() override
    {
        m_Cache.Flush();
        SetManagerByIndex(ManagerContext::kTimeManager, nullptr);
        SetTimeManagerClock(nullptr);
        FontTest::TearDown();
    }
    void NextFrame()
    {
        m_Clock.AdvanceBy(HostSecondsToNanoseconds(0.02));
        m_Time->Update();
    }
    TextMeshGenerator* Get(const std::u16string& text, const TextGenerationSettings& s = TextGenerationSettings())
    {
        return m_Cache.GetGenerator(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()), m_Font, s);
    }

    HostVirtualClock m_Clock;
    TimeManager* m_Time = nullptr;
    Font* m_Font = nullptr;
    TextMeshGeneratorCache m_Cache;
};

TEST_F(TextMeshGeneratorTest, SameInputsShareAGenerator)
{
    TextGenerationSettings s;
    TextMeshGenerator* first = Get(u"ab\ncd", s);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Get(u"ab\ncd", s), first);
    TextGenerationSettings alpha = s;
    alpha.color.a = 254;
    EXPECT_NE(Get(u"ab\ncd", alpha), first);
    EXPECT_NE(Get(u"ab\ncx", s), first);
    TextGenerationSettings anchored = s;
    anchored.anchor = 4;
    TextMeshGenerator* centred = Get(u"ab\ncd", anchored);
    EXPECT_NE(centred, first);
    // Anchor 9 matches whichever came first, of any anchor and alignment.
    TextGenerationSettings any = s;
    any.anchor = 9;
    any.alignment = 2;
    EXPECT_EQ(Get(u"ab\ncd", any), first);
    EXPECT_EQ(m_Cache.GetCount(), 4u);

    // The mesh: two lines of two glyphs, the line ends drawn by no triangle.
    Mesh* mesh = first->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 24u);
    std::vector<uint32_t> indices;
    mesh->GetIndices(indices, 0);
    EXPECT_EQ(indices.size(), 24u);
    EXPECT_EQ(first->GetRect().height, 20.0f);
    EXPECT_EQ(mesh->GetLocalAABB().GetCenter().y, 10.0f);
}

TEST_F(TextMeshGeneratorTest, UnusedGeneratorsAreCollectedAfterFiveFrames)
{
    TextMeshGenerator* kept = Get(u"kept");
    Get(u"dropped");
    for (int frame = 0; frame < 5; ++frame)
        NextFrame();
    Get(u"kept");
    m_Cache.GarbageCollect();
    EXPECT_EQ(m_Cache.GetCount(), 2u) << "5 frames old survives";
    NextFrame();
    m_Cache.GarbageCollect();
    EXPECT_EQ(m_Cache.GetCount(), 1u) << "6 frames old is collected";
    EXPECT_EQ(Get(u"kept"), kept);
    EXPECT_EQ(m_Cache.GetCount(), 1u);
    Get(u"dropped");
    EXPECT_EQ(m_Cache.GetCount(), 2u);
}

TEST_F(TextMeshGeneratorTest, CursorIndexAndPosition)
{
    TextMeshGenerator& g = *Get(u"ab\ncd");
    const Rectf r(100, 50, 200, 100);
    // Upper left: the block's origin is the rectangle's corner.
    EXPECT_EQ(g.GetCursorPosition(r, 1).x, 110.0f);
    EXPECT_EQ(g.GetCursorPosition(r, 4).y, 60.0f);
    EXPECT_EQ(g.GetCursorPosition(r, -3).x, 100.0f);
    EXPECT_EQ(g.GetCursorPosition(r, 99).x, 120.0f) << "clamped to the text's length";
    struct Case
    {
        Vector2f point;
        int32_t index;
    };
    const Case cases[] = {
        {{90, 55}, 0},   // left of the first line's first character
        {{90, 65}, 3},   // left of the second line's first character
        {{112, 55}, 1},  // nearer b than a
        {{500, 65}, 5},  // right of the last character of the last line
        {{105, 20}, 0},  // above the first line
        {{500, 200}, 5}, // below everything
    };
    for (const Case& c : cases)
        EXPECT_EQ(g.GetCursorIndex(r, c.point), c.index) << c.point.x << ", " << c.point.y;

    TextGenerationSettings lower;
    lower.anchor = 8;
    lower.pixelCorrect = true;
    TextMeshGenerator& right = *Get(u"ab\ncd", lower);
    EXPECT_EQ(right.GetPlacementOffset(r).x, 300.0f);
    EXPECT_EQ(right.GetPlacementOffset(r).y, 130.0f);
}

TEST_F(TextMeshGeneratorTest, AStaticFontRefusesSizeAndStyle)
{
    TextGenerationSettings sized;
    sized.fontSize = 20;
    LogCapture log;
    TextMeshGenerator* g = Get(u"ab", sized);
    EXPECT_TRUE(log.Contains("Font size and style overrides are only supported for dynamic fonts."));
    EXPECT_EQ(g->GetSettings().fontSize, 0);
    EXPECT_EQ(g->GetRect().height, 10.0f) << "laid out at the font's own size";
    EXPECT_EQ(Get(u"ab", TextGenerationSettings()), g);
}

TEST_F(TextMeshGeneratorTest, AMeshDestroyedByTheObjectCleanUpIsNotDestroyedAgain)
{
    TextMeshGenerator* g = Get(u"ab");
    DeleteObject(g->GetMesh());
    EXPECT_EQ(g->GetMesh(), nullptr);
    m_Cache.Flush();
    EXPECT_EQ(m_Cache.GetCount(), 0u);
}

TEST_F(TextMeshGeneratorTest, TheModuleServesTheCacheAndCollectsEachFrame)
{
    CreateTextRenderingModule();
    ITextRendering* text = GetITextRendering();
    ASSERT_NE(text, nullptr);
    ASSERT_NE(GetPlayerLoopHooks().fontCacheUpdate, nullptr);
    const std::u16string ab = u"ab";
    TextMeshGenerator* g = text->GetGenerator(ab.data(), 2, m_Font, TextGenerationSettings());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(text->GetCursorPosition(*g, Rectf(0, 0, 50, 50), 2).x, 20.0f);
    EXPECT_EQ(text->GetCursorIndex(*g, Rectf(0, 0, 50, 50), Vector2f(11, 5)), 1);
    EXPECT_EQ(GetTextMeshGeneratorCache().GetCount(), 1u);
    for (int frame = 0; frame < 6; ++frame)
    {
        NextFrame();
        GetPlayerLoopHooks().fontCacheUpdate();
    }
    EXPECT_EQ(GetTextMeshGeneratorCache().GetCount(), 0u);
    text->GetGenerator(ab.data(), 2, m_Font, TextGenerationSettings());
    text->Cleanup();
    EXPECT_EQ(GetTextMeshGeneratorCache().GetCount(), 0u);
    DestroyTextRenderingModule();
    EXPECT_EQ(GetPlayerLoopHooks().fontCacheUpdate, nullptr);
}
} // namespace

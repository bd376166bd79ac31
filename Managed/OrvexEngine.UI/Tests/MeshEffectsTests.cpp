// Shadow, outline and position-as-uv1 over a real vertex helper: vertex counts and order, the
// copies' offsets and alpha, the distance clamp, and what a disabled effect still does.
#include <gtest/gtest.h>

#include <vector>

#include "Managed/OrvexEngine.UI/Graphics/Outline.h"
#include "Managed/OrvexEngine.UI/Graphics/PositionAsUV1.h"
#include "Managed/OrvexEngine.UI/Graphics/Shadow.h"
#include "Managed/OrvexEngine.UI/Graphics/VertexHelper.h"
#include "Managed/OrvexEngine.UI/Tests/CanvasWorld.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/UIVertex.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

// The comparison is exact, which holds because the quad's corners and the offsets are small whole
// numbers that floats represent without rounding.
struct Seen
{
    float x, y;
    int alpha;
    bool operator==(const Seen& o) const { return x == o.x && y == o.y && alpha == o.alpha; }
};

class MeshEffectsTest : public CanvasWorldTest
{
protected:
    /// A 10 x 10 quad at (0, 0) whose vertices carry the alpha.
    static UI::VertexHelper* Quad(uint8_t alpha)
    {
        // Four corners and two triangles, 0-1-2 and 2-3-0, so corners 0 and 2 are shared. The uv
        // of each corner is its position divided by 10.
        UI::VertexHelper* vh = UI::VertexHelper_ctor();
        const M::Color32 c{255, 255, 255, alpha};
        for (const M::Vector3& p : {M::Vector3{0, 0, 0}, M::Vector3{0, 10, 0}, M::Vector3{10, 10, 0}, M::Vector3{10, 0, 0}})
            UI::VertexHelper_AddVert(vh, p, c, M::Vector2{p.x / 10, p.y / 10});
        UI::VertexHelper_AddTriangle(vh, 0, 1, 2);
        UI::VertexHelper_AddTriangle(vh, 2, 3, 0);
        return vh;
    }
    // Flattens the helper into three vertices per triangle, so a quad reads as 6 entries rather
    // than 4. Size checks below count in these units: one copy plus the mesh is 12.
    static std::vector<Seen> Stream(UI::VertexHelper* vh)
    {
        QuarnList* list = quarn_list_new(quarn_list_class(QuarnClassOf<M::UIVertex>), 0);
        UI::VertexHelper_GetUIVertexStream(vh, list);
        std::vector<Seen> out;
        for (int32_t i = 0; i < quarn_list_count(list); ++i)
        {
            const M::UIVertex v = QuarnListGet<M::UIVertex>(list, i);
            out.push_back(Seen{v.position.x, v.position.y, v.color.a});
        }
        return out;
    }
    template <class T> T* AddEffect()
    {
        // Each effect gets an object of its own, so no two effects share one, and the tests call
        // ModifyMesh on them directly.
        GameObject& go = MakeUIObject("Effect", 10, 10);
        return Wrapper<T>(AddToolkitComponent(go, QuarnClassOf<T>));
    }
};

TEST_F(MeshEffectsTest, AShadowDrawsItsOffsetCopyFirstWithTheVertexAlphaFolded)
{
    struct Case
    {
        uint8_t vertexAlpha;
        bool useGraphicAlpha;
        int shadowAlpha;
    };
    // With the graphic's alpha folded in, the result is vertex alpha times 128 / 255: 255 gives
    // 128, and 128 gives 64.25, stored as 64. Without it the vertex alpha is ignored and 128
    // stands.
    for (const Case& c : {Case{255, true, 128}, Case{128, true, 64}, Case{128, false, 128}})
    {
        auto* shadow = AddEffect<UI::Shadow>();
        UI::Shadow_set_effectColor(shadow, M::Color{0, 0, 0, 128 / 255.0f});
        UI::Shadow_set_useGraphicAlpha(shadow, c.useGraphicAlpha);
        UI::VertexHelper* vh = Quad(c.vertexAlpha);
        // Taken before the effect runs, because ModifyMesh changes the helper in place.
        const std::vector<Seen> input = Stream(vh);
        UI::Shadow_ModifyMesh(shadow, vh);
        const std::vector<Seen> out = Stream(vh);
        ASSERT_EQ(out.size(), 12u);
        for (size_t i = 0; i < 6; ++i)
        {
            // The distance is left at its default of (1, -1), hence one to the right and one down.
            // The copy fills the first six entries, so the untouched mesh that follows is drawn
            // over it.
            EXPECT_EQ(out[i], (Seen{input[i].x + 1, input[i].y - 1, c.shadowAlpha})) << i;
            EXPECT_EQ(out[i + 6], input[i]) << i;
        }
    }
}

TEST_F(MeshEffectsTest, AnOutlineDrawsFourDiagonalCopiesInPassOrderAndTheMeshLast)
{
    auto* outline = AddEffect<UI::Outline>();
    UI::Shadow_set_effectDistance(outline, M::Vector2{2, 3});
    UI::VertexHelper* vh = Quad(255);
    const std::vector<Seen> input = Stream(vh);
    UI::Outline_ModifyMesh(outline, vh);
    const std::vector<Seen> out = Stream(vh);
    // Four copies and the mesh, 5 x 6 vertices.
    ASSERT_EQ(out.size(), 30u);
    // The sign of y flips fastest and x changes after two passes; overlapping copies blend in this
    // order. The alpha of 127 below comes from the effect's default colour, which is not set here.
    const float offsets[4][2] = {{2, 3}, {2, -3}, {-2, 3}, {-2, -3}};
    for (size_t pass = 0; pass < 4; ++pass)
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(out[pass * 6 + i], (Seen{input[i].x + offsets[pass][0], input[i].y + offsets[pass][1], 127}))
                << pass << " " << i;
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(out[24 + i], input[i]) << i;
}

TEST_F(MeshEffectsTest, TheDistanceIsClampedAndAnEqualOneChangesNothing)
{
    auto* shadow = AddEffect<UI::Shadow>();
    EXPECT_EQ(UI::Shadow_get_effectDistance(shadow).x, 1);
    EXPECT_EQ(UI::Shadow_get_effectDistance(shadow).y, -1);
    // Each axis is clamped on its own and keeps its sign, so (1000, -2000) becomes (600, -600) and
    // the ratio between the axes is not kept.
    UI::Shadow_set_effectDistance(shadow, M::Vector2{1000, -2000});
    EXPECT_EQ(UI::Shadow_get_effectDistance(shadow).x, 600);
    EXPECT_EQ(UI::Shadow_get_effectDistance(shadow).y, -600);
    UI::Shadow_set_effectDistance(shadow, M::Vector2{600, -600 + 5e-6f}); // equal within the vector tolerance
    EXPECT_EQ(UI::Shadow_get_effectDistance(shadow).y, -600);
}

TEST_F(MeshEffectsTest, DisabledShadowsLeaveTheMeshButADisabledPositionAsUV1StillWritesIt)
{
    auto* shadow = AddEffect<UI::Shadow>();
    auto* outline = AddEffect<UI::Outline>();
    auto* uv1 = AddEffect<UI::PositionAsUV1>();
    for (M::Behaviour* b : {static_cast<M::Behaviour*>(shadow), static_cast<M::Behaviour*>(outline),
                            static_cast<M::Behaviour*>(uv1)})
        M::Behaviour_set_enabled(b, false);
    UI::VertexHelper* vh = Quad(255);
    const std::vector<Seen> input = Stream(vh);
    UI::Shadow_ModifyMesh(shadow, vh);
    UI::Outline_ModifyMesh(outline, vh);
    // One comparison covers both effects: a copy added by either would lengthen the stream, and a
    // changed position or alpha would differ from the input.
    EXPECT_EQ(Stream(vh), input);
    // The enabled flag is not consulted here, unlike in the two effects above.
    UI::PositionAsUV1_ModifyMesh(uv1, vh);
    // Walks the helper's four own vertices, not the flattened stream, since Seen carries no uv1.
    // The corner at (0, 0) would match a zeroed uv1 as well; the three corners with a 10 in them
    // are what show the write.
    for (int32_t i = 0; i < UI::VertexHelper_get_currentVertCount(vh); ++i)
    {
        M::UIVertex v{};
        UI::VertexHelper_PopulateUIVertex(vh, &v, i);
        EXPECT_EQ(v.uv1.x, v.position.x) << i;
        EXPECT_EQ(v.uv1.y, v.position.y) << i;
    }
}
} // namespace

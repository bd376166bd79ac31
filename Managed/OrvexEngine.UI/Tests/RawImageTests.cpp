// The raw image over real textures, canvases and canvas renderers: the quad and its uvs, the
// texture it falls back to, the native size, what dirties it, and an outline on it through the
// canvas's own rebuild.
#include <gtest/gtest.h>

#include <vector>

#include "Managed/OrvexEngine.UI/Graphics/Outline.h"
#include "Managed/OrvexEngine.UI/Graphics/RawImage.h"
#include "Managed/OrvexEngine.UI/Graphics/VertexHelper.h"
#include "Managed/OrvexEngine.UI/Tests/CanvasWorld.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/UIVertex.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

class RawImageTest : public CanvasWorldTest
{
protected:
    // The instance id is kept in m_Owned rather than the pointer, so the record stays usable even
    // if the texture is destroyed before the test ends.
    M::Texture2D* MakeTexture(int width, int height)
    {
        M::Texture2D* texture = M::Texture2D_ctor(width, height, M::kTextureFormatRGBA32, false);
        m_Owned.push_back(M::Object_GetInstanceID(texture));
        return texture;
    }
    /// A 100 x 40 raw image, centred, on an overlay canvas.
    UI::RawImage* MakeRaw(M::Texture* texture)
    {
        // The canvas is made on the first call and shared by later ones in the same test, while
        // m_Object moves on to the newest raw image.
        if (!m_Canvas)
            MakeCanvas(m_Canvas);
        m_Object = &MakeUIObject("Raw", 100, 40, m_Canvas);
        auto* raw = Wrapper<UI::RawImage>(AddToolkitComponent(*m_Object, QuarnClassOf<UI::RawImage>));
        UI::RawImage_set_texture(raw, texture);
        return raw;
    }
    /// x, y, u, v of each vertex.
    static std::vector<std::vector<float>> Populate(UI::RawImage* raw, std::vector<int>* indices = nullptr)
    {
        UI::VertexHelper* vh = UI::VertexHelper_ctor();
        UI::RawImage_OnPopulateMesh(raw, vh);
        std::vector<std::vector<float>> out;
        for (int32_t i = 0; i < UI::VertexHelper_get_currentVertCount(vh); ++i)
        {
            M::UIVertex v{};
            UI::VertexHelper_PopulateUIVertex(vh, &v, i);
            out.push_back({v.position.x, v.position.y, v.uv0.x, v.uv0.y});
        }
        // Despite its name, indices receives one element, the number of indices, and not the
        // indices themselves.
        if (indices)
            *indices = {UI::VertexHelper_get_currentIndexCount(vh)};
        return out;
    }

    GameObject* m_Canvas = nullptr;
    GameObject* m_Object = nullptr;
};

// The rect is 100 x 40 about its centre, so the corners lie at ±50 and ±20. Four vertices and six
// indices make the two triangles of one quad. With a uv rect of x 1 and width -1, u runs from 1 at
// the left edge to 1 + -1 = 0 at the right; the positions stay as they were and only the picture
// is mirrored.
TEST_F(RawImageTest, TheQuadRunsUpTheLeftEdgeFirstAndANegativeWidthMirrors)
{
    UI::RawImage* raw = MakeRaw(MakeTexture(8, 8));
    std::vector<int> indices;
    EXPECT_EQ(Populate(raw, &indices), (std::vector<std::vector<float>>{
                                           {-50, -20, 0, 0}, {-50, 20, 0, 1}, {50, 20, 1, 1}, {50, -20, 1, 0}}));
    EXPECT_EQ(indices, std::vector<int>{6});
    UI::RawImage_set_uvRect(raw, M::Rect{1, 0, -1, 1});
    EXPECT_EQ(Populate(raw), (std::vector<std::vector<float>>{
                                 {-50, -20, 1, 0}, {-50, 20, 1, 1}, {50, 20, 0, 1}, {50, -20, 0, 0}}));
}

TEST_F(RawImageTest, WithoutAnyTextureTheWhiteOneIsTintedByTheColour)
{
    // The white texture has to exist before the raw image falls back to it, so the built-ins are
    // created first.
    CreateBuiltinTextures();
    UI::RawImage* raw = MakeRaw(nullptr);
    ASSERT_NE(UI::RawImage_get_mainTexture(raw), nullptr);
    UI::Graphic_set_color(raw, M::Color{1, 0, 0, 1});
    EXPECT_EQ(UI::RawImage_get_mainTexture(raw), static_cast<M::Texture*>(M::Texture2D_get_whiteTexture()));
    UI::VertexHelper* vh = UI::VertexHelper_ctor();
    UI::RawImage_OnPopulateMesh(raw, vh);
    ASSERT_EQ(UI::VertexHelper_get_currentVertCount(vh), 4);
    M::UIVertex v{};
    UI::VertexHelper_PopulateUIVertex(vh, &v, 0);
    // The tint travels in the vertex colours as bytes: the float colour 1, 0, 0, 1 arrives as 255,
    // 0, 0, 255.
    EXPECT_EQ((std::vector<int>{v.color.r, v.color.g, v.color.b, v.color.a}), (std::vector<int>{255, 0, 0, 255}));
    // The world's clean-up takes the built-in textures: later suites must not find this one cached.
    UI::Graphic_Statics()->s_WhiteTexture = nullptr;
}

TEST_F(RawImageTest, TheNativeSizeIsTheSampledTexelsUnstretched)
{
    UI::RawImage* raw = MakeRaw(MakeTexture(100, 50));
    M::RectTransform* rect = RectOf(*m_Object);
    // Stretched anchors come first so that the test can see them collapse. Once anchorMax equals
    // anchorMin, sizeDelta is the size itself and no longer an offset from the parent's size.
    M::RectTransform_set_anchorMax(rect, M::Vector2{1, 1});
    // Half of 100 texels across and all 50 down give 50 x 50.
    UI::RawImage_set_uvRect(raw, M::Rect{0, 0, 0.5f, 1});
    UI::RawImage_SetNativeSize(raw);
    EXPECT_EQ(M::RectTransform_get_sizeDelta(rect).x, 50);
    EXPECT_EQ(M::RectTransform_get_sizeDelta(rect).y, 50);
    EXPECT_EQ(M::RectTransform_get_anchorMax(rect).x, M::RectTransform_get_anchorMin(rect).x);
    // 100 * 0.025 and 50 * 0.05 both come to 2.5, a tie that rounding half up would turn into 3.
    UI::RawImage_set_uvRect(raw, M::Rect{0, 0, 0.025f, 0.05f}); // 2.5 texels rounds to even
    UI::RawImage_SetNativeSize(raw);
    EXPECT_EQ(M::RectTransform_get_sizeDelta(rect).x, 2);
    EXPECT_EQ(M::RectTransform_get_sizeDelta(rect).y, 2);
}

TEST_F(RawImageTest, TheSameTextureOrUVsAgainDirtyNothing)
{
    M::Texture2D* texture = MakeTexture(4, 4);
    UI::RawImage* raw = MakeRaw(texture);
    // Making the image leaves it dirty, so a frame has to run before the flags can show what the
    // setters alone do.
    Frame();
    ASSERT_FALSE(raw->m_VertsDirty);
    ASSERT_FALSE(raw->m_MaterialDirty);
    UI::RawImage_set_texture(raw, texture);
    UI::RawImage_set_uvRect(raw, M::Rect{0, 0, 1, 1});
    EXPECT_FALSE(raw->m_VertsDirty);
    EXPECT_FALSE(raw->m_MaterialDirty);
    // This texture has the same size as the first but is another object, so the comparison goes by
    // identity and not by dimensions.
    UI::RawImage_set_texture(raw, MakeTexture(4, 4));
    EXPECT_TRUE(raw->m_VertsDirty);
    EXPECT_TRUE(raw->m_MaterialDirty);
}

// The outline works on a triangle list, where the quad is 6 vertices instead of 4. It keeps the
// original and adds four offset copies, so 6 * 5 = 30 vertices reach the renderer.
TEST_F(RawImageTest, AnOutlineOnItReachesTheRendererThroughTheCanvasRebuild)
{
    UI::RawImage* raw = MakeRaw(MakeTexture(4, 4));
    AddToolkitComponent(*m_Object, QuarnClassOf<UI::Outline>);
    Frame();
    const SharedMeshData* data =
        static_cast<::CanvasRenderer*>(m_Object->FindComponentDerivedFrom(ClassID(CanvasRenderer)))->GetMeshData();
    ASSERT_NE(data, nullptr);
    int vertices = 0;
    // The count is summed over the submeshes, so it holds however the canvas splits the mesh among
    // them.
    for (const SubMesh& s : data->subMeshes)
        vertices += int(s.vertexCount);
    EXPECT_EQ(vertices, 30);
    (void)raw;
}
} // namespace

// Image over sprites made in code: the meshes of the four kinds vertex by vertex, layout
// sizes and native size, the alpha hit test and the rebuild into the canvas renderer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Tests/CanvasWorld.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

/// Position x, y and texture coordinate u, v of one vertex.
struct V
{
    float x, y, u, v;
};
using Mesh = std::vector<V>;

// Fixture that makes its own textures, sprites and images. Textures and sprites are noted in
// m_Owned by instance ID, and the images of one test share a single canvas.
class ImageTest : public CanvasWorldTest
{
protected:
    /// A white sprite of the size, border (left, bottom, right, top) and pixels per unit;
    /// alpha gives each pixel's alpha from its column.
    M::Sprite* MakeSprite(int width, int height, M::Vector4 border = {}, float pixelsPerUnit = 100,
                          const std::function<uint8_t(int)>& alpha = nullptr)
    {
        M::Texture2D* texture = M::Texture2D_ctor(width, height, M::kTextureFormatRGBA32, false);
        // The pixels are written through the native texture, which is looked up by instance ID
        // behind the wrapper.
        auto* native = static_cast<::Texture2D*>(Object::IDToPointer(M::Object_GetInstanceID(texture)));
        m_Owned.push_back(native->GetInstanceID());
        // Pixels start opaque white, so without an alpha function the whole sprite is solid. The
        // cast makes the product a size_t.
        std::vector<ColorRGBA32> pixels(size_t(width) * height, ColorRGBA32(255, 255, 255, 255));
        // Alpha depends on the column alone, so the rows are identical and a hit test's result
        // turns on x only.
        if (alpha)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    pixels[size_t(y) * width + x].a = alpha(x);
        native->SetPixels32(0, pixels.data(), int(pixels.size()));
        native->Apply(false, false);
        // The sprite covers the whole texture, so its UVs run from 0 to 1 and a border turns
        // straight into a UV: 8 of 32 pixels is 0.25.
        M::Sprite* sprite =
            M::Sprite_Create(texture, M::Rect{0, 0, float(width), float(height)}, M::Vector2{0.5f, 0.5f},
                             pixelsPerUnit, 0, M::kSpriteMeshTypeFullRect, border);
        m_Owned.push_back(M::Object_GetInstanceID(sprite));
        return sprite;
    }
    /// An image of the size on an overlay canvas, pivot given.
    UI::Image* MakeImage(float width, float height, M::Sprite* sprite = nullptr,
                         M::Vector2 pivot = {0.5f, 0.5f})
    {
        // Made by the first image of a test; later images become further children of the same
        // canvas.
        if (!m_Canvas)
            MakeCanvas(m_Canvas);
        GameObject& go = MakeUIObject("Image", width, height, m_Canvas);
        // The pivot decides where the local rectangle lies: 100 x 200 with pivot (0.5, 0) spans x
        // -50 to 50 and y 0 to 200.
        M::RectTransform_set_pivot(RectOf(go), pivot);
        auto* image = Wrapper<UI::Image>(AddToolkitComponent(go, QuarnClassOf<UI::Image>));
        UI::Image_set_sprite(image, sprite);
        return image;
    }
    // Calls the mesh build directly on a new helper, without a canvas update, and keeps only
    // position and the first UV of each vertex, in the order they were added.
    static Mesh Populate(UI::Image* image)
    {
        UI::VertexHelper* vh = UI::VertexHelper_ctor();
        UI::Image_OnPopulateMesh(image, vh);
        Mesh mesh;
        for (int32_t i = 0; i < UI::VertexHelper_get_currentVertCount(vh); ++i)
        {
            M::UIVertex vertex{};
            UI::VertexHelper_PopulateUIVertex(vh, &vertex, i);
            mesh.push_back(V{vertex.position.x, vertex.position.y, vertex.uv0.x, vertex.uv0.y});
        }
        return mesh;
    }
    // Compares in order, so the same quads added in another sequence fail.
    static void ExpectMesh(const Mesh& actual, const Mesh& expected)
    {
        // Ends this helper on a size mismatch, which keeps the loop from indexing past the shorter
        // mesh. The calling test still goes on.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
        {
            EXPECT_NEAR(actual[i].x, expected[i].x, 1e-5f) << "vertex " << i;
            EXPECT_NEAR(actual[i].y, expected[i].y, 1e-5f) << "vertex " << i;
            EXPECT_NEAR(actual[i].u, expected[i].u, 1e-5f) << "vertex " << i;
            EXPECT_NEAR(actual[i].v, expected[i].v, 1e-5f) << "vertex " << i;
        }
    }
    /// The corners of a quad in the order the image adds them.
    static Mesh Quad(float x0, float y0, float x1, float y1, float u0 = 0, float v0 = 0, float u1 = 1,
                     float v1 = 1)
    {
        // Bottom-left, top-left, top-right, bottom-right: clockwise from the lower corner, given
        // x0 < x1 and y0 < y1.
        return {{x0, y0, u0, v0}, {x0, y1, u0, v1}, {x1, y1, u1, v1}, {x1, y0, u1, v0}};
    }
    static M::Vector2 ScreenPointOf(float localX, float localY)
    {
        // Takes the image's centre to be at (320, 240), the middle of a 640 x 480 screen; local
        // (-30, 0) becomes (290, 240).
        return M::Vector2{320 + localX, 240 + localY};
    }

    GameObject* m_Canvas = nullptr;
};

TEST_F(ImageTest, FilledMeshes)
{
    struct Case
    {
        const char* name;
        UI::FillKind kind;
        float fraction;
        bool clockwise;
        // Which edge or corner this means depends on the kind: 1 is the right edge for Horizontal,
        // 0 the bottom edge for Vertical.
        int32_t start;
        // Empty where no quad is added. A fraction of 0.0005 draws nothing and 0.9995 the uncut
        // quad, so neither end leaves a sliver.
        Mesh expected;
    };
    // A 100 x 100 image centred on its pivot: the rectangle is (-50, -50) to (50, 50).
    const Case cases[] = {
        {"nearly nothing", UI::FillKind::Radial360, 0.0005f, true, 0, {}},
        {"radial 90 nearly full, counter-clockwise", UI::FillKind::Radial90, 0.9995f, false, 0,
         Quad(-50, -50, 50, 50)},
        {"radial 360 a quarter", UI::FillKind::Radial360, 0.25f, true, 0,
         Quad(-50, -50, 0, 0, 0, 0, 0.5f, 0.5f)},
        {"horizontal from the right, half", UI::FillKind::Horizontal, 0.5f, true, 1,
         Quad(0, -50, 50, 50, 0.5f, 0, 1, 1)},
        {"vertical from the bottom, a quarter", UI::FillKind::Vertical, 0.25f, true, 0,
         Quad(-50, -50, 50, -25, 0, 0, 1, 0.25f)},
    };
    M::Sprite* sprite = MakeSprite(32, 32);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new image for each case, so no setting carries over from the case before.
        UI::Image* image = MakeImage(100, 100, sprite);
        UI::Image_set_imageType(image, UI::ImageType::Filled);
        UI::Image_set_fillKind(image, c.kind);
        UI::Image_set_fillFraction(image, c.fraction);
        UI::Image_set_clockwiseFill(image, c.clockwise);
        // Must come after the kind, because changing the kind puts the start back to 0 and would
        // lose the 1 of the horizontal case.
        UI::Image_set_fillStart(image, c.start);
        // For the horizontal half from the right, x runs from 50 - 0.5 * 100 = 0 to 50 and u from
        // 0.5 to 1; for the vertical quarter the top is -50 + 25 = -25 and v ends at 0.25.
        ExpectMesh(Populate(image), c.expected);
    }
}

TEST_F(ImageTest, ARadialFillCutsItsQuadAtTheFillAngle)
{
    // Start and direction are not set here, so the expected shape also rests on their defaults.
    UI::Image* image = MakeImage(100, 100, MakeSprite(32, 32));
    UI::Image_set_imageType(image, UI::ImageType::Filled);
    UI::Image_set_fillKind(image, UI::FillKind::Radial90);
    UI::Image_set_fillFraction(image, 0.5f);
    // Half of 90 degrees clockwise about the bottom-left corner: the triangle above the
    // diagonal, its UVs cut the same way.
    const Mesh mesh = Populate(image);
    // The cut shape is a triangle but is still sent as four vertices, so the usual quad indices
    // fit.
    ASSERT_EQ(mesh.size(), 4u);
    for (const V& v : mesh)
    {
        // The diagonal runs from (-50, -50) to (50, 50), which is y = x. The corner (50, -50) of
        // an uncut quad would fail here.
        EXPECT_GE(v.y, v.x - 1e-4f) << "on or above the diagonal";
        // UVs stay linear in position over the rectangle: x = -50 gives 0, x = 0 gives 0.5 and x =
        // 50 gives 1.
        EXPECT_NEAR(v.u, (v.x + 50) / 100, 1e-5f);
        EXPECT_NEAR(v.v, (v.y + 50) / 100, 1e-5f);
    }
}

TEST_F(ImageTest, SimpleAndSlicedMeshes)
{
    M::Sprite* plain = MakeSprite(32, 32);
    UI::Image* simple = MakeImage(200, 60, plain);
    // The square sprite is stretched to 200 x 60, since keepAspect is not set.
    const Mesh quad = Quad(-100, -30, 100, 30);
    ExpectMesh(Populate(simple), quad);
    UI::Image_set_imageType(simple, UI::ImageType::Sliced);
    {
        SCOPED_TRACE("no border: like simple");
        ExpectMesh(Populate(simple), quad);
    }

    // Borders of 8 pixels at 1 pixel per unit in a 10 x 10 rectangle shrink to 5 each.
    UI::Image* small = MakeImage(10, 10, MakeSprite(32, 32, M::Vector4{8, 8, 8, 8}, 100));
    UI::Image_set_imageType(small, UI::ImageType::Sliced);
    UI::Image_set_drawCentre(small, false);
    const Mesh sliced = Populate(small);
    // Nine cells less the centre, four vertices each. Cells left without area by the shrunk
    // borders are still added.
    ASSERT_EQ(sliced.size(), 32u) << "eight quads";
    // The two borders need 16 units but have 10, so each becomes 8 * 10 / 16 = 5. Only positions
    // shrink; the UV stays at 8 / 32 = 0.25.
    ExpectMesh(Mesh(sliced.begin(), sliced.begin() + 4), Quad(-5, -5, 0, 0, 0, 0, 0.25f, 0.25f));
    ExpectMesh(Mesh(sliced.end() - 4, sliced.end()), Quad(0, 0, 5, 5, 0.75f, 0.75f, 1, 1));
    UI::Image_set_drawCentre(small, true);
    EXPECT_EQ(Populate(small).size(), 36u);

    // A type no build knows, as a damaged file holds it, leaves no earlier geometry behind.
    UI::VertexHelper* vh = UI::VertexHelper_ctor();
    // Fills the helper with 36 vertices first, so that the zero below can only come from the
    // second build clearing them.
    UI::Image_OnPopulateMesh(small, vh);
    // Written to the field directly, as loading would, since the value is none of the enum's.
    small->m_ImageType = 7;
    UI::Image_OnPopulateMesh(small, vh);
    EXPECT_EQ(UI::VertexHelper_get_currentVertCount(vh), 0);
}

TEST_F(ImageTest, KeepAspectPlacesTheShortenedQuadByThePivot)
{
    M::Sprite* wide = MakeSprite(64, 32);
    UI::Image* centred = MakeImage(100, 200, wide);
    UI::Image_set_keepAspect(centred, true);
    // The sprite is twice as wide as high, so width 100 leaves height 50, centred on the pivot at
    // y -25 to 25.
    ExpectMesh(Populate(centred), Quad(-50, -25, 50, 25));
    UI::Image* bottom = MakeImage(100, 200, wide, M::Vector2{0.5f, 0});
    UI::Image_set_keepAspect(bottom, true);
    // With the pivot on the bottom edge the same 50 units run upwards from 0.
    ExpectMesh(Populate(bottom), Quad(-50, 0, 50, 50));
}

TEST_F(ImageTest, TiledMeshes)
{
    // No room between the borders: one tile spans the region, then two columns, two rows
    // and four corners.
    UI::Image* spanning = MakeImage(100, 100, MakeSprite(32, 32, M::Vector4{16, 16, 16, 16}));
    UI::Image_set_imageType(spanning, UI::ImageType::Tiled);
    const Mesh mesh = Populate(spanning);
    ASSERT_EQ(mesh.size(), 9u * 4);
    // The centre comes first. Borders of 16 leave 50 - 16 = 34 on each side, and both inner UVs
    // are 16 / 32 = 0.5.
    ExpectMesh(Mesh(mesh.begin(), mesh.begin() + 4), Quad(-34, -34, 34, 34, 0.5f, 0.5f, 0.5f, 0.5f));

    // A 32-unit tile in 100: three whole tiles and a cut one per row.
    UI::Image* cut = MakeImage(100, 32, MakeSprite(32, 32));
    UI::Image_set_imageType(cut, UI::ImageType::Tiled);
    const Mesh row = Populate(cut);
    ASSERT_EQ(row.size(), 4u * 4);
    // Three tiles of 32 reach -50 + 96 = 46, so the last one is 4 units wide and its u stops at 4
    // / 32 instead of squeezing the whole sprite in.
    ExpectMesh(Mesh(row.end() - 4, row.end()), Quad(46, -16, 50, 16, 0, 0, 4.0f / 32, 1));

    // Borders wider than the sprite: no tile across, and the build ends.
    UI::Image* wide = MakeImage(100, 100, MakeSprite(32, 32, M::Vector4{20, 0, 20, 0}));
    UI::Image_set_imageType(wide, UI::ImageType::Tiled);
    // Left and right borders take 20 + 20 of 32 pixels, which leaves a width of -8 for the tile.
    // Each column needs four quads because 100 / 32 is just over three.
    EXPECT_EQ(Populate(wide).size(), (8u + 4) * 4) << "two border columns of four and the corners";
}

TEST_F(ImageTest, ATinyTileStopsAtTheQuadCapWithOneWarning)
{
    // One-unit tiles would need 1000 x 1000 quads, far more than a mesh should hold.
    UI::Image* image = MakeImage(1000, 1000, MakeSprite(1, 1));
    UI::Image_set_imageType(image, UI::ImageType::Tiled);
    // In place before the build, so that it catches the warning.
    LogCapture log;
    EXPECT_EQ(Populate(image).size(), size_t(UI::kMaxTiledQuads) * 4);
    // Stops the test if nothing was logged, as the message below reads the first entry.
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("Image 'Image'")) << log.Get()[0];
}

TEST_F(ImageTest, WithoutASpriteTheColourQuadEveryRayAndNoSize)
{
    UI::Image* image = MakeImage(100, 40);
    ExpectMesh(Populate(image), Quad(-50, -20, 50, 20));
    EXPECT_EQ(UI::Image_get_preferredWidth(image), 0);
    EXPECT_EQ(UI::Image_get_preferredHeight(image), 0);
    // A threshold that would normally sample alpha; with no sprite there is nothing to sample and
    // the ray is accepted.
    image->m_AlphaHitThreshold = 0.5f;
    EXPECT_TRUE(UI::Image_AcceptsRaycastAt(image, ScreenPointOf(0, 0), nullptr));
    EXPECT_EQ(UI::Image_get_mainTexture(image), static_cast<M::Texture*>(M::Texture2D_get_whiteTexture()));
}

TEST_F(ImageTest, NativeSizeAndPreferredSizesComeFromTheSprite)
{
    UI::Image* image = MakeImage(10, 10, MakeSprite(200, 100, M::Vector4{}, 100));
    UI::Image_MatchNativeSize(image);
    const M::Vector2 size = M::RectTransform_get_sizeDelta(Graphic_get_rectTransform(image));
    // 200 pixels at 100 pixels per unit give 200 canvas units, not 2.
    EXPECT_EQ(size.x, 200);
    EXPECT_EQ(size.y, 100);
    EXPECT_EQ(UI::Image_get_preferredWidth(image), 200);
    UI::Image* sliced = MakeImage(10, 10, MakeSprite(32, 32, M::Vector4{8, 4, 8, 4}, 100));
    UI::Image_set_imageType(sliced, UI::ImageType::Sliced);
    // A sliced image asks only for 8 + 8 across and 4 + 4 down, not for the sprite's full 32.
    EXPECT_EQ(UI::Image_get_preferredWidth(sliced), 16) << "the borders' minimum";
    EXPECT_EQ(UI::Image_get_preferredHeight(sliced), 8);
}

TEST_F(ImageTest, TheAlphaHitTestSamplesTheSpriteAndAcceptsAnUnreadableTexture)
{
    // Alpha rises from 0 at the left column to 255 at the right one.
    M::Sprite* gradient = MakeSprite(64, 64, M::Vector4{}, 100, [](int x) { return uint8_t(x * 255 / 63); });
    // As large as the sprite, so one unit is one pixel and local x + 32 is the column sampled.
    UI::Image* image = MakeImage(64, 64, gradient);
    Frame(); // places the overlay canvas over the screen
    EXPECT_TRUE(UI::Image_AcceptsRaycastAt(image, ScreenPointOf(-30, 0), nullptr)) << "threshold 1: off";
    image->m_AlphaHitThreshold = 0.5f;
    // Column 2 holds alpha 2 * 255 / 63 = 8, about 0.03 of full.
    EXPECT_FALSE(UI::Image_AcceptsRaycastAt(image, ScreenPointOf(-30, 0), nullptr));
    // The two points near the middle bracket the threshold: column 30 holds 121 (0.47) and column
    // 34 holds 137 (0.54).
    EXPECT_FALSE(UI::Image_AcceptsRaycastAt(image, ScreenPointOf(-2, 0), nullptr));
    EXPECT_TRUE(UI::Image_AcceptsRaycastAt(image, ScreenPointOf(2, 0), nullptr));
    EXPECT_TRUE(UI::Image_AcceptsRaycastAt(image, ScreenPointOf(30, 0), nullptr));

    auto* native = static_cast<::Texture2D*>(
        Object::IDToPointer(M::Object_GetInstanceID(M::Sprite_get_texture(gradient))));
    // Changed only now, so the point rejected above is tried again with nothing else altered.
    native->SetIsReadable(false);
    LogCapture log;
    EXPECT_TRUE(UI::Image_AcceptsRaycastAt(image, ScreenPointOf(-30, 0), nullptr));
    EXPECT_TRUE(UI::Image_AcceptsRaycastAt(image, ScreenPointOf(-30, 0), nullptr));
    // The message is not limited to the first ray: two calls, two entries.
    EXPECT_EQ(log.Count(), 2u) << "on every ray";
    EXPECT_TRUE(log.Contains("is not readable"));
}

TEST_F(ImageTest, SettersMarkOnlyOnChangeAndLoadingRepairsTheFillStart)
{
    UI::Image* image = MakeImage(10, 10);
    // Set while the kind is still the default, which is already Radial360; that makes the next
    // call no change.
    UI::Image_set_fillStart(image, 2);
    UI::Image_set_fillKind(image, UI::FillKind::Radial360);
    EXPECT_EQ(UI::Image_get_fillStart(image), 2) << "the same method keeps the start";
    UI::Image_set_fillKind(image, UI::FillKind::Radial90);
    EXPECT_EQ(UI::Image_get_fillStart(image), 0);
    // Clamped to the range 0 to 1.
    UI::Image_set_fillFraction(image, 3);
    EXPECT_EQ(UI::Image_get_fillFraction(image), 1);

    struct Stored
    {
        UI::FillKind kind;
        int32_t start;
        int32_t repaired;
    };
    // The linear kinds have two starts and the radial ones four. An out-of-range start becomes 0,
    // not the nearest valid one: 4 turns into 0, not 3.
    for (const Stored& s : {Stored{UI::FillKind::Horizontal, 2, 0}, Stored{UI::FillKind::Vertical, 1, 1},
                            Stored{UI::FillKind::Radial90, 3, 3}, Stored{UI::FillKind::Radial360, 4, 0},
                            Stored{UI::FillKind::Radial180, -1, 0}})
    {
        // The fields are written past the setters, so that the repair after loading is what
        // corrects them.
        image->m_FillKind = int32_t(s.kind);
        image->m_FillStart = s.start;
        image->m_FillFraction = -2;
        UI::Image_OnAfterDeserialize(image);
        EXPECT_EQ(image->m_FillStart, s.repaired) << int(s.kind) << " " << s.start;
        EXPECT_EQ(image->m_FillFraction, 0);
    }
}

TEST_F(ImageTest, OneCanvasUpdateGivesTheRendererTheSlicedMeshAndTheSpriteTexture)
{
    M::Sprite* sprite = MakeSprite(32, 32, M::Vector4{8, 8, 8, 8});
    UI::Image* image = MakeImage(200, 60, sprite);
    UI::Image_set_imageType(image, UI::ImageType::Sliced);
    // Runs the rebuild that the setters above queued.
    M::Canvas_SendWillRenderCanvases();
    auto& renderer = *static_cast<::CanvasRenderer*>(
        Object::IDToPointer(M::Object_GetInstanceID(UI::Graphic_get_canvasRenderer(image))));
    const SharedMeshData* data = renderer.GetMeshData();
    ASSERT_NE(data, nullptr);
    // The count is summed over the submeshes, so it does not depend on how the mesh is divided.
    int vertices = 0;
    for (const SubMesh& s : data->subMeshes)
        vertices += int(s.vertexCount);
    // Borders of 8 fit into 200 x 60, so all nine quads are there with four vertices each.
    EXPECT_EQ(vertices, 36);
    EXPECT_EQ(UI::Image_get_mainTexture(image), static_cast<M::Texture*>(M::Sprite_get_texture(sprite)))
        << "the texture the rebuild hands the renderer";
}
} // namespace

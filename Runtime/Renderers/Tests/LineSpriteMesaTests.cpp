// Lines and sprites end to end on Mesa with the authored "Sprites/Default" shader: a
// three-point line from red to blue narrowing from width 1 to 0 under a fixed camera, and two
// sprites of a 4 x 4 checker texture drawn one by one and then batched, pixel for pixel alike.
#include <gtest/gtest.h>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/RenderNodeQueue.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Renderers/Tests/RendererMesaFixture.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace renderertest
{
namespace
{
const ColorRGBA32 kCheckerA(255, 0, 0, 255);
const ColorRGBA32 kCheckerB(0, 255, 0, 255);

class LineSpriteMesaTest : public RendererMesaTest
{
protected:
    // The class ID and the cast both come from T, so the unchecked static_cast matches the class
    // that was asked for.
    template <class T>
    T& Produce()
    {
        return Track(*static_cast<T*>(Object::Produce(T::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault)));
    }
    /// A 4 x 4 uploaded texture, point-sampled; texel (x, y) from the function, row 0 at the bottom.
    template <class F>
    Texture2D& MakeTexture(F texel)
    {
        // The texture is filled in three steps that must keep their order: InitTexture creates the
        // storage, the loop writes into it, and UploadTexture passes the finished texels on.
        Texture2D& texture = Produce<Texture2D>();
        EXPECT_TRUE(texture.InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
        // The raw bytes are viewed as ColorRGBA32, which holds only while the format above stays
        // at four bytes per texel. Rows are packed four texels apart, so texel (1, 2) is written
        // at index 9.
        auto* pixels = reinterpret_cast<ColorRGBA32*>(texture.GetSharedTextureData()->GetData().data());
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                pixels[y * 4 + x] = texel(x, y);
        // Without point sampling neighbouring texels would blend, and the checks that expect one
        // flat colour across a texel would no longer hold.
        texture.SetFilterMode(0);
        texture.UploadTexture(false);
        return texture;
    }
    Material& MakeSpriteMaterial(Texture2D& mainTexture)
    {
        Shader& shader = BuildSampleShader("Sprites-Default.shader");
        EXPECT_EQ(shader.GetShaderName(), "Sprites/Default");
        Material& material = Track(*Material::CreateMaterial(&shader, 0));
        // A white tint leaves the product of texture and vertex colour unchanged, so the expected
        // pixels can be worked out from those two alone.
        material.SetColor(FastPropertyName("_Color").index, ColorRGBAf(1, 1, 1, 1));
        material.SetTexture(FastPropertyName("_MainTex").index, &mainTexture);
        return material;
    }
    static ColorRGBAf Float(const ColorRGBA32& c) { return ColorRGBA32ToFloat(c); }
};

TEST_F(LineSpriteMesaTest, AThreePointLineRunsFromRedToBlueAndNarrowsToItsEnd)
{
    // With an all-white texture the line's colours come only from its start and end colours.
    Texture2D& white = MakeTexture([](int, int) { return ColorRGBA32(255, 255, 255, 255); });
    Material& material = MakeSpriteMaterial(white);
    GameObject& gameObject = MakeGameObject("Line");
    LineRenderer& line = Add<LineRenderer>(gameObject);
    line.SetMaterial(0, &material);
    line.SetVertexCount(3);
    line.SetPosition(0, Vector3f(-0.75f, 0, 0));
    line.SetPosition(1, Vector3f(0, 0, 0));
    line.SetPosition(2, Vector3f(0.75f, 0, 0));
    line.GetParameters().m_StartColor = ColorRGBA32(255, 0, 0, 255);
    line.GetParameters().m_EndColor = ColorRGBA32(0, 0, 255, 255);
    line.GetParameters().startWidth = 1.0f;
    line.GetParameters().endWidth = 0.0f;
    // The line joins the scene only when pending updates are processed, which the assertion below
    // relies on.
    ProcessPendingRendererUpdates(false);
    ASSERT_TRUE(line.IsInScene());

    Camera& camera = Produce<Camera>();
    camera.SetWorldToCameraMatrix(ViewMatrix());
    BeginDraw();
    BaseRenderer* lines[1] = {&line};
    // The strip's geometry is prepared for this camera, so the view matrix has to be set first and
    // Render may only follow afterwards.
    LineRenderer::PrepareGeometry(lines, 1, camera);
    const ShaderChannelBindings* bindings = material.SetPass(0, GetSharedPassContext());
    ASSERT_NE(bindings, nullptr);
    line.Render(0, *bindings);
    const std::vector<uint8_t> pixels = EndDraw();

    // Pixel x covers world x from -1 + x / 16; the line spans pixels 4 to 27 along y = 0.
    ExpectPixel(pixels, 4, 16, ColorRGBAf(0.98f, 0, 0.02f, 1), "the red start", 6.0f);
    // Pixel 16 has its centre at x = -1 + 16.5 / 16 = 0.031, which is (0.031 + 0.75) / 1.5 = 0.52
    // of the way along, hence 0.48 red and 0.52 blue.
    ExpectPixel(pixels, 16, 16, ColorRGBAf(0.48f, 0, 0.52f, 1), "the middle, half of each", 6.0f);
    ExpectPixel(pixels, 4, 22, ColorRGBAf(0.98f, 0, 0.02f, 1), "0.4 above the start: inside its half width", 6.0f);
    // Row 22 has its centre at y = 0.406. At the start the half width is about 0.49 and covers it;
    // here it has shrunk to about 0.24 and does not.
    ExpectPixel(pixels, 16, 22, kClear, "0.4 above the middle: outside its half width of 0.25");
    // At pixel 27 the line is 0.98 of the way along and its half width is about 0.01, while the
    // centre of row 17 is already 0.094 above the axis.
    ExpectPixel(pixels, 27, 17, kClear, "near the end the strip is thinner than a pixel");
    ExpectPixel(pixels, 16, 30, kClear, "far above");
}

TEST_F(LineSpriteMesaTest, TwoCheckerSpritesDrawTheSameOneByOneAndBatched)
{
    Texture2D& checker = MakeTexture([](int x, int y) { return (x + y) % 2 == 0 ? kCheckerA : kCheckerB; });
    Material& material = MakeSpriteMaterial(checker);
    // One texel a quarter unit: each sprite is one unit square, half the view wide.
    Sprite& sprite = Produce<Sprite>();
    // Four texels at 4 per unit give a side of 1, and the pivot of (0.5, 0.5) centres that square
    // on its GameObject.
    sprite.Initialize(&checker, Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 4.0f, 0, kSpriteMeshTypeFullRect,
                      Vector4f(), false, nullptr);
    sprite.AwakeAfterLoad(kInstantiateOrCreate);
    std::vector<SpriteRenderer*> sprites;
    // Centred at -0.5 and 0.5, the unit squares meet at x = 0 and fill the view from edge to edge.
    for (float x : {-0.5f, 0.5f})
    {
        GameObject& gameObject = MakeGameObject("Sprite");
        gameObject.GetTransform().SetPosition(Vector3f(x, 0, 0));
        SpriteRenderer& renderer = Add<SpriteRenderer>(gameObject);
        renderer.SetMaterial(0, &material);
        renderer.SetSprite(&sprite);
        sprites.push_back(&renderer);
    }
    // Only the second sprite is flipped, so the batched draw has to apply the flip per sprite and
    // not once for the whole batch.
    sprites[1]->SetFlipX(true);
    ProcessPendingRendererUpdates(false);

    // The queue starts empty and takes the sprites in order, so node index and position in
    // `sprites` agree. The one-by-one draw uses the node index to look up its sprite.
    RenderNodeQueue queue;
    std::vector<int> nodes;
    for (SpriteRenderer* renderer : sprites)
        nodes.push_back(renderer->AddAsRenderNode(queue, 0, 0, -1));
    auto draw = [&](bool batched) {
        BeginDraw();
        const ShaderChannelBindings* bindings = material.SetPass(0, GetSharedPassContext());
        EXPECT_NE(bindings, nullptr);
        // EndDraw is still called when there are no bindings, so that each BeginDraw has its
        // partner and the lambda returns a frame.
        if (!bindings)
            return EndDraw();
        if (batched)
            sprites[0]->RenderMultiple(queue, nodes.data(), int(nodes.size()), *bindings);
        else
            for (int node : nodes)
            {
                // Render receives no matrix, so the node's own is set on the device before each
                // draw; otherwise both sprites would be drawn under whichever matrix was current.
                m_GLES->SetWorldMatrixAndType(queue.GetNode(node).worldMatrix, queue.GetNode(node).transformType);
                sprites[size_t(node)]->Render(0, *bindings);
            }
        return EndDraw();
    };
    const std::vector<uint8_t> single = draw(false);
    const std::vector<uint8_t> batched = draw(true);

    // Texel (i, j) of the left sprite covers pixels 4i to 4i + 3 across and 8 + 4j up; the
    // right one is mirrored in x.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
        {
            const ColorRGBA32 texel = (i + j) % 2 == 0 ? kCheckerA : kCheckerB;
            // The sample lies inside the texel's 4 x 4 pixel block, away from its edges. Texel (1,
            // 2) is read at pixel (6, 18) and is green, as 1 + 2 is odd.
            ExpectPixel(single, 4 * i + 2, 8 + 4 * j + 2, Float(texel), "left sprite");
            // Column i lands at 3 - i, so column 0 is read at pixel 30. Because i and 3 - i always
            // differ in parity, a missing flip would swap the colour at every sample.
            ExpectPixel(single, 16 + 4 * (3 - i) + 2, 8 + 4 * j + 2, Float(texel), "right sprite, mirrored");
        }
    ExpectPixel(single, 16, 2, kClear, "below the sprites");
    ExpectPixel(single, 16, 29, kClear, "above the sprites");
    // The frames are compared byte for byte without tolerance, so the checks made on `single` hold
    // for `batched` too.
    EXPECT_EQ(single, batched);
}
} // namespace
} // namespace renderertest

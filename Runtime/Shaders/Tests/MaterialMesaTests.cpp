// A material reaches the screen on Mesa: the built "Unlit/Color" with a colour applied with
// SetPass draws quads from the device's dynamic VBO, in a gamma-space project; a render node's
// held bundle keeps drawing the colour it was taken with.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Platform/GL/Tests/Support/GLTestContext.h"
#include "Runtime/GfxDevice/GenericDynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/GfxDevice/Tests/opengles/TestShellGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceLevelGLES.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Shaders/Tests/MaterialTestSupport.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

namespace
{
constexpr int kSize = 64;

class MaterialMesaTest : public MaterialTest
{
protected:
    void SetUp() override
    {
        MaterialTest::SetUp();
        SetGfxDevice(nullptr); // the fixture's null device gives way to GLES
        GLContext* context = AcquireSharedGLTestContext();
        ASSERT_NE(context, nullptr) << "Mesa's surfaceless EGL";
        shell = std::make_unique<TestShellGLES>(context);
        InitializeGraphicsCaps();
        device = static_cast<GfxDeviceGLES*>(CreateGLESGfxDevice(kGfxLevelES3));
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        backColor = device->CreateRenderColorSurface(TextureID(), kSize, kSize, 1, 1, kTexDim2D, 0, 0);
        backDepth = device->CreateRenderDepthSurface(TextureID(), kSize, kSize, 1, kTexDim2D, 2, 0);
        device->SetBackBufferColorDepthSurface(backColor, backDepth);
    }
    void TearDown() override
    {
        // Shaders and materials go while the device that made their programs is alive.
        MaterialTest::TearDown();
        if (target)
        {
            device->DestroyRenderSurface(&target);
            device->DestroyRenderSurface(&targetDepth);
        }
        if (device)
        {
            device->DestroyRenderSurface(&backColor);
            device->DestroyRenderSurface(&backDepth);
            DestroyRealGfxDevice();
        }
        SetGfxDevice(nullptr);
        InitializeGraphicsCaps();
        shell.reset();
    }

    Shader& BuiltShaderFromSample(const char* fileName)
    {
        BuiltShader built;
        std::string error;
        EXPECT_TRUE(BuildShaderFromSource(ReadSampleShader(fileName), fileName, built, error)) << error;
        return LoadShader(built.asset);
    }

    void BeginDraw()
    {
        target = device->CreateRenderColorSurface(TextureID(4501), kSize, kSize, 1, 1, kTexDim2D, 0, 0);
        targetDepth = device->CreateRenderDepthSurface(TextureID(), kSize, kSize, 1, kTexDim2D, 2, 0);
        GfxRenderTargetSetup setup;
        std::memset(&setup, 0, sizeof(setup));
        setup.color[0] = target;
        setup.colorCount = 1;
        setup.depth = targetDepth;
        setup.cubemapFace = -1;
        device->BeginFrame();
        device->SetRenderTargets(setup);
        device->SetViewport({0, 0, kSize, kSize});
        device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.2f, 1.0f), 1.0f, 0);
        device->SetProjectionMatrix(Matrix4x4f());
        device->SetViewMatrix(Matrix4x4f());
        device->SetWorldMatrix(Matrix4x4f());
    }

    /// A square from x0 to x1 in clip space, y from -0.5 to 0.5, both windings.
    void DrawQuad(const ShaderChannelBindings& bindings, float x0, float x1)
    {
        DynamicVBO& vbo = device->GetDynamicVBO();
        const Vector3f quad[8] = {Vector3f(x0, -0.5f, 0), Vector3f(x1, -0.5f, 0), Vector3f(x1, 0.5f, 0),
                                  Vector3f(x0, 0.5f, 0),  Vector3f(x0, -0.5f, 0), Vector3f(x0, 0.5f, 0),
                                  Vector3f(x1, 0.5f, 0),  Vector3f(x1, -0.5f, 0)};
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(vbo.GetChunk(sizeof(Vector3f), 8, 0, kPrimitiveQuads, chunk));
        std::memcpy(chunk.vertexPointer, quad, sizeof(quad));
        vbo.ReleaseChunk(chunk, 8, 0);
        VertexChannelsLayout layout = {};
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        vbo.DrawChunk(chunk, bindings, kShaderChannelVertexMask, device->GetVertexDeclaration(layout), nullptr);
    }

    std::vector<uint8_t> ReadPixels()
    {
        ImageBuffer image(kSize, kSize, kTexFormatRGBA32);
        EXPECT_TRUE(device->ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
        std::vector<uint8_t> pixels(kSize * kSize * 4);
        for (int y = 0; y < kSize; ++y)
            std::memcpy(&pixels[y * kSize * 4], image.GetRowPtr(y), kSize * 4);
        return pixels;
    }
    /// The pixel at clip-space x, y 0.
    static void ExpectPixel(const std::vector<uint8_t>& pixels, float clipX, int r, int g, int b, const char* what)
    {
        const int x = int((clipX * 0.5f + 0.5f) * kSize);
        const uint8_t* p = &pixels[(kSize / 2 * kSize + x) * 4];
        EXPECT_NEAR(p[0], r, 1) << what;
        EXPECT_NEAR(p[1], g, 1) << what;
        EXPECT_NEAR(p[2], b, 1) << what;
    }

    std::unique_ptr<TestShellGLES> shell;
    GfxDeviceGLES* device = nullptr;
    RenderSurfaceBase* backColor = nullptr;
    RenderSurfaceBase* backDepth = nullptr;
    RenderSurfaceBase* target = nullptr;
    RenderSurfaceBase* targetDepth = nullptr;
};
} // namespace

TEST_F(MaterialMesaTest, AColouredQuadAndAHeldBundleDrawTheirOwnColours)
{
    const ScopedProjectColorSpace gamma(kGammaColorSpace);
    GetProjectColorSpace();
    Shader& shader = BuiltShaderFromSample("Unlit-Color.shader");
    ASSERT_TRUE(shader.IsSupported());
    Material& material = MakeMaterial(&shader);
    material.SetColor(ID("_Color"), ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f));
    ShaderPassContext& context = GetSharedPassContext();

    BeginDraw();
    const ShaderChannelBindings* bindings = material.SetPass(0, context);
    ASSERT_NE(bindings, nullptr);
    DrawQuad(*bindings, -0.9f, -0.5f);

    // A render node holds the first bundle while the material changes.
    SharedMaterialData* held = material.AcquireSharedMaterialData();
    material.SetColor(ID("_Color"), ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    bindings = material.SetPass(0, context);
    ASSERT_NE(bindings, nullptr);
    DrawQuad(*bindings, -0.2f, 0.2f);
    bindings = shader.GetActiveSubShaderPass(0)->ApplyPass(uint32_t(held->stateKeyHash), &held->properties, context,
                                                            &shader);
    ASSERT_NE(bindings, nullptr);
    DrawQuad(*bindings, 0.5f, 0.9f);
    held->Release();

    const std::vector<uint8_t> pixels = ReadPixels();
    ExpectPixel(pixels, -0.7f, 255, 128, 0, "first quad");
    ExpectPixel(pixels, 0.0f, 0, 255, 0, "after SetColor");
    ExpectPixel(pixels, 0.7f, 255, 128, 0, "the held bundle");
    ExpectPixel(pixels, -0.35f, 0, 0, 51, "clear colour between");
    ExpectPixel(pixels, -0.99f, 0, 0, 51, "clear colour at the edge");
    device->EndFrame();
}

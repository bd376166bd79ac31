// The authored built-in shaders on Mesa through the OpenGL ES device: built from their
// sources by the shader builder, read as the loader reads a shader asset, their passes applied
// and their quads drawn through the device's dynamic VBO, the target read back.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "Platform/GL/Tests/Support/GLTestContext.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/Tests/opengles/TestShellGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceLevelGLES.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Testing/TransferTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

namespace
{
constexpr int kSize = 64;

class BuiltinShadersMesaTest : public ::testing::TestWithParam<int>
{
protected:
    static void SetUpTestSuite()
    {
        if (Object::GetClassRTTI(ClassID(Shader)))
            return;
        RegisterClass_Shader();
        Object::BuildDerivationTable();
    }
    void SetUp() override
    {
        GLContext* context = AcquireSharedGLTestContext();
        ASSERT_NE(context, nullptr) << "Mesa's surfaceless EGL";
        shell = std::make_unique<TestShellGLES>(context);
        InitializeGraphicsCaps();
        device = static_cast<GfxDeviceGLES*>(CreateGLESGfxDevice(GetParam()));
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        Lumeric::EnsureShaderStateInitialized();
        backColor = device->CreateRenderColorSurface(TextureID(), kSize, kSize, 1, 1, kTexDim2D, 0, 0);
        backDepth = device->CreateRenderDepthSurface(TextureID(), kSize, kSize, 1, kTexDim2D, 2, 0);
        device->SetBackBufferColorDepthSurface(backColor, backDepth);
        target = device->CreateRenderColorSurface(TextureID(4402), kSize, kSize, 1, 1, kTexDim2D, 0, 0);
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
        device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    }
    void TearDown() override
    {
        if (device)
            device->EndFrame();
        for (Object* shader : shaders)
            DeleteObject(shader);
        if (device)
        {
            device->DestroyRenderSurface(&target);
            device->DestroyRenderSurface(&targetDepth);
            device->DestroyRenderSurface(&backColor);
            device->DestroyRenderSurface(&backDepth);
            DestroyRealGfxDevice();
        }
        SetGfxDevice(nullptr);
        InitializeGraphicsCaps();
        shell.reset();
    }

    /// The authored source built and read back as a loaded shader asset.
    Shader& LoadAuthored(const char* name)
    {
        std::ifstream in(std::string(ORVEX_SAMPLE_SHADERS) + "/" + name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        BuiltShader built;
        std::string error;
        EXPECT_TRUE(BuildShaderFromSource(text.str(), name, built, error)) << error;
        const transfertest::Bytes bytes = transfertest::Write(built.asset);
        auto* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemBaseObject, kCreateObjectDefault));
        shaders.push_back(shader);
        EXPECT_TRUE(transfertest::Read<StreamedBinaryReader>(bytes, *shader));
        shader->AwakeAfterLoadThreaded();
        shader->AwakeAfterLoad(0);
        return *shader;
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
    static void ExpectPixel(const std::vector<uint8_t>& pixels, int x, int y, const ColorRGBA32& expected,
                            const char* what)
    {
        const uint8_t* p = &pixels[(y * kSize + x) * 4];
        EXPECT_EQ(p[0], expected.r) << what << " at " << x << "," << y;
        EXPECT_EQ(p[1], expected.g) << what << " at " << x << "," << y;
        EXPECT_EQ(p[2], expected.b) << what << " at " << x << "," << y;
    }

    std::unique_ptr<TestShellGLES> shell;
    GfxDeviceGLES* device = nullptr;
    RenderSurfaceBase* backColor = nullptr;
    RenderSurfaceBase* backDepth = nullptr;
    RenderSurfaceBase* target = nullptr;
    RenderSurfaceBase* targetDepth = nullptr;
    std::vector<Object*> shaders;
    ShaderPassContext context;
};

TEST_P(BuiltinShadersMesaTest, ClearWithQuadClearsTheLeftHalfThroughTheClearShadersPasses)
{
    Shader& clear = LoadAuthored("Internal-Clear.shader");
    ASSERT_EQ(clear.GetActiveSubShaderPassCount(), 8);
    device->SetViewport({0, 0, kSize / 2, kSize});
    GraphicsHelper::ClearWithQuad(&clear, kGfxClearColor | kGfxClearDepth, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f),
                                  context);
    const std::vector<uint8_t> pixels = ReadPixels();
    for (int y : {1, kSize / 2, kSize - 2})
    {
        ExpectPixel(pixels, 1, y, ColorRGBA32(255, 128, 0, 255), "left half");
        ExpectPixel(pixels, kSize / 2 - 2, y, ColorRGBA32(255, 128, 0, 255), "left half");
        ExpectPixel(pixels, kSize / 2 + 1, y, ColorRGBA32(0, 0, 0, 255), "right half");
        ExpectPixel(pixels, kSize - 2, y, ColorRGBA32(0, 0, 0, 255), "right half");
    }

    // Pass 2 (depth only) leaves the colour as it is.
    device->SetViewport({kSize / 2, 0, kSize / 2, kSize});
    GraphicsHelper::ClearWithQuad(&clear, kGfxClearDepth, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), context);
    ExpectPixel(ReadPixels(), kSize - 2, kSize / 2, ColorRGBA32(0, 0, 0, 255), "depth-only clear");
}

TEST_P(BuiltinShadersMesaTest, TheErrorShaderDrawsMagenta)
{
    Shader& error = LoadAuthored("Internal-ErrorShader.shader");
    Lumeric::Pass* pass = error.GetActiveSubShaderPass(0);
    ASSERT_NE(pass, nullptr);
    device->SetViewport({0, 0, kSize, kSize});
    const ShaderChannelBindings* channels = pass->ApplyPass(0, nullptr, context, &error, 0);
    ASSERT_NE(channels, nullptr);
    device->SetProjectionMatrix(Matrix4x4f());
    device->SetViewMatrix(Matrix4x4f());
    device->SetWorldMatrix(Matrix4x4f());
    device->ImmediateBegin(kPrimitiveQuads, channels);
    device->ImmediateVertex(-0.5f, -0.5f, 0.0f);
    device->ImmediateVertex(-0.5f, 0.5f, 0.0f);
    device->ImmediateVertex(0.5f, 0.5f, 0.0f);
    device->ImmediateVertex(0.5f, -0.5f, 0.0f);
    device->ImmediateEnd();
    const std::vector<uint8_t> pixels = ReadPixels();
    ExpectPixel(pixels, kSize / 2, kSize / 2, ColorRGBA32(255, 0, 255, 255), "the quad");
    ExpectPixel(pixels, 2, 2, ColorRGBA32(0, 0, 0, 255), "outside the quad");
}

INSTANTIATE_TEST_SUITE_P(Levels, BuiltinShadersMesaTest, ::testing::Values(int(kGfxLevelES2), int(kGfxLevelES3)));
} // namespace

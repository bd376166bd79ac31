#pragma once
// Renderers drawn on Mesa's OpenGL ES 3 device into a small display surface: shaders built
// from their authored sources, a frame under an orthographic view down -z of the square from
// -1 to 1 (the camera at z = 5), and the pixels read back.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/GL/Tests/Support/GLTestContext.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/opengles/TestShellGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Renderers/Tests/RendererTestFixture.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/TransferTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

namespace renderertest
{
class RendererMesaTest : public RendererTest
{
protected:
    static constexpr int kSize = 32;
    static constexpr float kCameraDistance = 5.0f;

    void SetUp() override
    {
        RendererTest::SetUp();
        GLContext* context = AcquireSharedGLTestContext();
        ASSERT_NE(context, nullptr) << "Mesa's surfaceless EGL";
        m_Shell = std::make_unique<TestShellGLES>(context);
        InitializeGraphicsCaps();
        m_GLES = static_cast<GfxDeviceGLES*>(CreateGLESGfxDevice(kGfxLevelES3));
        ASSERT_NE(m_GLES, nullptr);
        SetGfxDevice(m_GLES);
        SetRealGfxDevice(m_GLES);
        m_Color = m_GLES->CreateRenderColorSurface(TextureID(4501), kSize, kSize, 1, 1, kTexDim2D, 0, 0);
        m_Depth = m_GLES->CreateRenderDepthSurface(TextureID(), kSize, kSize, 1, kTexDim2D, 2, 0);
        m_GLES->SetBackBufferColorDepthSurface(m_Color, m_Depth);
    }
    void TearDown() override
    {
        // The scene's objects go while the device that holds their buffers is still there.
        RendererTest::TearDown();
        if (m_GLES)
        {
            m_GLES->DestroyRenderSurface(&m_Color);
            m_GLES->DestroyRenderSurface(&m_Depth);
            DestroyRealGfxDevice();
        }
        SetGfxDevice(nullptr);
        InitializeGraphicsCaps();
        m_Shell.reset();
    }

    /// A shader of samples/Shaders, built and loaded as the player loads it.
    Shader& BuildSampleShader(const char* fileName)
    {
        std::ifstream in(std::string(ORVEX_SOURCE_ROOT) + "/samples/Shaders/" + fileName);
        std::stringstream text;
        text << in.rdbuf();
        BuiltShader built;
        std::string error;
        EXPECT_TRUE(BuildShaderFromSource(text.str(), fileName, built, error)) << error;
        const transfertest::Bytes bytes = transfertest::Write(built.asset);
        Shader& shader =
            Track(*static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemBaseObject, kCreateObjectDefault)));
        EXPECT_TRUE(transfertest::Read<StreamedBinaryReader>(bytes, shader));
        shader.AwakeAfterLoadThreaded();
        shader.AwakeAfterLoad(kDidLoadFromDisk);
        return shader;
    }

    /// The camera's world-to-camera matrix of every frame.
    static Matrix4x4f ViewMatrix()
    {
        Matrix4x4f view;
        view.SetTranslation(Vector3f(0, 0, -kCameraDistance));
        return view;
    }

    /// Begins a frame into the display surface, cleared, with the view and projection set.
    void BeginDraw()
    {
        m_GLES->BeginFrame();
        GfxRenderTargetSetup setup;
        std::memset(&setup, 0, sizeof(setup));
        setup.color[0] = m_Color;
        setup.colorCount = 1;
        setup.depth = m_Depth;
        setup.cubemapFace = -1;
        m_GLES->SetRenderTargets(setup);
        m_GLES->SetViewport({0, 0, kSize, kSize});
        m_GLES->Clear(kGfxClearAll, kClear, 1.0f, 0);
        Matrix4x4f projection;
        projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
        m_GLES->SetProjectionMatrix(projection);
        m_GLES->SetViewMatrix(ViewMatrix());
    }
    /// Reads the frame back (row 0 at the bottom) and ends it.
    std::vector<uint8_t> EndDraw()
    {
        ImageBuffer image(kSize, kSize, kTexFormatRGBA32);
        EXPECT_TRUE(m_GLES->ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
        m_GLES->EndFrame();
        std::vector<uint8_t> pixels(kSize * kSize * 4);
        for (int y = 0; y < kSize; ++y)
            std::memcpy(&pixels[y * kSize * 4], image.GetRowPtr(y), kSize * 4);
        return pixels;
    }
    static void ExpectPixel(const std::vector<uint8_t>& pixels, int x, int y, const ColorRGBAf& expected,
                            const char* what, float tolerance = 1.5f)
    {
        const uint8_t* p = &pixels[(y * kSize + x) * 4];
        const float channels[3] = {expected.r, expected.g, expected.b};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c], channels[c] * 255.0f, tolerance) << what << " at " << x << "," << y << " channel " << c;
    }

    static inline const ColorRGBAf kClear = ColorRGBAf(0.1f, 0.2f, 0.4f, 1.0f);

    std::unique_ptr<TestShellGLES> m_Shell;
    GfxDeviceGLES* m_GLES = nullptr;
    RenderSurfaceBase* m_Color = nullptr;
    RenderSurfaceBase* m_Depth = nullptr;
};
} // namespace renderertest

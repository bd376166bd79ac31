#pragma once
// Renderers drawn on Mesa's OpenGL ES 3 device into a small display surface: shaders built
// from their authored sources, a frame under an orthographic view down -z of the square from
// -1 to 1 (the camera at z = 5), and the pixels read back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Tests/opengles/MesaGLESDevice.h"
#include "Runtime/Renderers/Tests/RendererTestFixture.h"
#include "Runtime/Shaders/Tests/SampleShaderLoading.h"
#include "Runtime/Shaders/Shader.h"

namespace renderertest
{
class RendererMesaTest : public RendererTest, protected MesaGLESDevice
{
protected:
    static constexpr int kSize = 32;
    static constexpr float kCameraDistance = 5.0f;

    void SetUp() override
    {
        RendererTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartDevice(kGfxLevelES3, kSize, kSize));
        m_GLES = device;
    }
    void TearDown() override
    {
        // The scene's objects go while the device that holds their buffers is still there.
        RendererTest::TearDown();
        StopDevice();
    }

    /// A shader of samples/Shaders, built and loaded as the player loads it.
    Shader& BuildSampleShader(const char* fileName)
    {
        Shader& shader = Track(*static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemBaseObject, kCreateObjectDefault)));
        LoadBuiltShader(ReadSampleShaderSource(fileName), fileName, shader);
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
        m_GLES->SetRenderTargets(OneTarget(backColor, backDepth));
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
        std::vector<uint8_t> pixels = ReadPixels();
        m_GLES->EndFrame();
        return pixels;
    }
    /// Red, green and blue of a pixel against a float colour.
    static void ExpectPixel(const std::vector<uint8_t>& pixels, int x, int y, const ColorRGBAf& expected,
                            const char* what, float tolerance = 1.5f)
    {
        const uint8_t* p = &pixels[(y * kSize + x) * 4];
        const float channels[3] = {expected.r, expected.g, expected.b};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c], channels[c] * 255.0f, tolerance) << what << " at " << x << "," << y << " channel " << c;
    }

    static inline const ColorRGBAf kClear = ColorRGBAf(0.1f, 0.2f, 0.4f, 1.0f);

    GfxDeviceGLES* m_GLES = nullptr;
};
} // namespace renderertest

// A pooled render texture on Mesa at both levels: anti-aliasing 8 asked, drawn into with the
// device's test triangle, resolved by leaving, read into a Texture2D while active, encoded
// to PNG and decoded again: the interior matches the analytic triangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/GfxDevice/Tests/opengles/GlslTestShaders.h"
#include "Runtime/GfxDevice/Tests/opengles/MesaGLESDevice.h"
#include "Runtime/GfxDevice/Tests/opengles/TriangleWeights.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ProducedObjectsTest.h"

namespace
{
// The target's side in pixels. The projection in DrawTriangle spans the same range, so triangle
// coordinates and pixel positions share one scale.
constexpr int kSize = 128;

struct Vertex
{
    // DrawTriangle describes this layout to the device by hand, with the position at byte 0 and
    // the colour at byte 12, so a change here needs one there.
    float x, y, z;
    uint8_t rgba[4];
};
// The device tests' triangle at twice the size.
const Vertex kTriangle[] = {{8.6f, 9.2f, 0.0f, {255, 0, 0, 255}},
                            {120.4f, 22.8f, 0.0f, {0, 255, 0, 255}},
                            {43.4f, 116.2f, 0.0f, {0, 0, 255, 255}}};
// Passed to the device as fractions (64 becomes 64/255) and compared as bytes after decoding. The
// alpha of 255 matches the literal 1.0f in the Clear call.
const uint8_t kClear[4] = {64, 128, 32, 255};

// Runs once for each graphics level. MesaGLESDevice supplies the device and its buffers,
// ProducedObjectsTest the objects made with Make, and both must be wound down in the order
// TearDown keeps.
class RenderTextureMesaTest : public ProducedObjectsTest,
                              public ::testing::WithParamInterface<int>,
                              protected MesaGLESDevice
{
protected:
    static void SetUpTestSuite()
    {
        // Another suite in the same process may have registered either class already, so each is
        // looked up before it is registered. The derivation table is rebuilt only when something
        // was added.
        if (!Object::GetClassRTTI(ClassID(RenderTexture)) || !Object::GetClassRTTI(ClassID(Texture2D)))
        {
            if (!Object::GetClassRTTI(ClassID(RenderTexture)))
                RegisterClass_RenderTexture();
            if (!Object::GetClassRTTI(ClassID(Texture2D)))
                RegisterClass_Texture2D();
            Object::BuildDerivationTable();
        }
    }
    void SetUp() override
    {
        ConsoleCapture quiet;
        // A fatal assertion inside a helper returns from that helper only. The wrapper makes SetUp
        // stop as well, before the texture classes start without a device.
        ASSERT_NO_FATAL_FAILURE(StartDevice(GetParam(), kSize, kSize));
        InitializeClass_Texture();
        InitializeClass_RenderTexture();
    }
    void TearDown() override
    {
        // Without a device the class start-up in SetUp was not reached, so there is nothing to
        // undo. Otherwise the active target is left first, then the pool and the objects go, then
        // the classes, all while the device still runs.
        if (device)
        {
            RenderTexture::SetActive(nullptr);
            GetRenderTexturePool().Cleanup();
            ProducedObjectsTest::TearDown();
            CleanupClass_RenderTexture();
            CleanupClass_Texture();
        }
        StopDevice();
    }

    // Clears the active target and draws the triangle with the colour program.
    void DrawTriangle()
    {
        GpuProgramCreationHolder holder(nullptr, "Colour");
        GpuProgram* program = device->CreateGpuProgram(5, ReadGlslTestShader("color100.glsl").c_str(), &holder);
        ASSERT_NE(program, nullptr);
        KeepProgram(program);
        device->Clear(kGfxClearAll, ColorRGBAf(kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1.0f),
                      1.0f, 0);
        Matrix4x4f projection;
        // Maps 0 to 128 onto the full width and height of the target, so one unit in x or y is one
        // pixel.
        projection.SetOrtho(0.0f, float(kSize), 0.0f, float(kSize), -1.0f, 1.0f);
        device->SetProjectionMatrix(projection);
        device->SetViewMatrix(Matrix4x4f());
        device->SetWorldMatrix(Matrix4x4f());
        GpuProgramStages stages;
        stages.programs[kShaderVertex] = program;
        stages.params[kShaderVertex] = &holder.GetParams();
        std::vector<uint8_t> values;
        // The three words are appended byte by byte, 12 bytes in all. The vector has to be
        // complete before data() is taken below, since growing it may move the storage.
        for (int32_t word : {-1, 0, -1})
            values.insert(values.end(), reinterpret_cast<uint8_t*>(&word), reinterpret_cast<uint8_t*>(&word) + 4);
        const uint8_t* buffersByStage[kShaderTypeCount] = {nullptr, values.data()};
        device->SetShadersThreadable(stages, buffersByStage);
        VertexChannelsLayout layout = {};
        layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        layout.channels[kShaderChannelColor] = {0, 12, kChannelFormatColor, 4};
        VertexStreamSource stream;
        stream.buffer = MakeBuffer(false, kTriangle, sizeof(kTriangle));
        stream.stride = sizeof(Vertex);
        // With y up, vertices 0, 1, 2 run counter-clockwise, so this order draws the triangle
        // clockwise. The colours stay with their vertices, so the comparison in the test does not
        // depend on it.
        const uint16_t indices[] = {0, 2, 1};
        GfxBuffer* indexBuffer = MakeBuffer(true, indices, sizeof(indices));
        DrawBuffersRange range;
        range.indexCount = 3;
        range.vertexCount = 3;
        device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, device->GetVertexDeclaration(layout),
                            &holder.GetChannelBindings());
    }

};

TEST_P(RenderTextureMesaTest, APooledTextureKeepsTheTriangleThroughReadPixelsAndPNG)
{
    device->BeginFrame();
    RenderTexture* target = GetRenderTexturePool().GetTempBuffer(kSize, kSize, 2, 0, 0, 1, 8);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->IsCreated());
    // ES3 settles on 4 samples and ES2 on 1. A separate resolve surface is expected only with more
    // than one sample.
    const int expectedSamples = GetParam() == kGfxLevelES3 ? 4 : 1;
    EXPECT_EQ(target->GetColorSurface()->samples, expectedSamples) << "8 asked; the probed masks decide";
    EXPECT_EQ(target->GetResolveSurface() != nullptr, expectedSamples > 1);

    ASSERT_TRUE(RenderTexture::SetActive(target));
    EXPECT_EQ(RenderTexture::GetActive(), target);
    DrawTriangle();
    ASSERT_TRUE(RenderTexture::SetActive(nullptr)) << "leaving resolves";

    Texture2D& copy = Make<Texture2D>();
    ASSERT_TRUE(copy.InitTexture(kSize, kSize, kTexFormatARGB32, 0, 1, -1));
    // The target was left above so that it resolved. It becomes active again because ReadPixels
    // takes its pixels from the active target.
    ASSERT_TRUE(RenderTexture::SetActive(target));
    copy.ReadPixels(0, 0, 0, kSize, kSize, 0, 0, 0);
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    device->EndFrame();
    GetRenderTexturePool().ReleaseTempBuffer(target);

    dynamic_array<uint8_t> png(kMemTempAlloc);
    ASSERT_TRUE(copy.EncodeTo(png, 0, 100));
    PngDecoder decoder;
    ASSERT_TRUE(decoder.OpenMemory(png.data(), png.size()));
    ASSERT_EQ(decoder.GetWidth(), kSize);
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    // Decoded as RGBA, although the copy is ARGB, so that channel 0 to 3 line up with Vertex::rgba
    // and kClear.
    ASSERT_TRUE(decoder.Decode(pixels.data(), kSize * 4, 1, kTexFormatRGBA32));

    const Vertex& a = kTriangle[0];
    const Vertex& b = kTriangle[1];
    const Vertex& c = kTriangle[2];
    const float area = TriangleWeights::Area(a, b, c);
    int inside = 0, mismatches = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const TriangleWeights weights(a, b, c, x, y);
            const float least = weights.least;
            const uint8_t* pixel = &pixels[size_t(y * kSize + x) * 4];
            // Within a pixel of an edge the samples mix the two sides.
            const float edge = 1.5f / std::sqrt(area);
            // Alpha is 255 in all three vertices and in the clear colour, so channel 3 should be
            // opaque inside, outside and along the edges.
            for (int ch = 0; ch < 4; ++ch)
            {
                const float colour = weights.Colour(a, b, c, ch);
                float expected;
                if (std::fabs(least) < edge * 2.0f)
                {
                    // On an edge any mix of the two colours is accepted, with two levels to spare.
                    // With a triangle value of 200 over a clear value of 32, the range is 30 to
                    // 202.
                    const float lo = std::min(colour, float(kClear[ch])) - 2.0f;
                    const float hi = std::max(colour, float(kClear[ch])) + 2.0f;
                    // The counter sits behind the && and so rises only on a bad channel. The first
                    // five are described, the rest are just counted for the check after the loops.
                    if ((pixel[ch] < lo || pixel[ch] > hi) && ++mismatches <= 5)
                        ADD_FAILURE() << "edge pixel " << x << "," << y << " channel " << ch << ": " << int(pixel[ch]);
                    continue;
                }
                expected = least > 0.0f ? colour : float(kClear[ch]);
                // One level of rounding is allowed, and the extra 0.001 absorbs float error in the
                // expected value.
                if (std::fabs(float(pixel[ch]) - expected) > 1.0f + 1e-3f && ++mismatches <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << ch << ": " << int(pixel[ch])
                                  << " for " << expected;
            }
            inside += least > 0.0f;
        }
    EXPECT_EQ(mismatches, 0);
    // The triangle covers about 5745 pixels. This count comes from the weights alone and guards
    // against a comparison that found hardly any interior to check.
    EXPECT_GT(inside, 4000);
}

INSTANTIATE_TEST_SUITE_P(Levels, RenderTextureMesaTest, ::testing::Values(kGfxLevelES2, kGfxLevelES3));
} // namespace

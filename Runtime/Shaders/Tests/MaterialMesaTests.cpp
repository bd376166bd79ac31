// A material reaches the screen on Mesa: the built "Unlit/Color" with a colour applied with
// SetPass draws quads from the device's dynamic VBO, in a gamma-space project; a render node's
// held bundle keeps drawing the colour it was taken with.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GenericDynamicVBO.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/GfxDevice/Tests/opengles/MesaGLESDevice.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceLevelGLES.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Shaders/Tests/MaterialTestSupport.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

namespace
{
constexpr int kSize = 64;

class MaterialMesaTest : public MaterialTest, protected MesaGLESDevice
{
protected:
    void SetUp() override
    {
        MaterialTest::SetUp();
        SetGfxDevice(nullptr); // the fixture's null device gives way to GLES
        ASSERT_NO_FATAL_FAILURE(StartDevice(kGfxLevelES3, kSize, kSize));
    }
    void TearDown() override
    {
        // Shaders and materials go while the device that made their programs is alive.
        MaterialTest::TearDown();
        StopDevice();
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
        BeginFrameOnTarget(TextureID(4501));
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

    /// The pixel at clip-space x, y 0.
    void ExpectPixel(const std::vector<uint8_t>& pixels, float clipX, int r, int g, int b, const char* what) const
    {
        MesaGLESDevice::ExpectPixel(pixels, int((clipX * 0.5f + 0.5f) * kSize), kSize / 2,
                                    ColorRGBA32(uint8_t(r), uint8_t(g), uint8_t(b), 255), what, 1);
    }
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

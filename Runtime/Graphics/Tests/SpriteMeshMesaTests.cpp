// A ring sprite's tight mesh drawn on Mesa's OpenGL ES device with the texture program of
// the device's own tests: the picture's alpha is the texture's alpha mask.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Platform/GL/Tests/Support/GLTestContext.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/GfxDevice/Tests/opengles/TestShellGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Graphics/Tests/SpriteTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Renders a sprite's tight mesh through a real OpenGL ES device and compares the picture with the
// texture it came from, pixel by pixel. The sprite is built first, then MesaDevice replaces the
// global device and graphics caps for as long as it lives, and OneTextureValues packs the texture
// binding for the program. Drawing, capture and clean-up follow in that order, and the captured
// alpha is then checked against the texture's own bytes.
constexpr int kSize = 128;

/// The OpenGL ES device at level 2 over the executable's Mesa context, drawing into a
/// kSize x kSize display surface; the device in place before comes back afterwards.
class MesaDevice
{
public:
    // The previous device and caps are saved before anything is replaced. Either early return
    // leaves device null, which the caller has to check; the destructor restores the globals in
    // that case too.
    MesaDevice() : m_Previous(GetGfxDeviceUnchecked()), m_Caps(GetGraphicsCaps())
    {
        GLContext* context = AcquireSharedGLTestContext();
        if (!context)
            return;
        m_Shell = std::make_unique<TestShellGLES>(context);
        InitializeGraphicsCaps();
        ConsoleCapture quiet;
        device = static_cast<GfxDeviceGLES*>(CreateGLESGfxDevice(kGfxLevelES3));
        if (!device)
            return;
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        // Both surfaces have the texture's size, so one pixel of the back buffer stands for one
        // texel.
        m_Color = device->CreateRenderColorSurface(TextureID(), kSize, kSize, 1, 1, kTexDim2D, 0, 0);
        m_Depth = device->CreateRenderDepthSurface(TextureID(), kSize, kSize, 1, kTexDim2D, 2, 0);
        device->SetBackBufferColorDepthSurface(m_Color, m_Depth);
    }
    ~MesaDevice()
    {
        if (device)
        {
            // The surfaces go while the device that created them still exists.
            device->DestroyRenderSurface(&m_Color);
            device->DestroyRenderSurface(&m_Depth);
            DestroyRealGfxDevice();
        }
        // InitializeGraphicsCaps changed the global caps, so they are put back along with both
        // device pointers, even when no device was created.
        GetGraphicsCaps() = m_Caps;
        SetGfxDevice(m_Previous);
        SetRealGfxDevice(m_Previous);
    }
    MesaDevice(const MesaDevice&) = delete;
    MesaDevice& operator=(const MesaDevice&) = delete;

    GfxDeviceGLES* device = nullptr;

private:
    GfxDevice* m_Previous;
    GraphicsCaps m_Caps;
    // Members are destroyed after the destructor's body, so the shell outlives the device that is
    // torn down there.
    std::unique_ptr<TestShellGLES> m_Shell;
    RenderSurfaceBase* m_Color = nullptr;
    RenderSurfaceBase* m_Depth = nullptr;
};

/// The value buffer of a program with one texture and no other values.
std::vector<uint8_t> OneTextureValues(const GfxTextureBinding& texture)
{
    std::vector<uint8_t> buffer;
    // Raw bytes are appended with no padding between the parts: -1, 1, the binding, -1, which is
    // 12 bytes plus the size of the binding.
    auto append = [&](const void* data, size_t size) {
        buffer.insert(buffer.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    };
    const int32_t none = -1, one = 1;
    append(&none, 4);
    append(&one, 4);
    append(&texture, sizeof texture);
    append(&none, 4);
    return buffer;
}

// The alias gives these tests a suite name of their own while they keep SpriteTest's helpers.
typedef SpriteTest SpriteMeshMesaTest;

TEST_F(SpriteMeshMesaTest, ATightRingDrawnWithItsTextureReproducesTheAlphaMask)
{
    // The hole is 70 x 70 = 4900 pixels, above a quarter of the window (4096), so the tracer keeps
    // it. Its corners lie about 49.5 from the centre, well inside the disc's radius of 62, so
    // opaque pixels surround it on every side.
    auto hole = [](int x, int y) { return x >= 29 && x < 99 && y >= 29 && y < 99; };
    auto ring = Ring(64, 64, 62, 0);
    Texture2D& texture =
        MakeAlphaTexture(kSize, kSize, [&](int x, int y) -> uint8_t { return hole(x, y) ? 0 : ring(x, y); });
    // Pivot at the bottom-left corner, one pixel a unit: positions are texel coordinates.
    Sprite& sprite = Make<Sprite>();
    sprite.Initialize(&texture, Rectf(0, 0, kSize, kSize), Vector2f(0, 0), 1.0f, 0, 1, Vector4f(), false, nullptr);
    ASSERT_TRUE(sprite.GetRenderData().IsTightMesh());
    // The update comes before the references below are taken, because it can replace the shared
    // geometry with a copy.
    sprite.UpdateUVsIfDirty();
    const dynamic_array<SpriteVertex>& vertices = sprite.GetRenderData().GetSharedData().vertices;
    const dynamic_array<uint16_t>& indices = sprite.GetRenderData().GetSharedData().indices;
    ASSERT_FALSE(indices.empty());
    const uint8_t* texels = texture.GetSharedTextureData()->GetData().data();

    // Texture and sprite exist before the device is swapped; only their CPU-side vertices, indices
    // and texels are handed to the Mesa device.
    MesaDevice mesa;
    GfxDeviceGLES* device = mesa.device;
    ASSERT_NE(device, nullptr) << "Mesa's surfaceless EGL";
    std::ifstream file(std::string(ORVEX_GLSL_TEST_SHADERS) + "/texture100.glsl", std::ios::binary);
    const std::string source{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The stages and the draw call point into the holder's parameters and bindings, so it has to
    // outlive the draw.
    GpuProgramCreationHolder holder(nullptr, "Texture");
    GpuProgram* program = device->CreateGpuProgram(5, source.c_str(), &holder);
    ASSERT_NE(program, nullptr);
    // OneTextureValues packs exactly one binding, and entry 0 is read below.
    ASSERT_EQ(holder.GetParams().GetTextureParams().size(), 1u);

    // The test picks this id itself; upload, sampling, binding and deletion must all use the same
    // one.
    const TextureID id(5311);
    device->UploadTexture2D(id, kTexDim2D, texels, kSize * kSize * 4, kSize, kSize, kTexFormatRGBA32, 1, 0, 0, 0);
    GfxTextureSamplingParams sampling;
    sampling.filterMode = 0;
    sampling.wrapMode = 1;
    device->SetTextureParams(id, kTexDim2D, sampling);
    GfxTextureBinding binding;
    binding.textureUnit = holder.GetParams().GetTextureParams()[0].textureIndex;
    binding.texID = id;
    // The binding is copied byte by byte here, so its unit and id have to be set already.
    const std::vector<uint8_t> values = OneTextureValues(binding);

    device->BeginFrame();
    device->SetViewport(RectInt{0, 0, kSize, kSize});
    // Pixels that no triangle touches keep alpha 0, which is what the mask holds outside the disc
    // and in the hole.
    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    Matrix4x4f projection;
    // 128 units span 128 pixels, so a vertex at (32, 96) lands on that pixel corner and each pixel
    // centre samples the centre of its own texel.
    projection.SetOrtho(0.0f, float(kSize), 0.0f, float(kSize), -1.0f, 1.0f);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(Matrix4x4f());
    device->SetWorldMatrix(Matrix4x4f());
    GfxRasterState bothSides;
    // With culling off the winding does not matter; the generator emits the triangulator's indices
    // in reverse.
    bothSides.cullMode = kCullOff;
    device->SetRasterState(device->CreateRasterState(bothSides));
    GpuProgramStages stages;
    stages.programs[kShaderVertex] = program;
    stages.params[kShaderVertex] = &holder.GetParams();
    const uint8_t* buffersByStage[kShaderTypeCount] = {nullptr, values.data()};
    device->SetShadersThreadable(stages, buffersByStage);

    GfxBuffer* vertexBuffer = device->CreateVertexBuffer();
    device->UpdateBuffer(vertexBuffer, kGfxBufferModeImmutable, 0, uint32_t(vertices.size() * sizeof(SpriteVertex)),
                         vertices.data());
    GfxBuffer* indexBuffer = device->CreateIndexBuffer();
    device->UpdateBuffer(indexBuffer, kGfxBufferModeImmutable, 0, uint32_t(indices.size() * 2), indices.data());
    VertexStreamSource stream;
    stream.buffer = vertexBuffer;
    stream.stride = sizeof(SpriteVertex);
    DrawBuffersRange range;
    range.indexCount = uint32_t(indices.size());
    range.vertexCount = uint32_t(vertices.size());
    VertexChannelsLayout layout = {};
    // The offsets mirror SpriteVertex: three position floats fill 12 bytes, then the two UV floats
    // follow.
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelTexCoord0] = {0, 12, kChannelFormatFloat, 2};
    device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, device->GetVertexDeclaration(layout),
                        &holder.GetChannelBindings());
    std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
    // The capture is taken inside the frame. A failure is only recorded, so the deletions below
    // still run while the device is alive.
    EXPECT_TRUE(device->CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
    device->EndFrame();
    device->DeleteBuffer(vertexBuffer);
    device->DeleteBuffer(indexBuffer);
    device->DeleteTexture(id);
    device->DestroyGpuProgram(program);

    // A pixel may differ only beside the outline, where a neighbour's alpha differs from its own.
    auto alpha = [&](int x, int y) { return texels[(size_t(y) * kSize + x) * 4 + 3]; };
    // Looks at the 3 x 3 block around a pixel. At (28, 50) the neighbour (29, 50) lies in the
    // hole, so the pixel counts as outline; at (27, 50) the whole block is opaque, so it does not.
    auto onOutline = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < kSize && ny < kSize && alpha(nx, ny) != alpha(x, y))
                    return true;
            }
        return false;
    };
    int opaque = 0, opaqueTexels = 0, away = 0, beside = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const uint8_t drawn = pixels[(size_t(y) * kSize + x) * 4 + 3];
            opaque += drawn == 255;
            opaqueTexels += alpha(x, y) == 255;
            // The conditional picks which of the two counters is incremented.
            if (drawn != alpha(x, y))
                ++(onOutline(x, y) ? beside : away);
        }
    EXPECT_EQ(away, 0) << beside << " pixels differ beside the outline";
    // Guards against a nearly empty mask: disc minus hole is roughly 7200 texels, against a limit
    // of 5461.
    EXPECT_GT(opaqueTexels, kSize * kSize / 3);
    // A differing pixel shifts the opaque count by at most one, so the number beside the outline
    // is the largest gap allowed.
    EXPECT_NEAR(opaque, opaqueTexels, beside) << "the ring was drawn";
}
} // namespace

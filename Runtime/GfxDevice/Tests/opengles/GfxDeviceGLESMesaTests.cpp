// The OpenGL ES device on Mesa at both levels, made by its factory on the shell's context: the
// device line, a clear of the back buffer read back by rectangle, a render surface cleared
// and read into an image, resolves and grabs, and a present that hands the frame's
// statistics to the shell.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Tests/opengles/MesaGLESDevice.h"
#include "Runtime/GfxDevice/opengles/VertexInputGLES.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Runs the whole device against a real GL implementation, once for each level given as the test
// parameter. A test draws or clears through the device interface and checks the pixels or
// statistics that come back, so it covers what a recorded call list cannot show. StartDevice() and
// StopDevice() come from MesaGLESDevice and bracket each test; colours are compared exactly, byte
// by byte.
class GfxDeviceGLESMesaTest : public ::testing::TestWithParam<int>, protected MesaGLESDevice
{
protected:
    void SetUp() override
    {
        // The device line is printed during start-up, so the capture has to be in place before
        // StartDevice(). The text is kept for the test that looks for it.
        ConsoleCapture console;
        // The display's buffers: a 64 x 32 colour and depth pair.
        StartDevice(GetParam(), 64, 32);
        initText = console.GetText();
    }
    void TearDown() override { StopDevice(); }
    static void ExpectColor(const uint8_t* pixel, const uint8_t (&rgba)[4], const char* what)
    {
        // Exact equality works because the clears round to the nearest byte: 0.5 gives 127.5 and
        // so 128, 0.25 gives 63.75 and so 64, 0.75 gives 191.25 and so 191.
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(pixel[c], rgba[c]) << what << " channel " << c;
    }

    std::string initText;
};

TEST_P(GfxDeviceGLESMesaTest, InitPrintsTheVersionOfItsLevel)
{
    const char* expected = GetParam() == kGfxLevelES2 ? "OPENGL LOG: Creating OpenGL ES 2.0 graphics device\n"
                                                      : "OPENGL LOG: Creating OpenGL ES 3.2 graphics device\n";
    EXPECT_NE(initText.find(expected), std::string::npos) << initText;
    EXPECT_EQ(device->GetRenderer(), GetParam() == kGfxLevelES2 ? kGfxRendererOpenGLES20 : kGfxRendererOpenGLES3x);
}

TEST_P(GfxDeviceGLESMesaTest, AClearedBackBufferReadsBackByRectangle)
{
    device->BeginFrame();
    device->Clear(kGfxClearAll, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f), 1.0f, 0);
    // A colour write mask of zero must not keep the clear from writing colour.
    GfxBlendState noColor;
    // glClear obeys the colour mask in GL, so the device has to open the mask for the clear below.
    // The scissor, by contrast, must still limit it to the 8 x 8 corner.
    noColor.renderTargetWriteMask = 0;
    device->SetBlendState(device->CreateBlendState(noColor));
    const RectInt corner = {0, 0, 8, 8};
    device->SetScissorRect(corner);
    device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    device->DisableScissor();

    std::vector<uint8_t> pixels(4 * 6 * 4, 0);
    // The rectangle covers x 10 to 13 and y 20 to 25, outside the corner, so it must still show
    // the first clear. A swapped x and y or a wrong row length would show up in the 96 bytes.
    ASSERT_TRUE(device->CaptureScreenshot(10, 20, 4, 6, pixels.data()));
    for (size_t i = 0; i < pixels.size(); i += 4)
        ExpectColor(&pixels[i], {255, 128, 64, 255}, "cleared");
    uint8_t corner0[4] = {};
    device->CaptureScreenshot(0, 0, 1, 1, corner0);
    ExpectColor(corner0, {0, 0, 255, 255}, "scissored clear");
    device->EndFrame();
}

TEST_P(GfxDeviceGLESMesaTest, ARenderSurfaceIsClearedAndReadIntoAnImage)
{
    RenderSurfaceBase* color =
        device->CreateRenderColorSurface(TextureID(4242), 16, 8, 1, 1, kTexDim2D, 0 /* ARGB32 */, 0);
    RenderSurfaceBase* depth = device->CreateRenderDepthSurface(TextureID(), 16, 8, 1, kTexDim2D, 2, 0);
    // With this flag set the surface would have no GL storage, and the clear and read below would
    // prove nothing.
    ASSERT_FALSE(color->flags & kSurfaceCreateNoPlatformObject);
    device->BeginFrame();
    device->SetRenderTargets(OneTarget(color, depth));
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), color);
    device->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0.0f, 1.0f, 0.0f, 0.5f), 1.0f, 0);

    ImageBuffer image(16, 8, kTexFormatRGBA32);
    // The image has the size of the surface, so each pixel is compared. The alpha of 0.5 comes
    // back as 128, which shows that the target really stores alpha.
    ASSERT_TRUE(device->ReadbackImage(image, 0, 0, 16, 8, 0, 0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ExpectColor(image.GetRowPtr(y) + x * 4, {0, 255, 0, 128}, "render surface");
    device->EndFrame();
    // The call takes the address of the pointer and sets it to null, which the last check confirms
    // for the colour surface.
    device->DestroyRenderSurface(&color);
    device->DestroyRenderSurface(&depth);
    EXPECT_EQ(color, nullptr);
}

TEST_P(GfxDeviceGLESMesaTest, AnARGBReadRotatesEveryPixelItCoversAndNoOther)
{
    // 37 x 5 is 185 pixels: every vector width leaves a tail. The wider image takes the read
    // at an offset, in rows longer than the read.
    RenderSurfaceBase* color = device->CreateRenderColorSurface(TextureID(4243), 37, 5, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceBase* depth = device->CreateRenderDepthSurface(TextureID(), 37, 5, 1, kTexDim2D, 2, 0);
    device->BeginFrame();
    device->SetRenderTargets(OneTarget(color, depth));
    // In RGBA bytes this is 255, 128, 64, 191. An ARGB image stores alpha first, so the expected
    // pixel is 191, 255, 128, 64. The four values differ, so a wrong rotation cannot pass.
    device->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(1.0f, 0.5f, 0.25f, 0.75f), 1.0f, 0);
    struct Case
    {
        int imageWidth, imageHeight, destX, destY;
    };
    // The second case puts the 37 x 5 read at (2, 1) in a 40 x 7 image. It covers columns 2 to 38
    // and rows 1 to 5, leaving a border on all four sides.
    for (const Case& c : {Case{37, 5, 0, 0}, Case{40, 7, 2, 1}})
    {
        ImageBuffer image(c.imageWidth, c.imageHeight, kTexFormatARGB32);
        // The filler shows writes outside the read. 0xEE occurs in no channel of the expected
        // colour, so an untouched pixel and a written one cannot be confused.
        for (int y = 0; y < c.imageHeight; ++y)
            std::memset(image.GetRowPtr(y), 0xEE, size_t(c.imageWidth) * 4);
        ASSERT_TRUE(device->ReadbackImage(image, 0, 0, 37, 5, c.destX, c.destY));
        for (int y = 0; y < c.imageHeight; ++y)
            for (int x = 0; x < c.imageWidth; ++x)
            {
                const bool inside = x >= c.destX && x < c.destX + 37 && y >= c.destY && y < c.destY + 5;
                const std::string where = std::to_string(c.imageWidth) + " wide at " + std::to_string(x) + "," +
                                          std::to_string(y);
                if (inside)
                    ExpectColor(image.GetRowPtr(y) + x * 4, {191, 255, 128, 64}, where.c_str());
                else
                    ExpectColor(image.GetRowPtr(y) + x * 4, {0xEE, 0xEE, 0xEE, 0xEE}, where.c_str());
            }
    }
    device->EndFrame();
    device->DestroyRenderSurface(&color);
    device->DestroyRenderSurface(&depth);
}

TEST_P(GfxDeviceGLESMesaTest, AnRGB24ReadPacksEveryPixelItCoversAndNoOther)
{
    // Columns 5 to 21 in a second colour, so that a pixel packed into the wrong place shows;
    // 37 wide leaves a tail after every step of sixteen. The wider image is written at an
    // offset in rows longer than the read.
    struct Case
    {
        int readWidth, readHeight, imageWidth, imageHeight, destX, destY;
    };
    // The third case is a larger read without an offset; its width of 300 leaves 12 pixels after
    // the last full step of sixteen.
    for (const Case& c : {Case{37, 5, 37, 5, 0, 0}, Case{37, 5, 40, 7, 2, 1}, Case{300, 120, 300, 120, 0, 0}})
    {
        RenderSurfaceBase* color =
            device->CreateRenderColorSurface(TextureID(4244), c.readWidth, c.readHeight, 1, 1, kTexDim2D, 0, 0);
        RenderSurfaceBase* depth =
            device->CreateRenderDepthSurface(TextureID(), c.readWidth, c.readHeight, 1, kTexDim2D, 2, 0);
        device->BeginFrame();
        device->SetRenderTargets(OneTarget(color, depth));
        device->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(1.0f, 0.5f, 0.25f, 0.75f), 1.0f, 0);
        // The scissor starts at 5 and is 17 wide, so it ends before column 22. This matches the
        // range used for the second colour in the check below.
        device->SetScissorRect(RectInt{5, 0, 17, c.readHeight});
        device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.25f, 1.0f, 1.0f), 1.0f, 0);
        device->DisableScissor();
        ImageBuffer image(c.imageWidth, c.imageHeight, kTexFormatRGB24);
        for (int y = 0; y < c.imageHeight; ++y)
            std::memset(image.GetRowPtr(y), 0xEE, size_t(c.imageWidth) * 3);
        ASSERT_TRUE(device->ReadbackImage(image, 0, 0, c.readWidth, c.readHeight, c.destX, c.destY));
        int wrong = 0;
        for (int y = 0; y < c.imageHeight; ++y)
            for (int x = 0; x < c.imageWidth; ++x)
            {
                // Image coordinates are turned into read coordinates first, because the colour
                // bands are fixed to the surface and not to the place in the image.
                const int readX = x - c.destX, readY = y - c.destY;
                const bool inside = readX >= 0 && readX < c.readWidth && readY >= 0 && readY < c.readHeight;
                const bool second = readX >= 5 && readX < 22;
                const uint8_t expected[3] = {uint8_t(!inside ? 0xEE : second ? 0 : 255),
                                             uint8_t(!inside ? 0xEE : second ? 64 : 128),
                                             uint8_t(!inside ? 0xEE : second ? 255 : 64)};
                // The counter goes up for each wrong pixel, since it is reached only when the
                // comparison differs, but just the first three are printed. A broken row would
                // otherwise flood the log; the total is checked afterwards.
                if (std::memcmp(image.GetRowPtr(y) + x * 3, expected, 3) != 0 && wrong++ < 3)
                    ADD_FAILURE() << c.imageWidth << " wide: pixel " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0) << c.imageWidth << "x" << c.imageHeight;
        device->EndFrame();
        device->DestroyRenderSurface(&color);
        device->DestroyRenderSurface(&depth);
    }
}

TEST_P(GfxDeviceGLESMesaTest, ResolvesAndGrabsLandInTheirTextures)
{
    const bool multisample = GetGraphicsCaps().hasMultiSampleRenderTextures; // level 2 only
    // The source has four samples where the caps allow it and one otherwise. It needs no texture
    // ID, as it is read only through the resolve and the grab.
    RenderSurfaceBase* source =
        device->CreateRenderColorSurface(TextureID(), 16, 16, multisample ? 4 : 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceBase* resolved = device->CreateRenderColorSurface(TextureID(4301), 16, 16, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceBase* grabbed = device->CreateRenderColorSurface(TextureID(4302), 16, 16, 1, 1, kTexDim2D, 0, 0);
    GfxRenderTargetSetup setup = OneTarget(source);
    device->BeginFrame();
    device->SetRenderTargets(setup);
    device->Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    device->ResolveColorSurface(source, resolved);
    // The source is still the render target here, and the grab copies from the current target.
    // Changing targets before this line would grab something else.
    device->GrabIntoRenderTexture(grabbed, nullptr, 0, 0, 16, 16);
    // Without multisampled surfaces (level 1 on Mesa) there is nothing to resolve.
    for (RenderSurfaceBase* target : {multisample ? resolved : grabbed, grabbed})
    {
        setup.color[0] = target;
        device->SetRenderTargets(setup);
        ImageBuffer image(16, 16, kTexFormatRGBA32);
        ASSERT_TRUE(device->ReadbackImage(image, 0, 0, 16, 16, 0, 0));
        ExpectColor(image.GetRowPtr(8) + 8 * 4, {255, 0, 255, 255}, target == resolved ? "resolved" : "grabbed");
    }
    device->EndFrame();
    // The loop variable is a copy, so the null goes into the copy. The three pointers above must
    // not be used after this line.
    for (RenderSurfaceBase* surface : {source, resolved, grabbed})
        device->DestroyRenderSurface(&surface);
}

TEST_P(GfxDeviceGLESMesaTest, PresentHandsTheFramesDrawCountsToTheShell)
{
    GfxBuffer* vertices = device->CreateVertexBuffer();
    // Three vertices of 12 bytes, which is three floats each and matches the stride and the three
    // components declared below. All-zero positions are enough, because the test looks at counts
    // and not at pixels.
    const std::vector<uint8_t> zeros(3 * 12, 0);
    device->UpdateBuffer(vertices, kGfxBufferModeImmutable, 0, uint32_t(zeros.size()), zeros.data());
    VertexStreamSource stream;
    stream.buffer = vertices;
    stream.stride = 12;
    VertexDeclarationGLES declaration{};
    declaration.layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    ShaderChannelBindings bindings;
    bindings.Bind(kShaderChannelVertex, 0);
    DrawBuffersRange range;
    range.vertexCount = 3;

    const int before = TestShellGLES::Presents();
    device->BeginFrameStats();
    device->BeginFrame();
    device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    // With no index buffer the range's vertexCount is what is drawn. Two draws of one triangle
    // give 2 calls, 2 batches, 2 triangles and 6 vertices in the statistics handed over at the
    // present.
    device->DrawBuffers(nullptr, &stream, 1, &range, 1, &declaration, &bindings);
    device->DrawBuffers(nullptr, &stream, 1, &range, 1, &declaration, &bindings);
    device->EndFrame();
    device->PresentFrame();
    EXPECT_EQ(TestShellGLES::Presents(), before + 1);
    EXPECT_EQ(TestShellGLES::LastStats().drawCalls, 2);
    EXPECT_EQ(TestShellGLES::LastStats().batches, 2);
    EXPECT_EQ(TestShellGLES::LastStats().triangles, 2u);
    EXPECT_EQ(TestShellGLES::LastStats().vertices, 6);
    device->DeleteBuffer(vertices);
}

INSTANTIATE_TEST_SUITE_P(Levels, GfxDeviceGLESMesaTest, ::testing::Values(int(kGfxLevelES2), int(kGfxLevelES3)),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // The names give the suites readable endings in place of the raw
                             // parameter index.
                             return info.param == kGfxLevelES2 ? "Level1" : "Level2";
                         });

// Starts the device at the ES 3 level alone, with a back buffer of 4 x 4 since nothing is drawn to
// it.
class ComputeGLESMesaTest : public ::testing::Test, protected MesaGLESDevice
{
protected:
    void SetUp() override
    {
        ConsoleCapture console;
        StartDevice(kGfxLevelES3, 4, 4);
    }
    void TearDown() override { StopDevice(); }
};

TEST_F(ComputeGLESMesaTest, ADispatchWritesAComputeBufferThatReadsBackAfterItsBarrier)
{
    // The ES 3.2 context runs compute shaders, though the caps probe only counts the desktop
    // extension names: the device's own path is what is under test here.
    GetGraphicsCaps().hasComputeShaders = true;
    // Each group runs 4 invocations, so the 2 groups dispatched below write indices 0 to 7,
    // exactly the 8 elements of 4 bytes in the buffer. The values run 1, 4, 7 up to 22, and none
    // is zero, so an unwritten element shows.
    const char source[] = "#version 310 es\n"
                          "layout(local_size_x = 4) in;\n"
                          "layout(std430, binding = 1) buffer Values { uint values[]; };\n"
                          "void main() { values[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x * 3u + 1u; }\n";
    // The length leaves out the terminating null of the array.
    void* program = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), sizeof(source) - 1);
    ASSERT_NE(program, nullptr);
    const ComputeBufferID id(41);
    device->CreateComputeBuffer(id, 8, 4, 0);
    // The second field is the binding and must equal the shader's binding = 1. The two -1 values
    // mean that the buffer has no atomic counter.
    const GfxComputeBufferBinding write = {id.m_ID, 1, -1, -1};
    device->UpdateComputeResources(0, nullptr, 0, nullptr, 1, &write);
    device->DispatchComputeProgram(program, 2, 1, 1);
    uint32_t values[8] = {};
    device->GetComputeBufferData(id, values, sizeof(values));
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(values[i], i * 3 + 1) << i;
    device->DestroyComputeBuffer(id);
    device->DestroyComputeProgram(program);
}
} // namespace

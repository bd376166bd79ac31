// The OpenGL ES device on Mesa. BM_GLESEmptyFrame runs one empty 640x480 frame: BeginFrame,
// a full clear, EndFrame and PresentFrame, whose present callback reads the display back as
// the shell's present does. The reference makes the same GL calls raw on a framebuffer of
// the same storage: bind, clear, invalidate depth and stencil, glReadPixels. Both report the
// alpha of the first pixel they read.
//
// BM_GLESDrawSubmission draws 2,000 textured 6-index quads a frame through the device with a
// GLSL program: a new world matrix (so a new MVP) every draw, and every fourth draw a blend
// change or a texture change in turn; the frame ends with glFinish. The reference draws the
// same quads with the same GL program, buffers and textures, making only the GL calls that
// change: the MVP uniform, the blend switch or the texture bind, and the draw. Both report
// one pixel of the frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/BenchDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/GfxDevice/opengles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"

namespace
{
// Times the GLES device layer against hand-written GL for two workloads, an empty frame and a
// frame of many small draws. One lazily built Bench owns the device for the whole process, and one
// lazily built QuadScene holds the program, buffers, textures and blend states that both draw
// loops share. Each reference runs on the device's own context through its entry point table, so
// it has to end with InvalidateState, or the device would go on filtering calls against bindings
// that have changed. Counters carry a value read back from the rendered result, so a pair can be
// compared for output as well as time.
constexpr int kWidth = 640, kHeight = 480;

// Owns the device and the buffer that a present reads into. A null device means GL did not start,
// and the benchmarks test for that before touching anything else.
struct Bench
{
    GfxDeviceGLES* device = nullptr;
    // Tightly packed RGBA8, 640 * 480 * 4 = 1,228,800 bytes, which is exactly what the
    // glReadPixels in ReadDisplay writes.
    std::vector<uint8_t> presented = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4);

    static inline Bench* s_Running = nullptr; ///< for the shell's callbacks, set before the device starts

    Bench()
    {
        // This has to come before the start call: the callback captures nothing and can reach this
        // object only through the static.
        s_Running = this;
        device = StartBenchDeviceGLES(kWidth, kHeight, [](const OrvexFrameStats*) { s_Running->ReadDisplay(); });
    }
    // The first call starts the device; later calls return the same object, so the start cost
    // stays out of the timed loops.
    static Bench& Get()
    {
        static Bench bench;
        return bench;
    }
    void ReadDisplay()
    {
        ApiLayerGLES& api = device->Api();
        // The bind goes through the API layer rather than the raw table, so the layer's record of
        // the read framebuffer stays in step with GL.
        api.BindFramebuffer(kGLESReadFramebuffer, device->Framebuffers().DefaultFramebuffer());
        api.gl.glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, presented.data());
    }
};

void BM_GLESEmptyFrame(benchmark::State& state)
{
    GfxDeviceGLES* device = Bench::Get().device;
    if (!device)
    {
        state.SkipWithError("no GL");
        return;
    }
    const ColorRGBAf black(0.0f, 0.0f, 0.0f, 1.0f);
    for (auto _ : state)
    {
        device->BeginFrame();
        device->Clear(kGfxClearAll, black, 1.0f, 0);
        device->EndFrame();
        device->PresentFrame();
    }
    // Byte 3 is the alpha of the first pixel. It is filled by the present callback, not by this
    // function, so it shows that the last PresentFrame did reach ReadDisplay.
    state.counters["alpha0"] = double(Bench::Get().presented[3]);
}
BENCHMARK(BM_GLESEmptyFrame)->Unit(benchmark::kMicrosecond);

void BM_GLESEmptyFrame_Reference(benchmark::State& state)
{
    GfxDeviceGLES* device = Bench::Get().device;
    if (!device)
    {
        state.SkipWithError("no GL");
        return;
    }
    GLESEntryPoints& gl = device->Api().gl;
    GLuint framebuffer = 0, renderbuffers[2] = {};
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glGenRenderbuffers(2, renderbuffers);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    // Depth and stencil share one packed renderbuffer, attached once at the combined attachment
    // point, yet the invalidate below names the two aspects separately.
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    const GLenum discard[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    // Clear values and write masks are context state that lasts across iterations, so they are set
    // once outside the timing. The masks matter because glClear obeys them: a colour or depth mask
    // left off by earlier device work would leave that buffer uncleared.
    gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.glClearDepthf(1.0f);
    gl.glClearStencil(0);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glDepthMask(GL_TRUE);
    for (auto _ : state)
    {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, 2, discard);
        gl.glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    // The clear alpha of 1.0 is stored as 255 in the RGBA8 renderbuffer, so 255 is the expected
    // value here.
    state.counters["alpha0"] = double(pixels[3]);
    gl.glDeleteFramebuffers(1, &framebuffer);
    gl.glDeleteRenderbuffers(2, renderbuffers);
    // The device's cached bindings no longer hold.
    device->InvalidateState();
}
// reference: the same GL calls raw: bind, clear, invalidate, glReadPixels
BENCHMARK(BM_GLESEmptyFrame_Reference)->Unit(benchmark::kMicrosecond);

constexpr int kDrawsPerFrame = 2000;
constexpr float kQuadSize = 8.0f;

// One source holds both stages, selected by the VERTEX and FRAGMENT defines. The fragment stage
// multiplies alpha by 0.5, so with alpha blending on a quad mixes half and half with what lies
// beneath, and the blend switch changes the picture.
const char kQuadShader[] = "varying highp vec2 uv;\n"
                           "#ifdef VERTEX\n"
                           "attribute vec4 _glesVertex;\n"
                           "attribute vec4 _glesMultiTexCoord0;\n"
                           "uniform highp mat4 glstate_matrix_mvp;\n"
                           "void main() { uv = _glesMultiTexCoord0.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
                           "#endif\n"
                           "#ifdef FRAGMENT\n"
                           "precision mediump float;\n"
                           "uniform sampler2D _MainTex;\n"
                           "void main() { gl_FragColor = texture2D(_MainTex, uv) * vec4(1.0, 1.0, 1.0, 0.5); }\n"
                           "#endif\n";

// What both loops draw with: one program, one quad's buffers, two textures and two blends.
struct QuadScene
{
    // Filled by CreateGpuProgram with the parameters and channel bindings that the draw loop and
    // MVPLocation read later, so it must live as long as the program is in use.
    GpuProgramCreationHolder holder;
    GlslGpuProgramGLES* program = nullptr;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    TextureID textures[2] = {TextureID(7101), TextureID(7102)};
    const DeviceBlendState* blends[2] = {};
    Matrix4x4f projection;
    int width = 0, height = 0;

    explicit QuadScene(GfxDeviceGLES& device)
    {
        program = static_cast<GlslGpuProgramGLES*>(device.CreateGpuProgram(5, kQuadShader, &holder));
        const float s = kQuadSize;
        // Each vertex is x, y, z, u, v: five floats, 20 bytes, with the texture coordinates at
        // byte 12. The channel layout, the stream stride and the raw glVertexAttribPointer calls
        // all repeat these numbers and have to change together.
        const float quad[] = {0, 0, 0, 0, 0, s, 0, 0, 1, 0, s, s, 0, 1, 1, 0, s, 0, 0, 1};
        // Triangles 0-2-1 and 0-3-2 both run counterclockwise with y up, so the two halves of the
        // quad face the same way.
        const uint16_t order[] = {0, 2, 1, 0, 3, 2};
        vertices = device.CreateVertexBuffer();
        device.UpdateBuffer(vertices, kGfxBufferModeImmutable, 0, sizeof(quad), quad);
        indices = device.CreateIndexBuffer();
        device.UpdateBuffer(indices, kGfxBufferModeImmutable, 0, sizeof(order), order);
        VertexChannelsLayout layout = {};
        layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        layout.channels[kShaderChannelTexCoord0] = {0, 12, kChannelFormatFloat, 2};
        declaration = device.GetVertexDeclaration(layout);
        for (int t = 0; t < 2; ++t)
        {
            uint8_t texels[4 * 4 * 4];
            for (int i = 0; i < 16; ++i)
            {
                // A checkerboard: i / 4 shifts the pattern by one on each row, and t swaps the two
                // colours between the textures. For t = 0, texel 0 gives 0 and value 40, texel 1
                // gives 1 and value 255, and texel 4 gives 4 + 1 = 5 and value 255.
                const uint8_t value = uint8_t(((i + i / 4 + t) & 1) ? 255 : 40);
                const uint8_t rgba[4] = {value, uint8_t(255 - value), 128, 255};
                std::memcpy(texels + i * 4, rgba, 4);
            }
            device.UploadTexture2D(textures[t], kTexDim2D, texels, sizeof(texels), 4, 4, kTexFormatRGBA32, 1, 0, 0,
                                   0);
            GfxTextureSamplingParams sampling;
            sampling.filterMode = 0;
            device.SetTextureParams(textures[t], kTexDim2D, sampling);
        }
        // Entry 0 is the default state, which the reference treats as blending off; entry 1 is
        // ordinary source-alpha blending. The draw loops depend on this order.
        blends[0] = device.CreateBlendState(GfxBlendState());
        GfxBlendState alpha;
        alpha.srcBlend = alpha.srcBlendAlpha = kBlendSrcAlpha;
        alpha.dstBlend = alpha.dstBlendAlpha = kBlendOneMinusSrcAlpha;
        blends[1] = device.CreateBlendState(alpha);
        width = kWidth;
        height = kHeight;
        projection.SetOrtho(0.0f, float(width), 0.0f, float(height), -1.0f, 1.0f);
    }
    bool Valid() const { return program && program->IsSupported(); }
    // The place of draw i: quads in rows across the display.
    Matrix4x4f World(int i) const
    {
        // With 8-pixel quads a row holds 640 / 8 = 80 and the display 480 / 8 = 60 rows. Draw 85
        // lands in column 5 of row 1, at (40, 8). The 2,000 draws fill 25 rows, so no two quads
        // overlap within a frame.
        const int perRow = int(float(width) / kQuadSize);
        Matrix4x4f world;
        // Only the translation column is written; the rest relies on a default-constructed matrix
        // being the identity, as the view matrix in the draw loop does too.
        world.Get(0, 3) = float(i % perRow) * kQuadSize;
        world.Get(1, 3) = float((i / perRow) % int(float(height) / kQuadSize)) * kQuadSize;
        return world;
    }
    // The uniform location the device itself uses for the combined matrix, so the raw loop writes
    // the same uniform.
    int MVPLocation() { return holder.GetParams().GetPerDrawMatrixSlot(kShaderMatMVP).location; }
};

// Built on the first call and kept for the life of the process, so both benchmarks draw with the
// same objects. The first device passed decides the outcome for good: a null one leaves the scene
// null. A program that failed to build also yields null, and the callers then skip.
QuadScene* Scene(GfxDeviceGLES* device)
{
    static QuadScene* scene = device ? new QuadScene(*device) : nullptr;
    return scene && scene->Valid() ? scene : nullptr;
}

double ReadPixel(GfxDeviceGLES* device)
{
    uint8_t pixel[4] = {};
    device->CaptureScreenshot(2, 2, 1, 1, pixel);
    // Packs red and green into one exact number: red 40 and green 215 give 40 + 256 * 215 = 55080.
    return double(pixel[0]) + 256.0 * double(pixel[1]);
}

void BM_GLESDrawSubmission(benchmark::State& state)
{
    GfxDeviceGLES* device = Bench::Get().device;
    QuadScene* scene = Scene(device);
    if (!scene)
    {
        state.SkipWithError("no GL");
        return;
    }
    const ColorRGBAf black(0.0f, 0.0f, 0.0f, 1.0f);
    const RectInt viewport = {0, 0, scene->width, scene->height};
    GpuProgramStages stages;
    // Only the vertex slot is filled, because the single GLSL program already contains both
    // stages.
    stages.programs[kShaderVertex] = scene->program;
    stages.params[kShaderVertex] = &scene->holder.GetParams();
    VertexStreamSource stream;
    stream.buffer = scene->vertices;
    stream.stride = 20;
    DrawBuffersRange range;
    range.indexCount = 6;
    range.vertexCount = 4;
    GfxTextureBinding binding;
    const ShaderChannelBindings& bindings = scene->holder.GetChannelBindings();
    double pixel = 0.0;
    for (auto _ : state)
    {
        device->BeginFrame();
        device->SetViewport(viewport);
        device->Clear(kGfxClearAll, black, 1.0f, 0);
        device->SetProjectionMatrix(scene->projection);
        device->SetViewMatrix(Matrix4x4f());
        device->SetShadersThreadable(stages, nullptr);
        // Each frame starts again from blend 0 and texture 0. The previous frame ended on texture
        // 1, so without this reset frames would differ.
        device->SetBlendState(scene->blends[0]);
        binding.texID = scene->textures[0];
        device->SetTextures(kShaderFragment, 1, &binding);
        for (int i = 0; i < kDrawsPerFrame; ++i)
        {
            // Changes fall on draws 4, 8, 12 and so on, odd ones switching blend and even ones
            // texture. Draw 4 turns blending on, 8 binds texture 1, 12 turns blending off, 16
            // binds texture 0, and the cycle repeats every 16 draws. Each change therefore picks a
            // value different from the current one, so none is redundant.
            if (i % 4 == 0 && i > 0)
            {
                const int change = i / 4;
                if (change % 2)
                    device->SetBlendState(scene->blends[(change / 2) % 2 ? 0 : 1]);
                else
                {
                    binding.texID = scene->textures[(change / 2) % 2];
                    device->SetTextures(kShaderFragment, 1, &binding);
                }
            }
            device->SetWorldMatrix(scene->World(i));
            device->DrawBuffers(scene->indices, &stream, 1, &range, 1, scene->declaration, &bindings);
        }
        // Waits for the GPU, so the time covers the rendering and not just the queueing. The pixel
        // read that follows is inside the timing in both loops.
        device->FinishRendering();
        pixel = ReadPixel(device);
        device->EndFrame();
    }
    state.counters["pixel"] = pixel;
    state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
}
BENCHMARK(BM_GLESDrawSubmission)->Unit(benchmark::kMillisecond);

void BM_GLESDrawSubmission_Reference(benchmark::State& state)
{
    GfxDeviceGLES* device = Bench::Get().device;
    QuadScene* scene = Scene(device);
    if (!scene)
    {
        state.SkipWithError("no GL");
        return;
    }
    GLESEntryPoints& gl = device->Api().gl;
    // The device hands its GL texture name back as a pointer-sized value, hence the cast through
    // uintptr_t.
    const GLuint textures[2] = {GLuint(uintptr_t(device->GetNativeTexturePointer(scene->textures[0]))),
                                GLuint(uintptr_t(device->GetNativeTexturePointer(scene->textures[1])))};
    const GLint mvp = scene->MVPLocation();
    // The device's frame stays open and its first clear binds the back buffer, which stays
    // bound: only the draw state is raw.
    device->BeginFrame();
    device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    double pixel = 0.0;
    for (auto _ : state)
    {
        gl.glViewport(0, 0, scene->width, scene->height);
        gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        gl.glUseProgram(scene->program->GetGLName());
        // glVertexAttribPointer records whichever buffer is bound to GL_ARRAY_BUFFER at the time,
        // so this bind must come before both pointer calls. Attributes 0 and 3 have to match the
        // locations the program gives its position and texture coordinate inputs.
        gl.glBindBuffer(GL_ARRAY_BUFFER, GetDrawBufferNameGLES(scene->vertices));
        gl.glEnableVertexAttribArray(0);
        gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
        gl.glEnableVertexAttribArray(3);
        gl.glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GetDrawBufferNameGLES(scene->indices));
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, textures[0]);
        gl.glDisable(GL_BLEND);
        for (int i = 0; i < kDrawsPerFrame; ++i)
        {
            if (i % 4 == 0 && i > 0)
            {
                // The same schedule as in the device loop, written out in GL. The two must stay
                // identical, or the loops no longer do equal work.
                const int change = i / 4;
                if (change % 2)
                {
                    if ((change / 2) % 2)
                        gl.glDisable(GL_BLEND);
                    else
                    {
                        gl.glEnable(GL_BLEND);
                        gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA,
                                               GL_ONE_MINUS_SRC_ALPHA);
                    }
                }
                else
                    gl.glBindTexture(GL_TEXTURE_2D, textures[(change / 2) % 2]);
            }
            // No view matrix appears because the device loop sets an identity one. The upload does
            // not transpose, so GetPtr has to give column-major order.
            const Matrix4x4f matrix = scene->projection * scene->World(i);
            gl.glUniformMatrix4fv(mvp, 1, GL_FALSE, matrix.GetPtr());
            gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        gl.glFinish();
        pixel = ReadPixel(device);
    }
    state.counters["pixel"] = pixel;
    state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
    // Closes the frame opened before the loop, and only then drops the device's cached state,
    // which the raw calls have made stale.
    device->EndFrame();
    device->InvalidateState();
}
// reference: the same quads with only the GL calls that change
BENCHMARK(BM_GLESDrawSubmission_Reference)->Unit(benchmark::kMillisecond);
} // namespace

// The render-thread worker's replay cost. BM_WorkerReplay replays a recorded display list of
// 100,000 state and draw commands (world matrices, blend and depth states, viewports and
// single-stream draws of wrapped buffers) through the worker onto the OpenGL ES device, whose
// GL table holds functions that do nothing; the reference makes the same 100,000 calls
// directly on that device with the real objects. Both report the device's draw-call count.
// BM_ThreadedDeviceFrame records frames of 5,000 state and draw calls through the device
// client, whose render thread replays them onto a second such device; each frame's
// BeginFrame waits for the previous frame's present, so the main thread runs one frame ahead
// of the render thread as the client does in a game, and an iteration is one frame of that
// pipeline (the last frame is finished after the timing, one in thousands). The reference
// makes the same calls and present directly on the device.
#include <benchmark/benchmark.h>

#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/GfxDevice/opengles/GLESEntryPoints.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"

namespace
{
constexpr int kCommands = 100000;
constexpr int kCommandsPerDraw = 5; // matrix, blend, depth, viewport, draw

// ---- a GL of functions that do nothing, answering the queries the device's start-up asks --
template <typename F>
struct NoOp;
template <typename R, typename... A>
struct NoOp<R (*)(A...)>
{
    static R Call(A...)
    {
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
};

GLuint g_NextName = 1;
void GenNames(GLsizei n, GLuint* names)
{
    for (GLsizei i = 0; i < n; ++i)
        names[i] = g_NextName++;
}
const GLubyte* GetString(GLenum name)
{
    const char* text = name == GL_VERSION ? "OpenGL ES 3.0 no-op" : name == GL_EXTENSIONS ? "" : "no-op";
    return reinterpret_cast<const GLubyte*>(text);
}
void GetIntegerv(GLenum name, GLint* value)
{
    switch (name)
    {
    case GL_MAX_VERTEX_ATTRIBS: *value = 16; break;
    case GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS:
    case GL_MAX_TEXTURE_IMAGE_UNITS: *value = 8; break;
    case GL_MAX_TEXTURE_SIZE:
    case GL_MAX_RENDERBUFFER_SIZE: *value = 4096; break;
    default: *value = 0;
    }
}
GLenum CheckFramebufferStatus(GLenum) { return GL_FRAMEBUFFER_COMPLETE; }
GLuint CreateObject() { return g_NextName++; }
GLuint CreateShader(GLenum) { return g_NextName++; }

void* FindNoOp(const char* name)
{
    static const struct
    {
        const char* name;
        void* function;
    } kAnswers[] = {
        {"glGenBuffers", reinterpret_cast<void*>(&GenNames)},
        {"glGenTextures", reinterpret_cast<void*>(&GenNames)},
        {"glGenFramebuffers", reinterpret_cast<void*>(&GenNames)},
        {"glGenRenderbuffers", reinterpret_cast<void*>(&GenNames)},
        {"glGenVertexArrays", reinterpret_cast<void*>(&GenNames)},
        {"glGenSamplers", reinterpret_cast<void*>(&GenNames)},
        {"glGenQueries", reinterpret_cast<void*>(&GenNames)},
        {"glGetString", reinterpret_cast<void*>(&GetString)},
        {"glGetIntegerv", reinterpret_cast<void*>(&GetIntegerv)},
        {"glCheckFramebufferStatus", reinterpret_cast<void*>(&CheckFramebufferStatus)},
        {"glCreateProgram", reinterpret_cast<void*>(&CreateObject)},
        {"glCreateShader", reinterpret_cast<void*>(&CreateShader)},
    };
    for (const auto& answer : kAnswers)
        if (std::strcmp(answer.name, name) == 0)
            return answer.function;
    for (int i = 0; i < kGLESEntryPointCount; ++i)
        if (std::strcmp(kGLESEntryPointInfo[i].name, name) == 0)
        {
            static const void* const kNoOps[] = {
#define GLES_ENTRY(n) reinterpret_cast<const void*>(&NoOp<decltype(&::n)>::Call),
#define GLES_ENTRY_TYPED(n, type) reinterpret_cast<const void*>(&NoOp<type>::Call),
#include "Runtime/GfxDevice/opengles/GLESEntryPoints.def"
#undef GLES_ENTRY
#undef GLES_ENTRY_TYPED
            };
            return const_cast<void*>(kNoOps[i]);
        }
    return nullptr;
}

char g_StandInContext = 0;

GfxDeviceGLES* MakeNoOpDevice()
{
    GfxDeviceGLES* device = NewGfxDevice<GfxDeviceGLES>();
    device->Api().SetProcSource({&FindNoOp, &FindNoOp});
    if (device->Init(kGfxLevelES3))
        return device;
    ORVEX_DELETE(device, kMemGfxDevice);
    return nullptr;
}

/// The device on the no-op GL, a worker that replays on this thread, and the frame's objects:
/// real ones for the direct calls, the client's wrappers for the recording.
struct World
{
    GfxDeviceGLES* device = nullptr;
    CrossThreadStreamBuffer ring{CrossThreadStreamBuffer::kModeThreaded, 1024};
    GfxDeviceWorker* worker = nullptr;
    GfxBuffer* buffer = nullptr;
    ThreadedBuffer wrappedBuffer{kGfxBufferTargetVertex};
    VertexDeclaration* declaration = nullptr;
    ThreadedVertexDeclaration wrappedDeclaration;
    ClientBlendState blends[2];
    ClientDepthState depths[2];
    ShaderChannelBindings bindings;
    Matrix4x4f matrices[4];
    RectInt viewports[2] = {{0, 0, 64, 64}, {0, 0, 32, 32}};
    ThreadedDisplayList* list = nullptr;

    World()
    {
        OrvexShellFunctions shell = GetOrvexShellFunctions();
        shell.getEAGLContext = [] { return static_cast<void*>(&g_StandInContext); };
        shell.getContextGLES = shell.getEAGLContext;
        shell.getMainDisplayContextGLES = shell.getEAGLContext;
        shell.makeCurrentEAGLContext = [](void*) {};
        OrvexRegisterShellFunctions(shell);
        InitializeGraphicsCaps();
        device = MakeNoOpDevice();
        if (device == nullptr)
            return;
        worker = ORVEX_NEW(GfxDeviceWorker, kMemGfxThread)(GfxDeviceWorker::kDefaultMaxDepth, &ring);
        worker->StartupWith(device, false);

        buffer = device->CreateVertexBuffer();
        std::vector<uint8_t> vertices(3 * 12, 0);
        device->UpdateBuffer(buffer, kGfxBufferModeImmutable, 0, uint32_t(vertices.size()), vertices.data());
        wrappedBuffer.real = buffer;
        VertexChannelsLayout layout{};
        layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
        declaration = device->GetVertexDeclaration(layout);
        wrappedDeclaration.real = declaration;
        wrappedDeclaration.resolved = true;
        bindings.Bind(kShaderChannelVertex, 0);
        for (int i = 0; i < 2; ++i)
        {
            blends[i].descriptor = GfxBlendState();
            blends[i].descriptor.renderTargetWriteMask = i ? 7 : 15;
            blends[i].real = device->CreateBlendState(blends[i].descriptor);
            depths[i].descriptor = GfxDepthState();
            depths[i].descriptor.depthFunc = i ? kFuncLess : kFuncLEqual;
            depths[i].real = device->CreateDepthState(depths[i].descriptor);
        }
        for (int i = 0; i < 4; ++i)
            matrices[i].m_Data[12] = float(i);
        Record();
    }

    void Record()
    {
        CrossThreadStreamBuffer recording(CrossThreadStreamBuffer::kModeGrowable, 0);
        GfxCommandWriter writer(recording, true);
        VertexStreamSource stream{&wrappedBuffer, 12};
        DrawBuffersRange range;
        range.vertexCount = 3;
        GfxDrawBuffersBlock draw{};
        draw.streamCount = 1;
        draw.rangeCount = 1;
        draw.declaration = &wrappedDeclaration;
        draw.bindings = bindings;
        draw.hasBindings = 1;
        for (int i = 0; i < kCommands / kCommandsPerDraw; ++i)
        {
            GfxCmdSetWorldMatrix m;
            m.matrix = &matrices[i & 3];
            writer.Write(m);
            GfxCmdSetBlendState b;
            b.state = &blends[(i >> 1) & 1];
            writer.Write(b);
            GfxCmdSetDepthState d;
            d.state = &depths[(i >> 2) & 1];
            writer.Write(d);
            GfxCmdSetViewport v;
            v.rect = &viewports[(i >> 3) & 1];
            writer.Write(v);
            GfxCmdDrawBuffers r;
            r.block = &draw;
            r.streams = &stream;
            r.ranges = &range;
            writer.Write(r);
        }
        GfxCmdEndDisplayList end;
        writer.Write(end);
        list = new ThreadedDisplayList(recording.GetBuffer(), recording.GetWritePosition());
    }

    void Direct()
    {
        VertexStreamSource stream{buffer, 12};
        DrawBuffersRange range;
        range.vertexCount = 3;
        for (int i = 0; i < kCommands / kCommandsPerDraw; ++i)
        {
            device->SetWorldMatrix(matrices[i & 3]);
            device->SetBlendState(blends[(i >> 1) & 1].real);
            device->SetDepthState(depths[(i >> 2) & 1].real);
            device->SetViewport(viewports[(i >> 3) & 1]);
            device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, &bindings);
        }
    }

    static World& Get()
    {
        static World world;
        return world;
    }
};

template <bool Replay>
void RunFrames(benchmark::State& state)
{
    World& world = World::Get();
    if (world.device == nullptr)
    {
        state.SkipWithError("the device did not start on the no-op GL");
        return;
    }
    for (auto _ : state)
    {
        world.device->BeginFrameStats();
        if (Replay)
            world.worker->CallDisplayList(world.list);
        else
            world.Direct();
    }
    state.counters["draws"] = double(world.device->GetFrameStats().GetDraw().drawCalls);
    state.SetItemsProcessed(state.iterations() * kCommands);
}

void BM_WorkerReplay(benchmark::State& state) { RunFrames<true>(state); }
void BM_WorkerReplay_Reference(benchmark::State& state) { RunFrames<false>(state); }
} // namespace

namespace
{
constexpr int kFrameCalls = 5000;

/// One frame of state and draw calls on a device: the client's objects for the client,
/// the device's own for the reference.
struct FrameObjects
{
    GfxDevice* device = nullptr;
    GfxBuffer* buffer = nullptr;
    VertexDeclaration* declaration = nullptr;
    DeviceBlendState* blends[2] = {};
    DeviceDepthState* depths[2] = {};
    ShaderChannelBindings bindings;
    Matrix4x4f matrices[4];
    RectInt viewports[2] = {{0, 0, 64, 64}, {0, 0, 32, 32}};

    void Make(GfxDevice& d)
    {
        device = &d;
        buffer = d.CreateVertexBuffer();
        std::vector<uint8_t> vertices(3 * 12, 0);
        d.UpdateBuffer(buffer, kGfxBufferModeImmutable, 0, uint32_t(vertices.size()), vertices.data());
        VertexChannelsLayout layout{};
        layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
        declaration = d.GetVertexDeclaration(layout);
        bindings.Bind(kShaderChannelVertex, 0);
        for (int i = 0; i < 2; ++i)
        {
            GfxBlendState blend;
            blend.renderTargetWriteMask = i ? 7 : 15;
            blends[i] = d.CreateBlendState(blend);
            GfxDepthState depth;
            depth.depthFunc = i ? kFuncLess : kFuncLEqual;
            depths[i] = d.CreateDepthState(depth);
        }
        for (int i = 0; i < 4; ++i)
            matrices[i].m_Data[12] = float(i);
    }
    void Frame()
    {
        GfxDevice& d = *device;
        VertexStreamSource stream{buffer, 12};
        DrawBuffersRange range;
        range.vertexCount = 3;
        d.BeginFrame();
        for (int i = 0; i < kFrameCalls / kCommandsPerDraw; ++i)
        {
            d.SetWorldMatrix(matrices[i & 3]);
            d.SetBlendState(blends[(i >> 1) & 1]);
            d.SetDepthState(depths[(i >> 2) & 1]);
            d.SetViewport(viewports[(i >> 3) & 1]);
            d.DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, &bindings);
        }
        d.EndFrame();
        d.PresentFrame();
    }
};

struct FrameWorld
{
    GfxDeviceGLES* direct = nullptr;
    GfxDeviceClient* client = nullptr;
    FrameObjects directFrame, clientFrame;

    FrameWorld()
    {
        World::Get(); // the shell and caps
        direct = MakeNoOpDevice();
        GfxDeviceGLES* real = MakeNoOpDevice();
        if (direct == nullptr || real == nullptr)
            return;
        client = NewGfxDevice<GfxDeviceClient>(true, uint32_t(kGfxCreateThreaded));
        if (!client->AttachRealDevice(real))
        {
            ORVEX_DELETE(client, kMemGfxDevice);
            client = nullptr;
            return;
        }
        directFrame.Make(*direct);
        clientFrame.Make(*client);
    }
    static FrameWorld& Get()
    {
        static FrameWorld world;
        return world;
    }
};

template <bool Threaded>
void RunDeviceFrames(benchmark::State& state)
{
    FrameWorld& world = FrameWorld::Get();
    if (world.client == nullptr)
    {
        state.SkipWithError("the devices did not start on the no-op GL");
        return;
    }
    FrameObjects& frame = Threaded ? world.clientFrame : world.directFrame;
    for (auto _ : state)
        frame.Frame();
    if (Threaded) // nothing of the client's left for the next benchmark
        world.client->FinishRendering();
    state.SetItemsProcessed(state.iterations() * kFrameCalls);
}

void BM_ThreadedDeviceFrame(benchmark::State& state) { RunDeviceFrames<true>(state); }
void BM_ThreadedDeviceFrame_Reference(benchmark::State& state) { RunDeviceFrames<false>(state); }
} // namespace

// Wall-clock time: the worker replays on its own thread and the main thread sleeps while it
// waits for the present, so the main thread's processor time would leave both out.
// target: <= 1.3x
BENCHMARK(BM_ThreadedDeviceFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
// reference: the same 5,000 state and draw calls and the present made directly on the device
BENCHMARK(BM_ThreadedDeviceFrame_Reference)->Unit(benchmark::kMicrosecond)->UseRealTime();

// target: <= 1.3x
BENCHMARK(BM_WorkerReplay)->Unit(benchmark::kMillisecond);
// reference: the same 100,000 state and draw calls made directly on the device
BENCHMARK(BM_WorkerReplay_Reference)->Unit(benchmark::kMillisecond);

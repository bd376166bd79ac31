// The Metal device on our own Metal. BM_MetalDrawSubmission runs one frame of 2,000 draws
// through GfxDeviceMetal: frame start, a full clear, each draw with a new world matrix and
// the other of two vertex buffers, every fourth draw a raster-state change in turn; present
// and the hand-over of the committed command buffer. The reference makes the same encoder
// calls directly on the layer: one command buffer, one cleared pass, the viewport and
// scissor, the stencil reference, the raster calls, the buffer binds and the draws, and it
// keeps each draw's world matrix, finds each draw's current sub-buffer and counts the draw
// for the frame's statistics as the device must. Both
// report the number of calls recorded. BM_MetalTextureUpload uploads a 1024 × 1024 RGBA32
// texture through the device into the layer's texture (the same ID each time, so the texture
// is reused); its reference copies the same bytes with memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/GfxDevice/Tests/metal/MetalTestShell.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

namespace
{
constexpr int kDraws = 2000;

struct Bench
{
    std::unique_ptr<MetalTestShell> shell = std::make_unique<MetalTestShell>();
    GfxDeviceMetal* device = static_cast<GfxDeviceMetal*>(InitializeGfxDevice(0));
    GfxBuffer* vertices[2] = {};
    VertexDeclaration* declaration = nullptr;
    ShaderChannelBindings bindings;
    DeviceRasterState* raster[2] = {};

    Bench()
    {
        const float positions[9] = {};
        for (GfxBuffer*& b : vertices)
        {
            b = device->CreateVertexBuffer();
            device->UpdateBuffer(b, kGfxBufferModeImmutable, 0, sizeof(positions), positions);
        }
        VertexChannelsLayout layout = {};
        layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        declaration = device->GetVertexDeclaration(layout);
        bindings.Bind(kShaderChannelVertex, 12);
        GfxRasterState r;
        r.cullMode = kCullBack;
        raster[0] = device->CreateRasterState(r);
        r.cullMode = kCullFront;
        raster[1] = device->CreateRasterState(r);
    }
    static Bench& Get()
    {
        static Bench bench;
        return bench;
    }
};

size_t CountCalls(const mtl::CommandBuffer& cb)
{
    size_t n = 0;
    for (const auto& e : cb.Encoders())
        n += e->Calls().size();
    return n;
}

void BM_MetalDrawSubmission(benchmark::State& state)
{
    Bench& b = Bench::Get();
    GfxDeviceMetal* device = b.device;
    size_t calls = 0;
    DrawBuffersRange range;
    range.vertexCount = 3;
    Matrix4x4f world;
    for (auto _ : state)
    {
        MetalStartFrame(&b.shell->displayColor, &b.shell->displayDepth);
        device->BeginFrame();
        device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        for (int i = 0; i < kDraws; ++i)
        {
            if (i % 4 == 0)
                device->SetRasterState(b.raster[(i / 4) & 1]);
            world.m_Data[12] = float(i);
            device->SetWorldMatrix(world);
            VertexStreamSource stream{b.vertices[i & 1], 12};
            device->DrawBuffers(nullptr, &stream, 1, &range, 1, b.declaration, &b.bindings);
        }
        device->EndFrame();
        device->PresentFramePlatform();
        mtl::Ref<mtl::CommandBuffer> cb = mtl::Ref<mtl::CommandBuffer>::Adopt(MetalTakeFrameCommandBuffer());
        cb->Commit();
        calls = CountCalls(*cb);
    }
    benchmark::DoNotOptimize(calls);
    state.counters["calls"] = double(calls);
}

void BM_MetalDrawSubmission_Reference(benchmark::State& state)
{
    Bench& b = Bench::Get();
    const BufferMetal* buffers[2] = {static_cast<BufferMetal*>(b.vertices[0]), static_cast<BufferMetal*>(b.vertices[1])};
    GfxDeviceStats stats;
    mtl::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = b.shell->colorTexture;
    pass.colorAttachments[0].loadAction = mtl::LoadActionClear;
    pass.colorAttachments[0].storeAction = mtl::StoreActionStore;
    pass.depthAttachment.texture = b.shell->depthTexture;
    pass.depthAttachment.loadAction = mtl::LoadActionClear;
    pass.depthAttachment.storeAction = mtl::StoreActionStore;
    Matrix4x4f world, kept;
    size_t calls = 0;
    for (auto _ : state)
    {
        mtl::Ref<mtl::CommandBuffer> cb = mtl::Ref<mtl::CommandBuffer>::Adopt(MetalTestShell::Queue()->NewCommandBuffer());
        mtl::RenderCommandEncoder* e = cb->RenderCommandEncoderWithDescriptor(pass);
        e->SetViewport(0, 0, MetalTestShell::kWidth, MetalTestShell::kHeight, 0, 1);
        e->SetScissorRect(0, 0, MetalTestShell::kWidth, MetalTestShell::kHeight);
        e->SetDepthStencilState(nullptr);
        e->SetStencilReferenceValue(0);
        for (int i = 0; i < kDraws; ++i)
        {
            if (i % 4 == 0)
            {
                e->SetCullMode((i / 4) & 1 ? mtl::CullModeFront : mtl::CullModeBack);
                e->SetFrontFacingWinding(mtl::WindingClockwise);
                e->SetDepthBias(0, 0, 0);
                e->SetTriangleFillMode(mtl::TriangleFillModeFill);
            }
            // The draw's world matrix is handed over and kept, as the device must keep it.
            world.m_Data[12] = float(i);
            benchmark::DoNotOptimize(&world);
            kept = world;
            benchmark::DoNotOptimize(&kept);
            e->SetVertexBuffer(buffers[i & 1]->Current(), 0, 1);
            e->DrawPrimitives(mtl::PrimitiveTypeTriangle, 0, 3);
            stats.AddDrawCall(1, 1, 3);
        }
        benchmark::DoNotOptimize(&stats);
        e->EndEncoding();
        cb->Commit();
        calls = CountCalls(*cb);
    }
    benchmark::DoNotOptimize(calls);
    state.counters["calls"] = double(calls);
}

constexpr int kUploadSide = 1024;

const std::vector<uint8_t>& UploadPixels()
{
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p(size_t(kUploadSide) * kUploadSide * 4);
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = uint8_t(i * 31);
        return p;
    }();
    return pixels;
}

void BM_MetalTextureUpload(benchmark::State& state)
{
    Bench& b = Bench::Get();
    const std::vector<uint8_t>& pixels = UploadPixels();
    const TextureID id(32900);
    for (auto _ : state)
    {
        b.device->UploadTexture2D(id, kTexDim2D, pixels.data(), uint32_t(pixels.size()), kUploadSide, kUploadSide,
                                  kTexFormatRGBA32, 1, 0, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}

void BM_MetalTextureUpload_Reference(benchmark::State& state)
{
    const std::vector<uint8_t>& pixels = UploadPixels();
    std::vector<uint8_t> destination(pixels.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), pixels.data(), pixels.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}

BENCHMARK(BM_MetalDrawSubmission)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MetalDrawSubmission_Reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MetalTextureUpload)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MetalTextureUpload_Reference)->Unit(benchmark::kMicrosecond);
} // namespace

// Mesh uploads and dynamic-VBO chunks. BM_MeshUpload dirties a 65,535-vertex mesh with two
// streams (24 and 12 bytes a vertex) and 16-bit indices and uploads it through its buffers
// on the OpenGL ES device on Mesa; the reference sends the same bytes into the same buffers
// with glBufferData through the API layer (its glError counter must stay 0). BM_DynamicVBOChunk takes a 4,096-vertex chunk of 24-byte vertices
// from a mode-2 dynamic VBO on the null device, writes it and releases it; the reference
// copies the same bytes into a plain buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/BenchDeviceGLES.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/GfxDevice/GenericDynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"

namespace
{
constexpr uint32_t kVertexCount = 65535;

struct UploadBench
{
    GfxDeviceGLES* device = nullptr;
    Mesh* mesh = nullptr;

    UploadBench()
    {
        if (!(device = StartBenchDeviceGLES()))
            return;
        RegisterClass_Mesh();
        Object::BuildDerivationTable();
        mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
        // Position and normal in stream 0 (24 bytes), three-component texture coordinates in
        // stream 1 (12 bytes).
        VertexChannelFormats formats;
        std::memcpy(formats, kDefaultVertexChannelFormats, sizeof(formats));
        formats[kShaderChannelTexCoord0] = ChannelFormatDimension{kChannelFormatFloat, 3};
        StreamMasks streams;
        streams.masks[0] = kShaderChannelVertexMask | kShaderChannelNormalMask;
        streams.masks[1] = kShaderChannelTexCoord0Mask;
        const uint32_t channels = streams.masks[0] | streams.masks[1];
        mesh->ResizeVertices(kVertexCount, channels, channels, formats, streams);
        std::vector<uint16_t> indices(kVertexCount / 3 * 3);
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = uint16_t(i);
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles, true);
    }
    static UploadBench& Get()
    {
        static UploadBench bench;
        return bench;
    }
};

void BM_MeshUpload(benchmark::State& state)
{
    UploadBench& bench = UploadBench::Get();
    if (!bench.mesh)
    {
        state.SkipWithError("no GL");
        return;
    }
    MeshBuffers buffers;
    for (auto _ : state)
    {
        bench.mesh->SetChannelsDirty(kShaderChannelVertexMask, true);
        bench.mesh->GetMeshBuffers(buffers, kShaderChannelVertexMask, static_cast<Mesh*>(nullptr), false);
        bench.device->Api().gl.glFlush();
    }
    state.counters["streams"] = double(buffers.streamCount);
}
BENCHMARK(BM_MeshUpload)->Unit(benchmark::kMicrosecond);

void BM_MeshUpload_Reference(benchmark::State& state)
{
    UploadBench& bench = UploadBench::Get();
    if (!bench.mesh)
    {
        state.SkipWithError("no GL");
        return;
    }
    MeshBuffers buffers;
    bench.mesh->GetMeshBuffers(buffers, kShaderChannelVertexMask, static_cast<Mesh*>(nullptr), false);
    const VertexData& data = bench.mesh->GetVertexData();
    const SharedMeshData::IndexBuffer& indices = bench.mesh->GetSharedMeshData().indexBuffer;
    ApiLayerGLES& api = bench.device->Api();
    const GLuint names[2] = {GetDrawBufferNameGLES(buffers.streams[0].buffer),
                             GetDrawBufferNameGLES(buffers.streams[1].buffer)};
    const GLuint indexName = GetDrawBufferNameGLES(buffers.indexBuffer);
    for (auto _ : state)
    {
        for (int s = 0; s < 2; ++s)
        {
            const StreamInfo& stream = data.GetStream(s);
            api.BufferData(names[s], kGLESBufferArray, GLsizeiptr(stream.stride) * kVertexCount,
                           data.GetDataPtr() + stream.offset, GL_STATIC_DRAW);
        }
        api.BufferData(indexName, kGLESBufferElementArray, GLsizeiptr(indices.size()), indices.data(),
                       GL_STATIC_DRAW);
        api.gl.glFlush();
    }
    state.counters["streams"] = 2;
    state.counters["glError"] = double(api.gl.glGetError());
}
// reference: glBufferData of the same bytes into the same buffers
BENCHMARK(BM_MeshUpload_Reference)->Unit(benchmark::kMicrosecond);

constexpr uint32_t kChunkVertices = 4096, kChunkStride = 24;

struct ChunkBench
{
    GfxDeviceNull device;
    GenericDynamicVBO vbo{device, GenericDynamicVBO::kModeSharedBuffers, 1u << 20, 1u << 16};
    std::vector<uint8_t> source = std::vector<uint8_t>(kChunkVertices * kChunkStride, 0x5A);
    ~ChunkBench() { device.DestroyImmediateAndScratchBuffers(); }
};

void BM_DynamicVBOChunk(benchmark::State& state)
{
    ChunkBench bench;
    uint32_t frames = 0;
    for (auto _ : state)
    {
        DynamicVBOChunkHandle chunk;
        if (!bench.vbo.GetChunk(kChunkStride, kChunkVertices, 0, kPrimitiveTriangles, chunk))
        {
            // The frame's buffers are full: a new frame starts at the first again.
            AdvanceDynamicVBOFrame();
            bench.vbo.EndFrame(GetDynamicVBOFrameStamp());
            ++frames;
            continue;
        }
        std::memcpy(chunk.vertexPointer, bench.source.data(), bench.source.size());
        benchmark::DoNotOptimize(chunk.vertexPointer);
        bench.vbo.ReleaseChunk(chunk, kChunkVertices, 0);
        if (++frames % 8 == 0)
        {
            AdvanceDynamicVBOFrame();
            bench.vbo.EndFrame(GetDynamicVBOFrameStamp());
        }
    }
}
BENCHMARK(BM_DynamicVBOChunk);

void BM_DynamicVBOChunk_Reference(benchmark::State& state)
{
    std::vector<uint8_t> source(kChunkVertices * kChunkStride, 0x5A);
    std::vector<uint8_t> target(1u << 20);
    uint32_t position = 0;
    for (auto _ : state)
    {
        if (position + source.size() >= target.size())
            position = 0;
        std::memcpy(target.data() + position, source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        position += uint32_t(source.size());
    }
}
// reference: the same bytes copied into a plain buffer
BENCHMARK(BM_DynamicVBOChunk_Reference);
} // namespace

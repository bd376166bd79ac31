#pragma once
// The device client's dynamic VBO: chunks are plain main-thread memory; a release ships the
// used bytes through the command stream, where the render thread fills a chunk of the real
// device's DynamicVBO under the same handle and later draws it. When the client does not
// serialize, the real DynamicVBO serves every call itself.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/DynamicVBO.h"

class GfxDeviceClient;

class ThreadedDynamicVBO : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client);

    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int topology,
                  DynamicVBOChunkHandle& handle) override;
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices) override;
    void DrawChunk(const DynamicVBOChunkHandle& handle, const ShaderChannelBindings& bindings, uint32_t channelMask,
                   VertexDeclaration* declaration, const DynamicVBODrawRange* range) override;
    void* AllocateVertices(uint32_t, const DynamicVBOChunkHandle&) override { return nullptr; }
    void* AllocateIndices(uint32_t, const DynamicVBOChunkHandle&) override { return nullptr; }
    void DrawChunkRanges(const DynamicVBOChunkHandle&, const ShaderChannelBindings&, uint32_t, VertexDeclaration*,
                         const DrawBuffersRange&, uint32_t) override
    {
    }
    void FinishChunkWrites(const DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}

    size_t GetStagedVertexBytes() const { return m_Vertices.size(); }
    size_t GetStagedIndexCount() const { return m_Indices.size(); }

private:
    GfxDeviceClient* m_Client;
    dynamic_array<uint8_t> m_Vertices{kMemTempAlloc};
    dynamic_array<uint16_t> m_Indices{kMemTempAlloc};
    uint32_t m_UsedVertices = 0;
    uint32_t m_UsedIndices = 0;
    uint32_t m_Stride = 0;
    uint32_t m_Topology = 0;
};

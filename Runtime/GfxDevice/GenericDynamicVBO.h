#pragma once
// The device-independent dynamic VBO: chunks are carved from a vertex ring and an index ring
// held in two of the device's own buffers (mode 2, fixed-size rings). A chunk that does not
// fit before the end of a ring starts again at its beginning; every frame starts at the
// beginning.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/DynamicVBO.h"

class GfxDevice;
class GfxBuffer;

class GenericDynamicVBO : public DynamicVBO
{
public:
    enum
    {
        kModeRingBuffers = 2,
    };
    GenericDynamicVBO(GfxDevice& device, int mode, uint32_t vertexRingSize, uint32_t indexRingSize);
    ~GenericDynamicVBO() override;

    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int topology,
                  DynamicVBOChunkHandle& handle) override;
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t usedVertices, uint32_t usedIndices) override;
    void DrawChunk(const DynamicVBOChunkHandle& handle, const ShaderChannelBindings& bindings, uint32_t channelMask,
                   VertexDeclaration* declaration, const DrawBuffersRange* params) override;
    void NewFrame(uint16_t frame) override;

    struct ChunkRecord
    {
        int32_t chunkID;
        int32_t topology;
        uint32_t stride;
        uint32_t vertexOffset; ///< bytes into the vertex ring
        uint32_t indexOffset;  ///< bytes into the index ring
        uint32_t vertexCount;  ///< after release: the vertices used
        uint32_t indexCount;
    };
    const void* GetChunkRecord(int32_t chunkID) const override;
    int GetMode() const { return m_Mode; }
    uint32_t GetVertexRingSize() const { return m_VertexRingSize; }
    uint32_t GetIndexRingSize() const { return m_IndexRingSize; }

private:
    bool Reserve(GfxBuffer*& buffer, bool vertices, uint32_t ringSize, uint32_t& position, uint32_t bytes,
                 uint32_t alignment, void*& outPointer);

    GfxDevice& m_Device;
    int m_Mode;
    uint32_t m_VertexRingSize, m_IndexRingSize;
    GfxBuffer* m_VertexBuffer = nullptr;
    GfxBuffer* m_IndexBuffer = nullptr;
    uint32_t m_VertexPosition = 0, m_IndexPosition = 0;
    dynamic_array<ChunkRecord> m_Chunks;
};

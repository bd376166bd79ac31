#pragma once
// The dynamic VBO over ordinary device buffers. Mode 1 gives each chunk a buffer of its own,
// sized exactly; mode 2 packs a frame's chunks into a few shared buffers, vertices aligned to
// their stride, and never shrinks them. Every frame starts again at the first buffer.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/DynamicVBO.h"

class GfxDevice;

class GenericDynamicVBO : public DynamicVBO
{
public:
    enum : uint32_t
    {
        kModeBufferPerChunk = 1,
        kModeSharedBuffers = 2,
    };
    GenericDynamicVBO(GfxDevice& device, uint32_t mode, uint64_t vertexBufferSize, uint64_t indexBufferSize);
    ~GenericDynamicVBO() override;

    void EndFrame(uint32_t frameParity) override;
    DynamicVBOChunkRecord* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create) override;
    void* AllocateVertices(uint32_t bytes, const DynamicVBOChunkHandle& handle) override;
    void* AllocateIndices(uint32_t bytes, const DynamicVBOChunkHandle& handle) override;
    void DrawChunkRanges(const DynamicVBOChunkHandle& handle, const ShaderChannelBindings& bindings,
                         uint32_t channelMask, VertexDeclaration* declaration, const DrawBuffersRange& params,
                         uint32_t stride) override;
    void FinishChunkWrites(const DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices) override;

    uint32_t GetMode() const { return m_Mode; }
    uint64_t GetVertexBufferSize() const { return m_VertexSide.minimumSize; }
    uint64_t GetIndexBufferSize() const { return m_IndexSide.minimumSize; }
    size_t GetVertexBufferCount() const { return m_VertexSide.buffers.size(); }
    size_t GetIndexBufferCount() const { return m_IndexSide.buffers.size(); }

private:
    struct Side
    {
        explicit Side(uint64_t size);
        dynamic_array<GfxBuffer*> buffers;
        uint32_t writePosition = 0;
        int32_t current = -1;
        uint64_t minimumSize;
    };
    void* Allocate(Side& side, bool vertices, uint32_t bytes, const DynamicVBOChunkHandle& handle);

    GfxDevice& m_Device;
    uint32_t m_Mode;
    Side m_VertexSide;
    Side m_IndexSide;
};

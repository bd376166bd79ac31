#pragma once
// Per-frame dynamic geometry, as the device layer sees it: callers ask for a chunk of
// memory, write vertices (and indices) into it, release it with what they used and draw it.
// Devices make their own; the frame loop tells it when a new frame starts.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ShaderChannelBindings;
struct VertexDeclaration;
struct DrawBuffersRange;

/// The memory of one chunk and the number under which the VBO finds it again at draw time.
struct DynamicVBOChunkHandle
{
    void* vertexPointer = nullptr;
    void* indexPointer = nullptr;
    int32_t chunkID = -1; ///< -1: no chunk
    uint32_t frameStamp = 0;
};
static_assert(sizeof(DynamicVBOChunkHandle) == 24);

class DynamicVBO
{
public:
    DynamicVBO();
    virtual ~DynamicVBO() = default;
    /// Memory for `vertexCount` vertices of `stride` bytes and `indexCount` 16-bit indices;
    /// false (handle cleared) when the request cannot be met.
    virtual bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int topology,
                          DynamicVBOChunkHandle& handle) = 0;
    /// Ends the writes; only the counts given are drawn.
    virtual void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t usedVertices, uint32_t usedIndices) = 0;
    /// `params` null draws the whole released chunk.
    virtual void DrawChunk(const DynamicVBOChunkHandle& handle, const ShaderChannelBindings& bindings,
                           uint32_t channelMask, VertexDeclaration* declaration,
                           const DrawBuffersRange* params) = 0;
    /// A new frame; `frame` is the loop's 16-bit frame argument. Chunk numbers start over.
    virtual void NewFrame(uint16_t frame) = 0;
    /// The record of a released chunk; the base keeps none.
    virtual const void* GetChunkRecord(int32_t chunkID) const { return nullptr; }

    /// A fresh chunk id from the process counter, stamped with the current frame.
    DynamicVBOChunkHandle NewChunkHandle() const;
    bool WasCreatedOffMainThread() const { return m_CreatedOffMainThread; }

protected:
    dynamic_array<uint16_t> m_ScratchIndices; ///< for callers that build indices before writing
    uint32_t m_FrameStamp = 0;
    bool m_CreatedOffMainThread;
};

/// Two triangles per quad q: (4q + 1, 4q + 2, 4q, 4q + 2, 4q + 3, 4q).
void FillQuadTriangleIndices(uint16_t* out, uint32_t quadCount);

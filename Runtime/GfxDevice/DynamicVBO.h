#pragma once
// Per-frame dynamic geometry: callers ask for a chunk of memory, write vertices (and 16-bit
// indices) into it, release it with what they wrote and draw it, possibly several times in
// the frame. Each device makes its own; the frame loop advances the frame and resets it.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxBuffer;
class ShaderChannelBindings;
struct VertexDeclaration;
struct DrawBuffersRange;

/// The write targets of one chunk and the number under which its record is found again.
struct DynamicVBOChunkHandle
{
    enum : uint32_t
    {
        kInvalidChunkID = 0xFFFFFFFFu,
        kOffMainThreadStamp = 0x80000000u,
    };
    void* vertexPointer = nullptr;
    void* indexPointer = nullptr;
    uint32_t chunkID = kInvalidChunkID;
    uint32_t frameStamp = 0; ///< top bit: a chunk of a VBO made off the main thread
};
static_assert(sizeof(DynamicVBOChunkHandle) == 24);

/// What a chunk holds and where its bytes went.
struct DynamicVBOChunkRecord
{
    uint8_t hasIndices = 0;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t topology = -1;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t vertexByteOffset = 0;
    uint32_t indexByteOffset = 0;
};

/// A part of a released chunk to draw; `firstVertex` is a byte offset into the chunk's vertices.
struct DynamicVBODrawRange
{
    uint32_t stride = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
};

class DynamicVBO
{
public:
    DynamicVBO();
    virtual ~DynamicVBO() = default;
    /// Memory for `vertexCount` vertices of `stride` bytes and `indexCount` 16-bit indices;
    /// false (null pointers) when it cannot be had. A handle still valid keeps its id.
    virtual bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int topology,
                          DynamicVBOChunkHandle& handle);
    /// Ends the writes; only the counts given are drawn. Quads become triangles here when the
    /// device has none.
    virtual void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices);
    /// `range` null draws the whole released chunk.
    virtual void DrawChunk(const DynamicVBOChunkHandle& handle, const ShaderChannelBindings& bindings,
                           uint32_t channelMask, VertexDeclaration* declaration, const DynamicVBODrawRange* range);
    /// The frame's reset; the lowest bit of `frameParity` picks the record table to empty.
    virtual void EndFrame(uint32_t frameParity);
    /// The record of a handle, made when `create` is set; the base keeps none.
    virtual DynamicVBOChunkRecord* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create);
    virtual void* AllocateVertices(uint32_t bytes, const DynamicVBOChunkHandle& handle) = 0;
    virtual void* AllocateIndices(uint32_t bytes, const DynamicVBOChunkHandle& handle) = 0;
    virtual void DrawChunkRanges(const DynamicVBOChunkHandle& handle, const ShaderChannelBindings& bindings,
                                 uint32_t channelMask, VertexDeclaration* declaration, const DrawBuffersRange& params,
                                 uint32_t stride) = 0;
    virtual void FinishChunkWrites(const DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices) = 0;

    /// Null pointers and a fresh id: from the process's per-frame counter on the main thread,
    /// from this VBO's own counter off it.
    DynamicVBOChunkHandle NewChunkHandle();
    bool IsHandleValid(const DynamicVBOChunkHandle& handle) const;
    bool IsOffMainThread() const { return m_OffMainThread; }
    bool GetLastChunkSucceeded() const { return m_LastChunkSucceeded; }

protected:
    dynamic_array<uint16_t> m_QuadIndexScratch;
    bool m_LastChunkSucceeded = false;
    bool m_OffMainThread;
    uint32_t m_OffMainThreadChunkCounter = 0;
};

/// Once per frame, from the player loop: main-thread handles of the frame before turn invalid.
void AdvanceDynamicVBOFrame();
uint32_t GetDynamicVBOFrameStamp();

/// Two triangles per quad q: (4q + 1, 4q + 2, 4q, 4q + 2, 4q + 3, 4q).
void FillQuadTriangleIndices(uint16_t* out, uint32_t quadCount);

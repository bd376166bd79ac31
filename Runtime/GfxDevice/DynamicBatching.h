#pragma once
// Dynamic batching: small meshes drawn with the same pass have their vertices moved to world
// space on the CPU and their indices re-based into one dynamic-VBO chunk, drawn once with an
// identity world matrix. This holds the device base's batch state, the eligibility and
// channel rules, index writing and the vertex transform dispatcher with its generic kernels.
#include <cstdint>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"
#include "Runtime/Math/Matrix4x4.h"

class BaseRenderer;
struct VertexDeclaration;

enum
{
    kDynamicBatchMaxVertices = 300,
    kDynamicBatchMaxVertexChannels = 900, ///< vertices × channels
    kDynamicBatchRunMaxVertices = 65535,
    kDynamicBatchRunMaxIndices = 32000,
    kDynamicBatchMeshMaxIndices = 31999,
    kStaticBatchRunMaxIndices = 49152,
};

/// What the render loops pass for each visible renderer.
struct BatchRendererEntry
{
    enum Flags : uint32_t
    {
        kNonUniformScale = 1u << 1,
        kNeverBatch = 1u << 2,
        /// A mirroring transform: drawn alone with its own culling flip, since a batch in
        /// world space under the identity would draw it inside out.
        kOddNegativeScale = 1u << 3,
    };
    Matrix4x4f worldMatrix;
    BaseRenderer* renderer = nullptr;
    int32_t subMeshIndex = 0;
    uint32_t flags = 0;
};

/// The entry flags a renderer's transform type gives (scale and mirroring bits).
inline uint32_t BatchRendererEntryFlagsFor(uint32_t transformType)
{
    uint32_t flags = (transformType & kNonUniformScaleTransform) ? uint32_t(BatchRendererEntry::kNonUniformScale) : 0u;
    if (transformType & kOddNegativeScaleTransform)
        flags |= BatchRendererEntry::kOddNegativeScale | BatchRendererEntry::kNeverBatch;
    return flags;
}

/// A batched mesh's first vertex stream (vertex 0) and where each channel lives in it.
struct BatchVertexSource
{
    const uint8_t* data = nullptr;
    uint32_t stride = 0;
    VertexChannelsLayout layout;
};

/// Fill flags: channels the pass needs and the mesh lacks, written with defaults.
enum BatchFillFlags : uint32_t
{
    kBatchFillNormal = 1u << 0,
    kBatchFillColor = 1u << 1,
    kBatchFillTexCoord0 = 1u << 2,
    kBatchFillTangent = 1u << 3,
    kBatchNormalInverseTranspose = 1u << 4, ///< non-uniform scale: normals by the inverse transpose
    kBatchFillMask = 0xF,
};

/// The device base's state between BeginDynamicBatching and EndDynamicBatching.
struct DynamicBatchState
{
    bool active = false;
    uint64_t startTicks = 0; ///< platform ticks at BeginDynamicBatching
    ShaderChannelBindings bindings;
    uint32_t channelMask = 0;
    uint32_t vertexCapacity = 0;
    uint32_t indexCapacity = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t stride = 0;
    VertexDeclaration* declaration = nullptr;
    DynamicVBOChunkHandle chunk;
    uint8_t* vertexWrite = nullptr;
    uint16_t* indexWrite = nullptr;
    uint32_t vertices = 0;
    uint32_t indices = 0;
    uint32_t meshes = 0;
};

/// At most 300 vertices with data, and vertices × batch channels at most 900.
bool CanDynamicBatch(uint32_t vertexCount, bool hasVertexData, uint32_t batchChannelMask);
/// The pass's required channels with the colour and texture-coordinate bits (2 to 6) widened to
/// one contiguous run from the lowest to the highest required one.
uint32_t GetDynamicBatchRunChannelMask(uint32_t requiredChannels);
/// Writes one mesh's indices re-based by `offset` (quads as triangles; strips after the first
/// joined by two indices, odd strips ending on their last index again) and returns the count.
/// `previousLast` is the last index already in the batch (strips only).
uint32_t WriteDynamicBatchIndices(uint16_t* out, const uint16_t* source, uint32_t count, GfxPrimitiveType topology,
                                  int32_t offset, bool firstMesh, uint16_t previousLast);
/// The indices WriteDynamicBatchIndices writes for `count` source indices at most.
uint32_t GetDynamicBatchIndexCount(uint32_t count, GfxPrimitiveType topology, bool firstMesh);
/// Primitives drawn by `count` indices (or vertices) of a topology, quads already as triangles.
uint32_t GetPrimitiveCount(uint32_t count, GfxPrimitiveType topology);

/// No normal or tangent in the source.
constexpr int32_t kTransformNoChannel = -1;

/// Writes per vertex: position; normal (source or fill bit 0); colour (fill bit 1); first
/// texture coordinate (fill bit 2); `blockSize` bytes copied from `blockSource`; tangent (source
/// or fill bit 3). Offsets are from the vertex's position. Returns the end of what it wrote.
uint8_t* TransformVertices(uint8_t* out, const Matrix4x4f& matrix, uint32_t vertexCount, const uint8_t* source,
                           int32_t normalOffset, int32_t tangentOffset, uint32_t sourceStride,
                           const uint8_t* blockSource, uint32_t blockSize, uint32_t blockStride, uint32_t fillFlags);
/// Bytes per output vertex of TransformVertices.
uint32_t GetTransformedVertexSize(bool normal, bool tangent, uint32_t blockSize, uint32_t fillFlags);

/// Sprite vertices (20 bytes: position, UV) into 24, 36 or 52-byte vertices by channel bits 1
/// (normal) and 7 (tangent); indices copied plus `indexOffset`. Both write pointers advance.
void TransformSpriteVertices(uint8_t*& vertexWrite, uint16_t*& indexWrite, uint32_t channelFlags,
                             const uint8_t* spriteVertices, const Matrix4x4f& matrix, uint32_t vertexCount,
                             const uint16_t* indices, uint32_t indexCount, uint32_t color, uint16_t indexOffset);

/*
 * Merges small meshes into one dynamic-VBO chunk on the CPU so that a single call draws them.
 * BeginDynamicBatching requests the chunk and keeps its write pointers in m_DynamicBatch,
 * DynamicBatchMesh appends one mesh per call, and EndDynamicBatching releases and draws the chunk;
 * they must run in that order. An append re-bases the mesh's indices with WriteDynamicBatchIndices
 * and moves its vertices to world space with TransformVertices, which gives plain layouts to the
 * table kernels and the rest to generic ones. The sprite function writes through its caller's
 * pointers and leaves the batch state alone.
 */
#include "Runtime/GfxDevice/DynamicBatching.h"

#include <cstring>

#include "Runtime/Core/Threads/PlatformTime.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Simd/VertexKernels.h"

// Index of this file
//   1. Eligibility, run masks and index writing
//   2. TransformVertices and its generic kernels
//   3. Sprites
//   4. The device base's batch operations

// ---------------------------------------------------------------------------------------
// 1. Eligibility, run masks and index writing

namespace
{
constexpr uint32_t kColorAndTexCoordBits = 0x7C; // channels 2 to 6

int CountBits(uint32_t mask)
{
    return __builtin_popcount(mask);
}

uint32_t ChannelFormatSize(uint8_t format)
{
    static const uint8_t kSizes[kChannelFormatCount] = {4, 2, 1, 1, 4};
    return format < kChannelFormatCount ? kSizes[format] : 0;
}
} // namespace

// The vertex limit is tested before the product, so the multiplication cannot overflow. With three
// channels 300 vertices still pass (900); with four the limit falls to 225.
bool CanDynamicBatch(uint32_t vertexCount, bool hasVertexData, uint32_t batchChannelMask)
{
    return hasVertexData && vertexCount <= kDynamicBatchMaxVertices &&
           vertexCount * uint32_t(CountBits(batchChannelMask)) <= kDynamicBatchMaxVertexChannels;
}

uint32_t GetDynamicBatchRunChannelMask(uint32_t required)
{
    const uint32_t inner = required & kColorAndTexCoordBits;
    if (!inner)
        return required;
    // For required bits 2 and 5, low is 2 and high is 5: (2 << 5) - 1 is 0x3F, clearing the bits
    // below 2 leaves 0x3C, and channels 3 and 4 join the run. Both builtins are undefined for
    // zero, hence the early return.
    const uint32_t low = uint32_t(__builtin_ctz(inner));
    const uint32_t high = 31u - uint32_t(__builtin_clz(inner));
    const uint32_t run = ((2u << high) - 1u) & ~((1u << low) - 1u);
    return required | run;
}

uint32_t GetDynamicBatchIndexCount(uint32_t count, GfxPrimitiveType topology, bool firstMesh)
{
    if (topology == kPrimitiveQuads)
        return count / 4 * 6;
    // A strip of 5 takes 6 indices as the first mesh and 8 later on: two to join it and one to
    // make its length even. These cases must stay in step with WriteDynamicBatchIndices, or the
    // room check in DynamicBatchMesh lets it run past the chunk.
    if (topology == kPrimitiveTriangleStrip)
        return count + (firstMesh ? 0 : 2) + (count & 1);
    return count;
}

uint32_t WriteDynamicBatchIndices(uint16_t* out, const uint16_t* source, uint32_t count, GfxPrimitiveType topology,
                                  int32_t offset, bool firstMesh, uint16_t previousLast)
{
    uint16_t* const start = out;
    // A negative offset works because 16-bit addition wraps: -76 becomes 65460, and 100 + 65460
    // wraps to 24.
    const uint16_t delta = uint16_t(offset);
    if (topology == kPrimitiveQuads)
    {
        for (uint32_t q = 0; q + 4 <= count; q += 4, out += 6)
        {
            const uint16_t* v = source + q;
            out[0] = uint16_t(v[0] + delta), out[1] = uint16_t(v[1] + delta), out[2] = uint16_t(v[2] + delta);
            out[3] = uint16_t(v[0] + delta), out[4] = uint16_t(v[2] + delta), out[5] = uint16_t(v[3] + delta);
        }
        return uint32_t(out - start);
    }
    // An empty mesh must leave before the strip code, which reads source[0] and, at the end,
    // out[-1].
    if (count == 0)
        return 0;
    const bool strip = topology == kPrimitiveTriangleStrip;
    // Repeating the batch's last index and this mesh's first makes zero-area triangles between the
    // two strips, so one draw can cover both.
    if (strip && !firstMesh)
    {
        *out++ = previousLast;
        *out++ = uint16_t(source[0] + delta);
    }
    uint32_t i = 0;
    // Two 16-bit indices per 32-bit step; the sum of each half wraps on its own.
    if (delta)
    {
        const uint32_t add = uint32_t(delta) * 0x10001u;
        for (; i + 2 <= count; i += 2)
        {
            uint32_t pair;
            std::memcpy(&pair, source + i, 4);
            const uint32_t low = (pair + add) & 0xFFFFu;
            // The high half is added with the low bits cleared; otherwise a carry out of the low
            // index would add one to its neighbour.
            const uint32_t high = ((pair & 0xFFFF0000u) + (add & 0xFFFF0000u));
            pair = low | high;
            std::memcpy(out + i, &pair, 4);
        }
    }
    for (; i < count; ++i)
        out[i] = uint16_t(source[i] + delta);
    out += count;
    // Winding in a strip alternates with position, so each mesh has to begin at an even place.
    // Even lengths and two joining indices keep the next mesh's triangles facing the right way.
    if (strip && (count & 1))
    {
        *out = out[-1];
        ++out;
    }
    return uint32_t(out - start);
}

// For joined strips the result includes the zero-area triangles of the joints: 12 indices count as
// 10.
uint32_t GetPrimitiveCount(uint32_t count, GfxPrimitiveType topology)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
    case kPrimitiveQuads:
        return count / 3;
    case kPrimitiveTriangleStrip:
        return count > 2 ? count - 2 : 0;
    case kPrimitiveLines:
        return count / 2;
    case kPrimitiveLineStrip:
        return count > 1 ? count - 1 : 0;
    case kPrimitivePoints:
        return count;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// 2. TransformVertices and its generic kernels

namespace
{
struct GenericTransform
{
    float m[16];
    float n[9]; ///< the normal matrix, column-major

    GenericTransform(const Matrix4x4f& matrix, bool inverseTranspose)
    {
        std::memcpy(m, matrix.m_Data, sizeof(m));
        // Only the upper 3x3 is taken, so translation cannot reach normals. Under non-uniform
        // scale the plain matrix would tilt them off the surface; the inverse transpose keeps them
        // perpendicular. StoreDirection does not bring the result back to unit length.
        Matrix3x3f normal(matrix);
        if (inverseTranspose)
            normal.InvertAndTranspose();
        std::memcpy(n, normal.m_Data, sizeof(n));
    }
};

// Takes the point's w as 1 and ignores the matrix's bottom row, so it suits affine matrices only.
// Going through local arrays allows unaligned source and target bytes.
inline void StorePoint(const float* m, const uint8_t* in, uint8_t* out)
{
    float p[3], r[3];
    std::memcpy(p, in, 12);
    for (int i = 0; i < 3; ++i)
        r[i] = m[i] * p[0] + m[4 + i] * p[1] + m[8 + i] * p[2] + m[12 + i];
    std::memcpy(out, r, 12);
}

/// `columnStride` 4 for the world matrix's upper 3x3, 3 for a 3x3 matrix.
inline void StoreDirection(const float* m, int columnStride, const uint8_t* in, uint8_t* out)
{
    float d[3], r[3];
    std::memcpy(d, in, 12);
    for (int i = 0; i < 3; ++i)
        r[i] = m[i] * d[0] + m[columnStride + i] * d[1] + m[2 * columnStride + i] * d[2];
    std::memcpy(out, r, 12);
}

// The three flags are compile-time constants, so a kernel carries only the branches it needs. The
// order of the writes is the output vertex layout and must agree with GetTransformedVertexSize and
// the batch's vertex declaration.
template <bool Normal, bool Tangent, bool Fill>
uint8_t* TransformGeneric(uint8_t* out, const GenericTransform& t, uint32_t count, const uint8_t* source,
                          int32_t normalOffset, int32_t tangentOffset, uint32_t stride, const uint8_t* block,
                          uint32_t blockSize, uint32_t blockStride, uint32_t fill)
{
    // Defaults go out as they stand, without the matrix: a filled normal is +Z in world space
    // whatever the mesh's rotation.
    static const float kDefaultNormal[3] = {0.0f, 0.0f, 1.0f};
    static const float kDefaultTangent[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    static const float kDefaultTexCoord[2] = {0.0f, 0.0f};
    const uint32_t kWhite = 0xFFFFFFFFu;
    for (uint32_t v = 0; v < count; ++v, source += stride, block += blockStride)
    {
        StorePoint(t.m, source, out);
        out += 12;
        if (Normal)
        {
            StoreDirection(t.n, 3, source + normalOffset, out);
            out += 12;
        }
        else if (Fill && (fill & kBatchFillNormal))
        {
            std::memcpy(out, kDefaultNormal, 12);
            out += 12;
        }
        if (Fill && (fill & kBatchFillColor))
        {
            std::memcpy(out, &kWhite, 4);
            out += 4;
        }
        if (Fill && (fill & kBatchFillTexCoord0))
        {
            std::memcpy(out, kDefaultTexCoord, 8);
            out += 8;
        }
        if (blockSize)
        {
            std::memcpy(out, block, blockSize);
            out += blockSize;
        }
        if (Tangent)
        {
            // A tangent lies in the surface and so follows the world matrix itself, not the
            // inverse transpose. Its fourth component, the bitangent's sign, is copied unchanged.
            StoreDirection(t.m, 4, source + tangentOffset, out);
            std::memcpy(out + 12, source + tangentOffset + 12, 4);
            out += 16;
        }
        else if (Fill && (fill & kBatchFillTangent))
        {
            std::memcpy(out, kDefaultTangent, 16);
            out += 16;
        }
    }
    return out;
}

typedef uint8_t* (*GenericKernel)(uint8_t*, const GenericTransform&, uint32_t, const uint8_t*, int32_t, int32_t,
                                  uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t);

// [normal][tangent][fill]
const GenericKernel kGenericKernels[2][2][2] = {
    {{&TransformGeneric<false, false, false>, &TransformGeneric<false, false, true>},
     {&TransformGeneric<false, true, false>, &TransformGeneric<false, true, true>}},
    {{&TransformGeneric<true, false, false>, &TransformGeneric<true, false, true>},
     {&TransformGeneric<true, true, false>, &TransformGeneric<true, true, true>}},
};
} // namespace

// A source channel and its fill bit add their size once, as the kernels write one or the other.
// Position, normal, a 12-byte block and a tangent give 12 + 12 + 12 + 16 = 52.
uint32_t GetTransformedVertexSize(bool normal, bool tangent, uint32_t blockSize, uint32_t fill)
{
    uint32_t size = 12 + blockSize;
    size += (normal || (fill & kBatchFillNormal)) ? 12 : 0;
    size += (fill & kBatchFillColor) ? 4 : 0;
    size += (fill & kBatchFillTexCoord0) ? 8 : 0;
    size += (tangent || (fill & kBatchFillTangent)) ? 16 : 0;
    return size;
}

uint8_t* TransformVertices(uint8_t* out, const Matrix4x4f& matrix, uint32_t count, const uint8_t* source,
                           int32_t normalOffset, int32_t tangentOffset, uint32_t stride, const uint8_t* block,
                           uint32_t blockSize, uint32_t blockStride, uint32_t fill)
{
    if (count == 0)
        return out;
    if (!block)
        blockStride = 0; // stepping a null block pointer is undefined even when nothing reads it
    const bool normal = normalOffset != kTransformNoChannel;
    const bool tangent = tangentOffset != kTransformNoChannel;
    // The inverse-transpose bit takes part in the test because the table kernels receive only the
    // world matrix; it must send the mesh to the generic path.
    const uint32_t fillBits = fill & (kBatchFillMask | kBatchNormalInverseTranspose);
    // The table kernels read the normal right after the position and copy whole words.
    const bool fast = fillBits == 0 && blockSize < 24 && (blockSize & 3) == 0 &&
                      (blockSize == 0 || blockStride == stride) && (!tangent || normal) &&
                      (!normal || normalOffset == 12);
    if (fast)
    {
        // Block sizes of 0 to 20 bytes in steps of 4 select entries 0 to 5. A tangent without a
        // normal has no group here, which is why the test above sends it to the generic kernels.
        const int group = tangent ? kTransformVerticesPositionNormalTangent
                                  : normal ? kTransformVerticesPositionNormal : kTransformVerticesPosition;
        TransformVerticesStrided[group][blockSize / 4](source, source + size_t(count) * stride, block, matrix, out,
                                                       int(stride), tangent ? source + tangentOffset : nullptr);
        return out + size_t(count) * GetTransformedVertexSize(normal, tangent, blockSize, 0);
    }
    const GenericTransform t(matrix, (fill & kBatchNormalInverseTranspose) != 0);
    return kGenericKernels[normal][tangent][(fill & kBatchFillMask) != 0](
        out, t, count, source, normalOffset, tangentOffset, stride, block, blockSize, blockStride, fill);
}

// ---------------------------------------------------------------------------------------
// 3. Sprites

void TransformSpriteVertices(uint8_t*& vertexWrite, uint16_t*& indexWrite, uint32_t channelFlags,
                             const uint8_t* spriteVertices, const Matrix4x4f& matrix, uint32_t vertexCount,
                             const uint16_t* indices, uint32_t indexCount, uint32_t color, uint16_t indexOffset)
{
    // The tangent bit without the normal bit is ignored, and the vertices come out in the position
    // variant.
    TransformSpriteVariant variant = kTransformSpritePosition;
    if (channelFlags & kShaderChannelNormalMask)
        variant = (channelFlags & kShaderChannelTangentMask) ? kTransformSpritePositionNormalTangent
                                                             : kTransformSpritePositionNormal;
    TransformSpriteVerticesKernel[variant](spriteVertices, spriteVertices + size_t(vertexCount) * 20, matrix,
                                           vertexWrite, color);
    // Neither write pointer is checked against a capacity, so the caller must have reserved room
    // for the whole sprite.
    vertexWrite += size_t(vertexCount) * GetTransformSpriteVertexSize(variant);
    if (indexOffset == 0)
        std::memcpy(indexWrite, indices, size_t(indexCount) * 2);
    else
        WriteDynamicBatchIndices(indexWrite, indices, indexCount, kPrimitiveTriangles, indexOffset, true, 0);
    indexWrite += indexCount;
}

// ---------------------------------------------------------------------------------------
// 4. The device base's batch operations

bool GfxDevice::BeginDynamicBatching(const ShaderChannelBindings* bindings, uint32_t channelMask, uint32_t stride,
                                     VertexDeclaration* declaration, int vertexCount, int indexCount,
                                     GfxPrimitiveType topology)
{
    DynamicBatchState& b = *m_DynamicBatch;
    b.startTicks = GetPlatformTicks();
    if (bindings)
        b.bindings = *bindings;
    b.channelMask = channelMask;
    b.stride = stride;
    b.declaration = declaration;
    b.vertexCapacity = uint32_t(vertexCount > 0 ? vertexCount : 0);
    b.indexCapacity = uint32_t(indexCount > 0 ? indexCount : 0);
    if (topology == kPrimitiveQuads)
        b.indexCapacity = b.indexCapacity / 4 * 6;
    b.topology = topology;
    b.vertices = b.indices = b.meshes = 0;
    // Quads are split while they are written, so the chunk is requested as triangles and the VBO
    // does not split them again. b.topology still says quads, because the index functions need to
    // know.
    const GfxPrimitiveType chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    // A failed request leaves active false, and DynamicBatchMesh and EndDynamicBatching then
    // return at once.
    b.active = GetDynamicVBO().GetChunk(stride, b.vertexCapacity, b.indexCapacity, chunkTopology, b.chunk);
    b.vertexWrite = static_cast<uint8_t*>(b.chunk.vertexPointer);
    b.indexWrite = static_cast<uint16_t*>(b.chunk.indexPointer);
    return b.active;
}

void GfxDevice::DynamicBatchMesh(const BatchRendererEntry& entry, const BatchVertexSource& source,
                                 uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                                 uint32_t indexCount, uint32_t fillFlags)
{
    DynamicBatchState& b = *m_DynamicBatch;
    if (!b.active)
        return;
    // Nothing may run past what the chunk was asked for.
    const uint32_t indexRoom = GetDynamicBatchIndexCount(indexCount, b.topology, b.meshes == 0);
    // A mesh that does not fit is dropped whole, with the pointers and counts left as they were.
    if (b.vertices + vertexCount > b.vertexCapacity || b.indices + indexRoom > b.indexCapacity)
        return;

    const VertexChannelsLayout& layout = source.layout;
    const ChannelInfo& position = layout.channels[kShaderChannelVertex];
    const uint8_t* vertex0 = source.data + size_t(firstVertex) * source.stride;
    const uint8_t* positions = vertex0 + position.offset;
    auto offsetOf = [&](ShaderChannel channel) {
        const ChannelInfo& c = layout.channels[channel];
        return (c.IsValid() && (b.channelMask & (1u << channel))) ? int32_t(c.offset) - int32_t(position.offset)
                                                                   : kTransformNoChannel;
    };
    // The selected colour and texture-coordinate channels are copied as one span from the first of
    // them. This relies on their lying back to back in channel order; a gap would shift the bytes
    // behind it.
    const uint8_t* block = nullptr;
    uint32_t blockSize = 0;
    for (int channel = kShaderChannelColor; channel <= kShaderChannelTexCoord3; ++channel)
    {
        const ChannelInfo& c = layout.channels[channel];
        if (!c.IsValid() || !(b.channelMask & (1u << channel)))
            continue;
        if (!block)
            block = vertex0 + c.offset;
        blockSize += ChannelFormatSize(c.format) * c.dimension;
    }
    const int32_t normalOffset = offsetOf(kShaderChannelNormal);
    const int32_t tangentOffset = offsetOf(kShaderChannelTangent);
    // A layout that does not match the batch's stride would write past the chunk.
    if (GetTransformedVertexSize(normalOffset != kTransformNoChannel, tangentOffset != kTransformNoChannel, blockSize,
                                 fillFlags) != b.stride)
        return;
    // With 24 vertices in the batch and a mesh that starts at source vertex 100, the offset is -76
    // and index 100 becomes 24.
    const int32_t offset = int32_t(b.vertices) - int32_t(firstVertex);
    // Read back from the chunk, since the strip joint needs the index as already re-based.
    const uint16_t previousLast = b.indices ? b.indexWrite[-1] : 0;
    const uint32_t written =
        WriteDynamicBatchIndices(b.indexWrite, indices, indexCount, b.topology, offset, b.meshes == 0, previousLast);
    TransformVertices(b.vertexWrite, entry.worldMatrix, vertexCount, positions,
                      normalOffset, tangentOffset, source.stride, block, blockSize, source.stride, fillFlags);
    b.vertexWrite += size_t(vertexCount) * b.stride;
    b.indexWrite += written;
    b.vertices += vertexCount;
    b.indices += written;
    b.meshes++;
}

void GfxDevice::EndDynamicBatching(TransformType type)
{
    DynamicBatchState& b = *m_DynamicBatch;
    if (!b.active)
        return;
    DynamicVBO& vbo = GetDynamicVBO();
    // Release comes first: it fixes the counts really written and ends the buffer writes, and the
    // draw takes those counts from the chunk's record.
    vbo.ReleaseChunk(b.chunk, b.vertices, b.indices);
    // The vertices are in world space already; any other world matrix would move them a second
    // time.
    SetWorldMatrixAndType(Matrix4x4f(), type);
    vbo.DrawChunk(b.chunk, b.bindings, b.channelMask, b.declaration, nullptr);
    // An empty handle makes the next batch take a new chunk id instead of overwriting this chunk's
    // record.
    b.chunk = DynamicVBOChunkHandle();
    // Quads are counted by their written triangles: 4 quads became 24 indices and count as 8
    // primitives.
    AddDynamicBatchStats(int(GetPrimitiveCount(b.indices, b.topology)), int(b.vertices), int(b.meshes));
    m_Stats.AddDynamicBatchingTime(GetPlatformTicks() - b.startTicks);
    b.active = false;
}

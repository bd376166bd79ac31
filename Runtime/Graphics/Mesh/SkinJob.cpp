/*
 * Deforms skinned meshes on the CPU and manages the memory such a job needs. The geometry-job
 * entry gives up its share of the instruction block, takes the mapped vertex pointer as
 * destination and calls DeformSkinnedMesh. That waits for the animator job, adds blend-shape
 * deltas into a scratch copy and hands the copy, or the plain source, to the skinning kernels. A
 * record with freeAfterDeform set is gone once RunJob returns, so its scheduler must not touch it
 * afterwards. Instruction blocks are shared between jobs and counted down atomically.
 */
#include "Runtime/Graphics/Mesh/SkinJob.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Simd/SkinningKernels.h"

namespace
{
constexpr float kBlendShapeEpsilon = 0.0001f;

std::atomic_ref<int32_t> Pending(SkinInstructionBlock& block)
{
    return std::atomic_ref<int32_t>(block.pending);
}

// fetch_sub returns the value before the subtraction, so a result equal to count means this call
// took pending to zero and must free the block. With three jobs pending, a release of 1 sees 3 and
// leaves; the one that sees 1 frees. Acquire-release order makes the other jobs' reads of the
// block finish before the free.
void ReleaseInstructions(SkinInstructionBlock* block, int count)
{
    if (count > 0 && Pending(*block).fetch_sub(count, std::memory_order_acq_rel) == count)
        ORVEX_FREE(kMemTempJobAlloc, block);
}

// The vertex is a byte address inside a strided stream, so the floats are copied out and back
// instead of being reached through a float pointer. Only 12 bytes are written: what follows them,
// such as a fourth tangent component, stays as it was.
void AddScaled(uint8_t* vertex, const Vector3f& delta, float weight)
{
    float v[3];
    std::memcpy(v, vertex, sizeof(v));
    v[0] += weight * delta.x;
    v[1] += weight * delta.y;
    v[2] += weight * delta.z;
    std::memcpy(vertex, v, sizeof(v));
}

void ApplyFrame(const SkinJob& job, const BlendShapeData& data, int frame, float weight, uint8_t* out)
{
    // Written as a negated greater-than so that NaN is skipped along with zero and negative
    // weights.
    if (!(weight > kBlendShapeEpsilon))
        return;
    weight = std::min(weight, 1.0f);
    if (frame < 0 || size_t(frame) >= data.shapes.size())
        return;
    const MeshBlendShape& shape = data.shapes[size_t(frame)];
    const size_t first = shape.firstVertex;
    const size_t last = std::min<size_t>(first + shape.vertexCount, data.vertices.size());
    const bool normals = job.hasNormals && shape.hasNormals;
    const bool tangents = job.hasNormals && job.hasTangents && shape.hasNormals && shape.hasTangents;
    for (size_t i = first; i < last; ++i)
    {
        const BlendShapeVertex& delta = data.vertices[i];
        // Deltas name their own vertex, so an index beyond the mesh would write outside out.
        if (delta.index >= uint32_t(job.vertexCount))
            continue;
        uint8_t* vertex = out + size_t(delta.index) * size_t(job.sourceStride);
        AddScaled(vertex, delta.vertex, weight);
        if (normals)
            AddScaled(vertex + job.normalOffset, delta.normal, weight);
        if (tangents)
            AddScaled(vertex + job.tangentOffset, delta.tangent, weight);
    }
}

float FullWeight(const BlendShapeData& data, int frame)
{
    return frame >= 0 && size_t(frame) < data.fullWeights.size() ? data.fullWeights[size_t(frame)] : 0.0f;
}

// Packed means that the channels lie back to back: normals at byte 12, tangents at 24, and both
// strides equal to the vertex size. channels is set whatever the result.
bool IsPackedLayout(const SkinJob& job, int& channels)
{
    channels = job.hasNormals ? (job.hasTangents ? kSkinPositionNormalTangent : kSkinPositionNormal) : kSkinPosition;
    const int size = GetSkinVertexSize(SkinChannels(channels));
    return job.sourceStride == size && job.destinationStride == size && (!job.hasNormals || job.normalOffset == 12) &&
           (!job.hasTangents || !job.hasNormals || job.tangentOffset == 24);
}

void Skin(const SkinJob& job, const uint8_t* source)
{
    // Without a kernel for the quality, or without influences or matrices, the destination is left
    // unwritten.
    const int variant = GetSkinBoneVariant(job.skinQuality);
    if (variant < 0 || !job.boneInfluences || !job.skinMatrices)
        return;
    int channels;
    // Tangents without normals, or any layout the packed kernels do not read, take the strided
    // kernels; both give the same vertices.
    if (!(job.hasTangents && !job.hasNormals) && IsPackedLayout(job, channels))
    {
        const uint8_t* end = source + size_t(job.vertexCount) * size_t(job.sourceStride);
        SkinVertices[variant][channels](job.skinMatrices, source, end, job.boneInfluences, job.destination);
        return;
    }
    SkinStridedLayout layout;
    layout.sourceStride = job.sourceStride;
    layout.destinationStride = job.destinationStride;
    layout.normalOffset = job.normalOffset;
    layout.tangentOffset = job.tangentOffset;
    layout.normals = job.hasNormals != 0;
    layout.tangents = job.hasTangents != 0;
    SkinVerticesStrided(variant, job.skinMatrices, source, job.destination, job.vertexCount, job.boneInfluences,
                        layout);
}
} // namespace

// 3 bones and 5 shapes take 192 + 192 + 20 = 404 bytes, with the matrices at 192 and the weights
// at 384. Only the header is zeroed: the caller fills the arrays and also the counts, which are
// still 0 in the returned record.
SkinJob* AllocateSkinJob(int boneCount, int blendShapeCount)
{
    boneCount = std::max(boneCount, 0);
    blendShapeCount = std::max(blendShapeCount, 0);
    // DeformSkinnedMesh reads skinMatrices[0] for a job with neither bones nor shapes, so that one
    // needs room too.
    if (boneCount == 0 && blendShapeCount == 0)
        boneCount = 1;
    const size_t size = kSkinJobHeaderSize + 64 * size_t(boneCount) + 4 * size_t(blendShapeCount);
    uint8_t* block = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemTempJobAlloc, size, 64));
    std::memset(block, 0, kSkinJobHeaderSize);
    SkinJob* job = new (block) SkinJob();
    std::memset(static_cast<void*>(job), 0, sizeof(SkinJob));
    if (boneCount > 0)
        job->skinMatrices = reinterpret_cast<Matrix4x4f*>(block + kSkinJobHeaderSize);
    if (blendShapeCount > 0)
        job->blendShapeWeights = reinterpret_cast<float*>(block + kSkinJobHeaderSize + 64 * size_t(boneCount));
    return job;
}

void FreeSkinJob(SkinJob* job)
{
    if (!job)
        return;
    // The animator job works on the matrices inside this block, so it must finish before the
    // memory goes.
    if (job->animatorJob.IsValid())
        WaitForJobGroup(job->animatorJob);
    if (job->sharedMeshData)
        job->sharedMeshData->Release(kMemVertexData);
    ORVEX_FREE(kMemTempJobAlloc, job);
}

void SkinJob::Run(void* instruction)
{
    SkinJob* job = static_cast<SkinJob*>(static_cast<GeometryJobInstruction*>(instruction)->jobData);
    // The record is fetched and the block detached before the release, since the release may free
    // the instruction and RunJob may free the record.
    SkinInstructionBlock* block = job->instructions;
    job->instructions = nullptr;
    if (block)
        ReleaseInstructions(block, 1);
    RunJob(job);
}

void SkinJob::RunJob(SkinJob* job)
{
    if (job->mapped.vertexData)
        job->destination = static_cast<uint8_t*>(job->mapped.vertexData);
    DeformSkinnedMesh(*job);
    if (job->freeAfterDeform)
        FreeSkinJob(job);
}

// A channel blends between the two frames around its weight. With full weights 50 and 100, a
// weight of 25 applies the first frame at 0.5, 75 applies both at 0.5, and 120 applies the last at
// 1. The search relies on full weights that rise from frame to frame.
void ApplyBlendShapes(const SkinJob& job, uint8_t* out)
{
    std::memcpy(out, job.source, size_t(job.vertexCount) * size_t(job.sourceStride));
    if (!job.blendShapes)
        return;
    const BlendShapeData& data = *job.blendShapes;
    const int channelCount = std::min<int>(job.blendShapeCount, int(data.channels.size()));
    for (int c = 0; c < channelCount; ++c)
    {
        const float w = job.blendShapeWeights[c];
        if (!(w > kBlendShapeEpsilon))
            continue;
        const MeshBlendShapeChannel& channel = data.channels[size_t(c)];
        const int f0 = channel.frameIndex;
        const int n = channel.frameCount;
        if (n <= 0)
            continue;
        const float first = FullWeight(data, f0);
        if (w < first || n == 1)
        {
            // A first full weight of 0 makes this infinite, which ApplyFrame clamps to 1.
            ApplyFrame(job, data, f0, w / first, out);
            continue;
        }
        int k = 0;
        while (k < n - 1 && FullWeight(data, f0 + 1 + k) < w)
            ++k;
        const int lower = f0 + k;
        const int upper = lower + 1;
        // Past the last frame's full weight: the last frame, fully.
        if (upper >= f0 + n)
        {
            ApplyFrame(job, data, lower, 1.0f, out);
            continue;
        }
        const float span = FullWeight(data, upper) - FullWeight(data, lower);
        // Equal neighbours leave no span to divide by; the upper frame then counts fully.
        const float t = span > 0.0f ? (w - FullWeight(data, lower)) / span : 1.0f;
        ApplyFrame(job, data, lower, 1.0f - t, out);
        ApplyFrame(job, data, upper, t, out);
    }
}

void DeformSkinnedMesh(SkinJob& job)
{
    if (job.animatorJob.IsValid())
        WaitForJobGroup(job.animatorJob);
    if (!job.destination)
        return;
    const size_t bytes = size_t(job.vertexCount) * size_t(job.sourceStride);
    if (job.boneCount == 0 && job.blendShapeCount == 0)
    {
        std::memcpy(job.destination, job.source, bytes);
        if (job.skinMatrices)
        {
            Matrix3x3f rotation(job.skinMatrices[0]);
            rotation.TransformPoints(job.destination, job.destinationStride, job.destination, job.destinationStride,
                                     job.vertexCount);
        }
        return;
    }
    uint8_t* blended = nullptr;
    if (job.blendShapeCount > 0)
    {
        // AddScaled reads vertices back before writing them, so blending happens in scratch memory
        // rather than in the destination, which may be a mapped buffer.
        blended = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemTempAlloc, std::max<size_t>(bytes, 1), 16));
        ApplyBlendShapes(job, blended);
        if (job.boneCount == 0)
        {
            std::memcpy(job.destination, blended, bytes);
            ORVEX_FREE(kMemTempAlloc, blended);
            return;
        }
    }
    Skin(job, blended ? blended : job.source);
    if (blended)
        ORVEX_FREE(kMemTempAlloc, blended);
}

SkinInstructionBlock* AllocateSkinInstructionBlock(int count)
{
    count = std::max(count, 0);
    // Rounded up to 16 so that the instructions start on the block's alignment: 12 would become
    // 16, and 20 would become 32.
    const size_t header = (sizeof(SkinInstructionBlock) + 15) & ~size_t(15);
    uint8_t* memory = static_cast<uint8_t*>(
        ORVEX_MALLOC_ALIGNED(kMemTempJobAlloc, header + sizeof(GeometryJobInstruction) * size_t(count), 16));
    SkinInstructionBlock* block = new (memory) SkinInstructionBlock();
    block->pending = count;
    block->count = count;
    block->instructions = reinterpret_cast<GeometryJobInstruction*>(memory + header);
    for (int i = 0; i < count; ++i)
        new (&block->instructions[i]) GeometryJobInstruction();
    return block;
}

void ReleaseSkinInstructions(SkinInstructionBlock* block, int unusedCount)
{
    if (!block)
        return;
    // Releasing 0 instructions never frees anything, so a block made for none is freed here
    // directly.
    if (block->count == 0)
    {
        ORVEX_FREE(kMemTempJobAlloc, block);
        return;
    }
    ReleaseInstructions(block, unusedCount);
}

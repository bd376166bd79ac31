#pragma once
// CPU deformation of one skinned mesh: a SkinJob record names the source vertices, the bone
// influences and skin matrices and the blend-shape weights; DeformSkinnedMesh adds the weighted
// blend-shape deltas, then blends the skin matrices per vertex into the destination. Jobs run on
// workers as geometry jobs that write straight into a mapped vertex buffer.
#include <cstdint>

#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/GfxDevice/GeometryJobs.h"

class Matrix4x4f;
class SharedMeshData;
class GfxBuffer;
struct BlendShapeData;
struct SkinInstructionBlock;

/// One block of TempJobAlloc, 64-aligned: this header, the skin matrices, the weights.
struct SkinJob
{
    /// Filled by the geometry-job system; a mapped vertex pointer replaces the destination.
    GeometryJobOutput mapped;
    int32_t skinQuality;           ///< bones per vertex: 1, 2 or 4
    const void* boneInfluences;    ///< BoneWeights1/2/4 records of that quality
    int32_t boneCount;             ///< skin matrices
    const uint8_t* source;         ///< stream 0 of the mesh
    uint8_t* destination;
    int32_t sourceStride;
    int32_t destinationStride;
    int32_t normalOffset;
    int32_t tangentOffset;
    uint8_t hasNormals;
    uint8_t hasTangents;
    int32_t vertexCount;
    Matrix4x4f* skinMatrices;      ///< right after the header
    float* blendShapeWeights;      ///< after the matrices
    int32_t blendShapeCount;
    const BlendShapeData* blendShapes;
    JobGroupHandle animatorJob;    ///< the matrices' job, waited for before deforming
    uint8_t freeAfterDeform;
    uint8_t gpuSkinning;
    GfxBuffer* gpuBoneInfluences;
    SharedMeshData* sharedMeshData; ///< one reference, released with the record
    /// The geometry-job instructions this job was scheduled from; the last job to start frees them.
    SkinInstructionBlock* instructions;

    /// The geometry-job entry: takes the GeometryJobInstruction whose job data is the record.
    static void Run(void* instruction);
    /// Deforms, then frees the record when it is to free itself.
    static void RunJob(SkinJob* job);
};

/// Header size: the matrices start here.
constexpr uint32_t kSkinJobHeaderSize = 192;
static_assert(sizeof(SkinJob) <= kSkinJobHeaderSize, "the skin job header outgrew its block");

/// Both counts 0 take the bone count as 1. 192 + 64 x bones + 4 x shapes bytes, header zeroed.
SkinJob* AllocateSkinJob(int boneCount, int blendShapeCount);
/// Null is ignored; waits for the animator job and releases the shared mesh data first.
void FreeSkinJob(SkinJob* job);
void DeformSkinnedMesh(SkinJob& job);
/// The source copied into out (vertex count x source stride bytes) with the job's weighted
/// blend-shape deltas added.
void ApplyBlendShapes(const SkinJob& job, uint8_t* out);

/// Geometry-job instructions that must outlive the pass that scheduled them: the device hands
/// each job its instruction, so the block lives until the last of its jobs has read its own.
struct SkinInstructionBlock
{
    int32_t pending; ///< jobs that have not started; touched atomically
    int32_t count;
    GeometryJobInstruction* instructions; ///< count entries, in the same block
};
/// Room for count instructions; each SkinJob scheduled through it must name it.
SkinInstructionBlock* AllocateSkinInstructionBlock(int count);
/// The scheduler's release for instructions it did not schedule (pending counts them).
void ReleaseSkinInstructions(SkinInstructionBlock* block, int unusedCount);

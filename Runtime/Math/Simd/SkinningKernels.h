#pragma once
// CPU skinning: each vertex blends its bone matrices by weight and transforms its position, normal and
// tangent. The packed kernels read and write one tight layout: position (12 bytes), + normal (24),
// + tangent (40). The strided kernels take any strides and channel offsets. Bone indices must be
// below the bone-matrix count; the mesh validates them on load and the skinning job checks again.
//
// SkinVertices runs on SSE2, or, when the machine has AVX and fused multiply-adds (checked at run
// time), on those two vertices at a time; SkinVerticesReference is the scalar form the vector
// kernels are measured against.
#include <cstdint>

class Matrix4x4f;

struct BoneWeights1
{
    int32_t boneIndex;
};
struct BoneWeights2
{
    float weight[2];
    int32_t boneIndex[2];
};
struct BoneWeights4
{
    float weight[4];
    int32_t boneIndex[4];
};
static_assert(sizeof(BoneWeights1) == 4 && sizeof(BoneWeights2) == 16 && sizeof(BoneWeights4) == 32,
              "bone influence records");

enum SkinBonesPerVertex
{
    kSkinOneBone = 0,
    kSkinTwoBones = 1,
    kSkinFourBones = 2,
    kSkinBoneVariantCount = 3,
};

enum SkinChannels
{
    kSkinPosition = 0,
    kSkinPositionNormal = 1,
    kSkinPositionNormalTangent = 2,
    kSkinChannelVariantCount = 3,
};

/// influences points at BoneWeights1/2/4 records, one per vertex. An empty source range skins nothing.
/// The destination must not overlap the source.
typedef void (*SkinVerticesFunc)(const Matrix4x4f* bones, const uint8_t* sourceStart, const uint8_t* sourceEnd,
                                 const void* influences, uint8_t* destination);

/// Indexed [bones per vertex variant][channel variant].
extern const SkinVerticesFunc SkinVertices[kSkinBoneVariantCount][kSkinChannelVariantCount];
/// The scalar kernels, same table.
extern const SkinVerticesFunc SkinVerticesReference[kSkinBoneVariantCount][kSkinChannelVariantCount];

/// Where the channels of a strided vertex lie. Without normals only positions are skinned;
/// tangents need no normals here.
struct SkinStridedLayout
{
    int sourceStride = 12;
    int destinationStride = 12;
    int normalOffset = 12;
    int tangentOffset = 24;
    bool normals = false;
    bool tangents = false;
};

/// The generic kernels: any layout, `vertexCount` vertices, `bonesVariant` a SkinBonesPerVertex.
void SkinVerticesStrided(int bonesVariant, const Matrix4x4f* bones, const uint8_t* source, uint8_t* destination,
                         int vertexCount, const void* influences, const SkinStridedLayout& layout);

/// Variant for 1, 2 or 4 bones per vertex; -1 for any other count (nothing is skinned).
int GetSkinBoneVariant(int bonesPerVertex);
/// Bytes per vertex of a channel variant.
int GetSkinVertexSize(SkinChannels channels);

/// True when SkinVertices runs on the machine's fused multiply-add instructions.
bool SkinningKernelsUseFMAInstructions();
/// Forces the SSE2 path without FMA (tests compare both); returns the previous setting.
bool SetSkinningKernelsWithoutFMA(bool withoutFMA);

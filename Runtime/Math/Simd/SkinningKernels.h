#pragma once
// CPU skinning: each vertex blends its bone matrices by weight and transforms its position, normal and
// tangent. Source and destination share one tight layout: position (12 bytes), + normal (24),
// + tangent (40). Bone indices must be below the bone-matrix count; the mesh validates them on load.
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
typedef void (*SkinVerticesFunc)(const Matrix4x4f* bones, const uint8_t* sourceStart, const uint8_t* sourceEnd,
                                 const void* influences, uint8_t* destination);

/// Indexed [bones per vertex variant][channel variant].
extern const SkinVerticesFunc SkinVertices[kSkinBoneVariantCount][kSkinChannelVariantCount];

/// Variant for 1, 2 or 4 bones per vertex; -1 for any other count (nothing is skinned).
int GetSkinBoneVariant(int bonesPerVertex);
/// Bytes per vertex of a channel variant.
int GetSkinVertexSize(SkinChannels channels);

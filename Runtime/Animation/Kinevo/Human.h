/*
 * Defines the bone numbering shared by the body code and the records that store a body. Human is
 * the root record: it reaches its skeleton, pose, hands, handles and colliders through offset
 * pointers, and keeps per-bone data in fixed arrays indexed by HumanBone. Each record lists its
 * fields in a Transfer method, which passes every counted array together with its count. Index
 * fields for bones use -1 for "no node", because 0 is a valid node.
 */
#pragma once
// The humanoid body of an avatar: which human-skeleton node plays each of the 24 bones and
// each finger bone, handles, colliders, bone masses and the factors of the evaluation.
#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Kinevo/BlobRecordTransfers.h"
#include "Runtime/Animation/Kinevo/KinevoMath.h"
#include "Runtime/Animation/Kinevo/Skeleton.h"

namespace kinevo
{
// Must equal the number of HumanBone entries, which run from kHips = 0 to kJaw = 23. It sizes the
// name, mass and muscle tables as well as the arrays in Human.
inline constexpr int kHumanBoneCount = 24;
inline constexpr int kHumanMuscleCount = 52;
inline constexpr int kFingerCount = 5;
inline constexpr int kPhalanxCount = 3;
inline constexpr int kHandBoneCount = kFingerCount * kPhalanxCount;
inline constexpr int kFingerMuscleCount = 4;
inline constexpr int kHandMuscleCount = kFingerCount * kFingerMuscleCount;

// The values index the per-bone arrays, so their order is part of the data. Left and right
// alternate along each limb, so adding 2 gives the next bone on the same side: kLeftUpperLeg 1,
// kLeftLowerLeg 3, kLeftFoot 5. HumanBoneMassPoint depends on this for the legs, shoulders and
// arms.
enum HumanBone
{
    kHips,
    kLeftUpperLeg,
    kRightUpperLeg,
    kLeftLowerLeg,
    kRightLowerLeg,
    kLeftFoot,
    kRightFoot,
    kSpine,
    kChest,
    kNeck,
    kHead,
    kLeftShoulder,
    kRightShoulder,
    kLeftUpperArm,
    kRightUpperArm,
    kLeftLowerArm,
    kRightLowerArm,
    kLeftHand,
    kRightHand,
    kLeftToes,
    kRightToes,
    kLeftEye,
    kRightEye,
    kJaw
};

/// Bone, finger and muscle names in the orders of the per-bone and per-muscle arrays.
extern const char* const kHumanBoneNames[kHumanBoneCount];
// Unscaled weights; the masses stored in a Human are these divided by their sum.
extern const float kHumanBoneMassWeights[kHumanBoneCount];
extern const char* const kHumanMuscleNames[kHumanMuscleCount];
extern const char* const kFingerNames[kFingerCount];
extern const char* const kPhalanxNames[kPhalanxCount];
extern const char* const kFingerMuscleNames[kFingerMuscleCount];

// Phalanges of one finger lie next to each other: finger 1, phalanx 2 gives 1 * 3 + 2 = 5. The
// arguments are not range-checked.
inline constexpr int HandBoneIndex(int finger, int phalanx)
{
    return finger * kPhalanxCount + phalanx;
}
// Same layout with four muscles per finger: finger 2, muscle 3 gives 2 * 4 + 3 = 11.
inline constexpr int HandMuscleIndex(int finger, int muscle)
{
    return finger * kFingerMuscleCount + muscle;
}

struct Hand
{
    // Skeleton node of each finger bone, ordered by HandBoneIndex. All fifteen values are written
    // out because a shorter list would fill the rest with 0, which names a real node.
    int32_t m_HandBoneIndex[kHandBoneCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

    static const char* GetTypeString() { return "Hand"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferStaticArray(transfer, m_HandBoneIndex, "m_HandBoneIndex");
    }
};
static_assert(alignof(Hand) == 4, "hand layout");

struct alignas(16) Handle
{
    xform m_X = math::IdentityXForm();
    uint32_t m_ParentHumanIndex = ~0u;
    uint32_t m_ID = ~0u;

    // The transferred fields take 48 + 4 + 4 = 56 bytes. The object in memory takes 64, since its
    // 16-byte alignment adds 8 bytes of padding.
    static constexpr size_t kStreamedSize = 56;
    static const char* GetTypeString() { return "Handle"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_ParentHumanIndex, "m_ParentHumanIndex");
        transfer.Transfer(m_ID, "m_ID");
    }
};
static_assert(sizeof(Handle) == 64, "handle layout");

struct alignas(16) Collider
{
    xform m_X = math::IdentityXForm();
    uint32_t m_Type = 1;
    uint32_t m_XMotionType = 0;
    uint32_t m_YMotionType = 0;
    uint32_t m_ZMotionType = 0;
    // X has a lower and an upper limit, while Y and Z have a single limit each.
    float m_MinLimitX = 0;
    float m_MaxLimitX = 0;
    float m_MaxLimitY = 0;
    float m_MaxLimitZ = 0;

    // 48 bytes of transform plus eight four-byte fields make 80, already a multiple of 16, so here
    // the streamed size and the size in memory agree.
    static constexpr size_t kStreamedSize = 80;
    static const char* GetTypeString() { return "Collider"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_XMotionType, "m_XMotionType");
        transfer.Transfer(m_YMotionType, "m_YMotionType");
        transfer.Transfer(m_ZMotionType, "m_ZMotionType");
        transfer.Transfer(m_MinLimitX, "m_MinLimitX");
        transfer.Transfer(m_MaxLimitX, "m_MaxLimitX");
        transfer.Transfer(m_MaxLimitY, "m_MaxLimitY");
        transfer.Transfer(m_MaxLimitZ, "m_MaxLimitZ");
    }
};
static_assert(sizeof(Collider) == 80, "collider layout");

struct alignas(16) Human
{
    xform m_RootX = math::IdentityXForm();
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    OffsetPtr<Hand> m_LeftHand;
    OffsetPtr<Hand> m_RightHand;
    uint32_t m_HandlesCount = 0;
    OffsetPtr<Handle> m_Handles;
    uint32_t m_ColliderCount = 0;
    OffsetPtr<Collider> m_ColliderArray;
    // Node of each bone in m_Skeleton, or -1. The stored value may also lie past the node count,
    // so read it through HumanBoneNode, which checks both.
    int32_t m_HumanBoneIndex[kHumanBoneCount];
    // Fractions of the whole body after ResetHuman, adding up to 1 apart from rounding.
    float m_HumanBoneMass[kHumanBoneCount];
    int32_t m_ColliderIndex[kHumanBoneCount];
    // The constructor runs ResetHuman, which assigns these factors and the flags again. A default
    // changed only here is overwritten, so change both places.
    float m_Scale = 1;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0;
    // A hand is posed only when its flag is set and its pointer is not null.
    bool m_HasLeftHand = false;
    bool m_HasRightHand = false;
    bool m_HasTDoF = false;

    Human();

    /// Evaluation treats a human without skeleton nodes as absent.
    bool IsPresent() const { return !m_Skeleton.IsNull() && m_Skeleton->m_Count > 0; }

    static const char* GetTypeString() { return "Human"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these calls is the order of the fields in the stream, so moving one changes
        // the stored layout.
        transfer.Transfer(m_RootX, "m_RootX");
        TransferOffsetPtrRecord(transfer, m_Skeleton, "m_Skeleton");
        TransferOffsetPtrRecord(transfer, m_SkeletonPose, "m_SkeletonPose");
        TransferOffsetPtrRecord(transfer, m_LeftHand, "m_LeftHand");
        TransferOffsetPtrRecord(transfer, m_RightHand, "m_RightHand");
        TransferOffsetPtrArray(transfer, m_Handles, m_HandlesCount, "m_Handles");
        TransferOffsetPtrArray(transfer, m_ColliderArray, m_ColliderCount, "m_ColliderArray");
        TransferStaticArray(transfer, m_HumanBoneIndex, "m_HumanBoneIndex");
        TransferStaticArray(transfer, m_HumanBoneMass, "m_HumanBoneMass");
        TransferStaticArray(transfer, m_ColliderIndex, "m_ColliderIndex");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_ArmTwist, "m_ArmTwist");
        transfer.Transfer(m_ForeArmTwist, "m_ForeArmTwist");
        transfer.Transfer(m_UpperLegTwist, "m_UpperLegTwist");
        transfer.Transfer(m_LegTwist, "m_LegTwist");
        transfer.Transfer(m_ArmStretch, "m_ArmStretch");
        transfer.Transfer(m_LegStretch, "m_LegStretch");
        transfer.Transfer(m_FeetSpacing, "m_FeetSpacing");
        transfer.Transfer(m_HasLeftHand, "m_HasLeftHand");
        transfer.Transfer(m_HasRightHand, "m_HasRightHand");
        transfer.Transfer(m_HasTDoF, "m_HasTDoF");
        // Follows three one-byte flags, which would otherwise leave the stream at an odd offset.
        transfer.Align();
    }
};
} // namespace kinevo

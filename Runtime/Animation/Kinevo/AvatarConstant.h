#pragma once
// The compiled avatar: its transform hierarchy with two stored poses, the optional human,
// the maps between the human skeleton and the avatar's, and what drives generic root motion.
#include <cstdint>
#include <type_traits>

#include "Runtime/Animation/Kinevo/Human.h"

namespace kinevo
{
struct AvatarConstant;
/// Brings data stored by older layouts up to date after a type-tree read.
void ConvertOldAvatarConstant(AvatarConstant& avatar, SafeBinaryReader& transfer);

struct alignas(16) AvatarConstant
{
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<SkeletonPose> m_DefaultPose;
    uint32_t m_SkeletonNameIDCount = 0;
    OffsetPtr<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<Human> m_Human;
    uint32_t m_HumanSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonIndexArray;
    uint32_t m_HumanSkeletonReverseIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray;
    int32_t m_RootMotionBoneIndex = -1;
    xform m_RootMotionBoneX = math::IdentityXForm();
    OffsetPtr<Skeleton> m_RootMotionSkeleton;
    OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
    uint32_t m_RootMotionSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_RootMotionSkeletonIndexArray;

    bool IsHuman() const { return !m_Human.IsNull() && m_Human->IsPresent(); }
    bool HasRootMotion() const { return m_RootMotionBoneIndex != -1; }

    static const char* GetTypeString() { return "AvatarConstant"; }

    /// Data older than the root-motion skeleton leaves it null, so that the conversion can
    /// tell it was never stored.
    template <class TransferFunction, class T>
    static void TransferRootMotionRecord(TransferFunction& transfer, OffsetPtr<T>& pointer, const char* name)
    {
        const bool wasNull = pointer.IsNull();
        TransferOffsetPtrRecord(transfer, pointer, name);
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
            if (wasNull && !transfer.DidReadLastProperty())
                pointer.Set(nullptr);
    }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
            return;
        else
        {
            transfer.SetVersion(3);
            TransferOffsetPtrRecord(transfer, m_AvatarSkeleton, "m_AvatarSkeleton");
            TransferOffsetPtrRecord(transfer, m_AvatarSkeletonPose, "m_AvatarSkeletonPose");
            TransferOffsetPtrRecord(transfer, m_DefaultPose, "m_DefaultPose");
            TransferOffsetPtrArray(transfer, m_SkeletonNameIDArray, m_SkeletonNameIDCount, "m_SkeletonNameIDArray");
            TransferOffsetPtrRecord(transfer, m_Human, "m_Human");
            TransferOffsetPtrArray(transfer, m_HumanSkeletonIndexArray, m_HumanSkeletonIndexCount,
                                   "m_HumanSkeletonIndexArray");
            TransferOffsetPtrArray(transfer, m_HumanSkeletonReverseIndexArray, m_HumanSkeletonReverseIndexCount,
                                   "m_HumanSkeletonReverseIndexArray");
            transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
            transfer.Transfer(m_RootMotionBoneX, "m_RootMotionBoneX");
            TransferRootMotionRecord(transfer, m_RootMotionSkeleton, "m_RootMotionSkeleton");
            TransferRootMotionRecord(transfer, m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
            TransferOffsetPtrArray(transfer, m_RootMotionSkeletonIndexArray, m_RootMotionSkeletonIndexCount,
                                   "m_RootMotionSkeletonIndexArray");
            transfer.Align();
            if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
                ConvertOldAvatarConstant(*this, transfer);
        }
    }
};

/// The skeletons, poses and human stay the caller's; a root-motion skeleton is required
/// whenever rootMotionBoneIndex is not -1 and no human is given.
AvatarConstant* NewAvatarConstant(Skeleton* avatarSkeleton, SkeletonPose* avatarSkeletonPose,
                                  SkeletonPose* defaultPose, Human* human, Skeleton* rootMotionSkeleton,
                                  int32_t rootMotionBoneIndex, const xform& rootMotionBoneX,
                                  memory::Allocator& allocator);
/// Returns the index arrays and the record; a null constant is ignored.
void FreeAvatarConstant(AvatarConstant* avatar, memory::Allocator& allocator);
/// The former names of the first two fields, for the type-tree reader.
void RegisterAvatarConstantRenames();

/// Resets to -1 every stored index that lies outside the skeleton it indexes: bone and hand
/// indexes of the human, the three index arrays and the root-motion bone.
void ClampAvatarIndexes(AvatarConstant& avatar);
} // namespace kinevo

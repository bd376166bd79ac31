/*
 * Transfers an avatar constant with its name table, repairs it and announces it to its users. The
 * constant's blocks come from the object's own allocator, so pointers to them must not outlive the
 * avatar. Users get the same message after a load and before destruction, and must then drop or
 * refetch what they took.
 */
#include "Runtime/Animation/Avatar.h"

#include "Runtime/Animation/Kinevo/BlobRoot.h"
#include "Runtime/Animation/NameTableTransfer.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/TransferDirectReference.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Avatar, NamedObject)

Avatar::Avatar(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Users(this, kMemDynamicArray)
{
}

// The user list goes before the blocks of the allocator, with the constant in them.
Avatar::~Avatar() = default;

void Avatar::InitializeClass()
{
    kinevo::RegisterAvatarConstantRenames();
}

void InitializeClass_Avatar()
{
    Avatar::InitializeClass();
}

void Avatar::NotifyUsers()
{
    m_Users.SendMessage(kDidModifyAvatar);
}

void Avatar::CleanupBeforeDestroy()
{
    // Sent before the base class cleans up, while the constant still exists.
    NotifyUsers();
    Super::CleanupBeforeDestroy();
}

void Avatar::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Follows the base class's work, so users react to an avatar that has finished awaking.
    NotifyUsers();
}

void Avatar::CheckConsistency()
{
    Super::CheckConsistency();
    if (!m_Avatar)
        return;
    kinevo::AvatarConstant& avatar = *m_Avatar;
    if (avatar.IsHuman() && !avatar.m_AvatarSkeleton.IsNull())
    {
        const kinevo::Skeleton& humanSkeleton = *avatar.m_Human->m_Skeleton;
        // The map needs one entry per human skeleton node; a stored count that differs is resized
        // and refilled by matching node IDs.
        if (avatar.m_HumanSkeletonIndexCount != humanSkeleton.m_Count)
        {
            kinevo::ResizeOffsetPtrArray(avatar.m_HumanSkeletonIndexArray, avatar.m_HumanSkeletonIndexCount,
                                         humanSkeleton.m_Count, m_Allocator);
            if (!avatar.m_HumanSkeletonIndexArray.IsNull())
                kinevo::MapIDsToSkeletonNodes(avatar.m_HumanSkeletonIndexArray.Get(), humanSkeleton,
                                              *avatar.m_AvatarSkeleton);
        }
    }
    // Stored indexes reach poses unchecked further on: none may point outside its skeleton.
    kinevo::ClampAvatarIndexes(avatar);
}

template <class TransferFunction>
void Avatar::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    // Must precede the blob's transfer, which takes its memory from here.
    transfer.SetBlobAllocator(&m_Allocator);
    kinevo::TransferBlobRoot(m_Avatar, "m_Avatar", m_AvatarSize, "m_AvatarSize", transfer);
    TransferNameTable(m_TOS, "m_TOS", transfer);
}

ORVEX_INSTANTIATE_TRANSFER(Avatar)

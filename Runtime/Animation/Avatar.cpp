#include "Runtime/Animation/Avatar.h"

#include <type_traits>
#include <utility>

#include "Runtime/Animation/Kinevo/BlobRoot.h"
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
    NotifyUsers();
    Super::CleanupBeforeDestroy();
}

void Avatar::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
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
void Avatar::TransferTOS(TransferFunction& transfer)
{
    typedef std::pair<uint32_t, EngineString> Entry;
    if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
    {
        transfer.BeginTransfer("m_TOS", "map", &m_TOS, 0);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
        Entry element;
        transfer.Transfer(element, "data");
        // Each entry ends on a 4-byte boundary in the stream.
        transfer.Align();
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
        return;
    else if constexpr (kinevo::kIsStreamedWriter<TransferFunction>)
    {
        int32_t count = int32_t(m_TOS.size());
        transfer.TransferBasicData(count);
        for (auto& entry : m_TOS)
        {
            uint32_t key = entry.first;
            transfer.Transfer(key, "first");
            transfer.Transfer(entry.second, "second");
            transfer.Align();
        }
    }
    else if constexpr (kinevo::kIsStreamedReader<TransferFunction>)
    {
        int32_t count = 0;
        transfer.TransferBasicData(count);
        m_TOS.clear();
        // A key and a string length at the least per entry.
        if (count < 0 || !transfer.GetCachedReader().CheckReadable(size_t(count) * 8))
            return;
        for (int32_t i = 0; i < count && !transfer.GetCachedReader().HasFailed(); ++i)
        {
            Entry element;
            transfer.Transfer(element.first, "first");
            transfer.Transfer(element.second, "second");
            transfer.Align();
            m_TOS.insert(std::move(element));
        }
    }
    else
    {
        TypeConverterFunction converter = nullptr;
        const int opened = transfer.BeginTransfer("m_TOS", "map", &converter, false);
        if (opened == 0)
            return;
        if (opened > 0)
        {
            int32_t count = 0;
            if (transfer.BeginArrayTransfer("Array", "Array", count))
            {
                m_TOS.clear();
                // One element for all: a field an element lacks keeps the one before's value.
                Entry element;
                if (count > 0 && transfer.CountFitsObject(count, 4))
                    for (int32_t i = 0; i < count; ++i)
                    {
                        transfer.Transfer(element, "data");
                        m_TOS.insert(element);
                    }
                transfer.EndArrayTransfer();
            }
        }
        else if (converter)
            converter(&m_TOS, transfer);
        transfer.EndTransfer();
    }
}

template <class TransferFunction>
void Avatar::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.SetBlobAllocator(&m_Allocator);
    kinevo::TransferBlobRoot(m_Avatar, "m_Avatar", m_AvatarSize, "m_AvatarSize", transfer);
    TransferTOS(transfer);
}

ORVEX_INSTANTIATE_TRANSFER(Avatar)

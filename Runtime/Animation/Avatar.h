#pragma once
// The Avatar asset: one avatar constant in a blob of its own, the table from path hashes
// back to path names, and the Animators that use it, told whenever it changes or goes.
#include <cstdint>
#include <map>

#include "Runtime/Animation/Kinevo/AvatarConstant.h"
#include "Runtime/Animation/Kinevo/KinevoMemory.h"
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/UserList.h"

class Avatar : public NamedObject
{
    ORVEX_DECLARE_OBJECT_CLASS(Avatar, NamedObject)

public:
    typedef std::map<uint32_t, EngineString> TOSMap;

    Avatar(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Avatar() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override;
    void CheckConsistency() override;

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    static void InitializeClass();
    static void CleanupClass() {}

    /// Null until a transfer or a builder made one.
    kinevo::AvatarConstant* GetAvatarConstant() const { return m_Avatar; }
    /// A constant built in GetBlobAllocator(), with its stored size.
    void SetAvatarConstant(kinevo::AvatarConstant* avatar, uint32_t size)
    {
        m_Avatar = avatar;
        m_AvatarSize = size;
    }
    kinevo::memory::ChainedAllocator& GetBlobAllocator() { return m_Allocator; }
    uint32_t GetAvatarSize() const { return m_AvatarSize; }
    bool IsHuman() const { return m_Avatar && m_Avatar->IsHuman(); }

    TOSMap& GetTOS() { return m_TOS; }
    const TOSMap& GetTOS() const { return m_TOS; }

    /// "OnDidModifyAvatar" to every user, last first.
    void NotifyUsers();
    UserList& GetUsers() { return m_Users; }

private:
    kinevo::memory::ChainedAllocator m_Allocator{4096};
    kinevo::AvatarConstant* m_Avatar = nullptr;
    TOSMap m_TOS;
    uint32_t m_AvatarSize = 0;
    UserList m_Users;
};

void RegisterClass_Avatar();
void InitializeClass_Avatar();

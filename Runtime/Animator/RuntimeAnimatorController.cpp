/*
 * Tells users of changes through one list and links clips through the other. Destruction depends
 * on its order: users hear of it while the asset still has its data, the derived class then
 * releases, and unlinking comes last.
 */
#include "Runtime/Animator/RuntimeAnimatorController.h"

#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/TransferDirectReference.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(RuntimeAnimatorController, NamedObject)

RuntimeAnimatorController::RuntimeAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Users(this, kMemDynamicArray), m_ClipUsers(this, kMemDynamicArray)
{
}

RuntimeAnimatorController::~RuntimeAnimatorController() = default;

void RuntimeAnimatorController::CleanupBeforeDestroy()
{
    NotifyUsers(kDidModifyAnimatorController);
    ReleaseAfterUsersWereTold();
    m_ClipUsers.Clear();
    m_Users.Clear();
    Super::CleanupBeforeDestroy();
}

void RuntimeAnimatorController::NotifyUsers(const MessageIdentifier& message)
{
    m_Users.SendMessage(message);
}

void RuntimeAnimatorController::RelinkAnimationClips()
{
    const AnimationClipVector clips = GetAnimationClipsToRegister();
    // Clearing first keeps a second call from adding to the links of the first. References that
    // resolve to no clip are skipped, so fewer links than reserved may result.
    m_ClipUsers.Clear();
    m_ClipUsers.Reserve(clips.size());
    for (const PPtr<AnimationClip>& reference : clips)
        if (AnimationClip* clip = reference)
            clip->AddUser(m_ClipUsers);
}

template <class TransferFunction>
void RuntimeAnimatorController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

ORVEX_INSTANTIATE_TRANSFER(RuntimeAnimatorController)

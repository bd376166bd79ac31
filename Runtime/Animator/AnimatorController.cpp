/*
 * Loads a compiled controller, prepares it for its users and lets it go again. Transfer puts the
 * blob into m_Allocator and then takes the name table, the clips and the behaviours.
 * AwakeAfterLoad needs these in place: it links the clips and builds their bindings in the same
 * allocator, so blob and bindings share one lifetime, which Clear ends. Clip changes arrive as
 * messages and are passed on to the controller's users.
 */
#include "Runtime/Animator/AnimatorController.h"

#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/TransferDirectReference.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(AnimatorController, RuntimeAnimatorController)

namespace
{
// Shared by the whole class: a replacement affects controllers that build their bindings later,
// not bindings already built.
AnimatorController::CreateAnimationSetBindingsFunction s_CreateAnimationSetBindings =
    &CreateClipSetBindingsForController;

/// A clip the controller plays changed or went: its users rebind.
void OnMotionChanged(Object* receiver, int, MessageData&)
{
    static_cast<AnimatorController*>(receiver)->NotifyUsers(kDidModifyAnimatorController);
}
} // namespace

AnimatorController::AnimatorController(MemLabelIdentifier label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode)
{
}

// Members go in reverse order: behaviours, description, names, the blocks, the clip list.
AnimatorController::~AnimatorController() = default;

void AnimatorController::InitializeClass()
{
    RegisterMessageHandler(ClassID(AnimatorController), kDidModifyMotion, &OnMotionChanged, 0);
    RegisterMessageHandler(ClassID(AnimatorController), kDidDeleteMotion, &OnMotionChanged, 0);
    // Controllers hold the state-machine behaviours: their methods are cached from the start.
    RegisterStateMachineMessageMethods();
}

void InitializeClass_AnimatorController()
{
    AnimatorController::InitializeClass();
}

void CleanupClass_AnimatorController()
{
    AnimatorController::CleanupClass();
}

void AnimatorController::SetCreateAnimationSetBindings(CreateAnimationSetBindingsFunction create)
{
    s_CreateAnimationSetBindings = create ? create : &CreateClipSetBindingsForController;
}

// An ID the table does not hold gives an empty string, not an error.
EngineString AnimatorController::StringFromID(uint32_t id) const
{
    const auto found = m_TOS.find(id);
    return found == m_TOS.end() ? EngineString() : found->second;
}

void AnimatorController::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Bindings that already exist are kept, so a second awake builds nothing; without a blob there
    // is nothing to bind.
    if (m_AnimationSetBindings || !m_Controller)
        return;
    // The links come first because the creation function reads m_AnimationClips.
    RelinkAnimationClips();
    m_AnimationSetBindings = s_CreateAnimationSetBindings(m_Controller, m_AnimationClips, m_Allocator);
}

void AnimatorController::Clear()
{
    // Both pointers lead into m_Allocator, so they are dropped before Reset frees the blocks.
    m_AnimationSetBindings = nullptr;
    m_Controller = nullptr;
    m_TOS.clear();
    m_Allocator.Reset();
    m_AnimationClips = AnimationClipVector(kMemDynamicArray);
    m_StateMachineBehaviours = StateMachineBehaviourVector(kMemDynamicArray);
    m_StateMachineBehaviourVectorDescription.Clear();
}

template <class TransferFunction>
void AnimatorController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Align();
    // The allocator must be known before the blob is transferred, as the loaded constant is placed
    // in it.
    transfer.SetBlobAllocator(&m_Allocator);
    kinevo::TransferControllerBlob(m_Controller, "m_Controller", m_ControllerSize, "m_ControllerSize", transfer);
    TransferNameTable(m_TOS, "m_TOS", transfer);
    transfer.Transfer(m_AnimationClips, "m_AnimationClips");
    transfer.Transfer(m_StateMachineBehaviourVectorDescription, "m_StateMachineBehaviourVectorDescription");
    transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
    transfer.Align();
}

ORVEX_INSTANTIATE_TRANSFER(AnimatorController)

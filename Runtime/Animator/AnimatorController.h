#pragma once
// AnimatorController: the asset of a compiled state-machine controller. It owns the
// controller constant blob and the clip bindings in one chained allocator, the table from the
// blob's name IDs back to names, the clips the blob's motions index, and the state-machine
// behaviours of its states.
#include <cstdint>

#include "Runtime/Animation/Kinevo/KinevoMemory.h"
#include "Runtime/Animation/NameTableTransfer.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"

class AnimatorController : public RuntimeAnimatorController
{
    ORVEX_DECLARE_OBJECT_CLASS(AnimatorController, RuntimeAnimatorController)

public:
    /// Builds the bindings of a controller's clips in its allocator.
    typedef ClipSetBindings* (*CreateAnimationSetBindingsFunction)(const kinevo::ControllerConstant* controller,
                                                                   const AnimationClipVector& clips,
                                                                   kinevo::memory::Allocator& allocator);

    AnimatorController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AnimatorController() override;

    /// Once per load: the clip links, then the bindings.
    void AwakeAfterLoad(int awakeMode) override;
    void CheckConsistency() override {}

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    static void InitializeClass();
    static void CleanupClass() {}
    /// CreateClipSetBindingsForController unless replaced; null restores it.
    static void SetCreateAnimationSetBindings(CreateAnimationSetBindingsFunction create);

    kinevo::ControllerConstant* GetControllerConstant() const override { return m_Controller; }
    ClipSetBindings* GetAnimationSetBindings() const override { return m_AnimationSetBindings; }
    const AnimationClipVector& GetAnimationClips() const override { return m_AnimationClips; }
    EngineString StringFromID(uint32_t id) const override;
    const StateMachineBehaviourVector& GetStateMachineBehaviours() const override { return m_StateMachineBehaviours; }
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const override
    {
        return m_StateMachineBehaviourVectorDescription;
    }
    AnimationClipVector GetAnimationClipsToRegister() const override { return m_AnimationClips; }

    /// Forgets the blob and the bindings, frees every block, empties the lists and the
    /// description; the stored size stays.
    void Clear();

    /// A constant built in GetBlobAllocator(), with its stored size.
    void SetControllerConstant(kinevo::ControllerConstant* controller, uint32_t size)
    {
        m_Controller = controller;
        m_ControllerSize = size;
    }
    kinevo::memory::ChainedAllocator& GetBlobAllocator() { return m_Allocator; }
    uint32_t GetControllerSize() const { return m_ControllerSize; }
    NameTable& GetTOS() { return m_TOS; }
    const NameTable& GetTOS() const { return m_TOS; }
    AnimationClipVector& GetAnimationClipsForWriting() { return m_AnimationClips; }
    StateMachineBehaviourVector& GetStateMachineBehavioursForWriting() { return m_StateMachineBehaviours; }
    StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescriptionForWriting()
    {
        return m_StateMachineBehaviourVectorDescription;
    }

protected:
    /// The users have dropped what they held of the blob and the bindings: both may go.
    void ReleaseAfterUsersWereTold() override { Clear(); }

private:
    AnimationClipVector m_AnimationClips{kMemDynamicArray};
    kinevo::memory::ChainedAllocator m_Allocator{4096};
    kinevo::ControllerConstant* m_Controller = nullptr;
    uint32_t m_ControllerSize = 0;
    ClipSetBindings* m_AnimationSetBindings = nullptr;
    NameTable m_TOS;
    StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
    StateMachineBehaviourVector m_StateMachineBehaviours{kMemDynamicArray};
};

void RegisterClass_AnimatorController();
void InitializeClass_AnimatorController();
void CleanupClass_AnimatorController();

#pragma once
// RuntimeAnimatorController: what an Animator and its controller playable ask of any
// controller asset (the constant, the clip bindings, the clips, names of hashes, the
// state-machine behaviours), and the two user lists through which a changed or deleted
// clip reaches every Animator that plays it.
#include <cstdint>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Binding/ClipSetBindings.h"
#include "Runtime/Animation/Kinevo/ControllerConstant.h"
#include "Runtime/Animator/StateMachineBehaviourVectorDescription.h"
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/UserList.h"

struct MessageIdentifier;

class RuntimeAnimatorController : public NamedObject
{
    ORVEX_DECLARE_ABSTRACT_OBJECT_CLASS(RuntimeAnimatorController, NamedObject)

public:
    typedef dynamic_array<PPtr<AnimationClip>> AnimationClipVector;
    typedef dynamic_array<PPtr<MonoBehaviour>> StateMachineBehaviourVector;

    RuntimeAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RuntimeAnimatorController() override;

    /// "OnDidModifyAnimatorController" to the users, then both lists unlinked.
    void CleanupBeforeDestroy() override;

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    /// Null when the controller holds no blob.
    virtual kinevo::ControllerConstant* GetControllerConstant() const = 0;
    /// Null means no clips bound.
    virtual ClipSetBindings* GetAnimationSetBindings() const = 0;
    virtual const AnimationClipVector& GetAnimationClips() const = 0;
    /// "" for a hash without a name.
    virtual EngineString StringFromID(uint32_t id) const = 0;
    virtual const StateMachineBehaviourVector& GetStateMachineBehaviours() const = 0;
    virtual const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const = 0;
    virtual RuntimeAnimatorController* GetSourceController() const { return nullptr; }
    /// Links the clip users with every clip of GetAnimationClipsToRegister that resolves.
    virtual void RelinkAnimationClips();
    /// An owned copy of the clip references to link.
    virtual AnimationClipVector GetAnimationClipsToRegister() const = 0;

    /// The message to every user, last first.
    void NotifyUsers(const MessageIdentifier& message);
    UserList& GetUsers() { return m_Users; }
    UserList& GetClipUsers() { return m_ClipUsers; }

protected:
    /// Runs between telling the users and unlinking them: what users may still read goes here.
    virtual void ReleaseAfterUsersWereTold() {}

private:
    UserList m_Users;
    UserList m_ClipUsers;
};

void RegisterClass_RuntimeAnimatorController();

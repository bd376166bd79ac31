#pragma once
// The component that drives a GameObject hierarchy from an avatar and a controller asset: the
// only concrete director player. It owns the controller playable made from "m_Controller" (or
// adopts one a script played), answers the parameter setters of scripts over the controller
// playables of its tree, and keeps its visibility from the renderers below it.
#include <cstdint>

#include "Runtime/Animation/Binding/AnimationSetTargets.h"
#include "Runtime/Animation/Binding/ClipSetBindings.h"
#include "Runtime/Animation/Binding/SkeletonTransformBinding.h"
#include "Runtime/Animation/Kinevo/AvatarEvaluation.h"
#include "Runtime/Animation/Kinevo/ClipBindingSet.h"
#include "Runtime/Animation/Kinevo/KinevoMemory.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Animator/Director/DirectorPlayer.h"
#include "Runtime/Animator/Playables/AnimationPlayable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/UserList.h"
#include "Runtime/Serialize/SafeBinaryReader.h"

class Avatar;
class AnimatorControllerPlayable;
class RuntimeAnimatorController;

enum AnimatorCullingMode : int32_t
{
    kCullingAnimate = 0,
    kCullingCullWrite = 1,
    kCullingCullAll = 2,
};

enum AnimatorUpdateMode : int32_t
{
    kUpdateModeNormal = 0,
    kUpdateModeAnimatePhysics = 1,
    kUpdateModeUnscaledDelta = 2,
};

/// A bit set: the controller playable's codes 1 to 16, and the Animator's own.
enum AnimatorParameterStatus : int32_t
{
    kAnimatorParameterNoPlayables = 0, ///< the controller playable list is empty
    kAnimatorParameterSet = 1,
    kAnimatorParameterTypeMismatch = 2,
    kAnimatorParameterDoesNotExist = 4,
    kAnimatorParameterNoControllerMemory = 8,
    kAnimatorParameterControlledByCurve = 16,
    kAnimatorParameterNoController = 64,
};

/// The avatar's evaluation records and the Transforms its skeleton is bound to.
struct AvatarBindingSet
{
    kinevo::memory::KinevoAllocator allocator{kMemAnimation};
    kinevo::AvatarConstant* avatar = nullptr; ///< the avatar's, or the set's own empty one
    kinevo::AvatarInput* input = nullptr;
    kinevo::AvatarWorkspace* workspace = nullptr;
    kinevo::AvatarMemory* memory = nullptr;
    kinevo::AvatarOutput* output = nullptr;
    SkeletonTransformBinding* skeleton = nullptr;
    bool ownsDefaultAvatar = false;
    bool built = false;
};

/// Where the clips' values live in this Animator's scene, and the clips' sampling caches.
struct ControllerBindingSet
{
    kinevo::memory::KinevoAllocator allocator{kMemAnimation};
    AnimationSetTargets* constant = nullptr;
    ClipSetBindings* animationSet = nullptr; ///< the controller's, or built from the clip list
    bool ownsAnimationSet = false;           ///< built from the clip list of a script's tree
    kinevo::ClipMemorySet* clipMemory = nullptr;
};

class Animator : public DirectorPlayer
{
    ORVEX_DECLARE_OBJECT_CLASS(Animator, DirectorPlayer)

public:
    Animator(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Animator() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override;
    void CheckConsistency() override {}
    void Reset() override;
    void Deactivate(int deactivateMode) override;
    void FixedUpdate() override {}
    void AddToManager() override;
    void RemoveFromManager() override;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    static void InitializeClass();
    static void CleanupClass();

    // ---- director player ----
    void CollectPhaseCallbacks(dynamic_array<DirectorPhaseRequest>& requests) override;
    int32_t GetTimeMode() const override;
    void ApplyUpdatePhase() override;

    /// The step callbacks the director manager calls in the Animator's two phases.
    static void UpdateStepCallback(dynamic_array<DirectorBinding>& bindings);
    static void WriteStepCallback(dynamic_array<DirectorBinding>& bindings);

    // ---- frame pipeline (AnimatorFrame.cpp) ----
    /// Every listed Animator together: evaluation and write jobs one group per stage, and
    /// everything that reaches scripts, messages or the hierarchy on this thread. Forced runs
    /// come from SetVisible alone.
    static void ProcessAnimators(dynamic_array<DirectorBinding>& bindings, bool doUpdate, bool doWrite, bool forced);
    /// Fetches what the frame's loops read: the Animator's own lines (stage 0), or, once those
    /// have come, the objects they point at (stage 1). The loops run over Animators spread over
    /// the heap and would otherwise wait on each in turn.
    void PrefetchFrameState(int stage) const;
    void PrepareInput(float deltaTime);
    void AdvanceStateMachines(float deltaTime);
    static void EvaluateJob(void* animator);
    /// Whether the current tree may hold a clip with events this frame: while every clip of
    /// the tree is one of m_Clips, only theirs are read; otherwise yes.
    bool TreeMayFireEvents();
    static void WriteJob(void* animator);
    static void RetargetJob(void* animator);
    static void IKJob(void* animator);
    void EvaluateAvatar();
    void FireAnimationEvents();
    /// True when some behaviour method ran without an exception.
    bool SendStateMachineMessages(int32_t mask);
    void DoAnimatorMove();
    /// Some valid controller playable has the layer with its IK pass on.
    bool LayerNeedsIKPass(int32_t layer) const;
    int32_t LargestLayerCount() const;
    void DoAnimatorIK(int32_t layer);
    void ApplyBuiltinRootMotion();
    void WriteExposedTransforms();
    /// This frame's root motion in world space.
    Vector3f GetDeltaPosition() const { return Vector3f(m_DeltaPosition.x, m_DeltaPosition.y, m_DeltaPosition.z); }
    Vector3f GetVelocity() const { return Vector3f(m_Velocity.x, m_Velocity.y, m_Velocity.z); }
    Vector3f GetAngularVelocity() const
    {
        return Vector3f(m_AngularVelocity.x, m_AngularVelocity.y, m_AngularVelocity.z);
    }

    // ---- bindings ----
    /// Everything built anew; nothing unless attached to an active GameObject.
    void Rebind();
    void ClearBindings();
    /// Rebinds when unbound; whether there is something to evaluate.
    bool EnsureBindings();
    /// A root that is not the owned controller playable replaces it and the controller asset.
    void AdoptGraphRoot(Playable* root);
    /// New inputs of the tree rebuild the controller bindings over the restored default pose.
    void OnGraphTopologyChanged(DirectorFrameInfo& info, Playable* root, int32_t outputPort) override;
    /// The scene as it was when the bindings were made: nothing without controller bindings.
    void RestoreDefaultPose();
    /// The Transform below that best matches the avatar's skeleton, else the Animator's own.
    Transform& FindAvatarRoot();

    // ---- parameters ----
    /// 0 for null (and, as CRC-32 of no bytes, for the empty name).
    static int32_t ScriptingStringToHash(ScriptingStringPtr name);
    static int32_t StringToHash(const char* name);
    int32_t SetBool(int32_t id, bool value);
    int32_t SetTrigger(int32_t id);
    int32_t ResetTrigger(int32_t id);
    /// Logs the failures a script can mend (2, 4, 16) once, against the Animator.
    void ReportParameterStatus(int32_t status, const char* name) const;

    // ---- visibility ----
    void InitializeVisibilityCulling();
    void ClearCullingRenderers();
    /// Became visible (0), invisible (1) or is going (2): the visible flag follows.
    void OnRendererEvent(Object* renderer, int eventType);
    bool IsAnyRendererVisible() const;
    void SetVisible(bool visible);
    bool IsVisible() const { return m_Visible; }
    const dynamic_array<int32_t>& GetCullingRenderers() const { return m_CullingRenderers; }

    virtual void OnTransformChanged(int mask);

    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    Avatar* GetAvatar() const;
    void SetAvatar(Avatar* avatar);
    bool IsHuman() const;

    AnimatorCullingMode GetCullingMode() const { return AnimatorCullingMode(m_CullingMode); }
    void SetCullingMode(AnimatorCullingMode mode) { m_CullingMode = mode; }
    AnimatorUpdateMode GetUpdateMode() const { return AnimatorUpdateMode(m_UpdateMode); }
    void SetUpdateMode(AnimatorUpdateMode mode) { m_UpdateMode = mode; }
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    /// Takes effect at the next Rebind.
    void SetApplyRootMotion(bool value) { m_ApplyRootMotion = value; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    /// Takes effect at the next Rebind.
    void SetHasTransformHierarchy(bool value) { m_HasTransformHierarchy = value; }
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    float GetSpeed() const { return m_Speed; }

    AnimatorControllerPlayable* GetOwnedControllerPlayable() const { return m_OwnedControllerPlayable; }
    AnimationPlayable* GetCurrentControllerPlayable() const { return m_CurrentControllerPlayable; }
    bool HasBindings() const { return m_AvatarBindings.built; }
    const AvatarBindingSet& GetAvatarBindings() const { return m_AvatarBindings; }
    const ControllerBindingSet& GetControllerBindings() const { return m_ControllerBindings; }
    const AnimationEvalConstant& GetEvaluationConstant() const { return m_EvalConstant; }
    const dynamic_array<AnimationClip*>& GetAnimationClips() const { return m_Clips; }
    const dynamic_array<int32_t>& GetAnimatedRenderers() const { return m_AnimatedRenderers; }
    /// The last job that reads the Animator's pose; the bindings are never freed under it.
    JobGroupHandle& GetPendingJob() { return m_PendingJob; }
    /// The GameObject's Transform, kept while the GameObject's component list stands: the
    /// frame's steps ask for it several times. Refreshed on the main thread only.
    Transform& GetOwnTransform()
    {
        GameObject& gameObject = GetGameObject();
        if (m_OwnTransformOwner != &gameObject || m_OwnTransformVersion != gameObject.GetComponentListVersion() ||
            !m_OwnTransform)
        {
            m_OwnTransform = gameObject.GetTransformPtr();
            m_OwnTransformOwner = &gameObject;
            m_OwnTransformVersion = gameObject.GetComponentListVersion();
        }
        return *m_OwnTransform;
    }

private:
    void BuildAvatarBindings(kinevo::AvatarConstant* avatar);
    void ClearAvatarBindings();
    void SetupControllerBindings();
    void CreateControllerBindings(const kinevo::ControllerConstant* controller, ClipSetBindings& animationSet);
    void ClearControllerBindings();
    /// The binding constant, the clip memories and a set built from the clip list.
    void FreeControllerBindingSet();
    /// Each controller layer's root flag and value mask into the owned playable's layer mixer.
    void CopyLayerSettings();
    void UpdateEvaluationConstants();
    void CollectAnimationClips();
    void CollectAnimatedRenderers();
    void ReleaseAnimatedRendererProperties();
    void SetupControllerPlayable();
    void ReleaseControllerPlayable();
    void DestroyOwnedControllerPlayable();
    /// The controller playables of the current tree, collected on first use; false when the
    /// Animator has no current controller playable.
    bool FindControllerPlayables();
    template <class Setter>
    int32_t SetTriggerWith(Setter setter);
    /// The first renderer of every GameObject from transform down, depth first.
    void CollectCullingRenderers(Transform& transform);

    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    int32_t m_CullingMode = kCullingAnimate;
    int32_t m_UpdateMode = kUpdateModeNormal;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_HasTransformHierarchy = true;
    bool m_AllowConstantClipSamplingOptimization = true;

    float m_Speed = 1.0f;
    bool m_Visible = false;
    kinevo::memory::KinevoAllocator m_Allocator;
    AvatarBindingSet m_AvatarBindings;
    ControllerBindingSet m_ControllerBindings;
    AnimationEvalConstant m_EvalConstant;
    JobGroupHandle m_PendingJob;
    UserList m_Users{this, kMemAnimation}; ///< the controller asset and every clip evaluated
    UserListNode m_AvatarNode{this};      ///< on the avatar's user list while bound
    dynamic_array<AnimationClip*> m_Clips{kMemAnimation};
    dynamic_array<int32_t> m_AnimatedRenderers{kMemAnimation};
    AnimatorControllerPlayable* m_OwnedControllerPlayable = nullptr;
    AnimationPlayable* m_CurrentControllerPlayable = nullptr;
    dynamic_array<AnimationPlayable*> m_ControllerPlayables;
    dynamic_array<int32_t> m_CullingRenderers{kMemDynamicArray};
    kinevo::float4 m_DeltaPosition;
    kinevo::float4 m_Velocity;
    kinevo::float4 m_AngularVelocity;
    dynamic_array<PlayableClipInfo> m_DeferredEvents{kMemAnimation};
    /// The tree and the prepare count of the last PrepareLayerOutputs walk (0: none yet).
    const AnimationPlayable* m_PreparedTree = nullptr;
    uint64_t m_PreparedEpoch = 0;
    /// The tree and the prepare count when its clips were last checked against m_Clips (0:
    /// not since m_Clips changed), and whether every clip of the tree was one of them.
    const AnimationPlayable* m_ClipCheckTree = nullptr;
    uint64_t m_ClipCheckEpoch = 0;
    bool m_TreeClipsListed = false;
    uint32_t m_PipelineFlags = 0; ///< bit value 2 while the move step runs
    uint64_t m_ListedInCall = 0;  ///< the last update step that listed the Animator
    Transform* m_OwnTransform = nullptr; ///< GetOwnTransform's, for the owner and list version beside
    const GameObject* m_OwnTransformOwner = nullptr;
    uint32_t m_OwnTransformVersion = 0;
};

template <class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapper>)
    {
        transfer.Transfer(m_CullingMode, "m_CullingMode");
        transfer.Transfer(m_UpdateMode, "m_UpdateMode");
        transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", 0x800000);
        transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", 0x800000);
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
            if (transfer.IsVersionAtMost(2))
            {
                // Older data chose the physics step with a flag.
                bool animatePhysics = false;
                transfer.Transfer(animatePhysics, "m_AnimatePhysics");
                m_UpdateMode = animatePhysics ? kUpdateModeAnimatePhysics : kUpdateModeNormal;
            }
        transfer.Align();
        transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", 0x800000);
        transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization",
                          0x800000);
        transfer.Align();
    }
}

void RegisterClass_Animator();
void InitializeClass_Animator();
void CleanupClass_Animator();

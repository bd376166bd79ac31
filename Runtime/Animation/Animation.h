#pragma once
// The legacy Animation component: states built from its clip list, advanced once per frame
// or fixed step, faded, queued and cross-faded, and blended into the objects below it.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Binding/LegacyCurveBinding.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ListNode.h"

class Renderer;

enum PlayMode : int32_t
{
    kStopSameLayer = 0,
    kQueueBehindPlaying = 1, ///< Play only: queue behind the playing states
    kStopAllLayers = 4,
};

enum AnimationCullingType : int32_t
{
    kCullAlwaysAnimate = 0,
    kCullBasedOnRenderers = 1,
};

class Animation : public Behaviour
{
    ORVEX_DECLARE_OBJECT_CLASS(Animation, Behaviour)

public:
    static constexpr int kMaxActiveStates = 32;

    Animation(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Animation() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override;
    void Deactivate(int deactivateMode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    static void InitializeClass();
    static void CleanupClass();

    // ---- playing ----
    bool Play(const char* name, int mode);
    bool Play(AnimationState& state, int mode);
    void CrossFade(const char* name, float fadeLength, int mode);
    void CrossFade(AnimationState& state, float fadeLength, int mode, bool clearQueued);
    AnimationState* QueueCrossFade(const char* name, float fadeLength, int queueMode, int playMode);
    AnimationState* QueueCrossFade(AnimationState& state, float fadeLength, int queueMode, int playMode);
    void Stop();
    bool IsPlaying();
    bool IsPlaying(const char* name);

    // ---- states ----
    AnimationState* GetState(const char* name);
    AnimationState* GetStateForClip(const AnimationClip* clip);
    int GetStateCount();
    /// Null outside [0, count).
    AnimationState* GetStateAtIndex(int index);
    void BuildAnimationStates();
    AnimationState* CloneAnimationState(AnimationState& state);

    // ---- the frame ----
    void UpdateAnimation(double time);
    bool UpdateQueuedAnimations();
    void SampleInternal();
    void RebuildBoundCurves();

    // ---- blending ----
    bool RebuildActiveStates();
    void BlendOptimized();
    void BlendGeneric();
    void BlendAdditive();

    // ---- settings ----
    void SetClip(AnimationClip* clip) { m_Animation = clip; }
    AnimationClip* GetClip() const { return m_Animation; }
    /// Drops the states, so that the next use builds them from the new list.
    void SetClips(const dynamic_array<PPtr<AnimationClip>>& clips);
    const dynamic_array<PPtr<AnimationClip>>& GetClips() const { return m_Animations; }
    void SetWrapMode(int mode) { m_WrapMode = mode; }
    int GetWrapMode() const { return m_WrapMode; }
    void SetPlayAutomatically(bool on) { m_PlayAutomatically = on; }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetAnimatePhysics(bool on);
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetCullingType(int type);
    int GetCullingType() const { return m_CullingType; }
    bool IsVisible() const { return m_Visible; }
    bool IsInManagerList() const { return m_ManagerNode.IsInList(); }

    const dynamic_array<LegacyCurveTarget>& GetBoundCurves() const { return m_BoundCurves; }
    const dynamic_array<Renderer*>& GetContainedRenderers() const { return m_ContainedRenderers; }
    int GetActiveStateCount() const { return m_ActiveStateCount; }
    ListNode<Animation>& GetManagerNode() { return m_ManagerNode; }

private:
    struct QueuedAnimation
    {
        int32_t mode;
        float fadeLength;
        AnimationState* state;
    };
    typedef std::vector<AnimationState*> States;

    void SortStates();
    bool ValidateBoundCurves() const { return !m_BoundTargetDestroyed; }
    void ClearBoundCurves();
    /// Every distinct bound object carries a destroy callback, so that a frame need not look
    /// each target up again.
    void WatchBoundTargets();
    void UnwatchBoundTargets();
    static void OnBoundTargetEvent(void* userData, Object* sender, int eventType);
    void DestroyState(size_t index);
    void RecomputeContainedRenderers();
    void ClearContainedRenderers();
    void RecomputeVisible();
    void SetVisible(bool visible);
    static void OnRendererEvent(void* userData, Object* sender, int eventType);
    bool OwnsState(const AnimationState* state) const;
    /// The remaining time of the enabled states (of one layer, or of all).
    float QueueRemainingTime(bool allLayers, int layer) const;
    /// The pose a target held when the curves were bound, for additive-only targets.
    void CaptureBindPose();

    PPtr<AnimationClip> m_Animation;
    dynamic_array<PPtr<AnimationClip>> m_Animations{kMemAnimation};
    int32_t m_WrapMode = kWrapModeDefault;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    int32_t m_CullingType = kCullAlwaysAnimate;
    bool m_Visible = false;

    States m_States;
    std::vector<QueuedAnimation> m_Queued;
    dynamic_array<LegacyCurveTarget> m_BoundCurves{kMemAnimation};
    /// Per bound curve: the value it held at bind time (4 floats), for the additive pass.
    dynamic_array<float> m_BindPose{kMemAnimation};
    /// Per bound curve: whether a blending state wrote it in this sample.
    dynamic_array<uint8_t> m_WrittenThisSample{kMemAnimation};
    dynamic_array<Transform*> m_AnimatedTransforms{kMemAnimation};
    dynamic_array<Object*> m_WatchedTargets{kMemAnimation};
    bool m_BoundTargetDestroyed = false;
    uint32_t m_TransformChannelMask = 0;
    dynamic_array<Renderer*> m_ContainedRenderers{kMemAnimation};
    AnimationState* m_ActiveStates[kMaxActiveStates] = {};
    int m_ActiveStateCount = 0;
    uint32_t m_DirtyMask = 0; ///< AnimationState::DirtyBits
    ListNode<Animation> m_ManagerNode;
};

/// Normalised weights over layers. weights[i] < 0 marks a state that does not take part.
void CalculateLayerWeights(const float* weights, const int* layers, int count, float* out);

/// The two lists of components advanced by the player loop.
class AnimationManager
{
public:
    /// The physics list inside a fixed step, else the frame list.
    void Update();
    void UpdateList(List<Animation>& list, double time);
    List<Animation>& GetFrameList() { return m_Frame; }
    List<Animation>& GetPhysicsList() { return m_Physics; }

private:
    List<Animation> m_Frame;
    List<Animation> m_Physics;
};

/// Null outside the Animation class's initialisation and clean-up.
AnimationManager* GetAnimationManagerPtr();
AnimationManager& GetAnimationManager();

void RegisterClass_Animation();
void InitializeClass_Animation();
void CleanupClass_Animation();

// ---- stored layout --------------------------------------------------------------------------

template <class TransferFunction> void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Animation, "m_Animation", 2048);
    transfer.Transfer(m_Animations, "m_Animations", 2048);
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", 2048);
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    if (transfer.IsReading() && transfer.IsVersionAtMost(2))
    {
        bool onlyIfVisible = m_CullingType != kCullAlwaysAnimate;
        transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
        m_CullingType = onlyIfVisible ? kCullBasedOnRenderers : kCullAlwaysAnimate;
    }
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType");
    if (transfer.IsReading() && (m_CullingType == 2 || m_CullingType == 3))
        m_CullingType = kCullBasedOnRenderers;
}

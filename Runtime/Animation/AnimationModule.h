#pragma once
// The animation module's published interfaces: KinevoAnimation as the IAnimation, and the
// legacy network layer's provider of Animation state records.
#include "Runtime/Player/ModuleInterfaces.h"

/// What the Animator answers through IAnimation: the animator area sits above this one, so its
/// class initialisation installs these and its clean-up removes them.
struct AnimatorServices
{
    JobGroupHandle* (*getJobHandle)(Object& animator) = nullptr;
    bool (*getSkeletonIndices)(Object& animator, const uint32_t* hashes, int count,
                               uint16_t* indices) = nullptr;
    JobFunc skinMatrixJob = nullptr;
};

/// Reaches the binding registry for other modules and the Animator through its services;
/// without them the interface's defaults answer.
class KinevoAnimation : public IAnimation
{
public:
    /// Null removes them. The table is kept by reference and outlives its installation.
    static void SetAnimatorServices(const AnimatorServices* services);

    KinevoAnimation() = default;
    KinevoAnimation(const KinevoAnimation&) = delete;
    KinevoAnimation& operator=(const KinevoAnimation&) = delete;
    virtual ~KinevoAnimation() = default;

    void RegisterBinding(int classID, int customBindingIndex, IAnimationBinding* binding) override;
    void UnregisterBinding(int classID, int customBindingIndex) override;
    JobGroupHandle* GetAnimatorJobHandle(Object& animator) override;
    bool GetSkeletonIndices(Object& animator, const uint32_t* hashes, int count, uint16_t* indices) override;
    JobFunc GetSkinMatrixFromAnimatorPose() override;
};

class AnimationStateNetworkProvider final : public IAnimationStateNetworkProvider
{
public:
    int GetStateCount(Object& animation) override;
    void WriteStates(Object& animation, AnimationStateNetworkRecord* records, int count) override;
    void ReadStates(Object& animation, const AnimationStateNetworkRecord* records, int count) override;
};

/// Adds the start-up hook (publishes KinevoAnimation) and the clean-up hook.
void RegisterModule_Animation();

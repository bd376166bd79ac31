#pragma once
// The animation module's published interfaces: KinevoAnimation as the IAnimation, and the
// legacy network layer's provider of Animation state records.
#include "Runtime/Player/ModuleInterfaces.h"

/// Reaches the binding registry for other modules; the animator services keep their defaults.
class KinevoAnimation : public IAnimation
{
public:
    KinevoAnimation() = default;
    KinevoAnimation(const KinevoAnimation&) = delete;
    KinevoAnimation& operator=(const KinevoAnimation&) = delete;
    virtual ~KinevoAnimation() = default;

    void RegisterBinding(int classID, int customBindingIndex, IAnimationBinding* binding) override;
    void UnregisterBinding(int classID, int customBindingIndex) override;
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

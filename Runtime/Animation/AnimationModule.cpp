/*
 * Connects the animation module to the rest of the engine. Binding calls go to the registry, and
 * animator queries go through a table of functions installed at run time, with the IAnimation
 * defaults behind two of them. The network provider copies the enabled flag, weight and time of an
 * Animation's states to and from records matched by index. The module object is created and
 * destroyed by callbacks that RegisterModule_Animation hooks up.
 */
#include "Runtime/Animation/AnimationModule.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"

void KinevoAnimation::RegisterBinding(int classID, int customBindingIndex, IAnimationBinding* binding)
{
    // Without a registry the call does nothing, and the binding is not kept for later.
    if (AnimationBindingRegistry* registry = GetAnimationBindingRegistry())
        registry->Register(classID, customBindingIndex, binding);
}

void KinevoAnimation::UnregisterBinding(int classID, int customBindingIndex)
{
    if (AnimationBindingRegistry* registry = GetAnimationBindingRegistry())
        registry->Unregister(classID, customBindingIndex);
}

namespace
{
// Holds just the pointer, so the table must stay alive for as long as it is installed.
std::atomic<const AnimatorServices*> s_AnimatorServices{nullptr};
} // namespace

void KinevoAnimation::SetAnimatorServices(const AnimatorServices* services)
{
    // Release here pairs with the acquire loads below: a thread that sees the new pointer also
    // sees the table contents written before it.
    s_AnimatorServices.store(services, std::memory_order_release);
}

JobGroupHandle* KinevoAnimation::GetAnimatorJobHandle(Object& animator)
{
    const AnimatorServices* services = s_AnimatorServices.load(std::memory_order_acquire);
    // Both the table and its entry may be null; either way the base class answers.
    return services && services->getJobHandle ? services->getJobHandle(animator)
                                              : IAnimation::GetAnimatorJobHandle(animator);
}

bool KinevoAnimation::GetSkeletonIndices(Object& animator, const uint32_t* hashes, int count,
                                         uint16_t* indices)
{
    const AnimatorServices* services = s_AnimatorServices.load(std::memory_order_acquire);
    return services && services->getSkeletonIndices
               ? services->getSkeletonIndices(animator, hashes, count, indices)
               : IAnimation::GetSkeletonIndices(animator, hashes, count, indices);
}

JobFunc KinevoAnimation::GetSkinMatrixFromAnimatorPose()
{
    const AnimatorServices* services = s_AnimatorServices.load(std::memory_order_acquire);
    // Unlike the two queries above, this has no base fallback, so callers must handle null.
    return services ? services->skinMatrixJob : nullptr;
}

// ---- the network provider -------------------------------------------------------------------------

namespace
{
// Gives null for an object of another class, which the provider's methods treat as having no
// states.
Animation* AsAnimation(Object& object)
{
    return object.IsDerivedFrom<Animation>() ? static_cast<Animation*>(&object) : nullptr;
}
} // namespace

int AnimationStateNetworkProvider::GetStateCount(Object& object)
{
    Animation* animation = AsAnimation(object);
    return animation ? animation->GetStateCount() : 0;
}

void AnimationStateNetworkProvider::WriteStates(Object& object, AnimationStateNetworkRecord* records,
                                                int count)
{
    Animation* animation = AsAnimation(object);
    // With room for 5 records and 3 states, only records 0 to 2 are written and the rest stay
    // untouched. A null animation gives 0, so the loop never dereferences it.
    count = animation ? std::min(count, animation->GetStateCount()) : 0;
    for (int i = 0; i < count; ++i)
    {
        const AnimationState& state = *animation->GetStateAtIndex(i);
        records[i].enabled = state.GetEnabled() ? 1 : 0;
        records[i].weight = state.GetWeight();
        records[i].time = state.GetTime();
    }
}

void AnimationStateNetworkProvider::ReadStates(Object& object, const AnimationStateNetworkRecord* records,
                                               int count)
{
    Animation* animation = AsAnimation(object);
    // The sender may have a different number of states, so surplus records are ignored and surplus
    // states keep their values.
    count = animation ? std::min(count, animation->GetStateCount()) : 0;
    for (int i = 0; i < count; ++i)
    {
        // A peer's bytes: a weight or time that is not finite would poison every later blend.
        const AnimationStateNetworkRecord& record = records[i];
        // The whole record is skipped, its enabled flag included, and the index still advances, so
        // later records reach their own states.
        if (!std::isfinite(record.weight) || !std::isfinite(record.time))
            continue;
        AnimationState& state = *animation->GetStateAtIndex(i);
        state.SetEnabled(record.enabled != 0);
        state.SetWeight(record.weight);
        state.SetTime(record.time);
    }
}

// ---- the module -----------------------------------------------------------------------------------

namespace
{
KinevoAnimation* g_Animation = nullptr;

void StartAnimationModule()
{
    g_Animation = ORVEX_NEW(KinevoAnimation, kMemAnimation)();
    SetIAnimation(g_Animation);
}

void CleanupAnimationModule()
{
    // Clears the interface only if it still points to this module, so another implementation
    // installed since then stays. This must come before the delete, or the interface would point
    // to freed memory.
    if (GetIAnimation() == g_Animation)
        SetIAnimation(nullptr);
    ORVEX_DELETE(g_Animation, kMemAnimation);
    g_Animation = nullptr;
}
} // namespace

void RegisterModule_Animation()
{
    // Only registers the callbacks; g_Animation stays null until moduleInitialize runs.
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleInitialize.Register(&StartAnimationModule);
    callbacks.moduleCleanup.Register(&CleanupAnimationModule);
}

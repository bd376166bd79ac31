#pragma once
// Delivery of one clip event to the scripts of the animated game object, shared by the
// legacy component's states and the animator, which hands in its own records instead.
#include <cstdint>

#include "Runtime/Animation/AnimationClip.h"

namespace Orvex
{
class Component;
}
using Orvex::Component;

/// The animator's record of one state, as the managed AnimatorStateInfo lays it out.
struct AnimatorStateInfo
{
    int32_t nameHash = 0;
    int32_t pathHash = 0;
    int32_t fullPathHash = 0;
    float normalizedTime = 0;
    float length = 0;
    float speed = 0;
    float speedMultiplier = 0;
    int32_t tagHash = 0;
    int32_t loop = 0;
};
static_assert(sizeof(AnimatorStateInfo) == 36, "the managed layout");

/// The animator's record of one playing clip, as the managed AnimatorClipInfo lays it out.
struct AnimatorClipInfo
{
    int32_t clipInstanceID = 0;
    float weight = 0;
};
static_assert(sizeof(AnimatorClipInfo) == 8, "the managed layout");

/// False when the component's game object is not active in the hierarchy (nothing is
/// called), true otherwise.
bool FireAnimationEvent(AnimationEvent& event, Component& component, AnimationState* state,
                        const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo);

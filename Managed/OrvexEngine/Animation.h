#pragma once
// OrvexEngine.Animation: the legacy animation component, plays and cross-fades its clip
// states by name; its nested enumerator walks the states by index.
#include <cstdint>

#include "Managed/OrvexEngine/AnimationEvent.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
/// OrvexEngine.PlayMode: 0 stops the other clips of the same layer, 4 stops them all.
enum class PlayMode : int32_t
{
    StopSameLayer = 0,
    StopAll = 4,
};

/// OrvexEngine.WrapMode, passed as its code.
enum class WrapMode : int32_t
{
    Once = 1,
    Loop = 2,
    PingPong = 4,
    Default = 0,
    ClampForever = 8,
    Clamp = 1,
};

struct Animation : Behaviour
{
};

/// Animation.Enumerator, nested "Animation/Enumerator".
struct AnimationEnumerator : QuarnObject
{
    Animation* outer;
    int32_t currentIndex; ///< -1 before the first move
};

void Animation_Stop(Animation* self);
bool Animation_get_isPlaying(Animation* self);
bool Animation_IsPlaying(Animation* self, QuarnString* name);
AnimationState* Animation_GetState(Animation* self, QuarnString* name);
bool Animation_Play(Animation* self, QuarnString* animation, int32_t mode);
/// Play(name, StopSameLayer).
bool Animation_Play(Animation* self, QuarnString* animation);
void Animation_CrossFade(Animation* self, QuarnString* animation, float fadeLength, int32_t mode);
/// CrossFade(name, 0.3, StopSameLayer).
void Animation_CrossFade(Animation* self, QuarnString* animation);
AnimationState* Animation_GetStateAtIndex(Animation* self, int32_t index);
int32_t Animation_GetStateCount(Animation* self);
QuarnObject* Animation_GetEnumerator(Animation* self);
bool AnimationEnumerator_MoveNext(AnimationEnumerator* self);
QuarnObject* AnimationEnumerator_get_Current(AnimationEnumerator* self);
void AnimationEnumerator_Reset(AnimationEnumerator* self);

void AnimationState_set_wrapMode(AnimationState* self, int32_t value);
float AnimationState_get_time(AnimationState* self);
void AnimationState_set_speed(AnimationState* self, float value);
float AnimationState_get_length(AnimationState* self);

void DeclareAnimation(QuarnImage* image);
} // namespace OrvexEngine

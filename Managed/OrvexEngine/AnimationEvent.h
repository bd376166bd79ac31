#pragma once
// OrvexEngine.AnimationState, OrvexEngine.AnimatorClipInfo and
// OrvexEngine.AnimationEvent: the records native animation creates for scripts. The event's
// fields take a 100-byte block native code copies in one piece, so their order is binding.
#include <cstdint>

#include "Managed/OrvexEngine/AnimatorStateInfo.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/TrackedReference.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Platform/Quarn/QuarnTypes.h"

namespace OrvexEngine
{
/// One clip state of a legacy Animation component.
struct AnimationState : TrackedReference
{
};

struct AnimatorClipInfo
{
    int32_t m_ClipInstanceID;
    float m_Weight;
};
static_assert(sizeof(AnimatorClipInfo) == 8, "the native layout");

struct AnimationEvent : QuarnObject
{
    float m_Time;
    int32_t m_Padding;
    QuarnString* m_FunctionName;
    QuarnString* m_StringParameter;
    Object* m_ObjectReferenceParameter;
    float m_FloatParameter;
    int32_t m_IntParameter;
    int32_t m_MessageOptions;
    int32_t m_Source; ///< 0 none, 1 the legacy component, 2 the animator
    AnimationState* m_StateSender;
    AnimatorStateInfo m_AnimatorStateInfo;
    AnimatorClipInfo m_AnimatorClipInfo;
};
constexpr size_t kAnimationEventFieldsStart = sizeof(QuarnObject);
static_assert(QUARN_OFFSETOF(AnimationEvent, m_Time) - kAnimationEventFieldsStart == 0, "time at 0");
static_assert(QUARN_OFFSETOF(AnimationEvent, m_FunctionName) - kAnimationEventFieldsStart == 8, "name at 8");
static_assert(QUARN_OFFSETOF(AnimationEvent, m_StringParameter) - kAnimationEventFieldsStart == 16,
              "string at 16");
static_assert(QUARN_OFFSETOF(AnimationEvent, m_ObjectReferenceParameter) - kAnimationEventFieldsStart == 24,
              "object at 24");
static_assert(QUARN_OFFSETOF(AnimationEvent, m_FloatParameter) - kAnimationEventFieldsStart == 32,
              "float at 32");
static_assert(QUARN_OFFSETOF(AnimationEvent, m_IntParameter) - kAnimationEventFieldsStart == 36, "int at 36");
static_assert(QUARN_OFFSETOF(AnimationEvent, m_MessageOptions) - kAnimationEventFieldsStart == 40,
              "options at 40");
static_assert(QUARN_OFFSETOF(AnimationEvent, m_Source) - kAnimationEventFieldsStart == 44, "source at 44");
static_assert(QUARN_OFFSETOF(AnimationEvent, m_StateSender) - kAnimationEventFieldsStart == 48,
              "state at 48");
static_assert(QUARN_OFFSETOF(AnimationEvent, m_AnimatorStateInfo) - kAnimationEventFieldsStart == 56,
              "state info at 56");
static_assert(QUARN_OFFSETOF(AnimationEvent, m_AnimatorClipInfo) - kAnimationEventFieldsStart == 92,
              "clip info at 92");

/// new AnimationEvent(): time 0, empty name and string, every other field zero or null.
AnimationEvent* AnimationEvent_ctor();
void AnimationEvent_Construct(AnimationEvent* self);
/// Fields 1 to 7 as property pairs; data is a second pair over the string parameter.
float AnimationEvent_get_time(AnimationEvent* self);
void AnimationEvent_set_time(AnimationEvent* self, float value);
QuarnString* AnimationEvent_get_functionName(AnimationEvent* self);
void AnimationEvent_set_functionName(AnimationEvent* self, QuarnString* value);
QuarnString* AnimationEvent_get_stringParameter(AnimationEvent* self);
void AnimationEvent_set_stringParameter(AnimationEvent* self, QuarnString* value);
Object* AnimationEvent_get_objectReferenceParameter(AnimationEvent* self);
void AnimationEvent_set_objectReferenceParameter(AnimationEvent* self, Object* value);
float AnimationEvent_get_floatParameter(AnimationEvent* self);
void AnimationEvent_set_floatParameter(AnimationEvent* self, float value);
int32_t AnimationEvent_get_intParameter(AnimationEvent* self);
void AnimationEvent_set_intParameter(AnimationEvent* self, int32_t value);
int32_t AnimationEvent_get_messageOptions(AnimationEvent* self);
void AnimationEvent_set_messageOptions(AnimationEvent* self, int32_t value);
bool AnimationEvent_get_isFiredByLegacy(AnimationEvent* self);
bool AnimationEvent_get_isFiredByAnimator(AnimationEvent* self);
/// The sending state; logs an error first for an event the legacy component did not fire.
AnimationState* AnimationEvent_get_animationState(AnimationEvent* self);
/// The stored records; each logs an error first for an event the animator did not fire.
AnimatorStateInfo AnimationEvent_get_animatorStateInfo(AnimationEvent* self);
AnimatorClipInfo AnimationEvent_get_animatorClipInfo(AnimationEvent* self);
/// The name's string hash times 33 plus the time's bit pattern; a null name raises.
int32_t AnimationEvent_GetHash(QuarnString* functionName, float time);

void DeclareAnimationState(QuarnImage* image);
void DeclareAnimatorClipInfo(QuarnImage* image);
void DeclareAnimationEvent(QuarnImage* image);
} // namespace OrvexEngine

/*
 * Implements the event record that an animation sends to its receiver: plain accessors for the
 * payload, and sender details whose meaning depends on a source code. Events begin with source 0,
 * which stands for neither sender; the two isFiredBy tests compare that code, and the three sender
 * getters use them to decide whether to log an error. The getters return their field in either
 * case, so the log is a diagnostic and not a guard. Registration is split by type, with
 * AnimationState and AnimatorClipInfo declared apart from the event.
 */
#include "Managed/OrvexEngine/AnimationEvent.h"

#include <cstring>

#include "Managed/OrvexEngine/Debug.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine
{
namespace
{
// The source codes compared with m_Source. The constructor's 0 matches neither, and since one
// field holds the code, an event can never count as fired by both.
constexpr int32_t kSourceLegacy = 1;
constexpr int32_t kSourceAnimator = 2;

void LogWrongSource(const char* message)
{
    Debug_LogError(quarn_string_new(message));
}
} // namespace

// The native counterpart of the managed constructor: it allocates and then runs the same Construct
// that is registered as .ctor, so both routes start from the same defaults.
AnimationEvent* AnimationEvent_ctor()
{
    auto* self = static_cast<AnimationEvent*>(quarn_object_new(QuarnClassOf<AnimationEvent>));
    AnimationEvent_Construct(self);
    return self;
}

// m_AnimatorStateInfo and m_AnimatorClipInfo are not assigned here, so they keep whatever the
// allocation left in them. Code that adds a field should set its default here, as this is the one
// place both construction routes pass through.
void AnimationEvent_Construct(AnimationEvent* self)
{
    self->m_Time = 0.0f;
    self->m_FunctionName = quarn_string_new("");
    self->m_StringParameter = quarn_string_new("");
    self->m_ObjectReferenceParameter = nullptr;
    self->m_FloatParameter = 0.0f;
    self->m_IntParameter = 0;
    self->m_MessageOptions = 0;
    self->m_Source = 0;
    self->m_StateSender = nullptr;
}

// The accessors from here to messageOptions read or store one field without any check or
// conversion. Null references are stored as given, and the time is not limited to a range.
float AnimationEvent_get_time(AnimationEvent* self) { return self->m_Time; }
void AnimationEvent_set_time(AnimationEvent* self, float value) { self->m_Time = value; }
QuarnString* AnimationEvent_get_functionName(AnimationEvent* self) { return self->m_FunctionName; }
void AnimationEvent_set_functionName(AnimationEvent* self, QuarnString* value) { self->m_FunctionName = value; }
QuarnString* AnimationEvent_get_stringParameter(AnimationEvent* self) { return self->m_StringParameter; }
void AnimationEvent_set_stringParameter(AnimationEvent* self, QuarnString* value) { self->m_StringParameter = value; }
Object* AnimationEvent_get_objectReferenceParameter(AnimationEvent* self) { return self->m_ObjectReferenceParameter; }
void AnimationEvent_set_objectReferenceParameter(AnimationEvent* self, Object* value) { self->m_ObjectReferenceParameter = value; }
float AnimationEvent_get_floatParameter(AnimationEvent* self) { return self->m_FloatParameter; }
void AnimationEvent_set_floatParameter(AnimationEvent* self, float value) { self->m_FloatParameter = value; }
int32_t AnimationEvent_get_intParameter(AnimationEvent* self) { return self->m_IntParameter; }
void AnimationEvent_set_intParameter(AnimationEvent* self, int32_t value) { self->m_IntParameter = value; }
int32_t AnimationEvent_get_messageOptions(AnimationEvent* self) { return self->m_MessageOptions; }
void AnimationEvent_set_messageOptions(AnimationEvent* self, int32_t value) { self->m_MessageOptions = value; }

bool AnimationEvent_get_isFiredByLegacy(AnimationEvent* self) { return self->m_Source == kSourceLegacy; }
bool AnimationEvent_get_isFiredByAnimator(AnimationEvent* self) { return self->m_Source == kSourceAnimator; }

// A wrong source is logged but does not stop the call. On a freshly constructed event this logs
// and returns null, so callers should test isFiredByLegacy first.
AnimationState* AnimationEvent_get_animationState(AnimationEvent* self)
{
    if (!AnimationEvent_get_isFiredByLegacy(self))
        LogWrongSource("AnimationEvent.animationState is only set on events a legacy Animation component sends");
    return self->m_StateSender;
}

// The record is returned by value, so changing the result leaves the event untouched. For an event
// not sent by an Animator the error is logged and the stored record is still returned.
AnimatorStateInfo AnimationEvent_get_animatorStateInfo(AnimationEvent* self)
{
    if (!AnimationEvent_get_isFiredByAnimator(self))
        LogWrongSource("AnimationEvent.animatorStateInfo is only set on events an Animator sends");
    return self->m_AnimatorStateInfo;
}

AnimatorClipInfo AnimationEvent_get_animatorClipInfo(AnimationEvent* self)
{
    if (!AnimationEvent_get_isFiredByAnimator(self))
        LogWrongSource("AnimationEvent.animatorClipInfo is only set on events an Animator sends");
    return self->m_AnimatorClipInfo;
}

// Combines the name's hash times 33 with the raw bits of the time. For a name hash of 10 and time
// 1.0, the bits are 1065353216 and the result is 330 + 1065353216 = 1065353546. A null name raises
// a null reference before anything is computed.
int32_t AnimationEvent_GetHash(QuarnString* functionName, float time)
{
    if (!functionName)
        quarn_throw_null_reference();
    // The bit pattern is copied, not the value converted: a cast to int would turn 0.25 and 0.5
    // both into 0 and lose the difference. As a result 0.0 and -0.0, which compare equal, give
    // different hashes.
    int32_t timeBits;
    std::memcpy(&timeBits, &time, sizeof timeBits);
    // Wrapping arithmetic, as the runtime's unchecked int.
    return static_cast<int32_t>(static_cast<uint32_t>(quarn_string_hash(functionName)) * 33u +
                                static_cast<uint32_t>(timeBits));
}

// Declares only the class and its parent; its methods are added later by DeclareAnimation, which
// therefore has to run after this. The parent is read from the TrackedReference class slot, so
// that class must come first.
void DeclareAnimationState(QuarnImage* image)
{
    QuarnDeclareClass<AnimationState>(image, "OrvexEngine", "AnimationState")
        .Flags(kQuarnTypeSealed)
        .Parent(QuarnClassOf<TrackedReference>);
}

void DeclareAnimatorClipInfo(QuarnImage* image)
{
    QuarnDeclareValueType<AnimatorClipInfo>(image, "OrvexEngine", "AnimatorClipInfo")
        .Field("m_ClipInstanceID", &AnimatorClipInfo::m_ClipInstanceID, kQuarnFieldPrivate)
        .Field("m_Weight", &AnimatorClipInfo::m_Weight, kQuarnFieldPrivate);
}

void DeclareAnimationEvent(QuarnImage* image)
{
    // get_data and set_data are registered on the stringParameter functions, so both property
    // names read and write the same field. The three sender getters are registered without
    // setters, and m_Source is exposed only through the two isFiredBy tests. GetHash is static and
    // takes its name and time as arguments, not from an event.
    QuarnDeclareClass<AnimationEvent>(image, "OrvexEngine", "AnimationEvent")
        .Flags(kQuarnTypeSealed)
        .Field("m_Time", &AnimationEvent::m_Time, kQuarnFieldPrivate)
        .Field("m_Padding", &AnimationEvent::m_Padding, kQuarnFieldPrivate)
        .Field("m_FunctionName", &AnimationEvent::m_FunctionName, kQuarnFieldPrivate)
        .Field("m_StringParameter", &AnimationEvent::m_StringParameter, kQuarnFieldPrivate)
        .Field("m_ObjectReferenceParameter", QUARN_OFFSETOF(AnimationEvent, m_ObjectReferenceParameter),
               QuarnTypeRefOfClass(QuarnClassOf<Object>), kQuarnFieldPrivate)
        .Field("m_FloatParameter", &AnimationEvent::m_FloatParameter, kQuarnFieldPrivate)
        .Field("m_IntParameter", &AnimationEvent::m_IntParameter, kQuarnFieldPrivate)
        .Field("m_MessageOptions", &AnimationEvent::m_MessageOptions, kQuarnFieldPrivate)
        .Field("m_Source", &AnimationEvent::m_Source, kQuarnFieldPrivate)
        .Field("m_StateSender", QUARN_OFFSETOF(AnimationEvent, m_StateSender),
               QuarnTypeRefOfClass(QuarnClassOf<AnimationState>), kQuarnFieldPrivate)
        .Field("m_AnimatorStateInfo", &AnimationEvent::m_AnimatorStateInfo, kQuarnFieldPrivate)
        .Field("m_AnimatorClipInfo", &AnimationEvent::m_AnimatorClipInfo, kQuarnFieldPrivate)
        .Method(".ctor", &AnimationEvent_Construct)
        .Method("get_time", &AnimationEvent_get_time)
        .Method("set_time", &AnimationEvent_set_time)
        .Method("get_functionName", &AnimationEvent_get_functionName)
        .Method("set_functionName", &AnimationEvent_set_functionName)
        .Method("get_data", &AnimationEvent_get_stringParameter)
        .Method("set_data", &AnimationEvent_set_stringParameter)
        .Method("get_stringParameter", &AnimationEvent_get_stringParameter)
        .Method("set_stringParameter", &AnimationEvent_set_stringParameter)
        .Method("get_objectReferenceParameter", &AnimationEvent_get_objectReferenceParameter)
        .Method("set_objectReferenceParameter", &AnimationEvent_set_objectReferenceParameter)
        .Method("get_floatParameter", &AnimationEvent_get_floatParameter)
        .Method("set_floatParameter", &AnimationEvent_set_floatParameter)
        .Method("get_intParameter", &AnimationEvent_get_intParameter)
        .Method("set_intParameter", &AnimationEvent_set_intParameter)
        .Method("get_messageOptions", &AnimationEvent_get_messageOptions)
        .Method("set_messageOptions", &AnimationEvent_set_messageOptions)
        .Method("get_isFiredByLegacy", &AnimationEvent_get_isFiredByLegacy)
        .Method("get_isFiredByAnimator", &AnimationEvent_get_isFiredByAnimator)
        .Method("get_animationState", &AnimationEvent_get_animationState)
        .Method("get_animatorStateInfo", &AnimationEvent_get_animatorStateInfo)
        .Method("get_animatorClipInfo", &AnimationEvent_get_animatorClipInfo)
        .StaticMethod("GetHash", &AnimationEvent_GetHash, kQuarnMethodAssembly);
}
} // namespace OrvexEngine

#include "Managed/OrvexEngine/AnimationEvent.h"

namespace OrvexEngine
{
void DeclareTrackedReference(QuarnImage* image)
{
    QuarnDeclareClass<TrackedReference>(image, "OrvexEngine", "TrackedReference")
        .Field("m_Ptr", &TrackedReference::m_Ptr, kQuarnFieldPrivate);
}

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
        .Field("m_AnimatorClipInfo", &AnimationEvent::m_AnimatorClipInfo, kQuarnFieldPrivate);
}
} // namespace OrvexEngine

#include "Managed/OrvexEngine/AnimationCurve.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
namespace
{
void AnimationCurve_Construct(AnimationCurve* self, QuarnArray* keys)
{
    static InternalCallSlot<void (*)(AnimationCurve*, QuarnArray*)> s_Call;
    s_Call.Get("OrvexEngine.AnimationCurve::Init(OrvexEngine.Keyframe[])")(self, keys);
}

void AnimationCurve_Finalize(AnimationCurve* self)
{
    AnimationCurve_Cleanup(self);
}
} // namespace

AnimationCurve* AnimationCurve_ctor(QuarnArray* keys)
{
    auto* self = static_cast<AnimationCurve*>(quarn_object_new(QuarnClassOf<AnimationCurve>));
    AnimationCurve_Construct(self, keys);
    return self;
}

float AnimationCurve_Evaluate(AnimationCurve* self, float time)
{
    static InternalCallSlot<float (*)(AnimationCurve*, float)> s_Call;
    return s_Call.Get("OrvexEngine.AnimationCurve::Evaluate(System.Single)")(self, time);
}

void AnimationCurve_Cleanup(AnimationCurve* self)
{
    static InternalCallSlot<void (*)(AnimationCurve*)> s_Call;
    s_Call.Get("OrvexEngine.AnimationCurve::Cleanup()")(self);
}

void DeclareAnimationCurve(QuarnImage* image)
{
    QuarnDeclareClass<AnimationCurve>(image, "OrvexEngine", "AnimationCurve")
        .Field("m_Ptr", &AnimationCurve::m_Ptr, kQuarnFieldPrivate)
        .Method(".ctor", &AnimationCurve_Construct)
        .Method("Evaluate", &AnimationCurve_Evaluate)
        .Method("Cleanup", &AnimationCurve_Cleanup, kQuarnMethodPrivate)
        .Virtual("Finalize", &AnimationCurve_Finalize, kQuarnMethodPrivate);
}
} // namespace OrvexEngine

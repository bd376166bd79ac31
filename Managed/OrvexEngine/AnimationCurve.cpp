/*
 * Wraps a native curve in a managed object: Init builds the native record from the keys, Evaluate
 * reads it, and the finaliser releases it through Cleanup. The marshalling functions copy only the
 * handle, so a marshalled curve shares the native record with the managed one and does not own it.
 */
#include "Managed/OrvexEngine/AnimationCurve.h"

#include "Managed/OrvexEngine/Finalizer.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
namespace
{
// Serves both as the constructor taking keys and as the private Init method. A null array is the
// way to ask for a curve without keys.
void Init(AnimationCurve* self, QuarnArray* keys)
{
    static InternalCallSlot<void (*)(AnimationCurve*, QuarnArray*)> s_Call;
    s_Call.Get("OrvexEngine.AnimationCurve::Init(OrvexEngine.Keyframe[])")(self, keys);
}

void ConstructEmpty(AnimationCurve* self)
{
    Init(self, nullptr);
}

// The base finaliser runs even when the release raises; the failure is raised after it.
void AnimationCurve_Finalize(AnimationCurve* self)
{
    FinalizeAfterRelease(self, &AnimationCurve_Cleanup);
}
} // namespace

AnimationCurve* AnimationCurve_ctor(QuarnArray* keys)
{
    // Allocation is separate from construction, so Init has to be called before the curve is used
    // or returned.
    auto* self = static_cast<AnimationCurve*>(quarn_object_new(QuarnClassOf<AnimationCurve>));
    Init(self, keys);
    return self;
}

AnimationCurve* AnimationCurve_ctor()
{
    return AnimationCurve_ctor(nullptr);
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

// Both sides hold the same address afterwards. The managed curve has to outlive the use of the
// native copy, since its finaliser frees the record.
void AnimationCurve_MarshalToNative(const AnimationCurve* managed, AnimationCurve_marshaled* native)
{
    native->m_Ptr = managed->m_Ptr;
}
void AnimationCurve_MarshalFromNative(const AnimationCurve_marshaled* native, AnimationCurve* managed)
{
    managed->m_Ptr = native->m_Ptr;
}
void AnimationCurve_MarshalCleanup(AnimationCurve_marshaled*) {}

void DeclareAnimationCurve(QuarnImage* image)
{
    QuarnDeclareClass<AnimationCurve>(image, "OrvexEngine", "AnimationCurve")
        .Field("m_Ptr", &AnimationCurve::m_Ptr, kQuarnFieldPrivate)
        .Method(".ctor", &Init)
        .Method(".ctor", &ConstructEmpty)
        .Method("Init", &Init, kQuarnMethodPrivate)
        .Method("Evaluate", &AnimationCurve_Evaluate)
        .Method("Cleanup", &AnimationCurve_Cleanup, kQuarnMethodPrivate)
        .Virtual("Finalize", &AnimationCurve_Finalize, kQuarnMethodPrivate);
}
} // namespace OrvexEngine

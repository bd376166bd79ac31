#pragma once
// OrvexEngine.AnimationCurve: holds the address of its native record in its first field; made
// by the constructors, freed by the finaliser.
#include <cstdint>

#include "Managed/OrvexEngine/Keyframe.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct AnimationCurve : QuarnObject
{
    QuarnIntPtr m_Ptr; ///< the native record, null when none
};

/// A curve as it crosses to native code inside a record: its handle alone, both ways.
struct AnimationCurve_marshaled
{
    QuarnIntPtr m_Ptr;
};

/// new AnimationCurve(keys): a native curve with the keys of the array (null for none).
AnimationCurve* AnimationCurve_ctor(QuarnArray* keys);
/// new AnimationCurve(): an empty native curve.
AnimationCurve* AnimationCurve_ctor();
float AnimationCurve_Evaluate(AnimationCurve* self, float time);
/// The finaliser's release step: the native curve is freed.
void AnimationCurve_Cleanup(AnimationCurve* self);
void AnimationCurve_MarshalToNative(const AnimationCurve* managed, AnimationCurve_marshaled* native);
void AnimationCurve_MarshalFromNative(const AnimationCurve_marshaled* native, AnimationCurve* managed);
/// Nothing to free: the copy does not own the handle.
void AnimationCurve_MarshalCleanup(AnimationCurve_marshaled* native);

void DeclareAnimationCurve(QuarnImage* image);
} // namespace OrvexEngine

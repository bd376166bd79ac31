#pragma once
// OrvexEngine.AnimationCurve: holds the address of its native record in its first field.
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

/// new AnimationCurve(keys): a native curve with the keys of the array (null for none).
AnimationCurve* AnimationCurve_ctor(QuarnArray* keys);
float AnimationCurve_Evaluate(AnimationCurve* self, float time);
/// The finaliser's step: the native curve is freed.
void AnimationCurve_Cleanup(AnimationCurve* self);

void DeclareAnimationCurve(QuarnImage* image);
} // namespace OrvexEngine

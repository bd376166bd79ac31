#pragma once
// The internal calls of OrvexEngine.AnimationCurve: the managed object's first field holds
// the address of its native float curve.
#include "Runtime/Mono/ScriptingTypes.h"

/// A new curve (no keys, clamp before and after, rotation order 4); the keys of a non-null
/// array, read up to its length, invalid ones dropped, sorted by time.
void AnimationCurve_CUSTOM_Init(ScriptingObjectPtr self, ScriptingArrayPtr keys);
/// Frees the curve and zeroes the address, so that a second clean-up does nothing.
void AnimationCurve_CUSTOM_Cleanup(ScriptingObjectPtr self);
/// NullReferenceException "GetRef" without a curve.
float AnimationCurve_CUSTOM_Evaluate(ScriptingObjectPtr self, float time);

/*
 * Ties each managed curve object to a native AnimationCurve through an address kept inside the
 * managed object. Init allocates the curve and stores it, Evaluate reads through it, and Cleanup
 * deletes it and clears the slot.
 */
#include "Runtime/Mono/InternalCalls/AnimationCurveBindings.h"

#include <algorithm>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
AnimationCurve*& CurveField(ScriptingObjectPtr managed)
{
    // The slot starts 16 bytes into the managed object. Returning a reference lets Init and
    // Cleanup overwrite the address in place.
    return *reinterpret_cast<AnimationCurve**>(reinterpret_cast<char*>(managed) + 16);
}

void SetCurveKeys(AnimationCurve& curve, ScriptingArrayPtr keys)
{
    const int32_t count = GetScriptingArrayLength(keys);
    const Keyframe* first = static_cast<const Keyframe*>(GetScriptingArrayElementPtr(keys, 0, sizeof(Keyframe)));
    AnimationCurve::KeyframeContainer& stored = curve.GetKeysForWriting();
    stored.assign(first, first + count);
    // Invalid keys go before the sort, because std::sort needs a consistent ordering and a NaN
    // time would break it. Keys with equal times may end up in either order.
    curve.RemoveInvalidKeys();
    curve.ResetCaches();
    std::sort(stored.begin(), stored.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    curve.ResetCaches();
}
} // namespace

void AnimationCurve_CUSTOM_Init(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    RequireScriptingArgument(self);
    AnimationCurve* curve = new AnimationCurve();
    CurveField(self) = curve;
    if (keys)
        SetCurveKeys(*curve, keys);
}

void AnimationCurve_CUSTOM_Cleanup(ScriptingObjectPtr self)
{
    if (!self)
        return;
    AnimationCurve*& curve = CurveField(self);
    delete curve;
    // A finaliser that runs twice, or a call after it, then finds no curve instead of freed memory.
    curve = nullptr;
}

float AnimationCurve_CUSTOM_Evaluate(ScriptingObjectPtr self, float time)
{
    // A null object and one already cleaned up both end in the same exception.
    const AnimationCurve* curve = self ? CurveField(self) : nullptr;
    if (!curve)
        RaiseNullReferenceException("GetRef");
    return curve->Evaluate(time);
}

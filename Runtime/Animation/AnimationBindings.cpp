/*
 * Carries calls from managed script objects over to the native animation component and its states.
 * An entry point first turns the managed wrapper into a native reference, through Self for the
 * component or StateOf for a state, and then forwards to one native method. Names arrive as script
 * strings and are passed on as UTF-8, while states travel back to script as their own wrappers
 * through WrapperOf.
 */
#include "Runtime/Animation/AnimationBindings.h"

#include <string>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Mono/ScriptObjectUtilities.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
Animation& Self(ScriptingObjectPtr self)
{
    return *ResolveScriptingWrapper<Animation>(self);
}

// The native state comes from the wrapper's tracked reference record. A null record raises a null
// reference exception in script instead of being dereferenced.
AnimationState& StateOf(ScriptingObjectPtr self)
{
    auto* state = static_cast<AnimationState*>(GetTrackedReferenceRecord(self));
    if (!state)
        RaiseNullReferenceException("GetRef");
    return *state;
}

// A null state becomes a null script reference, so a lookup that finds nothing is no error here.
ScriptingObjectPtr WrapperOf(AnimationState* state)
{
    return state ? state->GetScriptingWrapper() : nullptr;
}
} // namespace

void Animation_CUSTOM_INTERNAL_CALL_Stop(ScriptingObjectPtr self)
{
    Self(self).Stop();
}

bool Animation_Get_Custom_PropIsPlaying(ScriptingObjectPtr self)
{
    return Self(self).IsPlaying();
}

bool Animation_CUSTOM_IsPlaying(ScriptingObjectPtr self, ScriptingStringArg name)
{
    Animation& animation = Self(self);
    // The UTF-8 temporary lives until the end of this full expression, so the pointer from c_str
    // is valid during the native call and dangles afterwards.
    return animation.IsPlaying(name.ToUTF8().c_str());
}

bool Animation_CUSTOM_Play(ScriptingObjectPtr self, ScriptingStringArg animation, int32_t mode)
{
    Animation& component = Self(self);
    return component.Play(animation.ToUTF8().c_str(), mode);
}

void Animation_CUSTOM_CrossFade(ScriptingObjectPtr self, ScriptingStringArg animation, float fadeLength, int32_t mode)
{
    Animation& component = Self(self);
    component.CrossFade(animation.ToUTF8().c_str(), fadeLength, mode);
}

ScriptingObjectPtr Animation_CUSTOM_GetState(ScriptingObjectPtr self, ScriptingStringArg name)
{
    Animation& animation = Self(self);
    return WrapperOf(animation.GetState(name.ToUTF8().c_str()));
}

ScriptingObjectPtr Animation_CUSTOM_GetStateAtIndex(ScriptingObjectPtr self, int32_t index)
{
    Animation& animation = Self(self);
    AnimationState* state = animation.GetStateAtIndex(index);
    // Unlike the lookup by name, an index without a state raises an exception.
    if (!state)
        RaiseOrvexException("Animation State out of bounds!");
    return WrapperOf(state);
}

int32_t Animation_CUSTOM_GetStateCount(ScriptingObjectPtr self)
{
    return Self(self).GetStateCount();
}

void AnimationState_Set_Custom_PropWrapMode(ScriptingObjectPtr self, int32_t mode)
{
    StateOf(self).SetWrapMode(mode);
}

float AnimationState_Get_Custom_PropTime(ScriptingObjectPtr self)
{
    return StateOf(self).GetTime();
}

void AnimationState_Set_Custom_PropSpeed(ScriptingObjectPtr self, float speed)
{
    StateOf(self).SetSpeed(speed);
}

float AnimationState_Get_Custom_PropLength(ScriptingObjectPtr self)
{
    return StateOf(self).GetLength();
}

/*
 * Declares the native entry points that script calls for the animation component and its states,
 * with the managed wrapper of the object acted on as first argument.
 */
#pragma once
// The internal calls of the managed Animation and AnimationState classes.
#include <cstdint>

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingTypes.h"

// ---- OrvexEngine.Animation ----
void Animation_CUSTOM_INTERNAL_CALL_Stop(ScriptingObjectPtr self);
bool Animation_Get_Custom_PropIsPlaying(ScriptingObjectPtr self);
bool Animation_CUSTOM_IsPlaying(ScriptingObjectPtr self, ScriptingStringArg name);
bool Animation_CUSTOM_Play(ScriptingObjectPtr self, ScriptingStringArg animation, int32_t mode);
void Animation_CUSTOM_CrossFade(ScriptingObjectPtr self, ScriptingStringArg animation, float fadeLength, int32_t mode);
// Null when the component returns no state for the name.
ScriptingObjectPtr Animation_CUSTOM_GetState(ScriptingObjectPtr self, ScriptingStringArg name);
// An index without a state raises a script exception, so callers get no null to test for, in
// contrast to the lookup by name.
ScriptingObjectPtr Animation_CUSTOM_GetStateAtIndex(ScriptingObjectPtr self, int32_t index);
int32_t Animation_CUSTOM_GetStateCount(ScriptingObjectPtr self);

// ---- OrvexEngine.AnimationState ----
void AnimationState_Set_Custom_PropWrapMode(ScriptingObjectPtr self, int32_t mode);
float AnimationState_Get_Custom_PropTime(ScriptingObjectPtr self);
void AnimationState_Set_Custom_PropSpeed(ScriptingObjectPtr self, float speed);
float AnimationState_Get_Custom_PropLength(ScriptingObjectPtr self);

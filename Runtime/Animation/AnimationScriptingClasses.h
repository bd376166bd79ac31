#pragma once
// The managed classes animation code creates and recognises: looked up on first use and
// again after every load of the script assemblies, forgotten before an unload.
#include "Runtime/Mono/ScriptingTypes.h"

struct AnimationScriptingClasses
{
    ScriptingClassPtr animationEvent = nullptr;
    ScriptingClassPtr animationState = nullptr;
    ScriptingClassPtr animator = nullptr;
    ScriptingClassPtr animatorClipInfo = nullptr;
    ScriptingClassPtr animatorStateInfo = nullptr;
    ScriptingClassPtr animatorTransitionInfo = nullptr;
    ScriptingClassPtr animatorControllerPlayable = nullptr;
    ScriptingClassPtr humanBone = nullptr;
    ScriptingClassPtr skeletonBone = nullptr;
};

const AnimationScriptingClasses& GetAnimationScriptingClasses();

/*
 * Keeps one heap-allocated table of managed class pointers and hands it out by reference. The
 * first request registers a fill and a release callback, then fills the table if it is still
 * missing. A release deletes the block, so a reference kept across it dangles; ask again instead.
 */
#include "Runtime/Animation/AnimationScriptingClasses.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
AnimationScriptingClasses* s_Classes = nullptr;

void FillAnimationScriptingClasses()
{
    // An existing block is refilled in place, so references already handed out see the new class
    // pointers.
    if (!s_Classes)
        s_Classes = ORVEX_NEW(AnimationScriptingClasses, kMemScriptManager);
    const char* dll = "OrvexEngine.dll";
    AnimationScriptingClasses& c = *s_Classes;
    c.animationEvent = RequireScriptingClass(dll, "OrvexEngine", "AnimationEvent");
    c.animationState = FindScriptingClass(dll, "OrvexEngine", "AnimationState");
    c.animator = FindScriptingClass(dll, "OrvexEngine", "Animator");
    c.animatorClipInfo = FindScriptingClass(dll, "OrvexEngine", "AnimatorClipInfo");
    c.animatorStateInfo = RequireScriptingClass(dll, "OrvexEngine", "AnimatorStateInfo");
    c.animatorTransitionInfo = RequireScriptingClass(dll, "OrvexEngine", "AnimatorTransitionInfo");
    c.animatorControllerPlayable =
        FindScriptingClass(dll, "OrvexEngine.Experimental.Director", "AnimatorControllerPlayable");
    c.humanBone = RequireScriptingClass(dll, "OrvexEngine", "HumanBone");
    c.skeletonBone = RequireScriptingClass(dll, "OrvexEngine", "SkeletonBone");
}

void ReleaseAnimationScriptingClasses()
{
    ORVEX_DELETE(s_Classes, kMemScriptManager);
    // Null sends the next request back through the fill instead of to freed memory.
    s_Classes = nullptr;
}
} // namespace

const AnimationScriptingClasses& GetAnimationScriptingClasses()
{
    // The static's initialiser runs once, so repeated calls do not register the callbacks again.
    static const bool s_Registered = []
    {
        RegisterScriptingClassCallbacks(&FillAnimationScriptingClasses, &ReleaseAnimationScriptingClasses);
        return true;
    }();
    (void)s_Registered;
    if (!s_Classes)
        FillAnimationScriptingClasses();
    return *s_Classes;
}

/*
 * Script calls enter here. The wrapper is resolved to its Animator, the name is hashed, and the
 * setter's status passes through one helper that speaks up only on failure. Nothing is kept
 * between calls.
 */
#include "Runtime/Animator/AnimatorBindings.h"

#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
/// A failed set is reported with the name the script gave.
void Report(const Animator& animator, int32_t status, ScriptingStringPtr name)
{
    // The name is converted to UTF-8 on the failing path only. The temporary string lives until
    // the report call returns, so its c_str stays valid throughout.
    if (status != kAnimatorParameterSet)
        animator.ReportParameterStatus(status, name ? ScriptingStringToUTF8(name).c_str() : "");
}
} // namespace

ScriptingObjectPtr Animator_Get_Custom_PropRuntimeAnimatorController(ScriptingObjectPtr self)
{
    RuntimeAnimatorController* controller = ResolveScriptingWrapper<Animator>(self)->GetRuntimeAnimatorController();
    // An Animator without a controller gives the script null instead of a wrapper.
    return controller ? GetOrCreateScriptingWrapper(controller) : nullptr;
}

int32_t Animator_CUSTOM_StringToHash(ScriptingStringPtr name)
{
    return Animator::ScriptingStringToHash(name);
}

void Animator_CUSTOM_SetBoolString(ScriptingObjectPtr self, ScriptingStringPtr name, bool value)
{
    Animator& animator = *ResolveScriptingWrapper<Animator>(self);
    Report(animator, animator.SetBool(Animator::ScriptingStringToHash(name), value), name);
}

void Animator_CUSTOM_SetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animator& animator = *ResolveScriptingWrapper<Animator>(self);
    Report(animator, animator.SetTrigger(Animator::ScriptingStringToHash(name)), name);
}

void Animator_CUSTOM_ResetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animator& animator = *ResolveScriptingWrapper<Animator>(self);
    Report(animator, animator.ResetTrigger(Animator::ScriptingStringToHash(name)), name);
}

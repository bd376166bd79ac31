/*
 * Each query hands a class to a managed helper method as its System.Type and converts the returned
 * object, one to an array and the other from a system type back to a scripting class.
 */
#include "Runtime/Mono/RequiredComponents.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
ScriptingObjectPtr InvokeWithSystemType(ScriptingMethodPtr helper, ScriptingClassPtr klass)
{
    // A helper missing from the common scripting classes ends here like a null class, before an
    // invocation is built.
    if (!klass || !helper)
        return nullptr;
    ScriptingInvocation invocation(helper);
    invocation.arguments.AddObject(GetScriptingSystemTypeOfClass(klass));
    return invocation.InvokeChecked();
}
} // namespace

ScriptingArrayPtr GetRequiredComponentsOfClass(ScriptingClassPtr klass)
{
    return reinterpret_cast<ScriptingArrayPtr>(
        InvokeWithSystemType(GetCommonScriptingClasses().getRequiredComponents, klass));
}

ScriptingClassPtr GetSingleInstanceClassOf(ScriptingClassPtr klass)
{
    return GetScriptingClassFromSystemType(
        InvokeWithSystemType(GetCommonScriptingClasses().getParentTypeDisallowingMultipleInclusion, klass));
}

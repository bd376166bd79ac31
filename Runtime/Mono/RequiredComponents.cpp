#include "Runtime/Mono/RequiredComponents.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingInvocation.h"

ScriptingArrayPtr GetRequiredComponentsOfClass(ScriptingClassPtr klass)
{
    ScriptingMethodPtr helper = GetCommonScriptingClasses().getRequiredComponents;
    if (!klass || !helper)
        return nullptr;
    ScriptingInvocation invocation(helper);
    invocation.arguments.AddObject(GetScriptingSystemTypeOfClass(klass));
    return reinterpret_cast<ScriptingArrayPtr>(invocation.InvokeChecked());
}

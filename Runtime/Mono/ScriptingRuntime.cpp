#include "Runtime/Mono/ScriptingRuntime.h"

#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Mono/ScriptComponentBinding.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

namespace
{
bool g_InternalCallsRegistered = false;
bool g_AssembliesDeclared = false;
} // namespace

bool InitializeScriptingRuntime(const char* configDir, const char* dataDir, int argc, const char* const* argv,
                                const QuarnAssemblyRegistration* assemblies, size_t assemblyCount)
{
    // Before the runtime starts: converted code binds its internal calls as it runs.
    if (!g_InternalCallsRegistered)
    {
        RunInternalCallRegistrationList();
        g_InternalCallsRegistered = true;
    }
    quarn_set_unhandled_exception_policy(0);
    quarn_set_command_line(argc, argv);
    quarn_set_config_dir(configDir);
    quarn_set_data_dir(dataDir);

    // A class declared twice would be a second class: a retried start declares nothing.
    const bool declare = !g_AssembliesDeclared;
    g_AssembliesDeclared = true;
    // The runtime's real status: a runtime that did not start must take the exit path,
    // not leave every later managed call to fail on null handles.
    if (!quarn_start("Quarn Root Domain", declare ? assemblies : nullptr, declare ? assemblyCount : 0))
        return false;
    // Wrappers are pinned through GC handles and made of the class the scripting manager
    // maps each native class to; without these, objects would reach scripts as null.
    InstallScriptingObjectHooks();
    SetScriptingClassForClassIDFunction(&GetScriptingClassForClassID);
    // Without these a script class added from a script would carry no script and add no rules.
    InstallScriptComponentHooks();
    return true;
}

int ReportScriptingRuntimeFailure()
{
    PrintConsole("%s\n", kQuarnInitFailedMessage);
    return 1;
}

void CleanupScriptingRuntime()
{
    SetLogPreprocessHook(nullptr);
    RemoveScriptComponentHooks();
    quarn_shutdown();
}

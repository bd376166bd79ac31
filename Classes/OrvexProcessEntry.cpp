#include "Classes/OrvexProcessEntry.h"

#include <csignal>
#include <cstdio>

#include "Classes/OrvexAppController.h"
#include "Classes/OrvexShellFlags.h"
#include "Classes/iPhone_Device.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostDeviceProfile.h"
#include "Platform/Host/HostInputScript.h"
#include "Platform/Host/HostMemoryPolicy.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem/MemoryFileSystem.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/TouchScreenKeyboardIOS.h"
#include "Runtime/Resources/LoadOperation.h"
#include "Runtime/Resources/LoadingPlayerServices.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerInitEngine.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Shaders/ShaderPlayerServices.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

namespace
{
void OrvexInitTrampoline()
{
    OrvexInstallExceptionHandler();
    OrvexSetVersionFlags(GetHostDeviceProfile().systemVersion.c_str());
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (std::ftell(stdout) < 0)
        OrvexSetLogEntryHandler(&OrvexLogEntryHandler, nullptr);
}

// A single-mode level load closes an open keyboard.
const SceneLoadPlayerHooks s_SceneLoadHooks = [] {
    SceneLoadPlayerHooks hooks;
    hooks.hideKeyboard = &TouchScreenKeyboardIOS::Hide;
    return hooks;
}();
} // namespace

void OrvexRegisterModules(const QuarnAssemblyRegistration* assemblies, size_t count)
{
    // Named here: a static library drops registration objects nothing refers to.
    SetPlayerDataArchiveOpener(OpenPlayerDataArchive);
    SetMemoryFileSystemFactory(CreateMemoryFileSystem);
    InstallLoadingPlayerServices();
    SetSceneLoadPlayerHooks(&s_SceneLoadHooks);
    InstallShaderPlayerServices();
    // An input script's key lines name and press the engine's keys.
    HostScriptKeys keys;
    keys.codeOfName = &OrvexStringToKey;
    keys.setKeyState = &OrvexSetKeyState;
    SetHostScriptKeys(keys);
    PlayerRegistrationLists lists;
    lists.classes = RunClassRegistrationList;
    lists.modules = RunModuleRegistrationList;
    SetPlayerRegistrationLists(lists);
    SetOrvexScriptAssemblies(assemblies, count);
    GetPlayerServices().cleanupScriptingRuntime = CleanupScriptingRuntime;
    GetPlayerServices().runManagedFinalizers = quarn_gc_run_finalizers;
}

int OrvexProcessMain(int argc, char** argv, OrvexAppController& controller, const QuarnAssemblyRegistration* assemblies,
                     size_t assemblyCount)
{
    // First of all, ahead of the trampoline's first output: with the output's reader gone,
    // writes fail instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Before the engine allocates: freed heap memory stays with the process.
    ApplyHostMemoryPolicy();
    OrvexInitTrampoline();
    OrvexRegisterShellWithEngine();
    OrvexParseCommandLine(argc, argv);
    OrvexRegisterModules(assemblies, assemblyCount);
    std::printf("-> registered mono modules %p\n", static_cast<const void*>(assemblies));
    std::fflush(stdout);
    OrvexClearStartupFeatureFlags();
    return HostApplicationMain(argc, argv, &controller);
}

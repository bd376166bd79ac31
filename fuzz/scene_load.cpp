// Fuzz target over the whole load path of a level: the input becomes "level0" in the memory
// file system beside the sample bundle's global managers and shared assets; it is loaded as
// the first level is (the persistent manager under the scene-load operation), its objects
// awake, one player-loop frame runs, and the world is destroyed again (its unused assets
// unloaded, as a level change does). The engine starts
// once per process, with the sample scripts, as the player starts on the sample bundle.
// Seeds: the sample levels in every layout the writer has (fuzz/CMakeLists.txt).
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Classes/OrvexProcessEntry.h"
#include "Classes/PlayerAssemblies.h"
#include "Platform/GL/GLContext.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Player/PlayerCleanup.h"
#include "Runtime/Player/PlayerInitEngine.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Resources/PreloadManager.h"
#include "Runtime/Resources/UnloadUnusedAssets.h"

namespace
{
const char kBundle[] = ORVEX_SAMPLE_BUNDLE_DIR;
const char kData[] = "mem:/Data";
const char kLevel[] = "mem:/Data/level0";

int Silence(int, const char*, va_list)
{
    return 0;
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "scene_load: %s\n", what);
    std::abort();
}

void CopyIntoMemory(const char* name)
{
    const std::string from = std::string(kBundle) + "/Data/" + name;
    std::ifstream in(from, std::ios::binary);
    if (!in)
        Fail(("cannot read " + from + " (build the sample-data target)").c_str());
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string to = std::string(kData) + "/" + name;
    if (!WriteBytesToFile(bytes.data(), bytes.size(), to.c_str()))
        Fail(("cannot write " + to).c_str());
}

// The player's start on a bundle, with its Data folder in memory: the scripting runtime
// reads its metadata from the bundle on disk, the engine everything else from "mem:/Data".
bool Start()
{
    OrvexRegisterModules(kPlayerAssemblies, kPlayerAssemblyCount);
    // The shell answers the engine asks for here: OpenGL ES 3, as the headless player, on a
    // context of the process's surfaceless display.
    static GLContext* context = GLInitializeDisplay() ? GLContext::Create(kGLContextAPIGLES3) : nullptr;
    if (!context || !GLContext::SetCurrent(context))
        Fail("no OpenGL ES 3 context");
    OrvexShellFunctions shell;
    shell.selectedRenderingAPI = [] { return 3; };
    shell.getEAGLContext = [] { return static_cast<void*>(context); };
    shell.getContextGLES = shell.getEAGLContext;
    OrvexRegisterShellFunctions(shell);
    static char program[] = "scene_load";
    static char* argv[] = {program, nullptr};
    OrvexParseCommandLine(1, argv);
    SetConsolePrintHook(&Silence);

    GetFileSystem().AcquireMemoryFileSystem();
    if (!CreateDirectory(kData))
        Fail("cannot make the memory data folder");
    for (const char* name : {"globalgamemanagers", "globalgamemanagers.assets", "sharedassets0.assets"})
        CopyIntoMemory(name);
    const std::string managed = std::string(kBundle) + "/Data/Managed";
    if (!InitializeScriptingRuntime(managed.c_str(), managed.c_str(), 1, argv, kPlayerAssemblies,
                                    kPlayerAssemblyCount))
        Fail("the scripting runtime did not start");
    if (!PlayerInitEngineNoGraphics(kData, "mem:/"))
        Fail("the engine did not start on the sample global managers");
    // The shell's graphics start: the device for the API it chose, then the engine's part.
    if (!InitializeGfxDevice(0))
        Fail("the graphics device did not start");
    if (!PlayerInitEngineGraphics())
        Fail("the engine's graphics did not start");
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Started = Start();
    (void)s_Started;
    if (!WriteBytesToFile(data, size, kLevel))
        Fail("cannot write the level into memory");
    // The first level's operation, waited for as the player's wait does it, without the
    // player's pauses between the steps: they would be most of the time of a run.
    void* operation = LoadFirstLevel(true);
    PreloadManager& preload = GetPreloadManager();
    while (preload.IsLoadingOrQueued())
        if (!preload.UpdatePreloadingSingleStep(PreloadManager::kStepWaitForAll, PreloadManager::kUnlimitedBudget))
            std::this_thread::yield();
    if (operation && GetSceneLoadHooks().releaseOperation)
        GetSceneLoadHooks().releaseOperation(operation);
    PlayerLoop(false, true, nullptr);
    DestroyWorld();
    // Assets the level brought are unloaded with it, as a level change in the player does.
    UnloadUnusedAssets(true);
    return 0;
}

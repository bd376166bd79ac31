// The player program: OrvexPlayer --bundle DIR [--headless] [--frames N]
// Starts the engine on the bundle's Data folder (the null graphics device, game time on a
// virtual clock that moves one display-link tick per frame), loads the first level, runs N
// frames of the player loop and quits. Exit code 0, or 1 when start-up fails.
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Host/HostClock.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem/MemoryFileSystem.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Player/PlayerCleanup.h"
#include "Runtime/Player/PlayerInitEngine.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/TimeManager.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"
#include "samples/Scripts/SampleScriptsAssembly.h"

namespace
{
const QuarnAssemblyRegistration kAssemblies[] = {&RegisterOrvexEngineAssembly, &RegisterSampleScriptsAssembly};

struct Options
{
    std::string bundle = ".";
    long frames = 10;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--bundle") == 0 && i + 1 < argc)
            options.bundle = argv[++i];
        else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
        {
            char* end = nullptr;
            options.frames = std::strtol(argv[++i], &end, 10);
            if (!end || *end != '\0' || options.frames < 0)
                return false;
        }
        else if (std::strcmp(argv[i], "--headless") != 0)
            return false;
    }
    return true;
}

int StartupFailed()
{
    PrintConsole("   engine intialization failed\n");
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
    {
        std::fprintf(stderr, "usage: OrvexPlayer --bundle DIR [--headless] [--frames N]\n");
        return 2;
    }

    PlayerInitRuntime();
    ParseCommandLine(argc, argv);
    // Named here: a static library drops registration objects nothing refers to.
    SetPlayerDataArchiveOpener(OpenPlayerDataArchive);
    SetMemoryFileSystemFactory(CreateMemoryFileSystem);
    PlayerRegistrationLists lists;
    lists.classes = RunClassRegistrationList;
    lists.modules = RunModuleRegistrationList;
    SetPlayerRegistrationLists(lists);
    GetPlayerServices().cleanupScriptingRuntime = CleanupScriptingRuntime;

    HostVirtualClock clock;
    SetTimeManagerClock(&clock);

    // The data folder becomes the current directory for engine paths: keep it absolute.
    char* absolute = realpath(options.bundle.c_str(), nullptr);
    if (!absolute)
    {
        std::fprintf(stderr, "OrvexPlayer: no bundle folder '%s'\n", options.bundle.c_str());
        return 1;
    }
    options.bundle = absolute;
    std::free(absolute);
    const std::string dataFolder = JoinPath(options.bundle, "Data").c_str();
    const std::string managedFolder = JoinPath(dataFolder, "Managed").c_str();
    if (!InitializeScriptingRuntime(managedFolder.c_str(), managedFolder.c_str(), argc, argv, kAssemblies,
                                    sizeof(kAssemblies) / sizeof(kAssemblies[0])))
        return ReportScriptingRuntimeFailure();
    if (!PlayerInitEngineNoGraphics(dataFolder, options.bundle))
        return StartupFailed();
    if (!PlayerInitEngineGraphics())
        return StartupFailed();
    PlayerLoadFirstLevel();

    const int64_t tick = kHostNanosecondsPerSecond / 60;
    for (long frame = 0; frame < options.frames; ++frame)
    {
        clock.AdvanceBy(tick);
        PlayerLoop(false, true);
    }

    PlayerCleanup(true);
    PlayerCleanupRuntime();
    SetTimeManagerClock(nullptr);
    return 0;
}

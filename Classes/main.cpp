// The player program: OrvexPlayer --bundle DIR [--headless | --window] [--frames N]
// [--script FILE] [--sandbox DIR] [--device FILE]
// The process entry of the application shell: it brings the engine's runtime up, then runs
// the host application with OrvexAppController, which starts the engine on the bundle's
// Data folder, loads the first level and drives the player loop from the display link (on
// a virtual clock in headless runs). With --frames N the application terminates after N
// engine frames (default 10); a script may quit it earlier. Exit code 0 (or the script's
// quit code), 1 when start-up fails, 2 for a bad command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Classes/OrvexAppController.h"
#include "Classes/OrvexProcessEntry.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "samples/Scripts/SampleScriptsAssembly.h"

namespace
{
const QuarnAssemblyRegistration kAssemblies[] = {&RegisterOrvexEngineAssembly, &RegisterSampleScriptsAssembly};

struct Options
{
    long frames = 10;
};

// The host reads its own options; this checks the whole line and takes the frame count.
bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const char* a = argv[i];
        if (std::strcmp(a, "--bundle") == 0 || std::strcmp(a, "--script") == 0 || std::strcmp(a, "--sandbox") == 0 ||
            std::strcmp(a, "--device") == 0)
        {
            if (++i >= argc)
                return false;
        }
        else if (std::strcmp(a, "--frames") == 0 && i + 1 < argc)
        {
            char* end = nullptr;
            options.frames = std::strtol(argv[++i], &end, 10);
            if (!end || *end != '\0' || options.frames < 0)
                return false;
        }
        else if (a[0] == '-' && a[1] != '-')
            continue; // an engine switch such as -batchmode
        else if (std::strcmp(a, "--headless") != 0 && std::strcmp(a, "--window") != 0)
            return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
    {
        std::fprintf(stderr, "usage: OrvexPlayer --bundle DIR [--headless | --window] [--frames N] [--script FILE]\n");
        return 2;
    }

    OrvexAppController controller;
    controller.SetFrameLimit(uint64_t(options.frames));
    return OrvexProcessMain(argc, argv, controller, kAssemblies, sizeof(kAssemblies) / sizeof(kAssemblies[0]));
}

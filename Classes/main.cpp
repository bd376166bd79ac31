// The player program: OrvexPlayer --bundle DIR [option ...] (--help lists the options).
// The process entry of the application shell: it brings the engine's runtime up, then runs
// the host application with OrvexAppController, which starts the engine on the bundle's
// Data folder, loads the first level and drives the player loop from the display link (on
// a virtual clock in headless runs). With --frames N the application terminates after
// frames 0 to N - 1 (default 10), numbered as the script and the dumped files number them; a
// script may quit it earlier. Exit code 0 (or the script's quit code), 1 when start-up fails, 2 for a
// refused command line or a frame folder that cannot be made. With --dump-frames DIR
// every presented frame is written as DIR/frame-NNNNN.png; with --audio-out FILE the mixed
// audio output is written as a WAV file.
#include <csignal>
#include <cstdio>
#include <string>

#include "Classes/OrvexAppController.h"
#include "Classes/OrvexCommandLine.h"
#include "Classes/OrvexProcessEntry.h"
#include "Managed/OrvexEngine.UI/OrvexEngineUIAssembly.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/GfxDevice/PresentedFrameDump.h"
#include "samples/Scripts/SampleScriptsAssembly.h"

namespace
{
const QuarnAssemblyRegistration kAssemblies[] = {&RegisterOrvexEngineAssembly, &RegisterOrvexEngineUIAssembly,
                                                  &RegisterSampleScriptsAssembly};
} // namespace

int main(int argc, char** argv)
{
    // Before the first output: a reader that went away must not end the player.
    std::signal(SIGPIPE, SIG_IGN);
    OrvexPlayerOptions options;
    std::string error;
    if (!ParseOrvexPlayerCommandLine(argc, argv, options, error) ||
        (!options.help && !CheckOrvexPlayerBundle(options.bundle, error)))
    {
        std::fprintf(stderr, "OrvexPlayer: %s\nTry 'OrvexPlayer --help' for the options.\n", error.c_str());
        return 2;
    }
    if (options.help)
    {
        PrintOrvexPlayerHelp(stdout);
        return 0;
    }

    if (!SetPresentedFrameDumpFolder(options.dumpFrames, error))
    {
        std::fprintf(stderr, "OrvexPlayer: %s\n", error.c_str());
        return 2;
    }

    // The audio kit's WAV-file driver exists while a file is named; without one there is
    // no driver and the audio side plays on the no-sound output.
    AudioKitSetOutputFile(options.audioOut.c_str());

    OrvexAppController controller;
    controller.SetFrameLimit(options.frames);
    return OrvexProcessMain(argc, argv, controller, kAssemblies, sizeof(kAssemblies) / sizeof(kAssemblies[0]));
}

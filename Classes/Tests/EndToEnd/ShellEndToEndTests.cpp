/*
 * Runs the player from a timed script of touches, activation changes, a memory warning and a quit,
 * then checks how the shell passed them on. Two kinds of evidence are gathered: observers record
 * the engine's pause state as each activation notification arrives, and the player's standard
 * output goes to a file that is searched afterwards. The observers must be registered before the
 * run, since the first activation happens during startup.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"

namespace
{
// The engine does not tell how it is paused from outside, so the observers read it at the
// moments the shell has handed pause and resume over.
struct PauseProbe
{
    // One entry for each resign or activate notification, in order of arrival; both observers
    // append to the same list so that their sequence can be checked.
    std::vector<std::string> seen;
    int touchesSeen = 0;
};

TEST(ShellEndToEnd, ScriptDrivesTheSamplePlayer)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    ScratchFolder folder;
    const std::string& root = folder.Path();
    // Each line starts with the frame it is due on. Resigning on frame 5 and returning on frame 7
    // leaves the player inactive in between.
    const char* script = "2 t 1 began 100 200\n"
                         "3 t 1 moved 110 200\n"
                         "4 t 1 ended 110 200\n"
                         "5 resign\n"
                         "7 active\n"
                         "8 memory\n"
                         "9 t 2 began 50 60\n"
                         "9 t 2 ended 50 60\n"
                         "11 quit\n";

    PauseProbe probe;
    HostNotificationCenter& centre = GetHostNotificationCenter();
    const HostObserverID resign = centre.AddObserver(kHostApplicationWillResignActiveNotification, nullptr, [&](const HostNotification&) {
        probe.seen.push_back(OrvexIsPaused() ? "paused" : "running");
    });
    const HostObserverID active = centre.AddObserver(kHostApplicationDidBecomeActiveNotification, nullptr, [&](const HostNotification&) {
        probe.seen.push_back(OrvexIsPaused() ? "paused" : "running");
    });

    OrvexAppController controller;
    int exitCode;
    {
        StdoutToFile redirect(root + "/out.txt");
        exitCode = RunSamplePlayer(controller, root, script, 1000);
    }
    centre.RemoveObserver(resign);
    centre.RemoveObserver(active);
    const std::string out = ReadWholeFile(root + "/out.txt");

    EXPECT_EQ(exitCode, 0) << out;
    EXPECT_EQ(controller.GetStartCount(), 1) << "startOrvex runs once";
    const char* const lines[] = {
        "-> applicationDidFinishLaunching()", "-> applicationDidBecomeActive()",  "-> applicationWillResignActive()",
        "-> applicationDidBecomeActive()",    "WARNING -> applicationDidReceiveMemoryWarning()", "-> applicationWillTerminate()",
    };
    // Each search starts just past the previous match, so the second `applicationDidBecomeActive`
    // has to come after the resign and cannot match the first one again. A missing line leaves the
    // position alone, and the later lines are still checked.
    size_t at = 0;
    for (const char* line : lines)
    {
        const size_t found = out.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << out;
        if (found != std::string::npos)
            at = found + 1;
    }
    size_t versions = 0;
    for (size_t p = out.find("Initialize engine version"); p != std::string::npos; p = out.find("Initialize engine version", p + 1))
        ++versions;
    EXPECT_EQ(versions, 1u) << "the graphics start ran once";
    // First activation comes before the engine is ready (nothing to resume); resigning
    // pauses the engine; becoming active again resumes it.
    EXPECT_EQ(probe.seen, (std::vector<std::string>{"running", "paused", "running"}));
}
} // namespace

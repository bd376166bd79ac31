#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Classes/OrvexAppController.h"
#include "Classes/OrvexProcessEntry.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "samples/Scripts/SampleScriptsAssembly.h"

namespace
{
const QuarnAssemblyRegistration kAssemblies[] = {&RegisterOrvexEngineAssembly, &RegisterSampleScriptsAssembly};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Standard output goes to a file for the length of the run, so the shell's lines can be
// read back in order.
class StdoutToFile
{
public:
    explicit StdoutToFile(const std::string& path)
    {
        std::fflush(stdout);
        m_Saved = dup(fileno(stdout));
        FILE* f = std::freopen(path.c_str(), "w", stdout);
        EXPECT_NE(f, nullptr);
    }
    ~StdoutToFile()
    {
        std::fflush(stdout);
        dup2(m_Saved, fileno(stdout));
        close(m_Saved);
    }

private:
    int m_Saved;
};

// The engine does not tell how it is paused from outside, so the observers read it at the
// moments the shell has handed pause and resume over.
struct PauseProbe
{
    std::vector<std::string> seen;
    int touchesSeen = 0;
};

TEST(ShellEndToEnd, ScriptDrivesTheSamplePlayer)
{
    const std::string bundle = ORVEX_SAMPLE_BUNDLE_DIR;
    const std::string missing = ReadFile(bundle + "/missing-classes.txt");
    if (missing.find_first_not_of(" \n\t") != std::string::npos)
        GTEST_SKIP() << "sample bundle incomplete: no class registered yet for " << missing;

    char folder[] = "/tmp/orvex-shell-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string root = folder;
    {
        std::ofstream script(root + "/input.txt");
        script << "0 t 1 began 100 200\n"
                  "1 t 1 moved 110 200\n"
                  "2 t 1 ended 110 200\n"
                  "3 resign\n"
                  "5 active\n"
                  "6 memory\n"
                  "7 t 2 began 50 60\n"
                  "7 t 2 ended 50 60\n"
                  "9 quit\n";
    }

    PauseProbe probe;
    HostNotificationCenter& centre = GetHostNotificationCenter();
    const HostObserverID resign = centre.AddObserver(kHostApplicationWillResignActiveNotification, nullptr, [&](const HostNotification&) {
        probe.seen.push_back(OrvexIsPaused() ? "paused" : "running");
    });
    const HostObserverID active = centre.AddObserver(kHostApplicationDidBecomeActiveNotification, nullptr, [&](const HostNotification&) {
        probe.seen.push_back(OrvexIsPaused() ? "paused" : "running");
    });

    std::vector<std::string> args = {"OrvexPlayer", "--bundle", bundle, "--headless", "--frames", "1000",
                                     "--script", root + "/input.txt", "--sandbox", root + "/sandbox"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    OrvexAppController controller;
    controller.SetFrameLimit(1000);
    int exitCode;
    {
        StdoutToFile redirect(root + "/out.txt");
        exitCode = OrvexProcessMain(int(args.size()), argv.data(), controller, kAssemblies, 2);
    }
    centre.RemoveObserver(resign);
    centre.RemoveObserver(active);
    const std::string out = ReadFile(root + "/out.txt");

    EXPECT_EQ(exitCode, 0) << out;
    EXPECT_EQ(controller.GetStartCount(), 1) << "startOrvex runs once";
    const char* const lines[] = {
        "-> applicationDidFinishLaunching()", "-> applicationDidBecomeActive()",  "-> applicationWillResignActive()",
        "-> applicationDidBecomeActive()",    "WARNING -> applicationDidReceiveMemoryWarning()", "-> applicationWillTerminate()",
    };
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
    std::system(("rm -rf " + root).c_str());
}
} // namespace

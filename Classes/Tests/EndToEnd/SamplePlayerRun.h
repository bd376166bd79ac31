#pragma once
// The sample player run inside a test process (the engine starts once per process, so each
// test that runs it has a CTest entry of its own): the bundle, a scratch folder, the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Classes/OrvexAppController.h"
#include "Classes/OrvexProcessEntry.h"
#include "Classes/PlayerAssemblies.h"
#include "Platform/Host/HostApplication.h"
#include "Runtime/Core/Log/LogAssert.h"

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/// Empty when the sample bundle can run, else why not (classes it needs are not registered).
inline std::string SampleBundleIncomplete()
{
    const std::string missing = ReadWholeFile(std::string(ORVEX_SAMPLE_BUNDLE_DIR) + "/missing-classes.txt");
    return missing.find_first_not_of(" \n\t") == std::string::npos
               ? std::string()
               : "sample bundle incomplete: no class registered yet for " + missing;
}

/// A fresh folder under /tmp, removed with its contents at the end.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        char pattern[] = "/tmp/orvex-e2e-XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        m_Path = pattern;
    }
    ~ScratchFolder() { std::system(("rm -rf '" + m_Path + "'").c_str()); }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

/// Standard output goes to a file for the length of the run, so the shell's lines can be
/// read back in order.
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

/// Runs the player on the sample bundle headless through the process entry, with the input
/// script text and the frame cap, its sandbox in folder, any further options and another bundle
/// when given; the exit code.
inline int RunSamplePlayer(OrvexAppController& controller, const std::string& folder, const std::string& script,
                           int frames, const std::vector<std::string>& moreArgs = {},
                           const std::string& bundle = ORVEX_SAMPLE_BUNDLE_DIR)
{
    std::ofstream(folder + "/input.txt") << script;
    std::vector<std::string> args = {"OrvexPlayer", "--bundle", bundle, "--headless",
                                     "--frames", std::to_string(frames), "--script", folder + "/input.txt",
                                     "--sandbox", folder + "/sandbox", "--device", ORVEX_SAMPLE_DEVICE_FILE};
    args.insert(args.end(), moreArgs.begin(), moreArgs.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    controller.SetFrameLimit(uint64_t(frames));
    return OrvexProcessMain(int(args.size()), argv.data(), controller, kPlayerAssemblies, kPlayerAssemblyCount);
}

/// The lines one sample script logs under its prefix ("CoreProbe: "), collected while the
/// player runs on the sample bundle; the run ends on the probe's last line.
struct ProbeRun
{
    int exitCode = -1;
    uint64_t frames = 0;
    std::vector<std::string> lines;
};

namespace sampleprobe
{
inline std::string s_Prefix, s_LastLine;
inline std::vector<std::string> s_Lines;
inline void Collect(const char* message, const char*, LogType, bool)
{
    const std::string text = message ? message : "";
    if (text.rfind(s_Prefix, 0) != 0)
        return;
    s_Lines.push_back(text);
    if (text.find(s_LastLine) != std::string::npos)
        if (HostApplication* app = HostApplication::Get())
            app->Terminate(0);
}
} // namespace sampleprobe

/// Runs the sample player (its output into folder) until a line of the prefix holds lastLine.
inline ProbeRun RunSampleUntilProbeLine(const std::string& folder, const char* prefix, const char* lastLine,
                                        int frameCap)
{
    sampleprobe::s_Prefix = prefix;
    sampleprobe::s_LastLine = lastLine;
    sampleprobe::s_Lines.clear();
    ProbeRun run;
    EXPECT_TRUE(RegisterLogListener(&sampleprobe::Collect));
    OrvexAppController controller;
    {
        StdoutToFile quiet(folder + "/out.txt");
        run.exitCode = RunSamplePlayer(controller, folder, "", frameCap);
    }
    UnregisterLogListener(&sampleprobe::Collect);
    run.frames = controller.GetFrameCount();
    run.lines = sampleprobe::s_Lines;
    return run;
}

/// With the variable set, the lines that do not name the run's own folder go to the file it
/// names, so that two runs can be compared.
inline void WriteProbeLinesFor(const char* variable, const std::vector<std::string>& lines, const std::string& folder)
{
    if (const char* out = std::getenv(variable))
    {
        std::ofstream file(out);
        for (const std::string& line : lines)
            if (line.find(folder) == std::string::npos)
                file << line << "\n";
    }
}

#pragma once
// The player program run as a child process, and the frames it dumps read back with the
// engine's PNG decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Classes/Tests/EndToEnd/DumpedFrame.h"

namespace playerprocess
{
struct Outcome
{
    int exitCode = -1; ///< -1: ended by a signal
    int signal = 0;
    std::string text; ///< standard error, and standard output unless it was closed
};

// Runs the player with args; its standard output goes into a pipe whose reader is already
// gone when closedOutput is set, else along with standard error into text.
inline Outcome RunPlayer(const std::vector<std::string>& args, bool closedOutput)
{
    std::vector<std::string> all = args;
    all.insert(all.begin(), ORVEX_PLAYER_PATH);
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    if (closedOutput)
    {
        close(out[0]);
        out[0] = -1;
    }
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(closedOutput ? out[1] : err[1], 1);
        dup2(err[1], 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    if (out[0] >= 0)
        close(out[0]);
    Outcome o;
    char buffer[4096];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
        o.text.append(buffer, size_t(n));
    close(err[0]);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status))
        o.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        o.signal = WTERMSIG(status);
    return o;
}

/// A headless run on a bundle at the sample device that dumped its frames.
struct PictureRun
{
    Outcome outcome;
    std::string frames; ///< the folder of its "frame-NNNNN.png"
};
constexpr int kPictureRunFrames = 5;

/// The picture run of `bundle`, made on first use: a sanitized player run costs seconds, so every
/// test of the process that looks at a bundle's frames shares one.
inline const PictureRun& RunForPictures(const std::string& bundle)
{
    struct Runs
    {
        std::string root;
        std::map<std::string, PictureRun> byBundle;
        Runs()
        {
            char pattern[] = "/tmp/orvexpictures.XXXXXX";
            if (mkdtemp(pattern))
                root = pattern;
        }
        ~Runs()
        {
            std::error_code ignored;
            if (!root.empty())
                std::filesystem::remove_all(root, ignored);
        }
    };
    static Runs runs;
    const auto found = runs.byBundle.find(bundle);
    if (found != runs.byBundle.end())
        return found->second;
    EXPECT_FALSE(runs.root.empty()) << "no folder for the frames";
    const std::string folder = runs.root + "/" + std::to_string(runs.byBundle.size());
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    EXPECT_FALSE(made) << folder << ": " << made.message();
    PictureRun run;
    run.frames = folder + "/frames";
    run.outcome = RunPlayer({"--bundle", bundle, "--headless", "--device", ORVEX_SAMPLE_DEVICE_FILE, "--frames",
                             std::to_string(kPictureRunFrames), "--sandbox", folder + "/sandbox", "--dump-frames",
                             run.frames},
                            false);
    return runs.byBundle.emplace(bundle, std::move(run)).first->second;
}

/// The third frame of the bundle's picture run; a failed run or frame is a test failure.
inline DumpedFrame ThirdPictureFrame(const std::string& bundle)
{
    const PictureRun& run = RunForPictures(bundle);
    EXPECT_EQ(run.outcome.exitCode, 0) << bundle << "\n" << run.outcome.text;
    DumpedFrame frame;
    EXPECT_TRUE(DecodeDumpedFrame(run.frames + "/frame-00002.png", frame)) << bundle;
    return frame;
}

} // namespace playerprocess

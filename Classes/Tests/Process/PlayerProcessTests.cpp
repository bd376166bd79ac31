// The player program as a process: its exit codes and streams, the way a shell runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Platform/Host/Tests/HostTestFolder.h"

namespace
{
struct Outcome
{
    int exitCode = -1; ///< -1: ended by a signal
    int signal = 0;
    std::string text; ///< standard error, and standard output unless it was closed
};

// Runs the player with args; its standard output goes into a pipe whose reader is already
// gone when closedOutput is set, else along with standard error into text.
Outcome RunPlayer(const std::vector<std::string>& args, bool closedOutput)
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

class PlayerProcess : public HostTestFolder
{
};

TEST_F(PlayerProcess, AClosedOutputDoesNotEndThePlayer)
{
    const Outcome help = RunPlayer({"--help"}, true);
    EXPECT_EQ(help.signal, 0);
    EXPECT_EQ(help.exitCode, 0) << help.text;

    const Outcome run = RunPlayer({"--bundle", ORVEX_SAMPLE_BUNDLE_DIR, "--headless", "--frames", "3", "--sandbox",
                                   Path("Sandbox")},
                                  true);
    EXPECT_EQ(run.signal, 0) << "ended by a signal";
    EXPECT_EQ(run.exitCode, 0) << run.text;
}

TEST_F(PlayerProcess, ARefusedCommandLineSaysWhyAndExitsTwo)
{
    const struct
    {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{}, "OrvexPlayer: no application bundle given: --bundle DIR is required\n"},
        {{"--bundle", Path("Bundle"), "--frames", "4294967296"}, "OrvexPlayer: --frames takes a whole number"},
        {{"--bundle", Path("absent")}, "is not a folder"},
        {{"--bundle", m_Root}, "holds no Data folder"},
    };
    for (const auto& c : cases)
    {
        const Outcome o = RunPlayer(c.args, false);
        EXPECT_EQ(o.exitCode, 2) << o.text;
        EXPECT_NE(o.text.find(c.says), std::string::npos) << o.text;
        EXPECT_NE(o.text.find("--help"), std::string::npos) << "points at the options";
    }
}
// Start-up failures in the engine's entry points print what failed and end the process
// with exit code 1, before any frame (a missing "globalgamemanagers": samples/CMakeLists).
TEST_F(PlayerProcess, StartUpFailuresSayWhatFailedAndExitOne)
{
    const std::string metadata = std::string(ORVEX_SAMPLE_BUNDLE_DIR) + "/Data/Managed/global-metadata.dat";
    const struct
    {
        const char* name;
        bool withMetadata;
        const char* managers; ///< the bytes of "globalgamemanagers"
        std::vector<std::string> says;
    } cases[] = {
        {"NoMetadata", false, "", {"   Quarn intialization failed\n"}},
        {"DamagedManagers", true, "not a serialized file at all",
         {"PlayerInitEngineNoGraphics settings: ", "   engine intialization failed\n"}},
    };
    for (const auto& c : cases)
    {
        const std::string bundle = Path(c.name);
        std::filesystem::create_directories(bundle + "/Data/Managed");
        if (c.withMetadata)
            std::filesystem::copy_file(metadata, bundle + "/Data/Managed/global-metadata.dat");
        WriteFile(std::string(c.name) + "/Data/globalgamemanagers", c.managers);
        const Outcome o = RunPlayer({"--bundle", bundle, "--sandbox", Path("Sandbox")}, false);
        EXPECT_EQ(o.exitCode, 1) << c.name << "\n" << o.text;
        size_t at = 0;
        for (const std::string& line : c.says)
        {
            at = o.text.find(line, at);
            EXPECT_NE(at, std::string::npos) << c.name << ": " << line << "\n" << o.text;
        }
        EXPECT_EQ(o.text.find("Initialize engine version"), std::string::npos) << c.name << ": no graphics start";
    }
}
} // namespace

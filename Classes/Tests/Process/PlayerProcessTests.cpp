// The player program as a process: its exit codes and streams, the way a shell runs it.
#include <gtest/gtest.h>

#include <fcntl.h>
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
    std::string err;
};

// Runs the player with args; its standard output goes into a pipe whose reader is already
// gone when closedOutput is set, else to /dev/null.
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
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(closedOutput ? out[1] : devNull, 1);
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
        o.err.append(buffer, size_t(n));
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
    EXPECT_EQ(help.exitCode, 0) << help.err;

    const Outcome run = RunPlayer({"--bundle", ORVEX_SAMPLE_BUNDLE_DIR, "--headless", "--frames", "3", "--sandbox",
                                   Path("Sandbox")},
                                  true);
    EXPECT_EQ(run.signal, 0) << "ended by a signal";
    EXPECT_EQ(run.exitCode, 0) << run.err;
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
        EXPECT_EQ(o.exitCode, 2) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("--help"), std::string::npos) << "points at the options";
    }
}
} // namespace

#pragma once
// The player program run as a child process, and the frames it dumps read back with the
// engine's PNG decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>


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

} // namespace playerprocess

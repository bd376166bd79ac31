/*
 * Logs a URL and, when an application exists that is not headless, starts xdg-open on it as a
 * separate process. The opener's outcome is not reported back: true means only that the URL was
 * not empty.
 */
#include "Platform/Host/HostURLOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostConsoleLog.h"

extern char** environ;

namespace
{
void SpawnDesktopOpener(const char* url)
{
    // An argument vector, never a shell: the URL stays one argument whatever it holds.
    char program[] = "xdg-open";
    char* const argv[] = {program, const_cast<char*>(url), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
    {
        HostSystemLog("OpenURL: no desktop opener (xdg-open) to hand the URL to");
        return;
    }
    // The detached thread reaps the child, which would otherwise stay a zombie, without blocking
    // the caller.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}
} // namespace

bool HostOpenExternalURL(const char* url)
{
    if (!url || !*url)
        return false;
    HostSystemLog("OpenURL: %s", url);
    const HostApplication* app = HostApplication::Get();
    if (app && !app->IsHeadless())
        SpawnDesktopOpener(url);
    return true;
}

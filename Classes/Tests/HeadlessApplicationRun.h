#pragma once
// A headless host application over a scratch bundle in root, with a device profile: the
// steps run once the application is active, on its virtual clock, and the run ends after them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Host/HostApplication.h"

class HeadlessSteps : public HostApplicationDelegate
{
public:
    std::function<void(HostApplication&)> steps;
    void DidBecomeActive(HostApplication& app) override
    {
        if (steps)
            std::exchange(steps, nullptr)(app);
        app.Terminate(0);
    }
};

inline int RunHeadlessApplication(const std::string& root, const std::string& device,
                                  std::function<void(HostApplication&)> steps)
{
    std::filesystem::create_directories(root + "/Bundle/Data");
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"/Bundle/Data/globalgamemanagers", ""},
                                     std::pair<std::string, std::string>{"/device.txt", device}})
    {
        FILE* file = std::fopen((root + name).c_str(), "wb");
        if (!file)
            return -1;
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    std::vector<std::string> args = {"player",   "--bundle", root + "/Bundle", "--sandbox", root + "/Sandbox",
                                     "--device", root + "/device.txt", "--headless"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    HeadlessSteps delegate;
    delegate.steps = std::move(steps);
    return HostApplicationMain(int(args.size()), argv.data(), &delegate);
}

/// Turns the application's loop until its clock reaches deadline and the timers due then ran.
inline void RunUntilClock(HostApplication& app, int64_t deadline)
{
    bool reached = false;
    app.GetRunLoop().AddTimerAt(deadline, 0, [&reached] { reached = true; });
    while (!reached)
        app.GetRunLoop().RunOneTurn(-1);
}

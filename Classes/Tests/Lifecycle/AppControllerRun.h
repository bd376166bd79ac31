#pragma once
// One host application run over a scratch bundle, with the engine stood in for by the
// recording engine: the controller, an input script, a frame limit and a device profile.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Classes/OrvexAppController.h"
#include "Classes/OrvexShellFlags.h"
#include "Classes/Tests/Lifecycle/RecordingEngine.h"
#include "Platform/Host/Tests/HostTestFolder.h"

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One host application run over a scratch bundle, with the engine stood in for.
class AppControllerLifecycle : public HostTestFolder
{
protected:
    void SetUp() override
    {
        HostTestFolder::SetUp();
        WriteFile("Bundle/Data/globalgamemanagers", "");
        GetRecordingEngine().Reset();
        g_OrvexShellFlags = OrvexShellFlags();
        OrvexRegisterShellWithEngine();
    }

    int Run(OrvexAppController& controller, const std::string& script, long frames = 1000, const std::string& device = "")
    {
        WriteFile("input.txt", script);
        std::vector<std::string> args = {"OrvexPlayer", "--bundle", m_Root + "/Bundle", "--sandbox", m_Root + "/Sandbox",
                                         "--headless", "--script", m_Root + "/input.txt"};
        if (!device.empty())
        {
            WriteFile("device.txt", device);
            args.insert(args.end(), {"--device", m_Root + "/device.txt"});
        }
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        controller.SetFrameLimit(uint64_t(frames));
        std::fflush(stdout);
        const int saved = dup(fileno(stdout));
        EXPECT_NE(std::freopen((m_Root + "/out.txt").c_str(), "w", stdout), nullptr);
        const int code = HostApplicationMain(int(args.size()), argv.data(), &controller);
        std::fflush(stdout);
        dup2(saved, fileno(stdout));
        close(saved);
        m_Out = ReadFile(m_Root + "/out.txt");
        return code;
    }

    std::string m_Out;
};

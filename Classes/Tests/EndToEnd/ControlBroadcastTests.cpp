// The sample build in level0: a scripted touch on the control button "Control 1" makes its
// root broadcast the control command "OnControl" with a boxed true. Every active part's
// script hears it, a disabled one too; the inactive part and its subtree hear nothing. The
// touch lifted in frame 4 clicks the button in frame 4, which is dumped as frame-00004.png.
// The run ends on the root's line after the broadcast. With ORVEX_CONTROL_BROADCAST_LOG set the
// lines are written there, so that two runs can be compared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Platform/Host/HostApplication.h"
#include "Runtime/GfxDevice/PresentedFrameDump.h"
#include "Runtime/Core/Log/LogAssert.h"

namespace
{
std::vector<std::string> s_Lines;
uint32_t s_FramesDumpedBeforeTheBroadcast = 0;

void CollectControlLines(const char* message, const char*, LogType, bool)
{
    const std::string text = message ? message : "";
    if (text.rfind("ControlRoot: ", 0) != 0 && text.rfind("ControlPart: ", 0) != 0 &&
        text.rfind("ControlLamp: ", 0) != 0)
        return;
    s_Lines.push_back(text);
    if (text == "ControlRoot: broadcasting OnControl")
        s_FramesDumpedBeforeTheBroadcast = GetDumpedFrameCount();
    if (text == "ControlRoot: broadcast done")
        if (HostApplication* app = HostApplication::Get())
            app->Terminate(0);
}

TEST(ControlBroadcast, EveryActivePartOfTheBuildHearsTheCommand)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    constexpr int kFrameCap = 2000;
    ScratchFolder folder;
    std::string error;
    ASSERT_TRUE(SetPresentedFrameDumpFolder(folder.Path() + "/frames", error)) << error;
    ASSERT_TRUE(RegisterLogListener(&CollectControlLines));
    OrvexAppController controller;
    int exitCode;
    {
        StdoutToFile quiet(folder.Path() + "/out.txt");
        exitCode = RunSamplePlayer(controller, folder.Path(), "2 t 1 began 72 440\n4 t 1 ended 72 440\n",
                                   kFrameCap);
    }
    UnregisterLogListener(&CollectControlLines);
    SetPresentedFrameDumpFolder("", error);

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(s_FramesDumpedBeforeTheBroadcast, 4u) << "the frame that sees the release is frame-00004.png";
    EXPECT_LT(controller.GetFrameCount(), uint64_t(kFrameCap)) << "the run ended on the broadcast";
    const std::vector<std::string> expected = {
        "ControlRoot: broadcasting OnControl",  "ControlPart: Hinge A OnControl(true)",
        "ControlLamp: Hinge A OnControl()",     "ControlPart: Hinge B OnControl(true)",
        "ControlRoot: broadcast done",
    };
    EXPECT_EQ(s_Lines, expected);

    if (const char* out = std::getenv("ORVEX_CONTROL_BROADCAST_LOG"))
    {
        std::ofstream file(out);
        for (const std::string& line : s_Lines)
            file << line << "\n";
    }
}
} // namespace

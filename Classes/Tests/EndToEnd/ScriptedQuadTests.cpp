// The scripted quad: the real player on the variant bundle whose level0 holds the main
// camera and a ScriptedQuad script. The script builds a green quad from a Resources template,
// moves the camera and, after the frame, reads the screen back and logs two colours; the run
// ends on that line. The frame it read is decoded with the engine's PNG decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/DumpedFrame.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Platform/Host/HostApplication.h"
#include "Runtime/GfxDevice/PresentedFrameDump.h"

namespace
{
std::vector<std::string> s_Lines;

void CollectQuadLines(const char* message, const char*, LogType, bool)
{
    const std::string text = message ? message : "";
    if (text.rfind("ScriptedQuad: ", 0) != 0)
        return;
    s_Lines.push_back(text);
    if (text.rfind("ScriptedQuad: corner", 0) == 0)
        if (HostApplication* app = HostApplication::Get())
            app->Terminate(0);
}

bool Near(const uint8_t* pixel, const float (&rgb)[3])
{
    return NearColor(pixel, rgb[0], rgb[1], rgb[2]);
}

/// The colour of a "ScriptedQuad: <where> r g b" line.
bool LoggedColor(const char* where, float (&rgb)[3])
{
    const std::string prefix = std::string("ScriptedQuad: ") + where + " %f %f %f";
    for (const std::string& line : s_Lines)
        if (std::sscanf(line.c_str(), prefix.c_str(), &rgb[0], &rgb[1], &rgb[2]) == 3)
            return true;
    return false;
}

TEST(ScriptedQuad, AQuadBuiltFromScriptsIsDrawnGreenAndReadBack)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    constexpr int kFrameCap = 200;
    ScratchFolder folder;
    std::string error;
    ASSERT_TRUE(SetPresentedFrameDumpFolder(folder.Path() + "/frames", error)) << error;
    ASSERT_TRUE(RegisterLogListener(&CollectQuadLines));
    s_Lines.clear();
    OrvexAppController controller;
    int exitCode;
    {
        StdoutToFile quiet(folder.Path() + "/out.txt");
        exitCode = RunSamplePlayer(controller, folder.Path(), "", kFrameCap, {}, ORVEX_SCRIPTED_QUAD_BUNDLE_DIR);
    }
    UnregisterLogListener(&CollectQuadLines);
    SetPresentedFrameDumpFolder("", error);
    EXPECT_EQ(exitCode, 0);
    EXPECT_LT(controller.GetFrameCount(), uint64_t(kFrameCap)) << "the run ended on the read-back";

    ASSERT_GE(s_Lines.size(), 4u) << ReadWholeFile(folder.Path() + "/out.txt");
    EXPECT_EQ(s_Lines[0], "ScriptedQuad: a new mesh has 0 vertices, bounds (0, 0, 0) (0, 0, 0) and 0 indices");
    EXPECT_EQ(s_Lines[1], "ScriptedQuad: read 640x480");

    DumpedFrame frame;
    ASSERT_TRUE(DecodeDumpedFrame(folder.Path() + "/frames/frame-00000.png", frame));
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    // The quad's half size 1 at distance 4 under a half-angle tangent of 1/2: half the height
    // and 3/8 of the width around the centre.
    const float left = 320 - 120, right = 320 + 120, bottom = 240 - 120, top = 240 + 120;
    const float green[3] = {0, 1, 0};
    const float background[3] = {0.25f, 0, 0.5f};
    int inside = 0, wrongInside = 0, wrongOutside = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
        {
            const float px = x + 0.5f, py = y + 0.5f;
            const float d = std::min(std::min(px - left, right - px), std::min(py - bottom, top - py));
            if (d > 1.0f)
            {
                ++inside;
                wrongInside += !Near(frame.At(x, y), green);
            }
            else if (d < -1.0f)
                wrongOutside += !Near(frame.At(x, y), background);
        }
    EXPECT_GT(inside, 50000);
    EXPECT_EQ(wrongInside, 0) << "centre " << DescribePixel(frame.At(320, 240));
    EXPECT_EQ(wrongOutside, 0) << "corner " << DescribePixel(frame.At(0, 0));

    float centre[3], corner[3];
    ASSERT_TRUE(LoggedColor("centre", centre)) << ::testing::PrintToString(s_Lines);
    ASSERT_TRUE(LoggedColor("corner", corner));
    EXPECT_TRUE(Near(frame.At(320, 240), centre)) << "the logged centre is the picture's";
    EXPECT_TRUE(Near(frame.At(12, 9), corner)) << "the logged corner is the picture's";
}
} // namespace

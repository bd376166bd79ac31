#include <gtest/gtest.h>

#include <unistd.h>
#include <vector>

#include "Runtime/Platform/iOS/EngineEntryPoints.h"

namespace
{
TEST(RenderingAPIsFromGraphicsAPIList, MapsSkipsAndFallsBack)
{
    struct Case
    {
        std::vector<int> list;
        int max;
        std::vector<int> expected;
    } cases[] = {
        {{16, 11, 8}, 3, {4, 3, 2}},
        {{8, 16}, 3, {2, 4}},
        {{4, 11, 99}, 3, {3}},           // other values are skipped
        {{}, 3, {2}},                    // empty: OpenGL ES 2 alone
        {{1, 2, 5}, 3, {2}},             // nothing known: OpenGL ES 2 alone
        {{1, 2, 5, 16, 11}, 3, {2}},     // only the first three entries count
        {{16, 11, 8}, 1, {4}},
    };
    for (const Case& c : cases)
    {
        int out[8] = {};
        const int n = RenderingAPIsFromGraphicsAPIList(c.list.data(), int(c.list.size()), c.max, out);
        EXPECT_EQ(std::vector<int>(out, out + n), c.expected) << "list of " << c.list.size() << ", max " << c.max;
    }
}

TEST(ShellSettings, TargetRateAndSampleCountAreClamped)
{
    const int rates[][2] = {{0, 30}, {-1, 30}, {120, 60}, {45, 45}, {60, 60}, {30, 30}};
    for (const auto& r : rates)
        EXPECT_EQ(ClampTargetFrameRateForShell(r[0]), r[1]) << r[0];
    const int samples[][2] = {{8, 4}, {4, 4}, {2, 2}, {0, 0}, {-3, 0}};
    for (const auto& s : samples)
        EXPECT_EQ(ClampMSAASampleCount(s[0]), s[1]) << s[0];
}

TEST(ShellSettings, KeyboardShowsOncePerRequest)
{
    int shown = 0;
    static int* s_Shown;
    s_Shown = &shown;
    OrvexShellFunctions f;
    f.keyboardShow = [] { ++*s_Shown; };
    OrvexRegisterShellFunctions(f);
    OrvexCheckKeyboardShowPending();
    EXPECT_EQ(shown, 0);
    OrvexSetKeyboardShowPending();
    OrvexCheckKeyboardShowPending();
    OrvexCheckKeyboardShowPending();
    EXPECT_EQ(shown, 1);
    OrvexRegisterShellFunctions(OrvexShellFunctions());
}
} // namespace

namespace
{
// The shell chose no API the device layer knows: graphics start-up ends the process before
// any engine graphics start.
TEST(GraphicsStartupDeathTest, NoDeviceForTheChosenAPIEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            OrvexShellFunctions shell;
            shell.selectedRenderingAPI = [] { return 7; };
            OrvexRegisterShellFunctions(shell);
            dup2(2, 1); // the failure line goes to standard output
            OrvexInitApplicationGraphics();
        },
        ::testing::ExitedWithCode(1), "^   gfx device intialization failed\n$");
}
} // namespace

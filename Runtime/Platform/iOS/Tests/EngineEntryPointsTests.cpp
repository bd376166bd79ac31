#include <gtest/gtest.h>

#include <unistd.h>
#include <vector>

#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/TouchScreenKeyboardIOS.h"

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

// A shell whose only function counts the keyboard's shows; the empty table again afterwards.
class KeyboardShowCounter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Shown = 0;
        OrvexShellFunctions f;
        f.keyboardShow = [] { ++s_Shown; };
        OrvexRegisterShellFunctions(f);
    }
    void TearDown() override { OrvexRegisterShellFunctions(OrvexShellFunctions()); }

    static inline int s_Shown = 0;
};

TEST_F(KeyboardShowCounter, KeyboardShowsOncePerRequest)
{
    OrvexCheckKeyboardShowPending();
    EXPECT_EQ(s_Shown, 0);
    OrvexSetKeyboardShowPending();
    OrvexCheckKeyboardShowPending();
    OrvexCheckKeyboardShowPending();
    EXPECT_EQ(s_Shown, 1);
}

// Without the shell's keyboard functions the engine's keyboard keeps its parameters and
// answers nothing; opening still asks the next repaint for it.
TEST_F(KeyboardShowCounter, KeyboardWithoutTheShellAnswersNothing)
{
    TouchScreenKeyboardIOS keyboard;
    keyboard.Open(nullptr, 8, true, true, false, true, nullptr);
    EXPECT_EQ(keyboard.GetType(), 0);
    EXPECT_EQ(keyboard.GetPlaceholder(), "");
    EXPECT_TRUE(keyboard.GetAutocorrection() && keyboard.GetMultiline() && keyboard.GetAlert() && !keyboard.GetSecure());
    EXPECT_FALSE(keyboard.IsActive() || keyboard.IsDone() || keyboard.WasCanceled());
    EXPECT_EQ(keyboard.GetText(), "");
    keyboard.SetText("x");
    keyboard.SetInputHidden(true);
    keyboard.SetActive(false);
    TouchScreenKeyboardIOS::Hide();
    EXPECT_EQ(s_Shown, 0) << "not before the repaint";
    OrvexCheckKeyboardShowPending();
    EXPECT_EQ(s_Shown, 1);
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

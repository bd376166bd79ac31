// SceneLoader in level0 loads level1 from a script, additively and then single, each over
// frames. The run ends when the single load is done, so a busy machine that integrates
// slowly only takes more frames, under a cap far above what the loads need. A keyboard
// opened at the start stays up through the additive load and goes with the single one.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostKeyboard.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Platform/iOS/TouchScreenKeyboardIOS.h"

namespace
{
std::vector<std::string> s_Lines, s_NavigationLines;
// The navigation surfaces loaded when level0 started and when level1 replaced it.
int s_SurfacesAtStart = -1, s_SurfacesAfterSingle = -1;
TouchScreenKeyboardIOS s_Keyboard;
int s_KeyboardShows = 0;
// The keyboard's state as the single load begins and once it loaded: active, done.
std::string s_KeyboardBeforeSingle, s_KeyboardAfterSingle;

std::string KeyboardState()
{
    return std::string(s_Keyboard.IsActive() ? "active" : "inactive") + (s_Keyboard.IsDone() ? " done" : "");
}

int LoadedSurfaces()
{
    const NavMeshManager* manager = GetNavMeshManager();
    return manager ? manager->GetSurfaceCount() : -1;
}

void CollectSceneLoaderLines(const char* message, const char*, LogType, bool)
{
    const std::string text = message ? message : "";
    if (text.find("NavMesh") != std::string::npos)
        s_NavigationLines.push_back(text);
    if (text.rfind("SceneLoader: ", 0) != 0)
        return;
    s_Lines.push_back(text);
    if (text.rfind("SceneLoader: started", 0) == 0)
    {
        s_SurfacesAtStart = LoadedSurfaces();
        s_Keyboard.Open("level", 0, false, false, false, false, nullptr);
    }
    if (text.rfind("SceneLoader: loading Level1 single", 0) == 0)
        s_KeyboardBeforeSingle = KeyboardState();
    if (text == "SceneLoader: OnLevelWasLoaded(1)")
        s_KeyboardAfterSingle = KeyboardState();
    if (text.rfind("SceneLoader: Level1 loaded single", 0) == 0)
    {
        s_SurfacesAfterSingle = LoadedSurfaces();
        if (HostApplication* app = HostApplication::Get())
            app->Terminate(0);
    }
}

TEST(SceneLoader, LoadsLevel1AdditivelyThenSingle)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    constexpr int kFrameCap = 20000;
    ScratchFolder folder;
    ASSERT_TRUE(RegisterLogListener(&CollectSceneLoaderLines));
    const HostObserverID shows = GetHostNotificationCenter().AddObserver(
        kHostKeyboardDidShowNotification, nullptr, [](const HostNotification&) { ++s_KeyboardShows; });
    OrvexAppController controller;
    int exitCode;
    {
        StdoutToFile quiet(folder.Path() + "/out.txt");
        exitCode = RunSamplePlayer(controller, folder.Path(), "", kFrameCap);
    }
    UnregisterLogListener(&CollectSceneLoaderLines);
    GetHostNotificationCenter().RemoveObserver(shows);

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(s_KeyboardShows, 1) << "the keyboard came up once";
    EXPECT_EQ(s_KeyboardBeforeSingle, "active") << "an additive load leaves it";
    EXPECT_EQ(s_KeyboardAfterSingle, "inactive done") << "a single load hides it";
    EXPECT_LT(controller.GetFrameCount(), uint64_t(kFrameCap)) << "the run ended on the finished load";
    // level0's settings bring the arena's navigation mesh; level1 has none, so it goes.
    EXPECT_EQ(s_SurfacesAtStart, 1);
    EXPECT_EQ(s_SurfacesAfterSingle, 0);
    EXPECT_TRUE(s_NavigationLines.empty()) << ::testing::PrintToString(s_NavigationLines);
    const char* const expected[] = {
        "SceneLoader: OnLevelWasLoaded\\(0\\)",
        "SceneLoader: started after 0 frames, active scene Sample",
        "SceneLoader: loading Level1 additively",
        "SceneLoader: Level1 loaded additively after ([0-9]+) frames, active scene Sample",
        "SceneLoader: loading Level1 single",
        "SceneLoader: OnLevelWasLoaded\\(1\\)",
        "SceneLoader: Level1 loaded single after ([0-9]+) frames, active scene Level1",
    };
    ASSERT_EQ(s_Lines.size(), std::size(expected)) << ::testing::PrintToString(s_Lines);
    for (size_t i = 0; i < s_Lines.size(); ++i)
    {
        std::smatch match;
        EXPECT_TRUE(std::regex_match(s_Lines[i], match, std::regex(expected[i]))) << s_Lines[i];
        if (match.size() == 2)
        {
            EXPECT_GE(std::stoi(match[1]), 2) << "a load is integrated over frames: " << s_Lines[i];
        }
    }
}
} // namespace

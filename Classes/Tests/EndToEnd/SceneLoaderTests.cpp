// SceneLoader in level0 loads level1 from a script, additively and then single, each over
// frames. The run ends when the single load is done, so a busy machine that integrates
// slowly only takes more frames, under a cap far above what the loads need.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Platform/Host/HostApplication.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Navigation/NavMeshManager.h"

namespace
{
std::vector<std::string> s_Lines, s_NavigationLines;
// The navigation surfaces loaded when level0 started and when level1 replaced it.
int s_SurfacesAtStart = -1, s_SurfacesAfterSingle = -1;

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
        s_SurfacesAtStart = LoadedSurfaces();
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
    OrvexAppController controller;
    int exitCode;
    {
        StdoutToFile quiet(folder.Path() + "/out.txt");
        exitCode = RunSamplePlayer(controller, folder.Path(), "", kFrameCap);
    }
    UnregisterLogListener(&CollectSceneLoaderLines);

    EXPECT_EQ(exitCode, 0);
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

// The lightmap bookkeeping over real scene loads in the player: the lightmap-scenes bundle's
// level0 (3 lightmaps, green probes around the cube) runs, level1 (2) and level2 (1) load
// additively, level1 is unloaded, and the current lightmap settings and the renderers'
// indices are read at that point. The run ends when the unload is done. A frame drawn before
// the loads shows the cube lit by the green probes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/DumpedFrame.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Platform/Host/HostApplication.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/PresentedFrameDump.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Resources/AsyncOperation.h"

namespace
{
struct Seen
{
    size_t lightmapsBefore = 0, lightmapsAfter = 0;
    std::vector<std::pair<int, int>> rangesAfter; ///< (first lightmap, count) per scene
    std::map<std::string, int> bakedBefore, bakedAfter;
    int cubeProbeHint = -2;
    bool probesResolve = false;
    bool hooksRegistered = false;
    std::string failure;
};

Seen s_Seen;
int s_Step = 0;
AsyncOperation* s_Loading = nullptr;
int s_Level1Handle = 0;
int s_Frames = 0;

std::map<std::string, int> BakedIndicesByName()
{
    std::map<std::string, int> out;
    for (const SceneNode& node : GetRendererScene().GetNodes())
        if (Renderer* renderer = node.renderer ? dynamic_cast<Renderer*>(node.renderer) : nullptr)
            if (GameObject* gameObject = renderer->GetGameObjectPtr())
                out[gameObject->GetName()] = renderer->m_LightmapIndex;
    return out;
}

bool StartAdditive(const char* name, int* handle = nullptr)
{
    SceneLoadInfo info;
    if (!ResolveSceneLoadInfo(name, -1, info))
        return false;
    SceneRecord* record = nullptr;
    s_Loading = static_cast<AsyncOperation*>(GetSceneManager().LoadSceneAsync(
        info.scenePath.c_str(), info.sceneFile.c_str(), info.sharedAssetsFile.c_str(), info.buildIndex,
        kLoadSceneAdditive, false, record));
    if (handle && record)
        *handle = record->handle;
    return s_Loading != nullptr;
}

bool Loaded()
{
    if (!s_Loading || !s_Loading->IsDone())
        return false;
    s_Loading->Release();
    s_Loading = nullptr;
    return true;
}

void Stop(const char* failure)
{
    if (failure)
        s_Seen.failure = failure;
    s_Step = 99;
    if (HostApplication* app = HostApplication::Get())
        app->Terminate(0);
}

/// Each frame of level0's logger drives the next step.
void Drive(const char* message, const char*, LogType, bool)
{
    if (!message || std::string(message) != "SampleLogger: Update")
        return;
    switch (s_Step)
    {
    case 0:
        // A few drawn frames first: the cube samples the probes as it is drawn.
        for (const SceneNode& node : GetRendererScene().GetNodes())
            if (Renderer* r = node.renderer ? dynamic_cast<Renderer*>(node.renderer) : nullptr)
                if (r->GetGameObjectPtr() && std::string(r->GetGameObjectPtr()->GetName()) == "Orange Cube")
                    s_Seen.cubeProbeHint = r->m_LightProbeHint;
        if (++s_Frames < 5)
            return;
        s_Seen.probesResolve = GetSceneLightProbes() != nullptr;
        s_Seen.hooksRegistered = GetRuntimeHooks().sceneAfterAwake.IsRegistered(&OnLightmapSceneIntegrated);
        if (!StartAdditive("Level1", &s_Level1Handle))
            return Stop("Level1 did not start loading");
        s_Step = 1;
        break;
    case 1:
        if (!Loaded())
            return;
        if (!StartAdditive("Level2"))
            return Stop("Level2 did not start loading");
        s_Step = 2;
        break;
    case 2:
        // One frame more: the loaded renderers join the renderer scene at the next culling.
        if (Loaded())
            s_Step = 3;
        break;
    case 3:
    {
        const LightmapSettings* settings = GetLightmapSettings();
        if (!settings)
            return Stop("no current lightmap settings");
        s_Seen.lightmapsBefore = settings->GetLightmaps().size();
        s_Seen.bakedBefore = BakedIndicesByName();
        SceneRecord* level1 = GetSceneManager().GetSceneByHandle(s_Level1Handle);
        if (!level1 || !GetSceneManager().UnloadAndRemoveScene(*level1))
            return Stop("Level1 did not unload");
        s_Seen.lightmapsAfter = settings->GetLightmaps().size();
        for (const LightmapSceneRange& range : settings->GetSceneRanges())
            s_Seen.rangesAfter.emplace_back(range.firstLightmap, range.lightmapCount);
        s_Seen.bakedAfter = BakedIndicesByName();
        Stop(nullptr);
        break;
    }
    default:
        break;
    }
}

TEST(SampleLightmapScenes, AdditiveLoadsAppendLightmapsAndAnUnloadTakesThemOut)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    constexpr int kFrameCap = 20000;
    ScratchFolder folder;
    ASSERT_TRUE(RegisterLogListener(&Drive));
    // What the player's --dump-frames does before the run.
    std::string error;
    ASSERT_TRUE(SetPresentedFrameDumpFolder(folder.Path() + "/frames", error)) << error;
    OrvexAppController controller;
    int exitCode;
    {
        StdoutToFile quiet(folder.Path() + "/out.txt");
        exitCode =
            RunSamplePlayer(controller, folder.Path(), "", kFrameCap, {}, ORVEX_LIGHTMAP_SCENES_BUNDLE_DIR);
    }
    UnregisterLogListener(&Drive);
    SetPresentedFrameDumpFolder("", error);

    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(s_Step, 99) << "the run ended on the unload";
    ASSERT_EQ(s_Seen.failure, "");
    EXPECT_TRUE(s_Seen.hooksRegistered);
    EXPECT_TRUE(s_Seen.probesResolve);
    EXPECT_EQ(s_Seen.cubeProbeHint, 0) << "the cube inside the probe tetrahedron samples its one inner cell";

    EXPECT_EQ(s_Seen.lightmapsBefore, 6u) << ::testing::PrintToString(s_Seen.bakedBefore);
    EXPECT_EQ(s_Seen.bakedBefore["A Lit"], 2);
    EXPECT_EQ(s_Seen.bakedBefore["B Lit 0"], 3);
    EXPECT_EQ(s_Seen.bakedBefore["B Lit 1"], 4);
    EXPECT_EQ(s_Seen.bakedBefore["C Lit"], 5);
    EXPECT_EQ(s_Seen.bakedBefore["C Marked"], 0xFFFF);

    EXPECT_EQ(s_Seen.lightmapsAfter, 4u);
    const std::vector<std::pair<int, int>> ranges = {{0, 3}, {3, 1}};
    EXPECT_EQ(s_Seen.rangesAfter, ranges);
    EXPECT_EQ(s_Seen.bakedAfter.count("B Lit 0"), 0u) << "level1's renderers went with it";
    EXPECT_EQ(s_Seen.bakedAfter["A Lit"], 2);
    EXPECT_EQ(s_Seen.bakedAfter["C Lit"], 3);
    EXPECT_EQ(s_Seen.bakedAfter["C Marked"], 0xFFFF);

    // The fourth frame, before any load: the cube's face in the middle of the screen takes the
    // probes' green on top of the sun's white, which raises all three channels alike.
    DumpedFrame frame;
    ASSERT_TRUE(DecodeDumpedFrame(folder.Path() + "/frames/frame-00003.png", frame));
    ASSERT_EQ(frame.width, 640);
    const uint8_t* centre = frame.At(320, 240);
    EXPECT_GE(centre[1] - centre[0], 32) << DescribePixel(centre);
    EXPECT_GE(centre[1] - centre[2], 32) << DescribePixel(centre);
    EXPECT_LE(std::abs(centre[0] - centre[2]), 2) << DescribePixel(centre);
}
} // namespace

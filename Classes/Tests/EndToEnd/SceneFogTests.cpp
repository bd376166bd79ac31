// Level1's render settings hold exponential fog; level0's have none. Once SceneLoader has
// loaded Level1 additively, making it the active scene applies its settings through the
// scene manager's active-scene hook: the device's fog values and the global fog keyword
// become Level1's, and going back to the first scene turns them off again.
#include <gtest/gtest.h>

#include <string>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Platform/Host/HostApplication.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
// The flags start at the opposite of what the test expects, so a reading that was never taken
// fails its check instead of passing by default.
struct FogSeen
{
    bool switched = false;
    Vector4f beforeParams, level1Params, level1Density, backParams;
    bool beforeExp = true, level1Exp = false, backExp = true;
};
// The log listener is a plain function pointer that takes no context argument, so its results have
// to live outside the test body.
FogSeen s_Fog;

Vector4f DeviceVector(int index)
{
    return GetGfxDevice().GetBuiltinParamValues().GetVectorParam(index);
}

bool FogExpOn()
{
    return GetSharedPassContext().keywords.IsEnabled(21);
}

void SwitchScenesOnceLoaded(const char* message, const char*, LogType, bool)
{
    const std::string text = message ? message : "";
    // Other log lines leave here, and so does a repeat of the matching one, so the readings are
    // taken once.
    if (s_Fog.switched || text.rfind("SceneLoader: Level1 loaded additively", 0) != 0)
        return;
    RuntimeSceneManager& scenes = GetSceneManager();
    SceneRecord* first = scenes.GetActiveScene();
    SceneRecord* level1 = nullptr;
    for (int i = 0; i < scenes.GetSceneCount(); ++i)
        if (scenes.GetSceneAt(i).name == "Level1")
            level1 = &scenes.GetSceneAt(i);
    // Leaving here keeps `switched` false, and the test then stops at its `ASSERT_TRUE` instead of
    // comparing defaults.
    if (!first || !level1)
        return;
    // Set before the scene changes, so a matching line logged during them would return at the
    // guard above and not start a second switch.
    s_Fog.switched = true;
    s_Fog.beforeParams = DeviceVector(kShaderVecFogParams);
    s_Fog.beforeExp = FogExpOn();
    // The device is read straight after each `SetActiveScene`, with no frame in between, so the
    // fog has to be applied within the call itself.
    scenes.SetActiveScene(*level1);
    s_Fog.level1Params = DeviceVector(kShaderVecFogParams);
    s_Fog.level1Density = DeviceVector(kShaderVecFogDensity);
    s_Fog.level1Exp = FogExpOn();
    scenes.SetActiveScene(*first);
    s_Fog.backParams = DeviceVector(kShaderVecFogParams);
    s_Fog.backExp = FogExpOn();
    // Ends the run here; otherwise it would go on towards the 20000 frame cap.
    if (HostApplication* app = HostApplication::Get())
        app->Terminate(0);
}

TEST(SceneFog, AnAdditivelyLoadedSceneMadeActiveBringsItsFog)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    ScratchFolder folder;
    ASSERT_TRUE(RegisterLogListener(&SwitchScenesOnceLoaded));
    OrvexAppController controller;
    int exitCode;
    {
        // The inner block limits the redirect to the run, so the test's own output is printed
        // normally.
        StdoutToFile quiet(folder.Path() + "/out.txt");
        exitCode = RunSamplePlayer(controller, folder.Path(), "", 20000);
    }
    UnregisterLogListener(&SwitchScenesOnceLoaded);

    EXPECT_EQ(exitCode, 0);
    ASSERT_TRUE(s_Fog.switched) << "the run ended on Level1's additive load";
    EXPECT_EQ(s_Fog.beforeParams, Vector4f(0, 0, 0, 0)) << "level0 has no fog";
    EXPECT_FALSE(s_Fog.beforeExp);
    // With density 0.05 the products are about 0.060056 for x and 0.072135 for y, while the
    // density vector carries the plain 0.05 in w.
    EXPECT_FLOAT_EQ(s_Fog.level1Params.x, 0.05f * 1.2011224f) << "Level1's exponential fog, density 0.05";
    EXPECT_FLOAT_EQ(s_Fog.level1Params.y, 0.05f * 1.442695f);
    EXPECT_FLOAT_EQ(s_Fog.level1Density.w, 0.05f);
    EXPECT_TRUE(s_Fog.level1Exp) << "FOG_EXP";
    EXPECT_EQ(s_Fog.backParams, Vector4f(0, 0, 0, 0)) << "back to level0's settings";
    EXPECT_FALSE(s_Fog.backExp);
}
} // namespace

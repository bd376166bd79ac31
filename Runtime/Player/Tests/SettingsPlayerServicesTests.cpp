/*
 * Checks the settings entries of the player services table twice through one reference: first with
 * the manager slots empty, then with real managers placed in them. The getters must give neutral
 * answers at first and the managers' own values afterwards, so an entry has to find its manager
 * when it is called. The slots are global state, which is why the fixture empties them after the
 * test.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/SettingsPlayerServices.h"
#include "Runtime/Player/Tests/SettingsTestSupport.h"

using namespace settingstest;

namespace
{
class SettingsPlayerServicesTest : public SettingsTest
{
protected:
    void TearDown() override
    {
        // A slot left set would still point at this test's object and would break the empty-slot
        // half of the next run.
        for (int slot : {ManagerContext::kBuildSettings, ManagerContext::kQualitySettings, ManagerContext::kInputManager})
            SetManagerByIndex(slot, nullptr);
        SettingsTest::TearDown();
    }
};
} // namespace

TEST_F(SettingsPlayerServicesTest, EntriesAnswerFromTheLoadedManagersAndNeutrallyWithout)
{
    InstallSettingsPlayerServices();
    PlayerServices& s = GetPlayerServices();
    EXPECT_EQ(s.getVSyncCount(), 0);
    EXPECT_EQ(s.getFirstLevelName(), nullptr);
    EXPECT_FALSE(s.scriptsUseMouseEvents());
    EXPECT_FALSE(s.isQuitRequested());
    EXPECT_FALSE(s.applyPendingResolution());
    // With no input manager these two calls only have to return.
    s.processInput();
    s.setQuitRequested(true);

    BuildSettings& build = Make<BuildSettings>();
    QualitySettings& quality = Make<QualitySettings>();
    InputManager& input = Make<InputManager>();
    SetManagerByIndex(ManagerContext::kBuildSettings, &build);
    SetManagerByIndex(ManagerContext::kQualitySettings, &quality);
    SetManagerByIndex(ManagerContext::kInputManager, &input);
    build.scenes = {"Assets/Intro.scene"};
    EXPECT_STREQ(s.getFirstLevelName(), "Assets/Intro.scene");
    EXPECT_TRUE(s.scriptsUseMouseEvents());
    EXPECT_EQ(s.getContentVersionCode(), build.GetVersionCode());
    EXPECT_EQ(s.getVSyncCount(), 1) << "Fantastic syncs every refresh";
    s.setQuitRequested(true);
    EXPECT_TRUE(input.ShouldQuit());
    // Different values for x and y, so that swapped outputs would show.
    input.SetMousePosition(Vector2f(3, 4));
    float x = 0, y = 0;
    s.getMousePosition(x, y);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, 4.0f);
}

/*
 * Checks what the screen manager base class does on its own: queueing a resolution change,
 * tracking orientations and the cursor, and owning the blit texture. TestScreen supplies a fixed
 * platform state and records what the base passes to it, while the settings hooks count rotations
 * and collect the texture IDs given up. Most tests use the fixture's own screen; the last one goes
 * through the factory and the global manager, because it needs to watch the manager being
 * released.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/SettingsHooks.h"
#include "Runtime/Player/Tests/SettingsTestSupport.h"

using namespace settingstest;

namespace
{
// Static, so that the hook lambdas can reach them without a capture; SetUp therefore has to clear
// them between tests.
struct Calls
{
    static inline int rotations = 0;
    static inline std::vector<int> forgotten;
};

/// A platform screen that records what the base asks of it.
class TestScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 1024; }
    int GetHeight() const override { return 768; }
    bool IsFullscreen() const override { return true; }
    // Along with IsFullscreen, this supplies the values that stand in for the -1 parts of a
    // request.
    Resolution GetCurrentResolution() const override { return Resolution{1024, 768, 60}; }
    bool SetResolutionImmediate(int width, int height, int fullscreen, int refreshRate) override
    {
        applied.push_back({width, height, fullscreen, refreshRate});
        return true;
    }
    bool GetShowCursor() const override { return showCursor; }
    void SetShowCursor(bool show) override { showCursor = show; }
    int GetLockCursor() const override { return lockMode; }
    void SetLockCursor(int mode) override { lockMode = mode; }

    struct Applied
    {
        int width, height, fullscreen, refreshRate;
        bool operator==(const Applied& o) const
        {
            return width == o.width && height == o.height && fullscreen == o.fullscreen && refreshRate == o.refreshRate;
        }
    };
    std::vector<Applied> applied;
    // Public, so a test can set the cursor state directly without going through the base class.
    bool showCursor = true;
    int lockMode = 0;
};

class ScreenManagerTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        Calls::rotations = 0;
        Calls::forgotten.clear();
        SettingsHooks hooks;
        hooks.attemptRotationToDeviceOrientation = [] { Calls::rotations++; };
        hooks.forgetTextureID = [](int id) { Calls::forgotten.push_back(id); };
        SetSettingsHooks(&hooks);
    }
    void TearDown() override
    {
        SetSettingsHooks(nullptr);
        // The slot may still point to the settings object of the orientation test, so it is
        // cleared before the base fixture is torn down.
        SetManagerByIndex(ManagerContext::kPlayerSettings, nullptr);
        SettingsTest::TearDown();
    }
    TestScreen screen;
};
} // namespace

TEST_F(ScreenManagerTest, PendingResolutionFillsUnrequestedValuesAndIsConsumed)
{
    EXPECT_FALSE(screen.ApplyPendingResolution()) << "nothing pending";
    // -1 leaves a value open, and the current state fills it when the request is applied: this one
    // arrives as 800 x 768, fullscreen 1, 60 Hz.
    screen.RequestResolution(800, -1, -1, -1);
    EXPECT_TRUE(screen.ApplyPendingResolution());
    EXPECT_FALSE(screen.ApplyPendingResolution()) << "consumed";
    screen.RequestResolution(-1, 600, 0, 30);
    EXPECT_TRUE(screen.ApplyPendingResolution());
    // A fullscreen value of 7 counts as given, so it is not filled from the current 1, but it
    // arrives as 0.
    screen.RequestResolution(-1, -1, 7, -1);
    EXPECT_TRUE(screen.ApplyPendingResolution());
    EXPECT_EQ(screen.applied, (std::vector<TestScreen::Applied>{
                                  {800, 768, 1, 60}, {1024, 600, 0, 30}, {1024, 768, 0, 60}}));
}

TEST_F(ScreenManagerTest, BaseDefaults)
{
    struct Plain : ScreenManager
    {
        int GetWidth() const override { return 10; }
        int GetHeight() const override { return 20; }
    } plain;
    const Resolution current = plain.GetCurrentResolution();
    EXPECT_EQ(current.width, 10);
    EXPECT_EQ(current.height, 20);
    EXPECT_EQ(current.refreshRate, 0);
    EXPECT_EQ(plain.GetSystemResolution().width, 10);
    EXPECT_TRUE(plain.GetResolutions().empty());
    EXPECT_EQ(plain.GetSleepTimeout(), -1);
    EXPECT_EQ(plain.GetScreenOrientation(), ScreenManager::kPortrait);
    EXPECT_EQ(plain.GetRequestedOrientation(), 0);
    EXPECT_FALSE(plain.IsFullscreen());
    plain.RequestResolution(5, -1, -1, -1);
    // The result tells that a request was pending and has been used up, not that the platform
    // carried it out.
    EXPECT_TRUE(plain.ApplyPendingResolution()) << "applied although the base refuses";
}

TEST_F(ScreenManagerTest, AllowedOrientationBits)
{
    screen.SetAllowedOrientation(ScreenManager::kMaskLandscapeLeft, true);
    // Setting a bit twice leaves the mask alone but still calls the rotation hook, which is why
    // four calls give four rotations. The mask goes from 4 to 5 with portrait added, and back to
    // 4.
    screen.SetAllowedOrientation(ScreenManager::kMaskLandscapeLeft, true);
    screen.SetAllowedOrientation(ScreenManager::kMaskPortrait, true);
    EXPECT_EQ(screen.GetAllowedOrientationMask(), 5);
    screen.SetAllowedOrientation(ScreenManager::kMaskPortrait, false);
    EXPECT_EQ(screen.GetAllowedOrientationMask(), 4);
    EXPECT_EQ(Calls::rotations, 4) << "the shell re-evaluates after every change";

    PlayerSettings& settings = Make<PlayerSettings>();
    // With these two switched off, the mask must consist of the other two directions, whose
    // settings keep their defaults.
    settings.allowedAutorotateToPortraitUpsideDown = false;
    settings.allowedAutorotateToLandscapeRight = false;
    SetManagerByIndex(ManagerContext::kPlayerSettings, &settings);
    screen.InitializeAllowedOrientations();
    EXPECT_EQ(screen.GetAllowedOrientationMask(), ScreenManager::kMaskPortrait | ScreenManager::kMaskLandscapeLeft);
}

TEST_F(ScreenManagerTest, RequestedOrientationFromTheSetting)
{
    struct Case
    {
        int setting, requested;
    };
    // The mapping is no plain offset: 2 gives 4 while 3 gives 3, and values outside 0 to 3, such
    // as 4 and -1, also give 3.
    for (Case c : {Case{0, 1}, {1, 2}, {2, 4}, {3, 3}, {4, 3}, {-1, 3}})
    {
        screen.SetRequestedOrientationFromSetting(c.setting);
        EXPECT_EQ(screen.GetRequestedOrientation(), c.requested) << c.setting;
    }
}

TEST_F(ScreenManagerTest, CursorInsideTheWindowHidesALockedCursor)
{
    screen.SetCursorInsideWindow(true);
    EXPECT_TRUE(screen.GetCursorInsideWindow());
    EXPECT_TRUE(screen.showCursor);
    screen.lockMode = 1;
    // The lock decides here: the cursor is hidden although it is reported outside the window.
    screen.SetCursorInsideWindow(false);
    EXPECT_FALSE(screen.showCursor);

    screen.SetAllowCursorLock(true);
    EXPECT_EQ(screen.lockMode, 1);
    // Withdrawing the permission also ends a lock in force, whereas granting it above left the
    // mode as it was.
    screen.SetAllowCursorLock(false);
    EXPECT_EQ(screen.lockMode, 0);
    EXPECT_FALSE(screen.GetAllowCursorLock());
}

TEST_F(ScreenManagerTest, LowerResBlitTextureIsMadeOnceAndDestroyedWithTheManager)
{
    SetScreenManagerFactory([]() -> ScreenManager* { return new TestScreen(); });
    ASSERT_TRUE(CreateScreenManager());
    LowerResBlitTexture* texture = GetScreenManager().GetLowerResBlitTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(GetScreenManager().GetLowerResBlitTexture(), texture);
    EXPECT_EQ(texture->GetHideFlags(), 61);
    EXPECT_EQ(texture->GetDimension(), 2);
    // The ID is kept because the pointer is dead after the release; looking it up again is how the
    // test sees that the object is gone.
    const int id = texture->GetInstanceID();
    EXPECT_EQ(Object::IDToPointer(id), texture);
    // Destroying the texture must hand this ID to the forget hook exactly once, so the recorded
    // list has to be just 77.
    texture->SetTextureID(77);
    texture->SetSize(320, 240);
    EXPECT_EQ(texture->GetDataWidth(), 320);

    ReleaseScreenManager();
    EXPECT_EQ(GetScreenManagerPtr(), nullptr);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(Calls::forgotten, std::vector<int>{77});
    SetScreenManagerFactory(nullptr);
    // Without a factory there is nothing to build a manager from, and the call reports that by
    // returning false.
    EXPECT_FALSE(CreateScreenManager());
}

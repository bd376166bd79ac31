// Full-screen movies through the script's movie line in a headless run of the controller over
// the recording engine: the engine pauses while the clip plays and resumes at its end or at a
// cancelling touch; AVKit takes the window's root view controller and gives it back; without
// AVKit the movie player plays and resumes after a route change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/Tests/Lifecycle/AppControllerRun.h"
#include "Classes/VideoPlayback.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostVideoClip.h"
#include "Platform/Host/HostWindow.h"

namespace
{
/// What the run showed, sampled every 4 ms of its clock and at each engine frame.
struct Seen
{
    std::vector<uint64_t> frames; ///< numbers of the frames the engine ran
    bool avkitRoot = false;       ///< the window's root was a player view controller
    bool gameRootInFrames = true; ///< every engine frame had the game's root controller
    bool mp = false, avkit = false;
    bool routeChanged = false;
    int playsAfterRouteChange = -1;
    float rateAfterRouteChange = -1;
};
Seen s_Seen;

void Sample()
{
    OrvexAppController* app = OrvexAppController::Get();
    if (!app || !app->Window())
        return;
    if (dynamic_cast<HostPlayerViewController*>(app->Window()->GetRootViewController()))
        s_Seen.avkitRoot = true;
    s_Seen.avkit |= currentAVKitVideoPlayback != nullptr;
    s_Seen.mp |= currentMPVideoPlayback != nullptr;
    // Headphones out while the movie player plays.
    if (currentMPVideoPlayback && currentMPVideoPlayback->MoviePlayer() &&
        currentMPVideoPlayback->MoviePlayer()->Player() && !s_Seen.routeChanged)
    {
        HostMoviePlayerController* movie = currentMPVideoPlayback->MoviePlayer();
        const int plays = movie->PlayCount();
        s_Seen.routeChanged = true;
        HostAudioSession::SharedInstance().ChangeRoute(kHostAVAudioSessionRouteChangeReasonOldDeviceUnavailable);
        s_Seen.playsAfterRouteChange = movie->PlayCount() - plays;
        s_Seen.rateAfterRouteChange = movie->Player()->Rate();
    }
}

void DuringFrame()
{
    OrvexAppController* app = OrvexAppController::Get();
    if (s_Seen.frames.empty())
        HostApplication::Get()->GetRunLoop().AddTimer(0.004, 0.004, &Sample);
    s_Seen.frames.push_back(app->GetFrameCount());
    if (app->Window()->GetRootViewController() != app->RootViewController())
        s_Seen.gameRootInFrames = false;
}

/// The first engine frame after frame.
uint64_t ResumedAt(uint64_t frame)
{
    for (uint64_t f : s_Seen.frames)
        if (f > frame)
            return f;
    return 0;
}

class VideoPlaybackRun : public AppControllerLifecycle
{
protected:
    void SetUp() override
    {
        AppControllerLifecycle::SetUp();
        s_Seen = Seen();
        const std::vector<uint8_t> clip = WriteHostVideoTestPattern(16, 8, 30, 15);
        WriteFile("Bundle/clip.ovideo", std::string(clip.begin(), clip.end()));
        GetRecordingEngine().duringFrame = &DuringFrame;
    }
    void TearDown() override
    {
        GetRecordingEngine().duringFrame = nullptr;
        AppControllerLifecycle::TearDown();
    }
    /// Pause(true) once, then Pause(false) once.
    static void ExpectOnePauseAndResume()
    {
        const std::vector<std::string>& calls = GetRecordingEngine().calls;
        std::vector<std::string> pauses;
        for (const std::string& c : calls)
            if (c.rfind("Pause(", 0) == 0)
                pauses.push_back(c);
        EXPECT_EQ(pauses, std::vector<std::string>({"Pause(true)", "Pause(false)"}));
    }
};

TEST_F(VideoPlaybackRun, AnAVKitMovieTakesTheWindowUntilItsEndAndGivesTheGameItsRootBack)
{
    OrvexAppController controller;
    ASSERT_EQ(Run(controller, "5 movie clip.ovideo\n", 80), 0) << m_Out;
    ExpectOnePauseAndResume();
    EXPECT_TRUE(s_Seen.avkit);
    EXPECT_FALSE(s_Seen.mp);
    EXPECT_TRUE(s_Seen.avkitRoot) << "the player view controller was the window's root";
    EXPECT_TRUE(s_Seen.gameRootInFrames) << "the game's root controller in every engine frame";
    // Half a second of clip at the display link's 30 ticks a second.
    const uint64_t resumed = ResumedAt(5);
    EXPECT_GE(resumed, 5u + 15u);
    EXPECT_LE(resumed, 5u + 17u);
    EXPECT_EQ(currentAVKitVideoPlayback, nullptr);
}

TEST(CancelOnTouchView, OnlyATouchThatEndsCallsTheBlock)
{
    int calls = 0;
    CancelOnTouchView view([&] { ++calls; });
    EXPECT_EQ(view.GetBackgroundColor(), HostColor::Clear());
    const HostTouchSet touches;
    const HostTouchEvent event{};
    view.TouchesBegan(touches, event);
    view.TouchesMoved(touches, event);
    view.TouchesCancelled(touches, event);
    EXPECT_EQ(calls, 0) << "began, moved and cancelled are swallowed";
    view.TouchesEnded(touches, event);
    EXPECT_EQ(calls, 1);
}

// The AVKit class is looked up once a process: the device without it has a process of its own.
using VideoPlaybackFreshProcess = VideoPlaybackRun;
TEST_F(VideoPlaybackFreshProcess, WithoutAVKitTheMoviePlayerPlaysAndARouteChangeResumesIt)
{
    OrvexAppController controller;
    ASSERT_EQ(Run(controller, "5 movie clip.ovideo\n", 80, "avkit=0\n"), 0) << m_Out;
    ExpectOnePauseAndResume();
    EXPECT_TRUE(s_Seen.mp);
    EXPECT_FALSE(s_Seen.avkit);
    EXPECT_FALSE(s_Seen.avkitRoot);
    EXPECT_TRUE(s_Seen.routeChanged);
    EXPECT_EQ(s_Seen.playsAfterRouteChange, 1) << "play on the route change";
    EXPECT_EQ(s_Seen.rateAfterRouteChange, 1.0f) << "playing again after the route paused it";
    EXPECT_GE(ResumedAt(5), 20u);
    EXPECT_EQ(currentMPVideoPlayback, nullptr);
}

TEST_F(VideoPlaybackRun, FinishingWithNothingPlayingDoesNothingAndResigningStopsTheMovie)
{
    OrvexFinishVideoPlayback();
    EXPECT_TRUE(GetRecordingEngine().calls.empty());
    // A finish that already ran is harmless.
    OrvexAppController controller;
    ASSERT_EQ(Run(controller, "5 movie clip.ovideo\n6 resign\n7 active\n", 20), 0) << m_Out;
    EXPECT_EQ(currentAVKitVideoPlayback, nullptr) << "resigning finished the movie";
    OrvexFinishVideoPlayback();
    EXPECT_EQ(GetRecordingEngine().Count("Pause(false)"), GetRecordingEngine().Count("Pause(true)"));
    // The scripts heard one pause, in the resign's frame, and one resume once active again:
    // no resume of the finished movie after the resign's pause.
    EXPECT_EQ(GetRecordingEngine().pauseMessages[1], 1);
    EXPECT_EQ(GetRecordingEngine().pauseMessages[0], 1);
}
} // namespace

// The video player over the host's AV layer and real clips: readiness in either order with
// one onPlayerReady, errors with their categories, the transport, and texture mode on Mesa's
// OpenGL ES, whose textures are read back and compared with the clip's frames.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <functional>
#include <string>
#include <vector>

#include "Classes/Tests/GLTextureReadback.h"
#include "Classes/Tests/MainDisplayOnContext.h"
#include "Classes/Orvex/DisplayManager.h"
#include "Classes/Orvex/GlesHelper.h"
#include "Classes/OrvexView.h"
#include "Classes/VideoPlayer.h"
#include "Platform/GL/GLContext.h"
#include "Platform/GL/Tests/Support/GLTestContext.h"
#include "Platform/Host/Tests/HostTestFolder.h"
#include "Runtime/Platform/iOS/Tests/Support/GLESDisplayTestDevice.h"
#include "Runtime/Testing/LoopbackHTTPServer.h"

namespace
{
// Keeps the callbacks in the order they came. Tests compare the whole list, so a repeated call
// fails as surely as a missing one.
struct RecordingDelegate : VideoPlayerDelegate
{
    std::vector<std::string> calls;
    std::function<void()> onReady;
    void OnPlayerReady() override
    {
        calls.push_back("ready");
        if (onReady)
            onReady();
    }
    void OnPlayerDidFinishPlayingVideo() override { calls.push_back("finished"); }
    // A null error gets a text of its own, because the player reports some failures without an
    // error object, as PlayToTexture does for a network clip.
    void OnPlayerError(const HostAVErrorRef& error) override { calls.push_back(error ? "error" : "error nil"); }
};

std::string Bytes(const std::vector<uint8_t>& b)
{
    return std::string(b.begin(), b.end());
}

class VideoPlayerTest : public HostTestFolder
{
protected:
    void SetUp() override
    {
        HostTestFolder::SetUp();
        // The flag is a global outside the player, so a route change in one test would otherwise
        // still be set in the next.
        routeChangedFlag = false;
        player.SetDelegate(&delegate);
    }
    void TearDown() override
    {
        // The player is unloaded first, while the test folder that holds its clip and the delegate
        // it calls still exist.
        player.UnloadPlayer();
        HostTestFolder::TearDown();
    }
    /// Turns the main run loop until the delegate heard something.
    void RunUntilDelegateCalled()
    {
        // Returns at once when calls already holds something, so a test that waits a second time
        // must clear the list first. The bound of 1000 turns makes a silent player fail instead of
        // hang; the assertion leaves only this helper, and the test goes on.
        for (int i = 0; i < 1000 && delegate.calls.empty(); ++i)
            GetHostMainRunLoop().RunOneTurn(5.0);
        ASSERT_FALSE(delegate.calls.empty()) << "nothing came";
    }
    HostURLRef WriteClip(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        WriteFile(name, Bytes(bytes));
        return HostFileURLWithPath(Path(name));
    }

    // Declared before the player, which has its address, and so destroyed after it.
    RecordingDelegate delegate;
    VideoPlayer player;
};

TEST_F(VideoPlayerTest, AFileItemIsReadyBeforeItsPlayerTakesItAndTheDelegateHearsOnce)
{
    // Two audio tracks, so that the mix has something to set.
    std::vector<std::vector<uint8_t>> frames = {HostVideoTestPatternFrame(16, 8, 0, 30)};
    const HostURLRef url = WriteClip("clip.ovideo", WriteHostVideoClip(16, 8, 2, 1, 2, frames, {0}));
    ASSERT_TRUE(player.LoadVideo(url));
    EXPECT_EQ(player.DurationSeconds(), 0.0f) << "before ready";
    EXPECT_FALSE(player.SetAudioVolume(0.25f)) << "before ready";
    RunUntilDelegateCalled();
    // One more turn gives a wrong second onPlayerReady the chance to arrive before the list is
    // compared.
    GetHostMainRunLoop().RunOneTurn(0);
    EXPECT_EQ(delegate.calls, std::vector<std::string>({"ready"}));
    EXPECT_TRUE(player.ReadyToPlay());
    EXPECT_FLOAT_EQ(player.DurationSeconds(), 0.5f);
    EXPECT_EQ(player.VideoSize(), (HostSize{16, 8}));
    ASSERT_TRUE(player.Player());
    EXPECT_FALSE(player.Player()->AllowsExternalPlayback());
    EXPECT_TRUE(HostAudioSession::SharedInstance().IsActive());
    const std::shared_ptr<HostPlayerItem> item = player.Player()->CurrentItem();
    EXPECT_EQ(item->AudioMix(), nullptr) << "the refused volume set no mix";
    EXPECT_TRUE(player.SetAudioVolume(0.25f));
    ASSERT_NE(item->AudioMix(), nullptr);
    ASSERT_EQ(item->AudioMix()->inputParameters.size(), 2u);
    EXPECT_EQ(item->AudioMix()->inputParameters[1].trackID, 3);
    EXPECT_FLOAT_EQ(item->AudioMix()->inputParameters[1].volume, 0.25f);
}

TEST_F(VideoPlayerTest, ANetworkItemIsReadyAfterItsPlayerTookItPlaysToAViewButNotToATexture)
{
    LoopbackHTTPServer server;
    ASSERT_TRUE(server.IsRunning());
    LoopbackResponse clip;
    // 15 frames at 30 a second give the 0.5 s expected below.
    clip.body = Bytes(WriteHostVideoTestPattern(8, 8, 30, 15));
    server.Route("/clip.ovideo", clip);
    ASSERT_TRUE(player.LoadVideo(HostURL::URLWithString(server.URL("/clip.ovideo"))));
    RunUntilDelegateCalled();
    GetHostMainRunLoop().RunOneTurn(0);
    EXPECT_EQ(delegate.calls, std::vector<std::string>({"ready"}));
    EXPECT_FLOAT_EQ(player.DurationSeconds(), 0.5f);
    EXPECT_FALSE(VideoPlayer::CanPlayToTexture(player.Player()->CurrentItem()->Asset()->URL()));

    VideoPlayerView view;
    EXPECT_TRUE(player.PlayToView(&view));
    EXPECT_EQ(view.GetPlayer(), player.Player());
    EXPECT_TRUE(player.IsPlaying());
    player.Pause();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(player.PlayToTexture());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[prepareReader]Error: non-file url. no video to texture.\n");
    // The refusal carries no error object: the reason is only printed, and the delegate hears
    // null.
    EXPECT_EQ(delegate.calls.back(), "error nil");
    EXPECT_EQ(player.CurFrameTexture(), 0u);
}

TEST_F(VideoPlayerTest, LoadFailuresReachTheDelegateWithTheirCategory)
{
    struct Case
    {
        const char* name;
        std::string bytes; ///< empty: no file
        const char* printed;
    };
    const Case cases[] = {
        {"missing file", "", "[prepareAsset]Error: Cannot Open\nThe clip cannot be read: the clip file cannot be opened.\n"},
        {"damaged clip", "OrvexVideo", "[prepareAsset]Error: Cannot Open\nThe clip is damaged: the clip's header is truncated.\n"},
    };
    for (const Case& c : cases)
    {
        // Without this the error of the case before would end the wait at once.
        delegate.calls.clear();
        if (!c.bytes.empty())
            WriteFile("bad.ovideo", c.bytes);
        testing::internal::CaptureStdout();
        // Loading answers true even for a missing or damaged file, since the failure comes later
        // through the run loop; a null URL or an ftp one, checked after the loop, is refused on
        // the spot.
        ASSERT_TRUE(player.LoadVideo(HostFileURLWithPath(Path(c.bytes.empty() ? "none.ovideo" : "bad.ovideo"))));
        RunUntilDelegateCalled();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.name;
        EXPECT_EQ(delegate.calls, std::vector<std::string>({"error"})) << c.name;
        EXPECT_FALSE(player.ReadyToPlay()) << c.name;
    }
    EXPECT_FALSE(player.LoadVideo(nullptr));
    EXPECT_FALSE(player.LoadVideo(HostURL::URLWithString("ftp://127.0.0.1/clip.ovideo")));
}

TEST_F(VideoPlayerTest, SeeksGoToWholeSecondsAndAClipWithoutVideoCannotPlayToATexture)
{
    const HostURLRef url = WriteClip("audio.ovideo", WriteHostVideoClip(0, 0, 1, 5, 1, {}, {}));
    ASSERT_TRUE(player.LoadVideo(url));
    RunUntilDelegateCalled();
    EXPECT_EQ(player.VideoSize(), HostSize()) << "no video track keeps 0 x 0";
    // 2.7 s goes to second 3, so the fraction is not simply cut off.
    player.SeekTo(2.7f);
    EXPECT_EQ(HostCMTimeCompare(player.Player()->CurrentTime(), HostCMTimeMake(3, 1)), 0)
        << HostCMTimeGetSeconds(player.Player()->CurrentTime());
    player.Rewind();
    EXPECT_EQ(HostCMTimeCompare(player.Player()->CurrentTime(), HostCMTimeZero()), 0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(player.PlayToTexture());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[prepareReader]Error: canAddOutput returned false\n");
    player.UnloadPlayer();
    EXPECT_FALSE(player.ReadyToPlay());
    EXPECT_EQ(player.DurationSeconds(), 0.0f);
    EXPECT_EQ(player.Player(), nullptr);
}

// Plays a clip into textures on a shared GL context. SetUp needs its order: the context, then the
// display that wraps it, then a loaded and ready clip, and the virtual clock in place before
// PlayToTexture starts the playback.
class VideoTextureTest : public VideoPlayerTest
{
protected:
    void SetUp() override
    {
        VideoPlayerTest::SetUp();
        // A fatal failure here skips the test body, but TearDown still runs, so its resets may
        // meet null pointers.
        ASSERT_NE(context = AcquireSharedGLTestContext(), nullptr) << "Mesa's surfaceless EGL";
        bed = std::make_unique<GLESDisplayTestBed>(kGfxLevelES3, 3);
        display = std::make_unique<MainDisplayOnContext>(context);
        ASSERT_TRUE(player.LoadVideo(WriteClip("clip.ovideo", WriteHostVideoTestPattern(16, 8, 30, 15))));
        RunUntilDelegateCalled();
        player.Player()->SetMasterClock(&clock);
        ASSERT_TRUE(player.PlayToTexture());
    }
    void TearDown() override
    {
        // The player goes first, while the context's display is still there for its textures;
        // display and bed follow in the reverse order of their making.
        player.UnloadPlayer();
        display.reset();
        bed.reset();
        VideoPlayerTest::TearDown();
    }
    /// One frame of the clip later: 1/30 s rounded down to the nanosecond, so that step k
    /// lands just before frame k's time.
    void Step() { clock.AdvanceBy(kHostNanosecondsPerSecond / 30); }

    GLContext* context = nullptr;
    std::unique_ptr<GLESDisplayTestBed> bed;
    std::unique_ptr<MainDisplayOnContext> display;
    // Playback time moves only when a test advances this clock, so which frame is due does not
    // depend on the machine's speed. The player in the base class outlives it, which is why
    // TearDown unloads first.
    HostVirtualClock clock;
};

TEST_F(VideoTextureTest, EachStepOfTheClockGivesATextureOfTheClipsFrame)
{
    EXPECT_EQ(player.CurFrameTexture(), 0u) << "nothing is due at time zero";
    GLuint previous = 0;
    for (uint32_t k = 1; k <= 3; ++k)
    {
        Step();
        const GLuint texture = GLuint(player.CurFrameTexture());
        ASSERT_NE(texture, 0u) << "step " << k;
        EXPECT_TRUE(glIsTexture(texture));
        // Three steps make 99,999,999 ns, one short of 0.1 s, and frame 3 is expected all the
        // same.
        EXPECT_EQ(ReadTextureBGRA(texture, 16, 8), HostVideoTestPatternFrame(16, 8, k, 30)) << "step " << k;
        EXPECT_NE(texture, previous) << "a new texture for a new frame";
        previous = texture;
        // Counted after the first fetch, so that the second fetch at the same time must leave it
        // unchanged.
        const uint64_t decoded = HostAVDecodedFrameCount();
        EXPECT_EQ(player.CurFrameTexture(), uintptr_t(texture)) << "the same time answers the same texture";
        EXPECT_EQ(HostAVDecodedFrameCount(), decoded) << "and decodes nothing";
    }
    EXPECT_EQ(player.VideoSize(), (HostSize{16, 8}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Twelve steps without a fetch bring the total to 15, about half a second, which is the whole
    // length of the 15-frame clip.
    for (int k = 4; k <= 15; ++k)
        Step();
    EXPECT_EQ(player.CurFrameTexture(), 0u) << "the end of the stream";
    EXPECT_EQ(player.CurFrameTexture(), 0u);
}

TEST_F(VideoTextureTest, ARouteChangeRestartsTheStoppedPlayerOnceAndALaterPauseHolds)
{
    Step();
    ASSERT_NE(player.CurFrameTexture(), 0u);
    HostAudioSession::SharedInstance().ChangeRoute(kHostAVAudioSessionRouteChangeReasonOldDeviceUnavailable);
    EXPECT_FALSE(player.IsPlaying()) << "the route change paused playback";
    EXPECT_TRUE(routeChangedFlag);
    Step();
    // The texture itself does not matter here: asking for it is what restarts the player and
    // clears the flag. With the flag cleared, the same call after Pause leaves the player stopped.
    player.CurFrameTexture();
    EXPECT_TRUE(player.IsPlaying()) << "restarted";
    EXPECT_FALSE(routeChangedFlag);
    player.Pause();
    Step();
    player.CurFrameTexture();
    EXPECT_FALSE(player.IsPlaying()) << "the pause holds";
}
} // namespace

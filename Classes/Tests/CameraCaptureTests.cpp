// Camera capture over the host's capture layer: the preset and frame-rate choices, the
// authorization codes and refusals, and frames through a headless application on Mesa's
// OpenGL ES into an engine camera record.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Orvex/CameraCapture.h"
#include "Classes/Tests/GLTextureReadback.h"
#include "Classes/Tests/HeadlessApplicationRun.h"
#include "Classes/Tests/MainDisplayOnContext.h"
#include "Platform/GL/Tests/Support/GLTestContext.h"
#include "Platform/Host/HostAssertionHandler.h"
#include "Platform/Host/HostDeviceProfile.h"
#include "Platform/Host/HostVideoClip.h"
#include "Platform/Host/Tests/HostTestFolder.h"
#include "Runtime/GfxDevice/TextureIDMap.h"
#include "Runtime/Graphics/CameraCaptureRecord.h"
#include "Runtime/Platform/iOS/Tests/Support/GLESDisplayTestDevice.h"

namespace cameracapturetest
{
// Filled by the assertion handler and shared by all tests in the process, so the fixture empties
// it before each one.
std::vector<std::string> g_Assertions;
void CollectAssertion(const char* message, const char*, int)
{
    g_Assertions.push_back(message);
}

// Gives each test an empty assertion list and a temporary replacement for the assertion handler,
// and puts the process-wide handler and device profile back afterwards so that no test inherits
// another's settings.
class CameraCaptureTest : public HostTestFolder
{
protected:
    void SetUp() override
    {
        HostTestFolder::SetUp();
        g_Assertions.clear();
        SetHostAssertionHandler(&CollectAssertion);
        // Without a GL context the texture cache's refusals are printed.
        testing::internal::CaptureStdout();
    }
    void TearDown() override
    {
        // Ends the capture begun in SetUp and throws the text away; a capture left open would
        // clash with the next test's.
        testing::internal::GetCapturedStdout();
        SetHostAssertionHandler(nullptr);
        SetHostDeviceProfile(HostDeviceProfile());
        HostTestFolder::TearDown();
    }
    // Parses a profile text and installs it for the process. A failed ASSERT here leaves only this
    // helper, so the calling test records the failure but runs on.
    static void Profile(const char* text)
    {
        HostDeviceProfile profile;
        ASSERT_TRUE(ParseHostDeviceProfile(text, "test", profile)) << text;
        SetHostDeviceProfile(profile);
    }
};

// Distances decide the preset: 800 is 160 from 640 but 480 from 1280, while 1000 is 360 from 640
// and 280 from 1280. 496 lies 144 from both 352 and 640, and the smaller wins. 5000 ends at the
// widest, 1920.
TEST_F(CameraCaptureTest, ThePresetIsTheNearestSettableWidthTheSmallerOnTies)
{
    struct Case
    {
        int width;
        const char* profile;
        const char* preset;
        int frameWidth, frameHeight;
    };
    const Case cases[] = {
        {800, "", kHostAVCaptureSessionPreset640x480, 640, 480},
        {1000, "", kHostAVCaptureSessionPreset1280x720, 1280, 720},
        {496, "", kHostAVCaptureSessionPreset352x288, 352, 288},
        {5000, "", kHostAVCaptureSessionPreset1920x1080, 1920, 1080},
        {1000, "cameraMaxWidth=640\n", kHostAVCaptureSessionPreset640x480, 640, 480},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.profile);
        Profile(c.profile);
        HostCaptureDevice device;
        CameraCaptureController capture;
        // The height is 1 in every case, which matches no preset, so the expected results follow
        // from the width alone.
        ASSERT_TRUE(capture.InitCapture(&device, c.width, 1, 30));
        EXPECT_STREQ(capture.CaptureSession()->SessionPreset(), c.preset);
        int w = 0, h = 0;
        capture.CaptureSession()->PresetSize(&w, &h);
        EXPECT_EQ(w, c.frameWidth);
        EXPECT_EQ(h, c.frameHeight);
    }
    EXPECT_TRUE(g_Assertions.empty());

    // A camera narrower than 352 can take none of the presets above. Setting up still succeeds:
    // the problem is reported as an assertion and the session uses the High preset.
    Profile("cameraMaxWidth=320\n");
    HostCaptureDevice device;
    CameraCaptureController capture;
    ASSERT_TRUE(capture.InitCapture(&device, 352, 288, 30));
    EXPECT_EQ(g_Assertions, std::vector<std::string>({"Cannot pick capture preset"}));
    EXPECT_STREQ(capture.CaptureSession()->SessionPreset(), kHostAVCaptureSessionPresetHigh);
    int w = 0, h = 0;
    capture.CaptureSession()->PresetSize(&w, &h);
    EXPECT_EQ(std::vector<int>({w, h}), std::vector<int>({320, 240})) << "High is the camera's own width";
}

// Two ways of limiting the rate are told apart: the device's own durations, which need its
// configuration lock, and the output's minimum duration, used when the device has no range or the
// system is too old. A refused lock sets neither.
TEST_F(CameraCaptureTest, TheFrameRateRangeIsTheNearestAndSetsTheDurationsOnlyUnderTheLock)
{
    const HostCaptureDeviceFormat both{{HostMakeFrameRateRange(2, 30), HostMakeFrameRateRange(2, 60)}};
    const HostCaptureDeviceFormat thirty{{HostMakeFrameRateRange(2, 30)}};
    const HostCaptureDeviceFormat none{};
    struct Case
    {
        const char* name;
        const HostCaptureDeviceFormat* format;
        const char* profile;
        bool failLock;
        double minSeconds, maxSeconds, outputSeconds; ///< NaN: not set
        const char* assertion;
    };
    const double unset = std::nan("");
    // Durations are the inverse of rates, so the range's top rate gives the minimum: 2 to 60
    // frames per second becomes 1/60 to 1/2 second. With only 2 to 30 on offer, a request for 60
    // gets 1/30.
    const Case cases[] = {
        {"the range that holds 60", &both, "", false, 1.0 / 60, 0.5, unset, nullptr},
        {"the only range, 30 short", &thirty, "", false, 1.0 / 30, 0.5, unset, nullptr},
        {"no ranges", &none, "", false, unset, unset, 1.0 / 60, "Cannot pick frame rate range"},
        {"a refused lock", &both, "", true, unset, unset, unset, nullptr},
        {"a system without the calls", &both, "systemVersion=6.1\n", false, unset, unset, 1.0 / 60, nullptr},
    };
    // An expected NaN demands an invalid time, not merely a different one. The tolerance is tight
    // enough to notice a missing truncation: 1/60 and 1/60.9 differ by about 0.00025.
    const auto same = [](double expected, const HostCMTime& t) {
        return std::isnan(expected) ? !HostCMTimeIsValid(t) : std::fabs(HostCMTimeGetSeconds(t) - expected) < 1e-6;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Assertions.clear();
        Profile(c.profile);
        HostCaptureDevice device;
        device.SetActiveFormat(c.format);
        // Has to come before InitCapture, which is where the lock is taken.
        if (c.failLock)
            device.FailNextLockForConfiguration();
        CameraCaptureController capture;
        ASSERT_TRUE(capture.InitCapture(&device, 640, 480, 60.9f));
        EXPECT_TRUE(same(c.minSeconds, device.ActiveVideoMinFrameDuration()));
        EXPECT_TRUE(same(c.maxSeconds, device.ActiveVideoMaxFrameDuration()));
        EXPECT_TRUE(same(c.outputSeconds, capture.CaptureOutput()->MinFrameDuration())) << "truncated to 60";
        // Holds in every case, so the lock must be given back after the durations are set and must
        // not be left behind by a refusal.
        EXPECT_FALSE(device.IsLockedForConfiguration());
        EXPECT_EQ(g_Assertions, c.assertion ? std::vector<std::string>({c.assertion}) : std::vector<std::string>());
    }

    Profile("");
    HostCaptureDevice device;
    device.SetActiveFormat(&both);
    CameraCaptureController capture;
    ASSERT_TRUE(capture.InitCapture(&device, 640, 480, 30));
    // Only the second range contains 60. Both contain 20, and 1 lies one below the start of each,
    // so those two requests are ties. Addresses are compared, so the result must point into the
    // device's active format and not to a copy.
    EXPECT_EQ(capture.PickFrameRateRange(60), &device.ActiveFormat()->videoSupportedFrameRateRanges[1]);
    EXPECT_EQ(capture.PickFrameRateRange(20), &device.ActiveFormat()->videoSupportedFrameRateRanges[0]) << "first on ties";
    EXPECT_EQ(capture.PickFrameRateRange(1), &device.ActiveFormat()->videoSupportedFrameRateRanges[0]);
    // A rate with no whole timescale leaves the output's duration invalid rather than undefined.
    device.SetActiveFormat(&none);
    CameraCaptureController junk;
    ASSERT_TRUE(junk.InitCapture(&device, 640, 480, std::nanf("")));
    EXPECT_FALSE(HostCMTimeIsValid(junk.CaptureOutput()->MinFrameDuration()));
}

// The expected numbers are the status codes for video, audio and any other kind. Denied and
// restricted both read as 2 and stop the capture, whereas notDetermined reads as 0 and still lets
// it start. On system 6.1 the profile's denial is not applied and every kind reads as 1.
TEST_F(CameraCaptureTest, DeniedAndRestrictedRefuseTheCaptureAndTheKindsMapAsTheSystemSays)
{
    struct Case
    {
        const char* profile;
        int video, audio, other;
        bool starts;
    };
    const Case cases[] = {
        {"cameraAuthorization=denied\n", 2, 2, 2, false},
        {"cameraAuthorization=restricted\n", 2, 2, 2, false},
        {"cameraAuthorization=notDetermined\n", 0, 0, 2, true},
        {"cameraAuthorization=authorized\n", 1, 1, 2, true},
        {"cameraAuthorization=denied\nsystemVersion=6.1\n", 1, 1, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.profile);
        Profile(c.profile);
        EXPECT_EQ(GetCaptureAuthorizationStatus(kCaptureMediaVideo), c.video);
        EXPECT_EQ(GetCaptureAuthorizationStatus(kCaptureMediaAudio), c.audio);
        // A kind that is neither video nor audio does not follow the profile's camera setting: it
        // stays 2 even when the camera is authorized.
        EXPECT_EQ(GetCaptureAuthorizationStatus(7), c.other);
        HostCaptureDevice device;
        CameraCaptureController capture;
        EXPECT_EQ(capture.InitCapture(&device, 640, 480, 30), c.starts);
        // A refused setup must leave no session behind, and a successful one must have created it.
        EXPECT_EQ(capture.CaptureSession() != nullptr, c.starts);
    }
    // Both lines carry unacceptable values. Parsing reports failure, and the fields still hold
    // authorized and 1920 instead of what was read.
    HostDeviceProfile bad;
    EXPECT_FALSE(ParseHostDeviceProfile("cameraAuthorization=yes\ncameraMaxWidth=0\n", "test", bad));
    EXPECT_EQ(bad.cameraAuthorization, kHostAVAuthorizationStatusAuthorized);
    EXPECT_EQ(bad.cameraMaxWidth, 1920);

    Profile("");
    CameraCaptureController capture;
    EXPECT_FALSE(capture.InitCapture(nullptr, 640, 480, 30)) << "no device, no input";
    EXPECT_EQ(capture.CaptureSession(), nullptr);
    Profile("cameraAuthorization=denied\n");
    // The engine-facing entry point reports the refusal as a null controller.
    EXPECT_EQ(OrvexStartCameraCapture(640, 480, 30, nullptr), nullptr);
}

/// The frame numbers of the samples heard, read from their first row.
struct FrameNumbers : HostCaptureVideoDataOutputSampleBufferDelegate
{
    std::vector<uint32_t> heard;
    void CaptureOutputDidOutputSampleBuffer(HostCaptureVideoDataOutput*, HostSampleBuffer* sample) override
    {
        HostPixelBuffer* image = HostCMSampleBufferGetImageBuffer(sample);
        // The base address is read between Lock and Unlock only. A failed ASSERT returns from this
        // callback, so such a sample adds no number.
        ASSERT_EQ(image->Lock(), kHostCVReturnSuccess);
        const uint8_t* row = static_cast<const uint8_t*>(image->BaseAddress());
        // The test picture writes its frame number as square blocks along the top, lowest bit
        // first. At 352 x 288 a block is 36 pixels wide, so nine whole blocks fit and numbers up
        // to 511 can be read.
        const int block = image->Height() / 8;
        uint32_t n = 0;
        // Samples the first byte of each block's leftmost pixel at four bytes a pixel; 255 counts
        // as a set bit. Frame 5 has blocks 0 and 2 set, giving 1 + 4.
        for (int bit = 0; bit < 32 && (bit + 1) * block <= image->Width(); ++bit)
            n |= uint32_t(row[size_t(bit) * block * 4] == 255) << bit;
        image->Unlock();
        heard.push_back(n);
    }
};

// Frame 1 arrives on time, then the clock jumps from one period to five, making frames 2 to 5 due
// together. With discarding on, only 5 is heard of these; with it off, all four are. Frame 6 is on
// time again in both runs.
TEST_F(CameraCaptureTest, ALateTimerDeliversOnlyTheLatestFrameUnlessLateFramesAreKept)
{
    constexpr int64_t kPeriod = kHostNanosecondsPerSecond / 30;
    for (const bool discards : {true, false})
    {
        SCOPED_TRACE(discards ? "discarding" : "keeping");
        const int code = RunHeadlessApplication(m_Root, "", [&](HostApplication& app) {
            // Device and delegate are declared before the session and output that are given their
            // addresses, so they are destroyed after those local handles.
            HostCaptureDevice device;
            FrameNumbers delegate;
            auto session = HostCaptureSession::New();
            auto output = HostCaptureVideoDataOutput::New();
            output->SetAlwaysDiscardsLateVideoFrames(discards);
            output->SetSampleBufferDelegate(&delegate, &GetHostMainRunLoop());
            session->AddInput(HostCaptureDeviceInput::DeviceInputWithDevice(&device, nullptr));
            session->AddOutput(output);
            session->SetSessionPreset(kHostAVCaptureSessionPreset352x288);
            session->StartRunning();
            const int64_t start = app.GetClock().NowNanoseconds();
            RunUntilClock(app, start + kPeriod);
            // A turn that took four frames' time.
            static_cast<HostVirtualClock&>(app.GetClock()).AdvanceBy(4 * kPeriod);
            RunUntilClock(app, start + 6 * kPeriod);
            EXPECT_EQ(delegate.heard, discards ? std::vector<uint32_t>({1, 5, 6}) : std::vector<uint32_t>({1, 2, 3, 4, 5, 6}));
            session->StopRunning();
            EXPECT_FALSE(session->IsRunning());
        });
        EXPECT_EQ(code, 0);
    }
}

// Follows one capture through start, pause, resume and stop, checking the engine's record and the
// GL textures at each stage, then sets one controller up twice to check that the first session and
// cache are let go.
TEST_F(CameraCaptureTest, FramesReachTheRecordAsTexturesOfTheFrameAndPauseHoldsThem)
{
    constexpr int64_t kPeriod = kHostNanosecondsPerSecond / 30;
    const int code = RunHeadlessApplication(m_Root, "", [&](HostApplication& app) {
        GLContext* context = AcquireSharedGLTestContext();
        ASSERT_NE(context, nullptr) << "Mesa's surfaceless EGL";
        GLESDisplayTestBed bed(kGfxLevelES3, 3);
        MainDisplayOnContext display(context);
        // The capture is handed this local record's address, so it has to be stopped before the
        // record goes out of scope.
        CameraCaptureRecord record;
        InitCameraCaptureRecord(&record);

        CameraCaptureController* capture = OrvexStartCameraCapture(352, 288, 30, &record);
        ASSERT_NE(capture, nullptr);
        const int64_t start = app.GetClock().NowNanoseconds();
        // Starting alone delivers nothing; the first frame needs the clock to move on by a period.
        EXPECT_FALSE(record.newFrame);
        RunUntilClock(app, start + kPeriod);
        ASSERT_TRUE(record.newFrame);
        const GLuint first = GLuint(reinterpret_cast<uintptr_t>(record.nativeTexture));
        EXPECT_TRUE(glIsTexture(first));
        RunUntilClock(app, start + 3 * kPeriod);
        const GLuint third = GLuint(reinterpret_cast<uintptr_t>(record.nativeTexture));
        ASSERT_NE(third, 0u);
        // Comparing pixels with the pattern for frame 3 proves that the texture holds the current
        // frame and not an earlier one.
        EXPECT_EQ(ReadTextureBGRA(third, 352, 288), HostVideoTestPatternFrame(352, 288, 3, 30));
        EXPECT_EQ(GetTextureIDMap().Find(record.textureID), record.nativeTexture) << "the device's texture";
        EXPECT_EQ(capture->Width(), 352u);
        EXPECT_EQ(capture->Height(), 288u);
        EXPECT_FALSE(glIsTexture(first)) << "the cache keeps only the last frame's texture";

        // Cleared by hand, so that a true value later can only come from a new delivery.
        record.newFrame = false;
        OrvexPauseCameraCapture(capture);
        // Seven frame periods pass during the pause, from 3 to 10. The record must keep the third
        // frame's texture all that time.
        RunUntilClock(app, start + 10 * kPeriod);
        EXPECT_FALSE(record.newFrame) << "paused";
        EXPECT_EQ(record.nativeTexture, reinterpret_cast<void*>(uintptr_t(third)));
        OrvexResumeCameraCapture(capture);
        RunUntilClock(app, start + 11 * kPeriod);
        ASSERT_TRUE(record.newFrame);
        const GLuint fourth = GLuint(reinterpret_cast<uintptr_t>(record.nativeTexture));
        // Eleven periods after the start this is still frame 4, because paused time does not use
        // up frame numbers.
        EXPECT_EQ(ReadTextureBGRA(fourth, 352, 288), HostVideoTestPatternFrame(352, 288, 4, 30))
            << "frame numbers count on after a pause";
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        OrvexStopCameraCapture(capture);
        EXPECT_FALSE(glIsTexture(fourth)) << "the last texture went with the cache";
        EXPECT_EQ(record.nativeTexture, nullptr);
        // Stopping also has to remove the engine's texture ID entry, or the ID would go on naming
        // a deleted texture.
        EXPECT_FALSE(GetTextureIDMap().Contains(record.textureID));
        EXPECT_FALSE(HostCaptureDevice::DefaultDeviceWithMediaType(kHostAVMediaTypeVideo)->IsLockedForConfiguration());

        // Setting a controller up again stops the first session and releases its cache.
        HostCaptureDevice device;
        CameraCaptureController again;
        ASSERT_TRUE(again.InitCapture(&device, 352, 288, 30));
        auto* firstCache = static_cast<HostCVObject*>(again.VideoSampling().cvTextureCache);
        ASSERT_NE(firstCache, nullptr);
        // This shared pointer keeps the first session alive after the controller replaces it, so
        // it can still be questioned. It also rules out the new session reusing the old address,
        // which the inequality check below relies on.
        const std::shared_ptr<HostCaptureSession> firstSession = again.CaptureSession();
        again.Start();
        // The extra reference keeps the cache object readable after the controller drops its own;
        // without it the count below would be read from a released object.
        HostCFRetain(firstCache);
        ASSERT_TRUE(again.InitCapture(&device, 352, 288, 30));
        EXPECT_EQ(firstCache->RetainCount(), 1) << "only this test holds the first cache";
        EXPECT_FALSE(firstSession->IsRunning());
        EXPECT_NE(again.CaptureSession(), firstSession);
        // Balances the retain above and gives up the last reference.
        HostCFRelease(firstCache);
    });
    EXPECT_EQ(code, 0);
}
} // namespace cameracapturetest

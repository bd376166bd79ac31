/*
 * These tests call the audio entry points that scripts use, both the native bindings and the
 * managed methods above them, and check the effect on the native sources, clips and FMOD channels.
 * Most work on a wrapper made by Wrap, which stands for the native object on the managed side.
 * Play only schedules a sound; StartScheduledSources then gives it its start time on the mixer
 * clock. Configuration changes likewise wait for an update before the managed handler runs. The
 * last test hands a captured camera frame to a recording graphics device.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Managed/OrvexEngine/AudioSettings.h"
#include "Managed/OrvexEngine/AudioSource.h"
#include "Platform/Quarn/QuarnDelegate.h"
#include "Runtime/Audio/AudioBindings.h"
#include "Runtime/Audio/AudioScriptingClasses.h"
#include "Runtime/Audio/Tests/Scripting/AudioScriptingWorld.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Testing/LogCapture.h"

namespace M = OrvexEngine;

namespace
{
class AudioCallsTest : public AudioScriptingTest
{
};

TEST_F(AudioCallsTest, PitchThatIsNoNumberOrInfiniteIsIgnoredWithOneWarningEach)
{
    AudioSource& source = AddSource(MakeGameObject("speaker"), nullptr);
    ScriptingObjectPtr wrapper = Wrap(&source);
    // A valid pitch other than the usual 1 is set first, so that an ignored value can be told from
    // a reset to the default.
    AudioSource_Set_Custom_PropPitch(wrapper, 1.5f);
    const struct
    {
        float value;
        const char* warning;
    } cases[] = {
        {std::numeric_limits<float>::infinity(), "Attempt to set pitch to infinite value from script ignored!"},
        {-std::numeric_limits<float>::infinity(), "Attempt to set pitch to infinite value from script ignored!"},
        {std::numeric_limits<float>::quiet_NaN(), "Attempt to set pitch to NaN value from script ignored!"},
    };
    for (const auto& c : cases)
    {
        // A fresh capture for each value makes the count of one exact for that value.
        LogCapture log;
        AudioSource_Set_Custom_PropPitch(wrapper, c.value);
        EXPECT_FLOAT_EQ(source.GetPitch(), 1.5f) << c.value;
        ASSERT_EQ(log.Count(), 1u) << c.value;
        EXPECT_TRUE(log.Contains(c.warning)) << c.value;
    }
}

TEST_F(AudioCallsTest, PropertiesReachTheSourceAndTheClip)
{
    AudioClip& clip = MakeClip(true, false, 0.5f);
    AudioSource& source = AddSource(MakeGameObject("speaker"), nullptr);
    ScriptingObjectPtr wrapper = Wrap(&source);
    EXPECT_EQ(AudioSource_Get_Custom_PropClip(wrapper), nullptr);
    AudioSource_Set_Custom_PropClip(wrapper, Wrap(&clip));
    EXPECT_EQ(source.GetClip(), &clip);
    // Wrapping the same clip again must give the same managed object, as the comparison is by
    // pointer.
    EXPECT_EQ(AudioSource_Get_Custom_PropClip(wrapper), Wrap(&clip));
    EXPECT_FLOAT_EQ(AudioClip_Get_Custom_PropLength(Wrap(&clip)), 0.5f);
    AudioSource_Set_Custom_PropVolume(wrapper, 0.25f);
    EXPECT_FLOAT_EQ(AudioSource_Get_Custom_PropVolume(wrapper), 0.25f);
    AudioSource_Set_Custom_PropLoop(wrapper, true);
    EXPECT_TRUE(source.GetLoop());
    // A null clip is a valid value and clears the source, while a null wrapper below raises an
    // exception.
    AudioSource_Set_Custom_PropClip(wrapper, nullptr);
    EXPECT_EQ(source.GetClip(), nullptr);
    EXPECT_EQ(RaisedBy([] { AudioSource_Get_Custom_PropVolume(nullptr); }), "NullReferenceException: ");
    EXPECT_EQ(RaisedBy([] { AudioClip_Get_Custom_PropLength(nullptr); }), "NullReferenceException: ");
}

TEST_F(AudioCallsTest, PlayWithADelayWarnsAndStartsThatManySecondsAfterTheSchedulingUpdate)
{
    AudioClip& clip = MakeClip();
    AudioSource& source = AddSource(MakeGameObject("speaker"), &clip);
    ScriptingObjectPtr wrapper = Wrap(&source);
    LogCapture log;
    // The delay is counted in samples at 44100 Hz whatever the mixer rate is, so 44100 means one
    // second. With a mixer at 48000 Hz the start would lie 48000 clock ticks ahead.
    AudioSource_CUSTOM_Play(wrapper, 44100);
    EXPECT_TRUE(log.Contains("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed "
                             "instead!"));
    // The clock is read just before the scheduling update, because the delay counts from that
    // update and not from the call to Play.
    const uint64_t clock = m_Manager->GetDSPClock();
    m_Manager->StartScheduledSources();
    unsigned hi = 0, lo = 0;
    ASSERT_EQ(source.GetChannel()->GetFMODChannel()->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo), FMOD_OK);
    int rate = 0;
    m_Manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The channel reports its start as two 32-bit halves. The high one is widened before the
    // shift, since shifting a 32-bit value by 32 is undefined.
    EXPECT_EQ((uint64_t(hi) << 32 | lo), clock + uint64_t(rate)) << "one second at the mixer rate";
    EXPECT_TRUE(AudioSource_Get_Custom_PropIsPlaying(wrapper));

    LogCapture quiet;
    AudioSource_CUSTOM_Play(wrapper, 0);
    EXPECT_EQ(quiet.Count(), 0u);
}

TEST_F(AudioCallsTest, PlayOneShotWithoutAClipRaisesNothingEvenOnADestroyedSource)
{
    AudioClip& clip = MakeClip();
    GameObject& speaker = MakeGameObject("speaker");
    AudioSource& source = AddSource(speaker, nullptr);
    ScriptingObjectPtr wrapper = Wrap(&source);
    // A one-shot brings its own clip, so it plays although the source has none.
    AudioSource_CUSTOM_PlayOneShot(wrapper, Wrap(&clip), 1.0f);
    EXPECT_EQ(source.GetOneShotCount(), 1u);
    source.Cleanup();
    // The list is emptied before the source is destroyed, so that nothing in it can refer to a
    // dead object.
    m_Sources.clear();
    DestroyObjectImmediate(&source);
    // The missing clip is noticed before the source is looked up, so a null clip returns quietly
    // even here. With a real clip the same wrapper raises the exception.
    EXPECT_EQ(RaisedBy([&] { AudioSource_CUSTOM_PlayOneShot(wrapper, nullptr, 1.0f); }), "");
    EXPECT_EQ(RaisedBy([&] { AudioSource_CUSTOM_PlayOneShot(wrapper, Wrap(&clip), 1.0f); }),
              "NullReferenceException: ");
}

TEST_F(AudioCallsTest, TheManagedPlayAndPlayOneShotPassNoDelayAndAFullVolumeScale)
{
    AudioClip& clip = MakeClip(true, false, 0.5f);
    AudioSource& source = AddSource(MakeGameObject("speaker"), &clip);
    // The managed methods take the wrapper as their own object type. The class check that follows
    // guards this cast before anything is read through it.
    auto* managed = reinterpret_cast<M::AudioSource*>(Wrap(&source));
    ASSERT_EQ(quarn_object_class(managed), QuarnClassOf<M::AudioSource>);
    auto* managedClip = reinterpret_cast<M::AudioClip*>(Wrap(&clip));
    EXPECT_FLOAT_EQ(M::AudioClip_get_length(managedClip), 0.5f);
    EXPECT_EQ(M::AudioSource_get_clip(managed), managedClip);

    LogCapture log;
    const uint64_t clock = m_Manager->GetDSPClock();
    M::AudioSource_Play(managed);
    EXPECT_EQ(log.Count(), 0u) << "a delay of 0 is no deprecated delayed play";
    m_Manager->StartScheduledSources();
    unsigned hi = 0, lo = 0;
    ASSERT_EQ(source.GetChannel()->GetFMODChannel()->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo), FMOD_OK);
    EXPECT_EQ((uint64_t(hi) << 32 | lo), clock) << "starts at the scheduling update";
    EXPECT_TRUE(M::AudioSource_get_isPlaying(managed));

    M::AudioSource_set_volume(managed, 0.5f);
    M::AudioSource_PlayOneShot(managed, managedClip);
    M::AudioSource_PlayOneShot(managed, managedClip, 0.5f);
    // The shots are expected in the order they were started: first the call without a scale, then
    // the one with 0.5.
    const std::vector<SoundChannelInstance*> shots = source.GetOneShotChannels();
    ASSERT_EQ(shots.size(), 2u);
    float full = 0, half = 0;
    shots[0]->GetFMODChannel()->getVolume(&full);
    shots[1]->GetFMODChannel()->getVolume(&half);
    // Comparing the two volumes with each other keeps the check independent of the source volume
    // set above, which applies to both shots.
    EXPECT_FLOAT_EQ(full, 2 * half) << "the scale of the short form is 1";
}

// The handler is wrapped as a plain function pointer and can capture nothing, so it reports
// through these globals. A test resets the count before it relies on it.
bool g_Device;
int g_Changes;
void CountChange(bool deviceWasChanged)
{
    g_Device = deviceWasChanged;
    ++g_Changes;
}
// Requests and sends a further change from inside the notification, which makes the sending
// recursive.
void AskAgain(bool)
{
    ++g_Changes;
    GetAudioManager().RequestConfigurationChanged(false);
    GetAudioManager().SendConfigurationChanged();
}
// Stores a delegate around the native function in the managed static field, replacing the handler
// that was there; null clears the field.
void SetHandler(void (*handler)(bool))
{
    M::AudioSettings_Statics()->OnAudioConfigurationChanged =
        handler ? reinterpret_cast<M::AudioConfigurationChangeHandler*>(quarn_delegate_new_native(
                      QuarnClassOf<M::AudioConfigurationChangeHandler>, reinterpret_cast<QuarnMethodPointer>(handler)))
                : nullptr;
}

TEST_F(AudioCallsTest, AConfigurationChangeReachesTheManagedHandlerAfterTheUpdate)
{
    EXPECT_FALSE(GetAudioScriptingClasses().audioConfigurationChanged.IsNull());
    EXPECT_FALSE(GetAudioScriptingClasses().pcmReaderCallback.IsNull());
    EXPECT_FALSE(GetAudioScriptingClasses().pcmSetPositionCallback.IsNull());
    SetHandler(&CountChange);
    g_Changes = 0;
    // The request only records the change and its flag. Update sends it, and the handler receives
    // the same flag, here true.
    m_Manager->RequestConfigurationChanged(true);
    EXPECT_EQ(g_Changes, 0) << "the notification waits for the update";
    m_Manager->Update();
    EXPECT_EQ(g_Changes, 1);
    EXPECT_TRUE(g_Device);

    AudioManager::OutputConfiguration configuration;
    configuration.realVoiceCount = 16;
    m_Manager->SetRequestedConfiguration(configuration);
    // Loading applies the requested configuration, and with a voice count of 16 this resets the
    // kit. The handler gets false, as no device change caused it.
    m_Manager->AwakeAfterLoad(0);
    EXPECT_EQ(g_Changes, 2) << "a reset of the kit is a change";
    EXPECT_FALSE(g_Device);

    // A handler that asks again from inside itself is cut after two nested calls.
    SetHandler(&AskAgain);
    g_Changes = 0;
    LogCapture log;
    m_Manager->RequestConfigurationChanged(false);
    m_Manager->SendConfigurationChanged();
    // The send calls the handler once, its own send calls it a second time, and the send inside
    // that one is stopped with the logged message. Without the limit this would recurse until the
    // stack ran out.
    EXPECT_EQ(g_Changes, 2);
    EXPECT_TRUE(log.Contains("It appears that OnAudioConfigurationChanged is being called recursively"));
    // The static field outlives the test body, so the handler is taken out again.
    SetHandler(nullptr);
}

// A null device that keeps the arguments of the last texture registration for the test to compare.
struct RecordingDevice : GfxDeviceNull
{
    TextureID texture;
    void* native = nullptr;
    void RegisterNativeTexture(TextureID id, void* nativeTexture) override
    {
        texture = id;
        native = nativeTexture;
    }
};

TEST_F(AudioCallsTest, ACapturedCameraFrameIsStoredFlaggedAndRegisteredWithTheDevice)
{
    RecordingDevice device;
    GfxDevice* previous = GetGfxDeviceUnchecked();
    SetGfxDevice(&device);
    // The capture call writes the native pointer and the new-frame flag back into this record,
    // while the texture ID is chosen beforehand and only passed on.
    CameraCaptureTexture record;
    record.textureID = TextureID(7);
    int fakeTexture = 0;
    OrvexDidCaptureCameraFrame(&fakeTexture, record);
    // The device lives on this stack frame, so the previous one must be back in place before the
    // test returns.
    SetGfxDevice(previous);
    EXPECT_EQ(record.nativeTexture, &fakeTexture);
    EXPECT_TRUE(record.newFrame);
    EXPECT_EQ(device.texture, TextureID(7));
    EXPECT_EQ(device.native, &fakeTexture);
}
} // namespace

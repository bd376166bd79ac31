// AudioSource: defaults and ranges, playing, scheduling, pausing and stopping with one-shots,
// the routing of its two groups, the 3-D update and attenuation, and its stored layouts with
// the conversions of older versions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Audio/Tests/AudioSceneFixture.h"
#include "Runtime/Audio/Tests/TestEffectPlugins.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"

namespace
{
using audioscene::AudioSceneTest;
using namespace transfertest;

// Drives an AudioSource inside the fixture's scene and checks it both through its own getters and
// through the state the kit holds: channel pause flags, delays, group parents and 3-D attributes.
// Playback follows one path: Play makes a held channel, and the manager's next update starts it,
// so a test calls Frame where it needs running sound and leaves it out where it checks the
// scheduled state. Time moves by the test's own steps, which lets delays be compared as exact tick
// counts. The stored-layout tests write small records with chosen versions, read them into a live
// source and inspect the converted curves.
class AudioSourceTest : public AudioSceneTest
{
protected:
    // The result stays null when the kit hands back no parent, so a comparison with an expected
    // group then fails instead of reading an unset pointer.
    FMOD::ChannelGroup* ParentOf(FMOD::ChannelGroup* group)
    {
        FMOD::ChannelGroup* parent = nullptr;
        group->getParentGroup(&parent);
        return parent;
    }
    // Asks the kit's channel itself, not the source's idea of being paused. A missing channel also
    // answers false, so a false result alone does not prove that something plays; callers check
    // the channel or IsPlaying beside it.
    bool KitPaused(const SoundChannel& channel)
    {
        bool paused = false;
        if (channel.IsValid() && channel.Get()->GetFMODChannel())
            channel.Get()->GetFMODChannel()->getPaused(&paused);
        return paused;
    }
};

// ---- defaults and ranges ---------------------------------------------------------------------
TEST_F(AudioSourceTest, AFreshSourceIsThreeDimensionalAndAResetOneTwoDimensional)
{
    // This source is never added to a GameObject, so the fixture's lists do not know it and the
    // test deletes it itself at the end.
    auto* fresh = static_cast<AudioSource*>(Object::Produce(ClassID(AudioSource), 0, kMemBaseObject, kCreateObjectDefault));
    // The count is asserted before the key is read, because GetKey(0) needs a key to exist.
    ASSERT_EQ(fresh->GetPanLevelCustomCurve().GetKeyCount(), 1);
    EXPECT_FLOAT_EQ(fresh->GetPanLevelCustomCurve().GetKey(0).value, 1.0f);
    EXPECT_EQ(fresh->GetRolloffCustomCurve().GetKeyCount(), 0);
    fresh->Reset();
    EXPECT_FLOAT_EQ(fresh->GetPanLevelCustomCurve().GetKey(0).value, 0.0f);
    ASSERT_EQ(fresh->GetRolloffCustomCurve().GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(fresh->GetRolloffCustomCurve().GetKey(1).time, 1.0f);
    EXPECT_FLOAT_EQ(fresh->GetRolloffCustomCurve().GetKey(1).value, 0.0f);
    EXPECT_FLOAT_EQ(fresh->GetReverbZoneMixCustomCurve().GetKey(0).value, 1.0f);
    EXPECT_EQ(fresh->GetPriority(), 128);
    EXPECT_FLOAT_EQ(fresh->GetMaxDistance(), 500.0f);
    EXPECT_TRUE(fresh->GetPlayOnAwake());
    DeleteObject(fresh);
}

TEST_F(AudioSourceTest, CheckConsistencyKeepsEverySettingInItsRange)
{
    AudioSource& source = AddSource(MakeGameObject("speaker"), nullptr);
    source.SetVolume(0.5f);
    source.SetPitch(7.0f);
    source.SetPriority(300);
    source.SetDopplerLevel(9.0f);
    // The maximum is set below the minimum and the minimum then made negative, so the pair has to
    // come out both in range and in order: minimum 0, maximum at least 1e-6 above it.
    source.SetMinDistance(10.0f);
    source.SetMaxDistance(2.0f);
    source.SetMinDistance(-3.0f);
    // Writing straight into the keys goes round the source's setters, so only CheckConsistency can
    // bring 1.5 down to 1.1 and -2 up to 0.
    source.GetReverbZoneMixCustomCurve().GetKeysForWriting()[0].value = 1.5f;
    source.GetSpreadCustomCurve().GetKeysForWriting()[0].value = -2.0f;
    source.CheckConsistency();
    EXPECT_FLOAT_EQ(source.GetPitch(), 3.0f);
    EXPECT_EQ(source.GetPriority(), 256);
    EXPECT_FLOAT_EQ(source.GetDopplerLevel(), 5.0f);
    EXPECT_FLOAT_EQ(source.GetMinDistance(), 0.0f);
    EXPECT_GE(source.GetMaxDistance(), source.GetMinDistance() + 1e-6f);
    EXPECT_FLOAT_EQ(source.GetReverbZoneMixCustomCurve().GetKey(0).value, 1.1f);
    EXPECT_FLOAT_EQ(source.GetSpreadCustomCurve().GetKey(0).value, 0.0f);

    // Equal distances would leave a ramp of zero length to divide by. Neighbouring floats near 4
    // are about 4.8e-7 apart, so a gap of 1e-6 still gives a distinct value here.
    source.SetMinDistance(4.0f);
    source.SetMaxDistance(4.0f);
    source.CheckConsistency();
    EXPECT_GE(source.GetMaxDistance(), 4.0f + 1e-6f) << "never equal to the minimum";
}

// NaN settings from a file take the defaults instead of reaching the kit each frame.
TEST_F(AudioSourceTest, CheckConsistencyGivesNaNSettingsTheirDefaults)
{
    AudioSource& source = AddSource(MakeGameObject("speaker"), nullptr);
    // Comparisons with NaN are false, so a clamp built from plain less-than tests can let it
    // through; each of these settings needs its own answer for NaN.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    source.SetVolume(nan);
    source.SetDopplerLevel(nan);
    source.SetMinDistance(nan);
    source.SetMaxDistance(nan);
    source.CheckConsistency();
    EXPECT_FLOAT_EQ(source.GetVolume(), 1.0f);
    // The pitch was not set to NaN above, since SetPitch refuses that value; this checks that the
    // repair leaves the untouched default alone.
    EXPECT_FLOAT_EQ(source.GetPitch(), 1.0f);
    EXPECT_FLOAT_EQ(source.GetDopplerLevel(), 1.0f);
    EXPECT_FLOAT_EQ(source.GetMinDistance(), 1.0f);
    EXPECT_FLOAT_EQ(source.GetMaxDistance(), 500.0f);
}

TEST_F(AudioSourceTest, ANaNOrInfinitePitchIsIgnoredWithItsWarning)
{
    AudioClip& clip = MakeClip();
    AudioSource& source = AddSource(MakeGameObject("speaker"), &clip);
    source.SetPitch(1.5f);
    const struct
    {
        float pitch;
        const char* warning;
    } cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"},
        {std::numeric_limits<float>::infinity(), "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"},
        {-std::numeric_limits<float>::infinity(), "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case keeps the count at exactly one warning per call, and the
        // pitch must still be the 1.5 set before the loop.
        LogCapture log;
        source.SetPitch(c.pitch);
        EXPECT_FLOAT_EQ(source.GetPitch(), 1.5f);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Get()[0], c.warning);
    }
    source.SetPitch(-1.0f);
    EXPECT_FLOAT_EQ(source.GetPitch(), -1.0f) << "an uncompressed clip plays backwards";
    // The same clip accepted -1 a moment ago. With these two values changed, the next negative
    // pitch is refused, and the refusal keeps the stored -1 rather than resetting it.
    clip.SetCompressionFormat(1);
    clip.SetLoadType(1);
    LogCapture log;
    source.SetPitch(-2.0f);
    EXPECT_FLOAT_EQ(source.GetPitch(), -1.0f);
    EXPECT_TRUE(log.Contains("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored!"));
}

// ---- playing ---------------------------------------------------------------------------------
TEST_F(AudioSourceTest, PlayStartsAtTheNextAudioUpdateAndCountsAsPlayingWhileScheduled)
{
    AudioClip& clip = MakeClip();
    Frame();
    AudioSource& source = AddSource(MakeGameObject("speaker"), &clip);
    EXPECT_FALSE(source.IsPlaying());
    // Play already creates the channel, but paused. IsPlaying must count this waiting state, or
    // code that polls it right after Play would think the sound had ended.
    source.Play();
    EXPECT_TRUE(source.IsScheduled());
    EXPECT_TRUE(source.IsPlaying()) << "scheduled";
    ASSERT_TRUE(source.GetChannel().IsValid());
    EXPECT_TRUE(KitPaused(source.GetChannel())) << "held until the update starts it";
    Frame();
    EXPECT_FALSE(source.IsScheduled());
    EXPECT_FALSE(KitPaused(source.GetChannel()));
    EXPECT_TRUE(source.IsPlaying());
    // A Play without an argument carries no delay, so nothing is left to wait for once the update
    // has started the channel.
    EXPECT_FALSE(source.HasScheduledStartDelay());
}

TEST_F(AudioSourceTest, ADelayedPlayStartsItsDelayFromTheUpdateThatStartsIt)
{
    AudioClip& clip = MakeClip();
    Frame();
    AudioSource& source = AddSource(MakeGameObject("speaker"), &clip);
    // A negative argument is a delay in seconds: 0.5 s at 48000 ticks per second gives the 24000
    // ticks expected below.
    source.Play(-0.5);
    const uint64_t clock = m_Manager->GetDSPClock();
    // Called directly instead of through Frame, which would first move the clock on and make the
    // start differ from the clock value just read.
    m_Manager->StartScheduledSources();
    EXPECT_TRUE(source.HasScheduledStartDelay());
    // The kit returns the 64-bit start tick in two 32-bit halves, so they are joined before
    // comparing. Widening the high half before the shift keeps its bits.
    unsigned int high = 0, low = 0;
    source.GetChannel()->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &high, &low);
    EXPECT_EQ((uint64_t(high) << 32) | low, clock + 24000);

    // A pause while the delay runs moves the start on by the paused ticks.
    m_Manager->SetPause(true);
    // The clock runs on while the manager is paused. The elapsed ticks are measured, not worked
    // out from 1/30 s, so the expected start does not depend on how the output steps its clock.
    Frame();
    const uint64_t pausedFor = m_Manager->GetDSPClock() - clock;
    m_Manager->SetPause(false);
    source.GetChannel()->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &high, &low);
    EXPECT_EQ((uint64_t(high) << 32) | low, clock + 24000 + pausedFor);
    // Stopping during the delay must also clear the pending start, or the source would still
    // report a wait for a channel that is gone.
    source.Stop(true);
    EXPECT_FALSE(source.HasScheduledStartDelay());
}

TEST_F(AudioSourceTest, PlayResumesAPausedChannelAndRestartsAPlayingOneWhileOneShotsGoOn)
{
    AudioClip& clip = MakeClip();
    AudioClip& shot = MakeClip();
    Frame();
    AudioSource& source = AddSource(MakeGameObject("speaker"), &clip);
    source.Play();
    Frame();
    // The instance is remembered because its identity is what tells a resume from a restart:
    // resuming must keep this very channel.
    SoundChannelInstance* first = source.GetChannel().Get();
    ASSERT_NE(first, nullptr);

    source.Pause();
    EXPECT_TRUE(KitPaused(source.GetChannel()));
    // Resuming takes effect inside the call and skips the schedule, unlike a first Play, so no
    // Frame is needed before the checks.
    source.Play();
    EXPECT_EQ(source.GetChannel().Get(), first) << "resumed, not restarted";
    EXPECT_FALSE(KitPaused(source.GetChannel()));
    EXPECT_FALSE(source.IsScheduled());

    source.PlayOneShot(shot, 0.5f);
    ASSERT_EQ(source.GetOneShotCount(), 1u);
    SoundChannelInstance* oneShot = source.GetOneShotChannels()[0];
    // The channel is running now, so the same call means restart: the main sound is scheduled
    // afresh while the one-shot keeps its record and its channel.
    source.Play();
    EXPECT_NE(source.GetChannel().Get(), nullptr);
    EXPECT_TRUE(source.IsScheduled()) << "a restart waits for the next update";
    ASSERT_EQ(source.GetOneShotCount(), 1u);
    EXPECT_EQ(source.GetOneShotChannels()[0], oneShot) << "the one-shot goes on";
}

TEST_F(AudioSourceTest, OneShotsStartAtOnceNeverLoopAndKeepTheSourcePlaying)
{
    // A tenth of a second is 4800 samples, about three frames of 1/30 s, so the bounded loop below
    // has room to see it end.
    AudioClip& clip = MakeClip(true, false, 0.1f);
    Frame();
    // With no clip of its own the source has no main channel, so a true IsPlaying can come only
    // from the one-shot.
    AudioSource& source = AddSource(MakeGameObject("speaker"), nullptr);
    source.SetLoop(true);
    source.PlayOneShot(clip, 0.25f);
    ASSERT_EQ(source.GetOneShotCount(), 1u);
    SoundChannelInstance* channel = source.GetOneShotChannels()[0];
    EXPECT_TRUE(channel->IsOneShot());
    EXPECT_FALSE(KitPaused(SoundChannel(channel))) << "one-shots start at once";
    // The mode is a set of flags, so the loop bit is tested with a mask rather than by comparing
    // the whole value.
    FMOD_MODE mode = 0;
    channel->GetFMODChannel()->getMode(&mode);
    EXPECT_TRUE(mode & FMOD_LOOP_OFF) << "whatever Loop says";
    EXPECT_FALSE(source.GetChannel().IsValid());
    EXPECT_TRUE(source.IsPlaying()) << "only a one-shot plays";

    // The frame limit makes a one-shot that never ends fail the count check below instead of
    // hanging the test.
    for (int i = 0; i < 10 && source.GetOneShotCount() > 0; ++i)
        Frame();
    EXPECT_EQ(source.GetOneShotCount(), 0u) << "its record goes when it ends";
    EXPECT_FALSE(source.IsPlaying());
}

TEST_F(AudioSourceTest, StopEndsTheMainChannelAndTheOneShotsWhenAsked)
{
    AudioClip& clip = MakeClip();
    Frame();
    AudioSource& source = AddSource(MakeGameObject("speaker"), &clip);
    source.Play();
    source.PlayOneShot(clip, 1.0f);
    source.PlayOneShot(clip, 1.0f);
    Frame();
    // Stop(false) ends only the main channel. Both one-shots stay and keep IsPlaying true, so a
    // caller wanting silence has to pass true.
    source.Stop(false);
    EXPECT_FALSE(source.GetChannel().IsValid());
    EXPECT_EQ(source.GetOneShotCount(), 2u);
    EXPECT_TRUE(source.IsPlaying());
    source.Stop(true);
    EXPECT_EQ(source.GetOneShotCount(), 0u);
    EXPECT_FALSE(source.IsPlaying());
}

TEST_F(AudioSourceTest, ADisabledSourceDoesNotPlayAndSaysSo)
{
    AudioClip& clip = MakeClip();
    AudioSource& source = AddSource(MakeGameObject("speaker"), &clip);
    source.SetEnabled(false);
    LogCapture log;
    source.Play();
    source.PlayOneShot(clip, 1.0f);
    // The whole log is compared, so this checks one message from Play, one from PlayOneShot and
    // nothing else.
    EXPECT_EQ(log.Get(), std::vector<std::string>(2, "Can not play a disabled audio source"));
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(source.GetDryGroup(), nullptr) << "no kit object is made";
}

TEST_F(AudioSourceTest, PlayOnAwakePlaysWhenTheSourceIsAdded)
{
    AudioClip& clip = MakeClip();
    // AddSource sets the clip and the flag before it adds the component, because adding is what
    // awakes the source. No Frame follows, so the play is still only scheduled.
    AudioSource& source = AddSource(MakeGameObject("speaker"), &clip, true);
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_TRUE(source.IsScheduled());
}

// ---- routing -----------------------------------------------------------------------------------
TEST_F(AudioSourceTest, SpatializeTakesTheSpatializerTheSettingsNameOrWarns)
{
    testplugins::Scope plugins;
    AudioEffectDefinition space = testplugins::Definition("Space3D", kAudioEffectSpatializer);
    testplugins::Published(0) = {&space};
    AudioClip& clip = MakeClip();
    AudioSource& source = AddSource(MakeGameObject("speaker"), &clip);
    source.SetSpatialize(true);
    {
        // The inner scope ends this capture, so the expected warning is not counted by the later
        // one, which must stay empty.
        LogCapture log;
        source.Play();
        EXPECT_EQ(source.GetSpatializerDSP(), nullptr);
        EXPECT_TRUE(log.Contains("Failed to initialize spatializer. No plugin has been selected."));
    }
    m_Manager->SetSpatializerPlugin("Space3D");
    LogCapture log;
    // Spatialize is already true, but the first attempt found no plugin chosen. Setting it again
    // has to retry and make the unit now that a name is set.
    source.SetSpatialize(true);
    FMOD::DSP* unit = source.GetSpatializerDSP();
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(log.Count(), 0u);
    int created = testplugins::GetCounts().create;
    EXPECT_EQ(created, 1);
    // The unit must be the first input of the dry group's head, which means that the source's
    // mixed signal passes through it before leaving the group.
    FMOD::DSP* head = nullptr;
    source.GetDryGroup()->getDSPHead(&head);
    FMOD::DSP* below = nullptr;
    head->getInput(0, &below, nullptr);
    EXPECT_EQ(below, unit) << "on the dry group";
    source.SetSpatialize(false);
    EXPECT_EQ(source.GetSpatializerDSP(), nullptr);
    // One creation matched by one release shows that switching spatialising off frees the unit and
    // does not merely unhook it.
    EXPECT_EQ(testplugins::GetCounts().release, 1);
}

TEST_F(AudioSourceTest, TheDryGroupHangsUnderTheWetOneUnlessEffectsAreBypassed)
{
    AudioClip& clip = MakeClip();
    AudioSource& source = AddSource(MakeGameObject("speaker"), &clip);
    // The groups are made on demand, so Play comes first; without it there would be no dry or wet
    // group to look at.
    source.Play();
    FMOD::ChannelGroup* dry = source.GetDryGroup();
    FMOD::ChannelGroup* wet = source.GetWetGroup();
    ASSERT_TRUE(dry && wet);
    char name[32] = {};
    dry->getName(name, sizeof(name));
    EXPECT_STREQ(name, "ASrcDryGroup");
    wet->getName(name, sizeof(name));
    EXPECT_STREQ(name, "ASrcWetGroup");
    EXPECT_EQ(ParentOf(dry), wet);
    EXPECT_EQ(ParentOf(wet), m_Manager->GetChannelGroup_FX_UseVolume());

    // The setter is followed by SetupGroups, which applies the routing. Bypassing effects takes
    // the wet group out of the path: dry, then target, instead of dry, wet, target.
    source.SetBypassEffects(true);
    source.SetupGroups();
    EXPECT_EQ(ParentOf(dry), m_Manager->GetChannelGroup_FX_UseVolume()) << "straight under the target";

    // This flag picks the target group while the other decides whether the wet group lies between.
    // BypassEffects is still on here, so the dry group moves directly under the no-effects target.
    source.SetBypassListenerEffects(true);
    source.SetupGroups();
    EXPECT_EQ(ParentOf(dry), m_Manager->GetChannelGroup_NoFX_UseVolume());
    source.SetBypassEffects(false);
    source.SetupGroups();
    EXPECT_EQ(ParentOf(dry), wet);
    EXPECT_EQ(ParentOf(wet), m_Manager->GetChannelGroup_NoFX_UseVolume());
}

// ---- the 3-D side ------------------------------------------------------------------------------
TEST_F(AudioSourceTest, ReverbZoneMixBecomesARoomLevelInMillibels)
{
    const struct
    {
        float mix;
        // Up to 1 the level is 2000 × log10(mix): 0.5 gives -602.06, stored as -602, and 0.1 gives
        // -2000. The logarithm has no value at 0, so that case takes the floor of -10000. The last
        // step from 1.0 to 1.1 climbs to 1000, far steeper than the logarithm's 83 or so.
        int room;
    } cases[] = {{1.1f, 1000}, {1.0f, 0}, {0.5f, -602}, {0.1f, -2000}, {0.0f, -10000}};
    for (const auto& c : cases)
        EXPECT_EQ(AudioSource::ReverbZoneMixToRoomLevel(c.mix), c.room) << c.mix;

    AudioClip& clip = MakeClip();
    AudioSource& source = AddSource(MakeGameObject("speaker"), &clip);
    // Set before Play so that the new channel already starts with the level, without waiting for
    // an update.
    source.GetReverbZoneMixCustomCurve().GetKeysForWriting()[0].value = 0.5f;
    source.Play();
    FMOD_REVERB_CHANNELPROPERTIES props{};
    source.GetChannel()->getReverbProperties(&props);
    EXPECT_EQ(props.Room, -602);
    // The curve still says 0.5, yet bypassing must win and push the room level to the floor once
    // UpdateChannels passes it on.
    source.SetBypassReverbZones(true);
    source.UpdateChannels();
    source.GetChannel()->getReverbProperties(&props);
    EXPECT_EQ(props.Room, -10000);
}

TEST_F(AudioSourceTest, AttenuationFollowsTheRolloffMode)
{
    AudioSource& source = AddSource(MakeGameObject("speaker"), nullptr);
    const struct
    {
        int mode;
        // Mode 0 divides minimum by distance, 1 / 4 = 0.25, and gives 1 inside the minimum, even
        // at distance 0. Mode 1 is a ramp: (10 - 2.5) / 10 = 0.75, 0 past the maximum, and 1 when
        // both limits are equal. Mode 2 reads the curve at 5 / 10, and the unknown mode 7 does not
        // attenuate.
        float minDistance, maxDistance, distance, attenuation;
    } cases[] = {
        {0, 1, 500, 4, 0.25f}, {0, 1, 500, 0.5f, 1.0f}, {0, 2, 500, 0, 1.0f},
        {1, 5, 5, 100, 1.0f},  {1, 0, 10, 2.5f, 0.75f}, {1, 0, 10, 20, 0.0f},
        {2, 1, 10, 5, 0.5f},   {7, 1, 10, 5, 1.0f},
    };
    for (const auto& c : cases)
    {
        source.SetRolloffMode(c.mode);
        source.SetMinDistance(c.minDistance);
        source.SetMaxDistance(c.maxDistance);
        EXPECT_NEAR(source.AttenuationAtDistance(c.distance), c.attenuation, 1e-6f)
            << "mode " << c.mode << " at " << c.distance;
    }
}

/// The audio settings with a roll-off scale of 2.
struct StoredAudioSettings
{
    float volume = 1, rolloff = 2;
    template <class T>
    void Transfer(T& transfer)
    {
        // The record is matched to the manager's fields by these names, so they must be spelled
        // exactly as the manager stores them.
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(rolloff, "Rolloff Scale");
    }
};

TEST_F(AudioSourceTest, TheRolloffScaleStretchesLogarithmicDistancesBeyondTheMinimum)
{
    AudioSource& source = AddSource(MakeGameObject("speaker"), nullptr);
    AudioManager& settings = *m_Manager;
    StoredAudioSettings stored;
    ASSERT_TRUE(SafeReadFrom(stored, "AudioManager", settings));
    // Checked first because the numbers below mean nothing unless the scale really arrived in the
    // manager.
    ASSERT_FLOAT_EQ(settings.GetRolloffScale(), 2.0f);
    source.SetMinDistance(1.0f);
    // The scale multiplies only the stretch beyond the minimum: 1 / (1 + 2 × (3 - 1)) = 1 / 5,
    // where a scale of 1 would give 1 / 3.
    EXPECT_NEAR(source.AttenuationAtDistance(3.0f), 1.0f / 5.0f, 1e-6f);
    EXPECT_NEAR(source.AttenuationAtDistance(0.5f), 1.0f, 1e-6f) << "inside the minimum nothing changes";
}

TEST_F(AudioSourceTest, AMaxDistanceOfZeroMakesEveryDistanceCurveAnswerItsFirstKey)
{
    AudioSource& source = AddSource(MakeGameObject("speaker"), nullptr);
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 0.3f));
    curve.AddKey(Keyframe(1.0f, 0.9f));
    source.SetMaxDistance(10.0f);
    // Curves are read at distance / maximum, so 10 of 10 is time 1 and gives the last key.
    EXPECT_NEAR(source.EvaluateDistanceCurve(curve, 10.0f), 0.9f, 1e-5f);
    source.SetMinDistance(0.0f);
    // Distance / 0 has no usable value, so the answer must be the first key's 0.3, even for a
    // distance of 10. A curve without keys gives 0.
    source.SetMaxDistance(0.0f);
    EXPECT_FLOAT_EQ(source.EvaluateDistanceCurve(curve, 10.0f), 0.3f);
    EXPECT_FLOAT_EQ(source.EvaluateDistanceCurve(AnimationCurve(), 10.0f), 0.0f);
}

TEST_F(AudioSourceTest, TheKitsRolloffCallbackAsksTheSourceWithItsListenerDistance)
{
    AudioClip& clip = MakeClip();
    Frame();
    AudioSource& source = AddSource(MakeGameObject("speaker", Vector3f(4, 0, 0)), &clip);
    AudioListener& listener = AddListener(MakeGameObject("listener"));
    source.Play();
    Frame();
    FMOD::Channel* kit = source.GetChannel()->GetFMODChannel();
    ASSERT_NE(kit, nullptr);
    // The source is 4 units from the listener and its minimum is 1, hence 1 / 4. The 123 passed in
    // would give a far smaller value if it were used.
    EXPECT_NEAR(AudioManager::RolloffCallback(kit, 123.0f), 0.25f, 1e-6f) << "the kit's distance is not used";
    // No frame runs between the move and the callback, so 1 / 2 can come only from the position as
    // it is now.
    source.GetGameObject().GetTransform().SetPosition(Vector3f(0, 2, 0));
    EXPECT_NEAR(AudioManager::RolloffCallback(kit, 0.0f), 0.5f, 1e-6f);
    listener.SetEnabled(false);
    EXPECT_FLOAT_EQ(source.CalculateAttenuation(), 1.0f) << "without a listener the distance is 0";
}

TEST_F(AudioSourceTest, TheRolloffCallbackNeverKeepsADistanceFromAnEarlierStep)
{
    AudioClip& clip = MakeClip();
    Frame();
    GameObject& speaker = MakeGameObject("speaker", Vector3f(4, 0, 0));
    // The body puts the source in the fixed-step update, which the test needs; gravity is off so
    // that only the explicit moves change the distance.
    physicsworld::AddComponent<Rigidbody>(speaker).SetUseGravity(false);
    AudioSource& source = AddSource(speaker, &clip);
    AddListener(MakeGameObject("listener"));
    source.Play();
    Frame();
    FMOD::Channel* kit = source.GetChannel()->GetFMODChannel();
    ASSERT_NE(kit, nullptr);
    m_Manager->FixedUpdate(); // the source's 3-D update runs in the fixed step
    // Asserts the premise: if the source were updated every frame, the later checks would not show
    // whether a distance from the fixed step is kept.
    ASSERT_EQ(source.GetVelocityUpdateMode(), AudioManager::kVelocityUpdateFixed);
    EXPECT_NEAR(AudioManager::RolloffCallback(kit, 0.0f), 0.25f, 1e-6f);
    speaker.GetTransform().SetPosition(Vector3f(0, 2, 0));
    EXPECT_NEAR(AudioManager::RolloffCallback(kit, 0.0f), 0.5f, 1e-6f) << "moved after the fixed step";
    Frame(); // a frame whose update leaves this source alone
    speaker.GetTransform().SetPosition(Vector3f(0, 0, 8));
    // The distance is now 8, so 1 / 8. A distance held over from the previous position would still
    // give 0.5.
    EXPECT_NEAR(AudioManager::RolloffCallback(kit, 0.0f), 0.125f, 1e-6f);
}

TEST_F(AudioSourceTest, ABodyOnTheObjectGivesItsVelocityAndOneAboveMakesTheFixedStepUpdate)
{
    AudioClip& clip = MakeClip();
    Frame();
    GameObject& moving = MakeGameObject("moving");
    Rigidbody& body = physicsworld::AddComponent<Rigidbody>(moving);
    body.SetUseGravity(false);
    // The object itself is not moved by the test, so a z velocity of 3 on the channel must have
    // come from the body.
    body.SetVelocity(Vector3f(0, 0, 3));
    AudioSource& own = AddSource(moving, &clip);
    own.Play();
    Frame();
    own.FixedUpdate();
    EXPECT_EQ(own.GetVelocityUpdateMode(), AudioManager::kVelocityUpdateFixed);
    FMOD_VECTOR kitPosition{}, kitVelocity{};
    own.GetChannel()->GetFMODChannel()->get3DAttributes(&kitPosition, &kitVelocity);
    EXPECT_NEAR(kitVelocity.z, 3.0f, 1e-4f);

    GameObject& child = MakeGameObject("child", Vector3f(0, 0, 0), &moving.GetTransform());
    AudioSource& below = AddSource(child, &clip);
    below.Play();
    Frame();
    below.Update();
    EXPECT_EQ(below.GetVelocityUpdateMode(), AudioManager::kVelocityUpdateFixed) << "the body sits above it";
    // Moving the child between two updates gives it a velocity of its own. Only the sign is
    // checked, because the size depends on the time step.
    child.GetTransform().SetLocalPosition(Vector3f(1, 0, 0));
    below.FixedUpdate();
    below.GetChannel()->GetFMODChannel()->get3DAttributes(&kitPosition, &kitVelocity);
    EXPECT_GT(kitVelocity.x, 0.0f) << "its own movement, not the body's";
    // The body above moves at 3 along z. A zero here shows that a parent's body selects when the
    // source updates but does not lend it its velocity.
    EXPECT_NEAR(kitVelocity.z, 0.0f, 1e-6f);

    AudioSource& still = AddSource(MakeGameObject("still"), &clip);
    // This source was never played, so the update mode has to be chosen without a channel. With no
    // body on or above it, the frame update is the one used.
    still.Update();
    EXPECT_EQ(still.GetVelocityUpdateMode(), AudioManager::kVelocityUpdateDynamic);
}

// ---- stored layouts ----------------------------------------------------------------------------
TEST_F(AudioSourceTest, TheStoredLayoutRoundTripsInEveryKindWithItsFlagsAndAlignment)
{
    AudioClip& clip = MakeClip();
    GameObject& speaker = MakeGameObject("written");
    AudioSource& written = AddSource(speaker, &clip);
    // These values differ from what the scratch source holds, so a field lost while reading shows
    // up as a byte difference when it is written again.
    written.SetVolume(0.8f);
    written.SetLoop(true);
    written.SetPriority(7);
    written.SetRolloffMode(2);
    written.GetSpreadCustomCurve().AddKey(Keyframe(0.5f, 0.25f));
    // A component stores its GameObject: the two share one.
    AudioSource& scratch = AddSource(speaker, nullptr);
    const Bytes bytes = Write(written);
    ASSERT_TRUE(Read<StreamedBinaryReader>(bytes, scratch));
    EXPECT_EQ(Write(scratch), bytes) << "streamed";
    ASSERT_TRUE(SafeRead(TreeOf(written, "AudioSource"), bytes, scratch));
    EXPECT_EQ(Write(scratch), bytes) << "tree-driven";
    PPtrRemapper remapper(0, false);
    // The remapper visits the same fields to deal with object references; the bytes and the clip
    // must come through unchanged.
    scratch.Transfer(remapper);
    EXPECT_EQ(Write(scratch), bytes) << "remapper";
    EXPECT_EQ(scratch.GetClip(), &clip);
    EXPECT_FALSE(scratch.NeedsLegacy3DConversion());

    const TypeTree tree = TreeOf(written, "AudioSource");
    std::vector<std::string> names;
    uint32_t playOnAwakeFlags = 0;
    for (const TypeTreeNode& node : tree.GetNodes())
        if (node.m_Level == 1)
        {
            names.push_back(tree.GetString(node.m_NameStrOffset));
            if (names.back() == "m_PlayOnAwake")
                playOnAwakeFlags = node.m_MetaFlag;
        }
    // The vectors are compared whole, so a field that is added, dropped or moved fails here.
    // Changing this list means changing the stored layout.
    const std::vector<std::string> expected = {
        "m_GameObject", "m_Enabled", "OutputAudioMixerGroup", "m_audioClip", "m_PlayOnAwake", "m_Volume", "m_Pitch",
        "Loop", "Mute", "Spatialize", "Priority", "DopplerLevel", "MinDistance", "MaxDistance", "Pan2D", "rolloffMode",
        "BypassEffects", "BypassListenerEffects", "BypassReverbZones", "rolloffCustomCurve", "panLevelCustomCurve",
        "spreadCustomCurve", "reverbZoneMixCustomCurve"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(playOnAwakeFlags & 0x800u, 0x800u);
    EXPECT_EQ(tree.GetNodes()[0].m_Version, 4);
}

/// The fields of a version 1 record, with one of the current ones after "Loop".
struct Version1Source
{
    PPtr<AudioClip> clip;
    bool playOnAwake = false;
    float volume = 0.5f, pitch = 1.25f, minVolume = 0.1f, maxVolume = 0.4f, rolloffFactor = 2.0f;
    bool loop = true, mute = true;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(clip, "m_audioClip");
        transfer.Transfer(playOnAwake, "m_PlayOnAwake");
        // The one-byte flag is followed by floats, so the stream is padded before them.
        transfer.Align();
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(pitch, "m_Pitch");
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        transfer.Transfer(loop, "Loop");
        // Stored as true on purpose: if the reader went on after Loop, the source would come out
        // muted.
        transfer.Transfer(mute, "Mute");
        transfer.Align();
    }
};

TEST_F(AudioSourceTest, AVersionOneRecordBuildsACustomRolloffUpToMaxDistanceAndReadsNothingAfterLoop)
{
    AudioSource& source = AddSource(MakeGameObject("old"), nullptr);
    Version1Source stored;
    ASSERT_TRUE(SafeReadFrom(stored, "AudioSource", source));
    EXPECT_EQ(source.GetRolloffMode(), AudioSource::kRolloffCustom);
    EXPECT_TRUE(source.GetLoop());
    EXPECT_FALSE(source.GetMute()) << "nothing after Loop is read";
    EXPECT_FALSE(source.GetPlayOnAwake());
    EXPECT_TRUE(source.NeedsLegacy3DConversion());
    const AnimationCurve& curve = source.GetRolloffCustomCurve();
    ASSERT_GE(curve.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(curve.GetKey(0).time, 0.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(0).value, 0.4f) << "0.5 / (−1 × 2 + 1) has no positive divisor: 0.5, clamped to 0.4";
    // Key times are distances that start at 0.1 and double: 0.1 × 2^12 = 409.6 is the last below
    // 500. The next would be 819.2, so the final key is placed at the maximum distance itself.
    EXPECT_FLOAT_EQ(curve.GetKey(1).time, 0.1f);
    const Keyframe& last = curve.GetKey(curve.GetKeyCount() - 1);
    EXPECT_FLOAT_EQ(last.time, 500.0f);
    // At 500 the divisor is (500 - 1) × 2 + 1 = 999, which makes 0.0005, below the stored minimum
    // volume of 0.1.
    EXPECT_FLOAT_EQ(last.value, 0.1f) << "0.5 / 999 clamped up to the minimum volume";
    EXPECT_FLOAT_EQ(curve.GetKey(curve.GetKeyCount() - 2).time, 409.6f);
}

/// A version 1 record with its volume alone.
struct BareVersion1Source
{
    float volume = 1;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(volume, "m_Volume");
    }
};

TEST_F(AudioSourceTest, AVersionOneRecordWithoutItsVolumeLimitsUsesZeroOneAndOne)
{
    BareVersion1Source stored;
    AudioSource& source = AddSource(MakeGameObject("bare"), nullptr);
    ASSERT_TRUE(SafeReadFrom(stored, "AudioSource", source));
    const AnimationCurve& curve = source.GetRolloffCustomCurve();
    EXPECT_FLOAT_EQ(curve.GetKey(0).value, 1.0f) << "V / ((0 − 1) × 1 + 1): no positive divisor, so V";
    // With the fallback factor of 1 the divisor is (500 - 1) × 1 + 1 = 500. The fallback limits of
    // 0 and 1 leave the result of 0.002 unclamped.
    EXPECT_NEAR(curve.GetKey(curve.GetKeyCount() - 1).value, 1.0f / 500.0f, 1e-6f);
}

/// The current fields with the given version and distances.
struct StoredSource
{
    explicit StoredSource(int v) : version(v) {}
    int version;
    // This is the divisor when an older record's curve times are rescaled, so the expected key
    // times in the tests depend on it.
    float maxDistance = 500;
    AnimationCurve rolloff, panLevel, spread, reverb;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(maxDistance, "MaxDistance");
        transfer.Transfer(rolloff, "rolloffCustomCurve");
        transfer.Transfer(panLevel, "panLevelCustomCurve");
        transfer.Transfer(spread, "spreadCustomCurve");
        transfer.Transfer(reverb, "reverbZoneMixCustomCurve");
    }
};

TEST_F(AudioSourceTest, AVersionTwoRecordHasItsDistanceCurvesRescaledButNotTheReverbMix)
{
    StoredSource stored(2);
    Keyframe key(250.0f, 0.5f);
    // Rescaling divides times by 500 and so must multiply slopes by 500 to keep the curve's shape:
    // 250 becomes 0.5 and 0.002 becomes 1.
    key.inSlope = key.outSlope = 0.002f;
    stored.panLevel.AddKey(Keyframe(0.0f, 1.0f));
    stored.panLevel.AddKey(key);
    stored.reverb.AddKey(Keyframe(0.0f, 1.0f));
    stored.reverb.AddKey(Keyframe(250.0f, 0.0f));
    AudioSource& source = AddSource(MakeGameObject("v2"), nullptr);
    ASSERT_TRUE(SafeReadFrom(stored, "AudioSource", source));
    ASSERT_EQ(source.GetPanLevelCustomCurve().GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(source.GetPanLevelCustomCurve().GetKey(1).time, 0.5f);
    EXPECT_FLOAT_EQ(source.GetPanLevelCustomCurve().GetKey(1).inSlope, 1.0f);
    // The reverb curve gets a key at the same 250 as the pan curve, so the two results show
    // directly which one was rescaled.
    EXPECT_FLOAT_EQ(source.GetReverbZoneMixCustomCurve().GetKey(1).time, 250.0f);
    EXPECT_TRUE(source.NeedsLegacy3DConversion());
}

TEST_F(AudioSourceTest, AVersionThreeRecordReadsLikeFourAndTurnsAnOld2DSourceFlat)
{
    AudioClip& clip = MakeClip();
    StoredSource stored(3);
    stored.panLevel.AddKey(Keyframe(0.0f, 1.0f));
    stored.reverb.AddKey(Keyframe(0.0f, 1.0f));
    // A time of 250 would turn into 0.5 if the version 2 conversion were applied to this record
    // too.
    stored.rolloff.AddKey(Keyframe(250.0f, 0.5f));
    AudioSource& source = AddSource(MakeGameObject("v3"), &clip);
    ASSERT_TRUE(SafeReadFrom(stored, "AudioSource", source));
    EXPECT_TRUE(source.NeedsLegacy3DConversion());
    EXPECT_FLOAT_EQ(source.GetRolloffCustomCurve().GetKey(0).time, 250.0f) << "no rescaling";
    // The stored record has no clip field, so the clip is set once more before the check, which
    // depends on the clip's own 3-D flag.
    source.SetClip(&clip);
    source.CheckConsistency();
    EXPECT_FLOAT_EQ(source.GetPanLevelCustomCurve().GetKey(0).value, 0.0f) << "the clip was not 3-D";
    EXPECT_FLOAT_EQ(source.GetReverbZoneMixCustomCurve().GetKey(0).value, 0.0f);

    clip.SetLegacy3D(true);
    // The previous check flattened this key to 0, so it is put back to 1; otherwise the test could
    // not tell whether the second check leaves it alone.
    source.GetPanLevelCustomCurve().GetKeysForWriting()[0].value = 1.0f;
    source.CheckConsistency();
    EXPECT_FLOAT_EQ(source.GetPanLevelCustomCurve().GetKey(0).value, 1.0f) << "a 3-D clip keeps its source 3-D";
}
} // namespace

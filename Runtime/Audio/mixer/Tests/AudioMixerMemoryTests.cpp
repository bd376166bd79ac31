// The mixer runtime on the kit's manual output, built from synthetic constants: the snapshot's
// values and only the changed ones reaching the units, group levels heard in the mix, the send
// ducking another group, solo and mute, suspension, the refused constants; and the asset-side
// operations on a loaded AudioManager.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/Kinevo/KinevoMemory.h"
#include "Runtime/Audio/Tests/AudioEffectTest.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/mixer/AudioMixerMemory.h"
#include "Runtime/Audio/mixer/Tests/MixerConstantWriter.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using testplugins::GetCounts;
using testplugins::Published;

// Group indexes of the ducking mixer, used alike for the spec's groups, the runtime's groups and
// MixerGroupGUID. In a snapshot, group g has its volume at value 2g and its pitch at 2g + 1, so
// Music uses 2 and 3.
enum : uint32_t
{
    kMaster,
    kMusic,
    kVoice
};

// Holds one runtime at a time together with the blob it was built from. The blob must stay
// unchanged while the runtime lives, because Update and Destroy both read the constant.
class AudioMixerTest : public AudioEffectTest
{
protected:
    void SetUp() override
    {
        AudioEffectTest::SetUp();
        // The host clock is shared by the whole process, so its rate is saved here and put back in
        // TearDown for the tests that follow.
        m_SavedRate = GetAudioHostClock().sampleRate;
        GetAudioHostClock().sampleRate = 48000;
    }
    void TearDown() override
    {
        // The runtime goes first: destroying it needs the kit's system, which the base fixture's
        // TearDown may take away.
        Release();
        GetAudioHostClock().sampleRate = m_SavedRate;
        AudioEffectTest::TearDown();
    }
    /// A runtime on the manual kit, routed to the kit's master group.
    AudioMixerMemory* Create(const MixerConstantSpec& spec, int startSnapshot = 0, bool suspend = false)
    {
        // Must come before m_Blob is replaced, since Destroy reads the old constant through it.
        Release();
        m_Blob = MakeMixerConstant(spec);
        m_Memory = AudioMixerMemory::Create(Constant(), m_Blob.size(), m_Kit->system, m_Allocator, startSnapshot,
                                            suspend);
        // A refused constant gives null, which is passed on to the caller without any routing.
        if (m_Memory)
            AudioMixerMemory::SetOutput(*m_Memory, m_Kit->master);
        return m_Memory;
    }
    void Release()
    {
        if (m_Memory)
            AudioMixerMemory::Destroy(m_Memory, *Constant(), m_Kit->system, m_Allocator);
        // Cleared so that a second Release, as from TearDown after Create has already released,
        // does nothing.
        m_Memory = nullptr;
    }
    const AudioMixerConstant* Constant() const { return reinterpret_cast<const AudioMixerConstant*>(m_Blob.data()); }
    // Each call stands for a frame of 0.02 s. The threshold is compared with the master fader's
    // level, so it is in linear power, not decibels.
    void Update(float threshold = 0.0f) { AudioMixerMemory::Update(*Constant(), *m_Memory, m_Kit->system, 0.02f, threshold); }
    /// Blocks mixed as the master unit would clock them, so side chains carry over.
    void Mix(unsigned blocks)
    {
        for (unsigned i = 0; i < blocks; ++i)
        {
            // The tick moves before each single block. Mixing several blocks in one call would
            // give them all the same tick.
            GetAudioHostClock().tick.fetch_add(kBlock);
            m_Kit->system->MixBlocks(1);
        }
    }
    /// A looping mono clip of one level played into the group's kit group.
    FMOD::Channel* PlayInto(FMOD::ChannelGroup* group, float level)
    {
        FMOD::Sound* sound = m_Kit->FloatClip(std::vector<float>(4800, level), 1, 48000, FMOD_LOOP_NORMAL);
        // Started paused, so no sample is heard through the default group before the channel is
        // moved to the requested one.
        FMOD::Channel* channel = m_Kit->Play(sound, true);
        channel->setChannelGroup(group);
        channel->setPaused(false);
        return channel;
    }
    /// The left channel's last sample of the capture.
    float LastLeft()
    {
        const std::vector<float> capture = m_Kit->Capture();
        // The capture is interleaved stereo, so the last left sample is second from the end. An
        // empty capture counts as silence.
        return capture.empty() ? 0.0f : capture[capture.size() - 2];
    }
    bool Active(uint32_t group)
    {
        // Suspension shows as the inactive head unit of a group's kit group; tests ask the master,
        // which stands for the whole tree.
        FMOD::DSP* head = nullptr;
        m_Memory->groups[group].channelGroup->getDSPHead(&head);
        bool active = false;
        head->getActive(&active);
        return active;
    }
    // Only for units that keep their AudioEffectState as user data, such as the mixer's own
    // effects and plug-ins; the pointer is used unchecked.
    static AudioEffectState& StateOf(FMOD::DSP* dsp)
    {
        void* data = nullptr;
        dsp->getUserData(&data);
        return *static_cast<AudioEffectState*>(data);
    }
    /// The ducking mixer with a recording plug-in on Voice bound to the duck's ratio and the
    /// send's level, and a second snapshot.
    MixerConstantSpec RecordingSpec()
    {
        MixerConstantSpec spec = DuckingMixerSpec();
        MixerEffectSpec recorder;
        recorder.type = kAudioMixerFirstPlugin;
        recorder.group = kVoice;
        // Parameter 0 follows snapshot value 8 and parameter 1 value 6. The new effect lands at
        // index 3, after the three the ducking mixer already has.
        recorder.bindings = {8, 6};
        spec.effects.push_back(recorder);
        spec.effectNames = {"Recorder"};
        // Copied from the first snapshot, so the two differ in just the two values set below.
        MixerSnapshotSpec quiet = spec.snapshots[0];
        quiet.values[2] = -6.0f; // Music
        quiet.values[8] = 4.0f;  // the ratio
        spec.snapshots.push_back(quiet);
        m_RecorderParameters[0] = {"A", "", "", -100, 100, 0, 1, 1, 0};
        m_RecorderParameters[1] = {"B", "", "", -100, 100, 0, 1, 1, 0};
        m_Recorder = testplugins::Definition("Recorder", 0, 2, m_RecorderParameters);
        // The published list keeps a pointer to the definition, which is why it and its parameter
        // table are members rather than locals.
        Published(0) = {&m_Recorder};
        return spec;
    }

    std::vector<uint8_t> m_Blob;
    kinevo::memory::KinevoAllocator m_Allocator{kMemAudio};
    AudioMixerMemory* m_Memory = nullptr;
    uint32_t m_SavedRate = 0;
    AudioEffectParameterDefinition m_RecorderParameters[2];
    AudioEffectDefinition m_Recorder;
};

TEST_F(AudioMixerTest, WithoutATransitionTheTargetSnapshotIsAppliedAndOnlyChangesReachTheUnits)
{
    Manager();
    const MixerConstantSpec spec = RecordingSpec();
    // 7 is past the two snapshots and must fall back to the last one, so starts 1 and 7 expect the
    // same values.
    for (int start : {0, 1, 7})
    {
        GetCounts().parameters.clear();
        ASSERT_NE(Create(spec, start), nullptr);
        const MixerSnapshotSpec& target = spec.snapshots[start == 0 ? 0 : 1];
        EXPECT_EQ(GetCounts().parameters, (std::vector<std::pair<int, float>>{{0, target.values[8]}, {1, 0.0f}}))
            << "each binding once, with the target's value";
        const auto& duck = *static_cast<const AudioMixerDuckVolumeRecord*>(StateOf(m_Memory->effects[0].dsp).effectData);
        // The duck's seven parameters sit in a row from snapshot value 7, so its ratio, parameter
        // 1, is the value 8 the recorder is also bound to.
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(duck.parameters[i], target.values[7 + size_t(i)]) << i;
        EXPECT_NEAR(m_Memory->groups[kMusic].vuFader.targetGain, std::pow(10.0f, target.values[2] / 20.0f), 1e-3f);
        EXPECT_EQ(m_Memory->groups[kMaster].embeddedFader.targetGain, 1.0f) << "the master's embedded fader";
        // The master's gain is applied by its embedded fader alone; its VU fader applying it as
        // well would count the level twice.
        EXPECT_EQ(m_Memory->groups[kMaster].vuFader.flags & AudioMixerFaderRecord::kApplyGain, 0u);
        for (int frame = 0; frame < 3; ++frame)
            Update();
        // Still the two calls made during Create: three frames with unchanged values send nothing
        // more to the plug-in.
        EXPECT_EQ(GetCounts().parameters.size(), 2u) << "nothing changed since";
    }
}

TEST_F(AudioMixerTest, GroupLevelsAreHeardInTheMix)
{
    // The same clip played straight into the master gives the reference, so the kit's own
    // mono-to-stereo level cancels out of the comparison.
    FMOD::Channel* direct = PlayInto(m_Kit->master, 0.5f);
    Mix(2);
    const float reference = LastLeft();
    ASSERT_GT(reference, 0.1f);
    // Stopped before the loop, or its signal would add to each measurement.
    direct->stop();
    for (float db : {-6.0f, -80.0f, 0.0f})
    {
        MixerConstantSpec spec = DuckingMixerSpec();
        spec.snapshots[0].values[2] = db;
        ASSERT_NE(Create(spec), nullptr);
        FMOD::Channel* channel = PlayInto(m_Memory->groups[kMusic].channelGroup, 0.5f);
        Mix(3);
        // −6 dB leaves about 0.501 of the reference, while −80 dB must be true silence rather than
        // a ten-thousandth of it.
        const float expected = db <= -80.0f ? 0.0f : reference * std::pow(10.0f, db / 20.0f);
        EXPECT_NEAR(LastLeft(), expected, reference * 1e-3f) << db;
        channel->stop();
    }
}

TEST_F(AudioMixerTest, TheSendFromVoiceDucksMusic)
{
    MixerConstantSpec spec = DuckingMixerSpec();
    spec.snapshots[0].values[4] = -80.0f; // Voice is not heard itself; its send taps before its fader
    ASSERT_NE(Create(spec), nullptr);
    ASSERT_NE(m_Memory->effects[1].dsp, nullptr) << "the send, whose target has a side chain";
    // The send writes into the very buffer the duck reads; no other link joins the two effects.
    EXPECT_EQ(m_Memory->effects[1].sideChainBuffer, m_Memory->effects[0].sideChainBuffer);
    PlayInto(m_Memory->groups[kMusic].channelGroup, 0.25f);
    Mix(4);
    // Measured while Voice is silent but the duck is already running, so it serves as the
    // reference for both the ducking and the release.
    const float alone = LastLeft();
    FMOD::Channel* voice = PlayInto(m_Memory->groups[kVoice].channelGroup, 1.0f);
    Mix(30);
    EXPECT_LT(LastLeft(), alone * 0.7f) << "ducked under the voice";
    voice->stop();
    // More blocks than for the attack, giving the gain time to come back to within 1 % of the
    // first reading.
    Mix(60);
    EXPECT_NEAR(LastLeft(), alone, alone * 0.01f) << "released again";
}

TEST_F(AudioMixerTest, ASuspendingMixerSleepsOnlyBelowTheThresholdAfterTheHoldAndWakesForAChannel)
{
    ASSERT_NE(Create(DuckingMixerSpec(), 0, true), nullptr);
    EXPECT_FALSE(Active(kMaster)) << "nothing plays: it starts asleep";
    FMOD::Channel* channel = PlayInto(m_Memory->groups[kVoice].channelGroup, 0.5f);
    // The playing channel alone must wake the tree: nothing has been mixed through it yet, so its
    // level cannot.
    Update(1.0f);
    EXPECT_TRUE(Active(kMaster)) << "woken by the playing channel";
    Mix(4);
    Update(1.0f);
    // 48000 samples are one second at the fixture's rate. An Update that finds a channel playing
    // sets the full hold again.
    EXPECT_EQ(m_Memory->groups[kMaster].vuFader.holdCountdown, 48000) << "held for a second while playing";
    channel->stop();
    // The hold is counted down by the fader as blocks are mixed, not by Update: these 20 blocks do
    // not use it up, the 30 further ones do.
    Mix(20);
    Update(1.0f);
    EXPECT_TRUE(Active(kMaster)) << "the hold is still running";
    Mix(30);
    ASSERT_EQ(m_Memory->groups[kMaster].vuFader.holdCountdown, 0);
    const float level = m_Memory->groups[kMaster].vuFader.level;
    // With a level of zero, half and double would be the same threshold and the two checks below
    // would prove nothing.
    ASSERT_GT(level, 0.0f);
    Update(level * 0.5f);
    EXPECT_TRUE(Active(kMaster)) << "still louder than the threshold";
    Update(level * 2.0f);
    EXPECT_FALSE(Active(kMaster));
    // −1 marks a sleeping tree, as distinct from 0, a hold that has run out while the tree is
    // still awake.
    EXPECT_EQ(m_Memory->groups[kMaster].vuFader.holdCountdown, -1);
    // This time through Music instead of Voice: a channel in any group under the master must wake
    // it.
    PlayInto(m_Memory->groups[kMusic].channelGroup, 0.5f);
    Update(1.0f);
    EXPECT_TRUE(Active(kMaster));
}

TEST_F(AudioMixerTest, UnitsThatCannotBeMadeAreReportedAndASendWithoutATargetBufferIsSilentlySkipped)
{
    Manager();
    MixerConstantSpec spec = DuckingMixerSpec();
    spec.effects[1].sendTarget = 2; // the embedded fader has no side chain
    MixerEffectSpec lowpass, unsupported, missing;
    lowpass.type = 3;
    lowpass.levelIndex = 15;
    // Appended as value 15, the index the low-pass names as its level.
    spec.snapshots[0].values.push_back(-80.0f);
    unsupported.type = 7;
    // The first plug-in type takes the first entry of effectNames, and no plug-in called Missing
    // has been published.
    missing.type = kAudioMixerFirstPlugin;
    spec.effects.insert(spec.effects.end(), {lowpass, unsupported, missing});
    spec.effectNames = {"Missing"};
    LogCapture log;
    // A unit that cannot be made leaves its own slot without a DSP, but the mixer as a whole must
    // still be created.
    ASSERT_NE(Create(spec), nullptr);
    EXPECT_EQ(m_Memory->effects[1].dsp, nullptr);
    // A kit effect at −80 dB is bypassed, its signal all on the dry path beside it.
    const AudioMixerEffectMemory& filter = m_Memory->effects[3];
    ASSERT_NE(filter.dsp, nullptr);
    bool bypass = false;
    filter.dsp->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    // Starts at −1, which is no valid mix, so a getMix that wrote nothing would fail the checks.
    float wet = -1, dry = -1;
    ASSERT_TRUE(filter.wetConnection && filter.dryConnection);
    filter.wetConnection->getMix(&wet);
    filter.dryConnection->getMix(&dry);
    EXPECT_EQ(wet, 0.0f);
    EXPECT_EQ(dry, 1.0f);
    EXPECT_EQ(log.Get(), (std::vector<std::string>{
                             "Could not initialise internal audio effect",
                             "AudioMixer: Instantiation of DSP effect of type 7 failed. The target platform does not "
                             "seem to support it.\n",
                             "Audio effect Missing could not be found. Check that the project contains the correct "
                             "native audio plugin libraries and that the importer settings are set up correctly.",
                         }));
}

// Global because the console hook is a plain function without a context argument; the test clears
// it before use.
std::vector<std::string> g_Console;
int CaptureConsole(int, const char* format, va_list args)
{
    char text[512];
    // Longer messages are cut to 511 characters and stay terminated.
    std::vsnprintf(text, sizeof(text), format, args);
    g_Console.push_back(text);
    return 0;
}

TEST_F(AudioMixerTest, AFailingKitCallIsPrintedToTheConsoleAndTheWorkGoesOn)
{
    MixerConstantSpec spec = DuckingMixerSpec();
    // Value 3 is Music's pitch. Its volume at value 2 stays valid, so the end of the test can see
    // that work went on.
    spec.snapshots[0].values[3] = -1.0f; // a pitch the kit refuses
    g_Console.clear();
    SetConsolePrintHook(&CaptureConsole);
    LogCapture log;
    AudioMixerMemory* memory = Create(spec);
    // Removed before the first assertion: a failing ASSERT leaves the test at once and would keep
    // the hook installed for later tests.
    SetConsolePrintHook(nullptr);
    ASSERT_NE(memory, nullptr);
    ASSERT_EQ(g_Console.size(), 1u);
    const std::string& line = g_Console[0];
    // rfind from position 0 tests for a prefix. The source line number after it is left unchecked,
    // so edits to that file do not break the test.
    EXPECT_EQ(line.rfind("FMOD error in Runtime/Audio/mixer/AudioMixerMemory line ", 0), 0u) << line;
    EXPECT_NE(line.find(std::string(": code=") + FMOD_ErrorString(FMOD_ERR_INVALID_PARAM) + " (37)\n"),
              std::string::npos)
        << line;
    EXPECT_EQ(log.Count(), 0u) << "not through the central log";
    EXPECT_NEAR(memory->groups[kMusic].vuFader.targetGain, 1.0f, 1e-3f) << "the rest applied";
}

TEST_F(AudioMixerTest, DamagedConstantsAreRefusedWithoutAReadOutsideThem)
{
    const std::vector<uint8_t> valid = MakeMixerConstant(DuckingMixerSpec());
    // The undamaged blob has to pass first, so that each refusal below is down to the damage
    // alone.
    EXPECT_TRUE(CheckAudioMixerConstant(valid.data(), valid.size()));
    for (MixerDamage damage : {MixerDamage::kOffsetPastEnd, MixerDamage::kNegativeOffset,
                               MixerDamage::kCountBeyondBytes, MixerDamage::kUnterminatedName,
                               MixerDamage::kParameterIndexTooHigh, MixerDamage::kBindingIndexTooHigh,
                               MixerDamage::kParentLoop})
    {
        const std::vector<uint8_t> bad = DamageMixerConstant(valid, damage);
        EXPECT_FALSE(CheckAudioMixerConstant(bad.data(), bad.size())) << int(damage);
        // Create must refuse by itself, without relying on the caller to have run the check.
        EXPECT_EQ(AudioMixerMemory::Create(reinterpret_cast<const AudioMixerConstant*>(bad.data()), bad.size(),
                                           m_Kit->system, m_Allocator, 0, false),
                  nullptr);
    }
    // Every cut of the blob, each in storage of exactly its size.
    for (size_t size = 0; size < valid.size(); ++size)
    {
        std::vector<uint8_t> cut(valid.begin(), valid.begin() + std::ptrdiff_t(size));
        // With no spare capacity behind the cut, a read past its end leaves the allocation, where
        // a memory checker can notice it.
        cut.shrink_to_fit();
        EXPECT_FALSE(CheckAudioMixerConstant(cut.data(), cut.size())) << size;
    }
}

// ---- the asset side, on the manager's own kit ----------------------------------------------------
class AudioMixerAssetTest : public AudioMixerTest
{
protected:
    void SetUp() override
    {
        AudioMixerTest::SetUp();
        // Runs after the base set-up and gives the mixers made by Make a loaded manager to work
        // with.
        Manager(true);
    }
    void TearDown() override
    {
        // The mixers are destroyed while the manager still exists; the base TearDown comes after.
        m_Mixers.clear();
        AudioMixerTest::TearDown();
    }
    AudioMixer& Make(const MixerConstantSpec& spec, const char* name = "Mixer")
    {
        // The mixer is handed a pointer into this blob, so the blob is kept for the fixture's
        // whole life.
        m_Blobs.push_back(std::make_unique<std::vector<uint8_t>>(MakeMixerConstant(spec)));
        m_Mixers.push_back(std::make_unique<AudioMixer>(name, m_Blobs.back()->data(), m_Blobs.back()->size()));
        // The mixer lives on the heap, so the reference stays valid when further Make calls grow
        // the vector.
        return *m_Mixers.back();
    }
    std::string GroupName(FMOD::ChannelGroup* group)
    {
        char name[64] = {};
        // A null group gives an empty name, so a failed lookup shows as a mismatch instead of a
        // crash.
        if (group)
            group->getName(name, sizeof(name));
        return name;
    }

    // Declared before m_Mixers, so members are destroyed in the order mixers first, blobs after.
    std::vector<std::unique_ptr<std::vector<uint8_t>>> m_Blobs;
    std::vector<std::unique_ptr<AudioMixer>> m_Mixers;
};

TEST_F(AudioMixerAssetTest, SoloingAGroupMutesAllButItsSubtreeAndItsAncestorsStillCarryIt)
{
    MixerConstantSpec spec = RecordingSpec();
    spec.groups[kMusic].solo = true;
    AudioMixer& mixer = Make(spec);
    EXPECT_EQ(GroupName(mixer.GetGroupChannelGroup(MixerGroupGUID(kMusic))), "Music");
    // Solo on Music counts as mute for every group outside its subtree, and a muted group hands
    // out the mute group for new channels.
    EXPECT_EQ(GroupName(mixer.GetGroupChannelGroup(MixerGroupGUID(kVoice))), "MuteGroup");
    EXPECT_EQ(GroupName(mixer.GetGroupChannelGroup(MixerGroupGUID(kMaster))), "MuteGroup");
    EXPECT_EQ(mixer.GetGroupChannelGroup(MixerGroupGUID(9)), nullptr) << "not in the constant";
    AudioMixerMemory& runtime = *mixer.GetRuntime();
    // Starts true, so a getMute that wrote nothing could not pass. Muting the master's kit group
    // itself would silence Music, whose signal runs through it.
    bool muted = true;
    runtime.groups[kMaster].channelGroup->getMute(&muted);
    EXPECT_FALSE(muted) << "the master's kit group carries Music";
    // Index 3 is the recorder. A plug-in learns of the mute through its state's flags.
    EXPECT_TRUE(StateOf(runtime.effects[3].dsp).flags & kAudioEffectStateMuted) << "the plug-in on Voice";

    MixerConstantSpec muting = DuckingMixerSpec();
    muting.groups[kMusic].mute = true;
    AudioMixer& second = Make(muting, "Second");
    EXPECT_EQ(GroupName(second.GetGroupChannelGroup(MixerGroupGUID(kMusic))), "MuteGroup");
    // Unlike solo, a mute on Music leaves its sibling untouched.
    EXPECT_EQ(GroupName(second.GetGroupChannelGroup(MixerGroupGUID(kVoice))), "Voice");
}

TEST_F(AudioMixerAssetTest, ADamagedConstantSaysMixerIsNotInitializedOnce)
{
    const std::vector<uint8_t> bad = DamageMixerConstant(MakeMixerConstant(DuckingMixerSpec()), MixerDamage::kOffsetPastEnd);
    // Local rather than from Make, so it is gone before the fixture's TearDown; bad is declared
    // earlier and outlives it.
    AudioMixer mixer("Broken", bad.data(), bad.size());
    // Capturing starts only after construction, so the expected message must come from using the
    // mixer, not from making it.
    LogCapture log;
    for (int frame = 0; frame < 3; ++frame)
        m_Manager->Update();
    EXPECT_EQ(mixer.GetGroupChannelGroup(MixerGroupGUID(kMusic)), nullptr);
    mixer.UpdateOutputRouting();
    // Three frames, a lookup and a routing update together may log the message only once.
    EXPECT_EQ(log.Get(), std::vector<std::string>{"Mixer is not initialized"});
}

TEST_F(AudioMixerAssetTest, OutputsRouteToAnotherMixersGroupOrFallBackToTheDevice)
{
    AudioMixer& top = Make(DuckingMixerSpec(), "Top");
    AudioMixer& below = Make(DuckingMixerSpec(), "Below");
    below.SetSuspension(true, -80.0f);
    top.SetSuspension(true, -80.0f);
    below.SetOutputGroup(&top, MixerGroupGUID(kVoice));
    below.UpdateOutputRouting();
    FMOD::ChannelGroup* parent = nullptr;
    below.GetRuntime()->groups[kMaster].channelGroup->getParentGroup(&parent);
    // Below's master kit group now hangs under Top's Voice, so everything Below plays passes
    // through Top's tree.
    EXPECT_EQ(parent, top.GetRuntime()->groups[kVoice].channelGroup);

    // Both start asleep; a play into the lower one wakes the chain.
    m_Manager->Update();
    // Called on the lower mixer only; Top has to wake because the call follows the output on to
    // the next mixer.
    below.WakeChain();
    for (AudioMixer* mixer : {&below, &top})
    {
        FMOD::DSP* head = nullptr;
        mixer->GetRuntime()->groups[kMaster].channelGroup->getDSPHead(&head);
        bool active = false;
        head->getActive(&active);
        EXPECT_TRUE(active) << mixer->GetName();
    }

    // Outputs that lead round in a loop wake each mixer once and stop.
    top.SetOutputGroup(&below, MixerGroupGUID(kMusic));
    below.WakeChain();
    // The loop is undone before the routing is updated again below.
    top.SetOutputGroup(nullptr, MixerGroupGUID(0));

    LogCapture log;
    // Top has no group 9, so the output names a valid mixer but an unknown group, and the master
    // must move from Top's Voice to the manager's own group.
    below.SetOutputGroup(&top, MixerGroupGUID(9));
    below.UpdateOutputRouting();
    below.GetRuntime()->groups[kMaster].channelGroup->getParentGroup(&parent);
    EXPECT_EQ(parent, m_Manager->GetChannelGroup_FX_UseVolume());
    EXPECT_TRUE(log.Contains("Invalid AudioMixerGroup output for mixer: Below, routing directly to device output."));
}
} // namespace

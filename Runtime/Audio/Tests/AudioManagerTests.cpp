// AudioManager: the settings with their defaults, clamps and transfer; the kit's set-up on
// the no-sound and WAV-file outputs; resets, pause accounting, scheduled starts, the device
// and configuration notifications, the master DSP and the kit-error forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Audio/AudioKitError.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/Tests/AudioTestKit.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"

namespace
{
using namespace transfertest;

// Builds managers through the object system and owns them. Each new one takes the context's
// manager slot, so code that looks the manager up finds the latest; all that remain in the list
// are deleted in TearDown.
class AudioManagerTest : public AudioKitTestBase
{
protected:
    void SetUp() override
    {
        AudioKitTestBase::SetUp();
        CleanupObjectStatics();
        InitializeObjectStatics();
        RegisterClass_AudioManager();
        Object::BuildDerivationTable();
    }
    void TearDown() override
    {
        // The slot is emptied before the deletes, so no lookup can return a manager that is
        // already gone.
        SetManagerByIndex(ManagerContext::kAudioManager, nullptr);
        for (AudioManager* manager : m_Managers)
            DeleteObject(manager);
        // The object statics are torn down only after the managers, which are objects themselves,
        // and are set up again for whichever test comes next.
        CleanupObjectStatics();
        InitializeObjectStatics();
        AudioKitTestBase::TearDown();
    }
    AudioManager& Make()
    {
        auto* manager = static_cast<AudioManager*>(
            Object::Produce(ClassID(AudioManager), 0, kMemBaseObject, kCreateObjectDefault));
        manager->Reset();
        m_Managers.push_back(manager);
        SetManagerByIndex(ManagerContext::kAudioManager, manager);
        return *manager;
    }
    /// Loaded with the settings: clamped, then applied.
    AudioManager& Load(const AudioManager::OutputConfiguration& configuration = {})
    {
        // The order matters: AwakeAfterLoad builds the kit from the requested configuration, so
        // that has to be in place first.
        AudioManager& manager = Make();
        manager.SetRequestedConfiguration(configuration);
        manager.AwakeAfterLoad(0);
        return manager;
    }
    // Owns its managers. A test that deletes one itself must also take it out of here, or TearDown
    // would delete it again.
    std::vector<AudioManager*> m_Managers;
};

TEST_F(AudioManagerTest, SettingsHaveTheirDefaultsAndClamps)
{
    AudioManager& manager = Make();
    EXPECT_FLOAT_EQ(manager.GetVolume(), 1.0f);
    EXPECT_FLOAT_EQ(manager.GetRolloffScale(), 1.0f);
    EXPECT_FLOAT_EQ(manager.GetDopplerFactor(), 1.0f);
    EXPECT_EQ(manager.GetRequestedConfiguration(), AudioManager::OutputConfiguration());
    EXPECT_EQ(manager.GetRequestedConfiguration().virtualVoiceCount, 512);
    EXPECT_EQ(manager.GetRequestedConfiguration().realVoiceCount, 32);
    EXPECT_FALSE(manager.IsAudioDisabled());

    // Each row is speaker mode, sample rate, buffer size, virtual voices and real voices. Together
    // the rows step just past the limits: a mode of 0 becomes 1 and 8 becomes 7, a rate of 96001
    // becomes 96000, a buffer of 8193 becomes 8192, virtual voices stay within 1 to 4095 and real
    // voices within 1 to 255. Zero is kept for the rate and the buffer size.
    const struct
    {
        AudioManager::OutputConfiguration in, out;
    } cases[] = {
        {{2, 0, 0, 5000, 0}, {2, 0, 0, 4095, 1}},
        {{0, -5, -1, 0, 256}, {1, 0, 0, 1, 255}},
        {{8, 96001, 8193, 4096, 255}, {7, 96000, 8192, 4095, 255}},
    };
    for (const auto& c : cases)
    {
        manager.SetRequestedConfiguration(c.in);
        EXPECT_EQ(manager.GetRequestedConfiguration(), c.out);
    }
    manager.SetVolume(1.5f);
    EXPECT_FLOAT_EQ(manager.GetVolume(), 1.0f);
    manager.SetVolume(-1.0f);
    EXPECT_FLOAT_EQ(manager.GetVolume(), 0.0f);
}

TEST_F(AudioManagerTest, SettingsTransferInTheirOrderInEveryKind)
{
    AudioManager& written = Make();
    // The voice counts and the volume differ from the defaults, so the scratch manager starts with
    // other values and a field left out of the transfer cannot match by chance.
    written.SetRequestedConfiguration({5, 44100, 1024, 100, 16});
    written.SetVolume(0.5f);
    AudioManager& scratch = Make();
    ExpectByteExactRoundTrips(written, scratch);

    const TypeTree tree = TreeOf(written, "AudioManager");
    // Only nodes at level 1 are collected, the manager's direct fields; the root above them and
    // the parts of the string below them are left out.
    std::vector<std::string> names;
    for (const TypeTreeNode& node : tree.GetNodes())
        if (node.m_Level == 1)
            names.push_back(tree.GetString(node.m_NameStrOffset));
    // These are the stored names in stored order, some of them with spaces. Renaming or moving one
    // changes the serialized form, even if the member in the class stays the same.
    const std::vector<std::string> expected = {"m_Volume",        "Rolloff Scale",       "Doppler Factor",
                                               "Default Speaker Mode", "m_SampleRate", "m_DSPBufferSize",
                                               "m_VirtualVoiceCount", "m_RealVoiceCount", "m_SpatializerPlugin",
                                               "m_DisableAudio"};
    EXPECT_EQ(names, expected);
    const Bytes bytes = Write(written);
    // 12 + 20 + 4 + 4 = 40 bytes: the empty string is only its 4-byte length, and the bool is
    // padded to 4.
    EXPECT_EQ(bytes.size(), 3 * 4 + 5 * 4 + 4 + 4u) << "floats, ints, an empty string, an aligned bool";
}

TEST_F(AudioManagerTest, NoDriverSelectsTheNoSoundOutputAndBuildsTheGroupTree)
{
    AudioManager& manager = Load();
    FMOD::System* system = manager.GetFMODSystem();
    ASSERT_NE(system, nullptr);
    // Starts as a value other than the expected one, so a getOutput that wrote nothing could not
    // pass.
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
    system->getOutput(&output);
    EXPECT_EQ(output, FMOD_OUTPUTTYPE_NOSOUND);
    ASSERT_NE(manager.GetSoundManager(), nullptr);
    EXPECT_EQ(GetSoundManager(), manager.GetSoundManager());

    FMOD::ChannelGroup* master = manager.GetChannelGroup_FMODMaster();
    auto nameOf = [](FMOD::ChannelGroup* group) {
        char name[64] = {};
        group->getName(name, sizeof(name));
        return std::string(name);
    };
    // Lists the direct children only, in the kit's order, so each level of the tree is compared
    // separately.
    auto children = [&](FMOD::ChannelGroup* group) {
        std::vector<std::string> names;
        int count = 0;
        group->getNumGroups(&count);
        for (int i = 0; i < count; ++i)
        {
            FMOD::ChannelGroup* child = nullptr;
            group->getGroup(i, &child);
            names.push_back(nameOf(child));
        }
        return names;
    };
    // Each UseVol group hangs below its IgnoreVol group, so a volume set on the lower one leaves
    // what plays directly in the upper one untouched.
    EXPECT_EQ(children(master), (std::vector<std::string>{"FX_IgnoreVol", "NoFX_IgnoreVol"}));
    EXPECT_EQ(children(manager.GetChannelGroup_FX_IgnoreVolume()), std::vector<std::string>{"FX_UseVol"});
    EXPECT_EQ(children(manager.GetChannelGroup_NoFX_IgnoreVolume()), std::vector<std::string>{"NoFX_UseVol"});

    // The master DSP heads the master group and advances the host clock by every block.
    ASSERT_NE(manager.GetMasterDSP(), nullptr);
    char name[32] = {};
    manager.GetMasterDSP()->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "MasterDSP");
    const uint64_t before = GetAudioHostClock().tick.load();
    Advance(0.1);
    manager.Update();
    EXPECT_GT(manager.GetDSPClock(), 0u);
    // The host clock outlives a manager and may already have run, so its gain is compared. The kit
    // system is new and counts from 0, so its whole clock equals that gain.
    EXPECT_EQ(GetAudioHostClock().tick.load() - before, manager.GetDSPClock());
    EXPECT_EQ(GetAudioHostClock().flags & 1u, 1u);
}

TEST_F(AudioManagerTest, SpeakerModeFollowsTheDriverUnlessMatrixStereo)
{
    AudioKitSetOutputFile((m_Folder / "out.wav").string().c_str());
    const struct
    {
        int requested, active;
    } cases[] = {{6, 2}, {7, 7}, {1, 1}};
    // A request of 6 comes out as 2, yet 7 stays 7 although it is the larger number, so the result
    // is not simply the smaller of two modes.
    for (const auto& c : cases)
    {
        AudioManager::OutputConfiguration configuration;
        configuration.speakerMode = c.requested;
        AudioManager& manager = Load(configuration);
        ASSERT_NE(manager.GetFMODSystem(), nullptr);
        EXPECT_EQ(manager.GetActiveConfiguration().speakerMode, c.active) << c.requested;
        DeleteObject(&manager);
        // The manager was deleted just above so that the next case starts on a fresh kit; its
        // pointer has to leave the list as well.
        m_Managers.pop_back();
    }
}

TEST_F(AudioManagerTest, ARateOfZeroOrOneTheKitRefusesUsesTheKitsRate)
{
    // 0 asks for no particular rate. 5000 passes the clamp, which allows 0 to 96000, so it is the
    // kit that turns it down; both end at 48000. 44100 is accepted as asked.
    for (int rate : {0, 5000, 44100})
    {
        AudioManager::OutputConfiguration configuration;
        configuration.sampleRate = rate;
        AudioManager& manager = Load(configuration);
        int kitRate = 0;
        manager.GetFMODSystem()->getSoftwareFormat(&kitRate, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(kitRate, rate == 44100 ? 44100 : 48000) << rate;
        DeleteObject(&manager);
        m_Managers.pop_back();
    }
}

TEST_F(AudioManagerTest, DisabledAudioCreatesNoSystemAndIgnoresEverything)
{
    AudioManager& manager = Make();
    // Set before the load, since the load is where the kit system would be created.
    manager.SetDisableAudio(true);
    manager.AwakeAfterLoad(0);
    EXPECT_EQ(manager.GetFMODSystem(), nullptr);
    EXPECT_EQ(manager.GetDSPClock(), 0u);
    // None of these calls has a kit system to work with, so each must return without using one.
    // The pause must not record a start tick either.
    manager.Update();
    manager.FixedUpdate();
    manager.SetPause(true);
    EXPECT_EQ(manager.GetPauseStartTick(), 0u);
    manager.UpdateListener({1, 2, 3}, {}, {0, 1, 0}, {0, 0, 1});
    EXPECT_EQ(GetSoundManager(), nullptr);
}

TEST_F(AudioManagerTest, AChangeOnlyInRealVoicesResetsEverything)
{
    AudioManager& manager = Load();
    AudioManager::OutputConfiguration configuration;
    configuration.realVoiceCount = 16;
    manager.SetRequestedConfiguration(configuration);
    // A second load on the same manager, with only the real voices changed from the defaults. This
    // must rebuild as fully as any other change.
    manager.AwakeAfterLoad(0);
    EXPECT_EQ(manager.GetActiveConfiguration().realVoiceCount, 16);
    int software = 0;
    // Asks the kit itself, so the new count has been applied and not merely stored in the active
    // configuration.
    manager.GetFMODSystem()->getSoftwareChannels(&software);
    EXPECT_EQ(software, 16);
    EXPECT_NE(manager.GetChannelGroup_FX_UseVolume(), nullptr);
}

TEST_F(AudioManagerTest, ScheduledStartsLandOnTheirTicks)
{
    // A positive time is absolute: 2.0 × 48000 = 96000, plus the third argument, 4800, gives
    // 100800, and the current clock of 999 plays no part. A negative time is a delay from now: 0.5
    // × 48000 = 24000 plus the clock of 5000 gives 29000, and the 4800 plays no part.
    EXPECT_EQ(AudioManager::ScheduledStartTick(2.0, 48000, 4800, 999), 100800u);
    EXPECT_EQ(AudioManager::ScheduledStartTick(-0.5, 48000, 4800, 5000), 29000u);

    AudioManager& manager = Load();
    const std::string path = WriteWavFile("tone.wav", 4800);
    StreamedResource resource;
    resource.m_Source = path.c_str();
    // The sound loads without blocking, so time is advanced and the manager updated before a
    // channel is asked for.
    SoundHandle handle = manager.GetSoundManager()->GetHandle(resource, -1, FMOD_NONBLOCKING | FMOD_CREATESAMPLE,
                                                              0, nullptr, false);
    Advance(0.1);
    manager.Update();
    AudioScheduledStart scheduled;
    scheduled.channel = handle.CreateChannel(true);
    ASSERT_TRUE(scheduled.channel.IsValid());
    manager.ScheduleSource(scheduled, -0.5);
    // Read right before the start, because a relative start is counted from the clock at that
    // moment.
    const uint64_t clock = manager.GetDSPClock();
    manager.StartScheduledSources();
    EXPECT_TRUE(scheduled.hasScheduledStartDelay);
    // Once started the source is off the manager's list, so a later call does not start it again.
    EXPECT_FALSE(scheduled.node.IsInList());
    unsigned int hi = 0, lo = 0;
    scheduled.channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    // The kit splits the 64-bit tick into two halves. The upper one is widened before the shift,
    // since shifting a 32-bit value by 32 is undefined. The 24000 is half a second at 48000.
    EXPECT_EQ((uint64_t(hi) << 32) | lo, clock + 24000);
    scheduled.channel->Stop();
}

// The manager's pause and the listener's pause share one start tick. The first of them records it,
// the last to end adds the elapsed ticks, and repeated calls in between or afterwards change
// nothing.
TEST_F(AudioManagerTest, PausingTwiceRecordsOnceAndResumingAddsOnce)
{
    AudioManager& manager = Load();
    // The clock has to leave 0 first, because a start tick of 0 stands for not being paused.
    Advance(0.1);
    manager.Update();
    manager.SetPause(true);
    const uint64_t start = manager.GetPauseStartTick();
    EXPECT_GT(start, 0u);
    Advance(0.1);
    manager.Update();
    manager.SetListenerPause(true);
    manager.SetPause(true);
    // The clock has moved on since the first pause, so recording a second time would show as a
    // later tick.
    EXPECT_EQ(manager.GetPauseStartTick(), start);
    EXPECT_TRUE(manager.ShouldPause(true));
    manager.SetPause(false);
    // Only the listener pause is left here. An argument of true asks on behalf of something that
    // ignores it, so that answer is now false.
    EXPECT_TRUE(manager.ShouldPause(false));
    EXPECT_FALSE(manager.ShouldPause(true));
    EXPECT_EQ(manager.GetPausedTicks(), 0u) << "the listener pause still holds";
    manager.SetListenerPause(false);
    // The whole stretch from the first pause to the last resume is counted once, although two
    // pauses overlapped in it.
    EXPECT_EQ(manager.GetPausedTicks(), manager.GetDSPClock() - start);
    EXPECT_EQ(manager.GetPauseStartTick(), 0u);
    manager.SetListenerPause(false);
    EXPECT_EQ(manager.GetPausedTicks(), manager.GetDSPClock() - start);
}

TEST_F(AudioManagerTest, KitErrorsReadWithTheKitsText)
{
    AudioManager& manager = Make();
    LogCapture log;
    EXPECT_TRUE(manager.CheckResult(FMOD_OK, "FMOD failed to initialize ... "));
    EXPECT_FALSE(manager.CheckResult(FMOD_ERR_FILE_NOTFOUND, "FMOD failed to initialize ... "));
    EXPECT_EQ(manager.GetLastErrorCode(), FMOD_ERR_FILE_NOTFOUND);
    EXPECT_EQ(manager.GetLastErrorString(), "File not found.");
    // A code without a text of its own still gives a readable message, and the call fails in the
    // same way.
    EXPECT_FALSE(manager.CheckResult(120, "FMOD failed to set speaker mode ... "));
    EXPECT_EQ(manager.GetLastErrorString(), "Unknown error.");
    // The other form of report: the place comes first, then the failed expression, and the kit's
    // text in brackets.
    ReportAudioKitError(96, "Runtime/Audio/AudioManager", 7, "m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL)");
    const std::vector<std::string> expected = {
        "FMOD failed to initialize ... File not found.", "FMOD failed to set speaker mode ... Unknown error.",
        "Runtime/Audio/AudioManager(7) : Error executing m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL) "
        "(Unknown error.)"};
    // The comparison covers the whole log, so it also shows that the FMOD_OK check wrote nothing.
    EXPECT_EQ(log.Get(), expected);
}

TEST(AudioSmoothing, TheCoefficientReachesTheFractionAfterTheSamples)
{
    // With no samples, or fewer, to spread the change over, the coefficient is 1 and the target is
    // reached at once.
    EXPECT_FLOAT_EQ(ComputeSmoothingCoefficient(0.5f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(ComputeSmoothingCoefficient(0.5f, -3.0f), 1.0f);
    EXPECT_FLOAT_EQ(ComputeSmoothingCoefficient(0.5f, 1.0f), 0.5f);
    const float c = ComputeSmoothingCoefficient(0.9f, 100.0f);
    // Each step closes a share c of the gap, so (1 - c)^n of it is left after n steps. For 0.9 in
    // 100 samples that has to be 0.1, which makes c about 0.0228. The check is done in double so
    // that the power adds no rounding of its own.
    EXPECT_NEAR(1.0 - std::pow(1.0 - double(c), 100.0), 0.9, 1e-4);
}

TEST_F(AudioManagerTest, TheMasterDSPCopiesWhatFitsAndSilencesTheRest)
{
    AudioHostClock clock;
    AudioEffectState state{};
    // A clock of the test's own, so the shared one does not move and the tick can be checked as an
    // exact number.
    state.hostClock = &clock;
    const float in[] = {1, 2, 3, 4, 5, 6};  // 2 frames of 3 channels
    float out[8];
    // 9 appears nowhere in the input, so an untouched sample can be told from a copied or silenced
    // one.
    std::fill(std::begin(out), std::end(out), 9.0f);
    EXPECT_EQ(AudioManager::MasterDSPProcess(&state, const_cast<float*>(in), out, 2, 3, 2), 0);
    // Going from 3 channels to 2 drops the third of each frame, so 3 and 6 are missing. The second
    // frame is still read from sample 3 on, by the input's stride.
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 2, 4, 5}));
    EXPECT_FLOAT_EQ(out[4], 9.0f) << "nothing past the output block";
    // The same data is now read as mono: its first two samples are the two frames, each lands in
    // the first of 4 channels, and the other three are set to 0.
    AudioManager::MasterDSPProcess(&state, const_cast<float*>(in), out, 2, 1, 4);
    EXPECT_EQ(std::vector<float>(out, out + 8), (std::vector<float>{1, 0, 0, 0, 2, 0, 0, 0}));
    // Two calls of 2 frames each: the clock counts frames, whatever the number of channels.
    EXPECT_EQ(clock.tick.load(), 4u);
}

TEST_F(AudioManagerTest, TheModuleForwardsItsSlotsToTheManager)
{
    AudioManager& manager = Load();
    // The module is not given the manager; it finds it through the context slot that Load has
    // filled.
    AudioModule module;
    Advance(0.1);
    module.Update();
    EXPECT_GT(manager.GetDSPClock(), 0u);
    module.SetPause(true);
    EXPECT_TRUE(manager.ShouldPause(true));
    module.SetPause(false);
    module.SetListenerPause(true);
    EXPECT_TRUE(manager.ShouldPause(false));
    module.SetListenerPause(false);
    manager.SetVolume(0.25f);
    // The volume lands on the UseVol group alone. getVolume gives a group's own value, so the 1
    // read from the parent shows that the setting was not applied there.
    module.ApplySettings(0);
    float volume = 0;
    manager.GetChannelGroup_FX_UseVolume()->getVolume(&volume);
    EXPECT_FLOAT_EQ(volume, 0.25f);
    manager.GetChannelGroup_FX_IgnoreVolume()->getVolume(&volume);
    EXPECT_FLOAT_EQ(volume, 1.0f);
}
} // namespace

// The effect interface's adapter and registry: the kit description built from a definition,
// the forwarded callbacks and their results, the side-chain buffer's zeroing, the registry's
// refresh from the native plug-in table, the spatializer lookup and the master unit's clock.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Runtime/Audio/Tests/AudioEffectTest.h"

namespace
{
using testplugins::Definition;
using testplugins::GetCounts;
using testplugins::Published;

using AudioEffectAdapterTest = AudioEffectTest;

// The entry is built from a definition on the stack, and a unit made from it is compared with that
// definition field by field. The kit's description comes from the entry's copies, while the state
// carries the caller's own pointers for the side chain and the effect data.
TEST_F(AudioEffectAdapterTest, TheKitDescriptionAndTheStateComeFromTheDefinition)
{
    AudioEffectParameterDefinition parameters[2] = {
        {"Gain", "dB", "How loud", -80, 20, -3, 1, 1, 0},
        {"Width", "%", nullptr, 0, 1, 0.5f, 100, 1, 0},
    };
    AudioEffectDefinition definition = Definition("Tester", kAudioEffectSideChainTarget, 2, parameters);
    AudioEffectDefinitionEntry entry;
    entry.Init(definition, false);
    // Changed after Init and before CreateDSP, so the minimum of -80 expected below can only come
    // from a copy taken in Init.
    parameters[0].min = 99; // the wrapper keeps its own copy
    float sideChain[8] = {};
    int effectData = 0;
    FMOD::DSP* dsp = entry.CreateDSP(m_Kit->system, &effectData, sideChain);
    ASSERT_NE(dsp, nullptr);
    const FMOD_DSP_DESCRIPTION& description = Unit(dsp).desc;
    EXPECT_STREQ(description.name, "Tester");
    ASSERT_EQ(description.numparameters, 2);
    const FMOD_DSP_PARAMETERDESC& gain = description.paramdesc[0];
    EXPECT_STREQ(gain.name, "Gain");
    EXPECT_STREQ(gain.label, "dB");
    EXPECT_STREQ(gain.description, "How loud");
    EXPECT_NE(gain.description, parameters[0].description) << "a copy of the text";
    EXPECT_EQ(gain.min, -80.0f);
    EXPECT_EQ(gain.max, 20.0f);
    EXPECT_EQ(gain.defaultval, -3.0f);
    // The second parameter has a null description; the kit is handed an empty string instead, so
    // whoever reads the text needs no null check.
    EXPECT_STREQ(description.paramdesc[1].description, "");

    const AudioEffectState& state = State(dsp);
    // The size and the version that a plug-in reads from its state are written as literals, so a
    // change to either fails here instead of going unnoticed.
    EXPECT_EQ(state.structSize, 80u);
    EXPECT_EQ(state.hostAPIVersion, 0x10300u);
    EXPECT_EQ(state.flags & kAudioEffectStateSideChainTarget, kAudioEffectStateSideChainTarget);
    // The bus and the effect data are passed through by address, not copied. The sends and the
    // effect must see the same memory, so the caller has to keep both alive as long as the unit.
    EXPECT_EQ(state.sideChainBuffer, sideChain);
    EXPECT_EQ(state.effectData, &effectData);
    EXPECT_EQ(state.hostClock, &GetAudioHostClock());
    EXPECT_EQ(GetCounts().create, 1);
    // The unit is released before its entry, and the count is read between the two, so the one
    // release is the unit's own and not something Destroy did.
    dsp->release();
    EXPECT_EQ(GetCounts().release, 1);
    entry.Destroy();
}

// A process callback that fails: any non-zero answer will do, and it touches neither buffer.
int AnswerOne(AudioEffectState*, float*, float*, unsigned, int, int)
{
    return 1;
}
int ParameterAnswerOne(AudioEffectState*, int, float)
{
    return 1;
}

// Two effects at opposite ends: one leaves its callbacks null, which must count as success, and
// one answers 1 from them, which must come out as a kit error. The same block and the same
// parameter go through both.
TEST_F(AudioEffectAdapterTest, CallbackResultsReachTheKit)
{
    AudioEffectParameterDefinition parameter = {"Level", "dB", "", -80, 0, 0, 1, 1, 0};
    AudioEffectDefinition silent = Definition("Silent", 0, 1, &parameter);
    // Without a create callback CreateDSP must still return a unit, and releasing that unit must
    // cope with the missing release callback.
    silent.create = silent.release = nullptr;
    silent.setFloatParameter = nullptr;
    AudioEffectDefinition failing = Definition("Failing", 0, 1, &parameter);
    failing.process = &AnswerOne;
    failing.setFloatParameter = &ParameterAnswerOne;
    AudioEffectDefinitionEntry silentEntry, failingEntry;
    silentEntry.Init(silent, false);
    failingEntry.Init(failing, false);
    FMOD::DSP* quiet = silentEntry.CreateDSP(m_Kit->system, nullptr, nullptr);
    FMOD::DSP* loud = failingEntry.CreateDSP(m_Kit->system, nullptr, nullptr);
    ASSERT_TRUE(quiet && loud);

    // No process callback: success, and the out buffer keeps what the kit put there.
    float in[4] = {1, 2, 3, 4}, out[4] = {7, 7, 7, 7};
    EXPECT_EQ(Read(quiet, in, out, 2, 2), FMOD_OK);
    EXPECT_EQ(std::vector<float>(out, out + 4), std::vector<float>(4, 7.0f));
    // A missing parameter callback is no error either: the value is accepted and the kit hears
    // FMOD_OK.
    EXPECT_EQ(quiet->setParameter(0, 1.0f), FMOD_OK);

    // The plug-in's 1 is not passed on as a kit code; a non-zero answer from process or from the
    // parameter callback becomes FMOD_ERR_UNSUPPORTED.
    EXPECT_EQ(Read(loud, in, out, 2, 2), FMOD_ERR_UNSUPPORTED);
    EXPECT_EQ(loud->setParameter(0, 1.0f), FMOD_ERR_UNSUPPORTED);
    EXPECT_STREQ(FMOD_ErrorString(FMOD_ERR_UNSUPPORTED),
                 "A command issued was not supported by this object.  Possibly a plugin without certain callbacks "
                 "specified. ");

    // A unit whose user data is gone answers 36 and calls nothing.
    AudioEffectState& state = State(loud);
    // The state was fetched beforehand because State() reads it through this same user data and
    // would have nothing to return afterwards.
    loud->setUserData(nullptr);
    // AnswerOne would have led to FMOD_ERR_UNSUPPORTED, so the different code also shows that the
    // callback was not reached.
    EXPECT_EQ(Read(loud, in, out, 2, 2), FMOD_ERR_INVALID_HANDLE);
    EXPECT_STREQ(FMOD_ErrorString(FMOD_ERR_INVALID_HANDLE), "An invalid object handle was used. ");
    // Put back before the release, so the unit is released with the state it was created with.
    loud->setUserData(&state);

    quiet->release();
    loud->release();
    silentEntry.Destroy();
    failingEntry.Destroy();
}

// Holds one block of 2 frames by 2 channels. It is a global because the process callback is a
// plain function pointer and cannot capture anything.
float g_SideChainSeen[4];
// Keeps what the effect finds in the side chain on entry, then overwrites it with 0.25. The buffer
// afterwards tells whether the adapter cleared it after the callback: 0 if it did, 0.25 if it did
// not.
int RecordSideChain(AudioEffectState* state, float*, float*, unsigned, int, int)
{
    std::memcpy(g_SideChainSeen, state->sideChainBuffer, sizeof(g_SideChainSeen));
    std::fill(state->sideChainBuffer, state->sideChainBuffer + 4, 0.25f);
    return 0;
}

// A block counts as following when its tick is the previous tick plus the frames of a block, here
// 2. From 1000 the next is 1002, so that block hears the sends; 1010 is not 1004, so what was
// gathered during the gap is dropped.
TEST_F(AudioEffectAdapterTest, ASideChainStartsFromSilenceUnlessItsBlockFollowsThePreviousOne)
{
    AudioEffectDefinition target = Definition("Target", kAudioEffectSideChainTarget);
    target.process = &RecordSideChain;
    AudioEffectDefinitionEntry entry;
    entry.Init(target, false);
    float bus[4] = {};
    FMOD::DSP* dsp = entry.CreateDSP(m_Kit->system, nullptr, bus);
    ASSERT_NE(dsp, nullptr);
    AudioHostClock& clock = GetAudioHostClock();
    // The host clock is shared by the whole process, so its tick is remembered here and restored
    // at the end for the tests that follow.
    const uint64_t start = clock.tick.load();
    float in[4] = {}, out[4] = {};
    // Plays one block at the given tick and returns what the effect saw. The clock and the bus are
    // set before the read, because the adapter looks at both during it.
    auto block = [&](uint64_t tick) {
        clock.tick.store(tick);
        std::fill(std::begin(bus), std::end(bus), 0.5f); // what the sends wrote meanwhile
        Read(dsp, in, out, 2, 2);
        return std::vector<float>(g_SideChainSeen, g_SideChainSeen + 4);
    };
    const std::vector<float> heard(4, 0.5f), cleared(4, 0.0f), written(4, 0.25f);
    EXPECT_EQ(block(start + 1000), cleared) << "the first block";
    // The buffer is cleared once per block, either before the effect or after it. Here it was
    // cleared before, so the effect's own 0.25 is still there.
    EXPECT_EQ(std::vector<float>(bus, bus + 4), written) << "zeroed before, so not after";
    EXPECT_EQ(block(start + 1002), heard) << "exactly one block behind";
    EXPECT_EQ(std::vector<float>(bus, bus + 4), cleared) << "cleared after the block";
    EXPECT_EQ(block(start + 1010), cleared) << "after a pause";
    clock.tick.store(start);
    dsp->release();
    entry.Destroy();
}

// Three definitions under two names are published by two plug-ins, then withdrawn one at a time.
// An entry lives as long as some plug-in publishes its name, and when it goes it takes its units
// with it.
TEST_F(AudioEffectAdapterTest, TheRegistryKeepsOneEntryPerNameAndReleasesWhatIsNoLongerPublished)
{
    AudioManager& manager = Manager();
    AudioEffectDefinition echo = Definition("Echo"), echoAgain = Definition("Echo"), chorus = Definition("Chorus");
    Published(0) = {&echo, &chorus};
    Published(1) = {&echoAgain};
    int count = 0;
    AudioEffectDefinitionEntry* entries = GetAudioEffectDefinitions(count);
    ASSERT_EQ(count, 2);
    // Entries stand in the order in which their names are first met, going through plug-in 0 and
    // then plug-in 1.
    EXPECT_STREQ(entries[0].GetDefinition()->name, "Echo");
    EXPECT_STREQ(entries[1].GetDefinition()->name, "Chorus");

    FMOD::DSP* first = entries[0].CreateDSP(m_Kit->system, nullptr, nullptr);
    FMOD::DSP* second = entries[0].CreateDSP(m_Kit->system, nullptr, nullptr);
    ASSERT_TRUE(first && second);
    // Set to zero so that the count below holds only the releases made by the refreshes.
    GetCounts().release = 0;
    Published(0) = {&chorus};
    // The array is asked for again after each refresh; a pointer from an earlier call must not be
    // used, since entries may have been removed.
    entries = GetAudioEffectDefinitions(count);
    ASSERT_EQ(count, 2) << "the second plug-in still publishes an Echo";
    Published(1).clear();
    entries = GetAudioEffectDefinitions(count);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(entries[0].GetDefinition()->name, "Chorus");
    // The test never releases these two itself. From here on first and second point to released
    // units.
    EXPECT_EQ(GetCounts().release, 2) << "both Echo units released";

    manager.SetDisableAudio(true);
    EXPECT_EQ(GetAudioEffectDefinitions(count), nullptr);
    EXPECT_EQ(count, 0);
}

// The unit is made on the manager's own kit system, not on the fixture's, so the manager has to
// release its registry's units before it lets go of that system.
TEST_F(AudioEffectAdapterTest, TheManagersCleanUpReleasesRegistryUnitsWhileItsKitLives)
{
    AudioManager& manager = Manager(true);
    AudioEffectDefinition echo = Definition("Echo");
    Published(0) = {&echo};
    int count = 0;
    AudioEffectDefinitionEntry* entries = GetAudioEffectDefinitions(count);
    ASSERT_EQ(count, 1);
    ASSERT_NE(entries[0].CreateDSP(manager.GetFMODSystem(), nullptr, nullptr), nullptr);
    SetManagerByIndex(ManagerContext::kAudioManager, nullptr);
    DeleteObject(m_Manager);
    // Without this TearDown would delete the manager a second time.
    m_Manager = nullptr;
    EXPECT_EQ(GetCounts().release, 1);
}

TEST_F(AudioEffectAdapterTest, TheSpatializerIsTheRegisteredOneTheSettingsName)
{
    AudioManager& manager = Manager();
    // One name is the beginning of the other and only the longer one carries the flag, so both a
    // prefix match and a match without the flag would be caught.
    AudioEffectDefinition plain = Definition("Space"), space = Definition("Space3D", kAudioEffectSpatializer);
    Published(0) = {&plain, &space};
    EXPECT_EQ(manager.FindSpatializerDefinition(), nullptr) << "no name set";
    manager.SetSpatializerPlugin("Space");
    EXPECT_EQ(manager.FindSpatializerDefinition(), nullptr) << "not a spatializer";
    manager.SetSpatializerPlugin("Space3D");
    AudioEffectDefinitionEntry* entry = manager.FindSpatializerDefinition();
    ASSERT_NE(entry, nullptr);
    void* data = nullptr;
    FMOD::DSP* dsp = entry->CreateDSP(m_Kit->system, nullptr, nullptr, &data);
    ASSERT_TRUE(dsp && data);
    const auto& spatial = *static_cast<const AudioSpatializerData*>(data);
    for (int i = 0; i < 16; ++i)
    {
        // In a 4×4 matrix stored as 16 floats the diagonal is at 0, 5, 10 and 15, the multiples of
        // 5, so this expects the identity for both matrices.
        EXPECT_EQ(spatial.listenerMatrix[i], i % 5 == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(spatial.sourceMatrix[i], i % 5 == 0 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(spatial.distanceAttenuation, nullptr);
    dsp->release();
}

// The manager's master unit is an effect behind the same adapter; its process callback moves the
// host clock, which must end level with the kit's own DSP clock.
TEST_F(AudioEffectAdapterTest, TheMasterUnitAdvancesTheHostClockThroughTheAdapter)
{
    AudioManager& manager = Manager(true);
    ASSERT_NE(manager.GetMasterDSP(), nullptr);
    const uint64_t before = GetAudioHostClock().tick.load();
    Advance(0.1);
    manager.Update();
    EXPECT_GT(GetAudioHostClock().tick.load(), before);
    EXPECT_EQ(GetAudioHostClock().tick.load(), manager.GetDSPClock());
}
} // namespace

/*
 * These tests follow a script's audio filter from the component to its FMOD unit and back. A test
 * adds a filter script to a game object, fetches its unit with UnitOf and mostly feeds it blocks
 * through ReadOnMixerThread, while TheFilterCalls records what the script was handed. Others check
 * who owns the filter, a source or a listener, and how bypass and connections survive disabling,
 * release and a kit reset. The final test stands apart from the fixture and checks that the audio
 * module installs its hooks at start-up and removes them at clean-up.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/ScriptAudioBuffers.h"
#include "Runtime/Audio/Tests/Scripting/AudioScriptingWorld.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class AudioFilterTest : public AudioScriptingTest
{
protected:
    // The component hands out its unit as an untyped pointer, hence the cast. It is asked for
    // afresh at each use, because a release or a kit reset can replace the unit.
    static FMOD::DSP* UnitOf(MonoBehaviour& script) { return static_cast<FMOD::DSP*>(script.GetAudioFilterDSP()); }
    static bool Bypassed(FMOD::DSP* dsp)
    {
        bool bypass = false;
        dsp->getBypass(&bypass);
        return bypass;
    }
    // Counts up from 1, so no sample is zero and no two are equal; a skipped, cleared or shifted
    // sample shows up in a comparison.
    static std::vector<float> Ramp(size_t n)
    {
        std::vector<float> samples(n);
        for (size_t i = 0; i < n; ++i)
            samples[i] = float(i) + 1.0f;
        return samples;
    }
};

TEST_F(AudioFilterTest, AnEnabledScriptHalvesTheBlockOnTheMixerThreadAttachedToTheDomain)
{
    GameObject& speaker = MakeGameObject("speaker");
    MonoBehaviour& script = AddScript(speaker, AudioTestScript::kHalfGain);
    FMOD::DSP* dsp = UnitOf(script);
    ASSERT_NE(dsp, nullptr) << "an enabled filter script has its unit";
    EXPECT_FALSE(Bypassed(dsp));
    AudioCustomFilter* filter = GetCustomFilterOfDSP(dsp);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(&filter->GetBehaviour(), &script);

    const std::vector<float> in = Ramp(8);
    std::vector<float> out(8, -1.0f);
    // The numbers are 4 frames, 2 input channels and 2 output channels. The script therefore sees
    // one interleaved array of 4 * 2 = 8 samples.
    ReadOnMixerThread(dsp, in.data(), out.data(), 4, 2, 2);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i], in[i] * 0.5f) << i;
    const FilterCalls& calls = TheFilterCalls();
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(calls.lastChannels, 2);
    EXPECT_EQ(calls.lastLength, 8);
    EXPECT_TRUE(calls.attached) << "the mixer thread calls managed code only once attached";
    // The in-callback mark must be gone once the block is done.
    EXPECT_FALSE(filter->IsInScriptCallback());
}

TEST_F(AudioFilterTest, ADisabledScriptLeavesTheBlockAsTheKitHadItAndBypassesItsUnit)
{
    MonoBehaviour& script = AddScript(MakeGameObject("speaker"), AudioTestScript::kHalfGain);
    FMOD::DSP* dsp = UnitOf(script);
    ASSERT_NE(dsp, nullptr);
    script.SetEnabled(false);
    EXPECT_TRUE(Bypassed(dsp));
    const std::vector<float> in = Ramp(4);
    // 7 is neither an input sample nor half of one, so an unchanged output proves that the filter
    // wrote nothing, not even a copy of the input.
    std::vector<float> out(4, 7.0f);
    ReadOnMixerThread(dsp, in.data(), out.data(), 2, 2, 2);
    EXPECT_EQ(out, std::vector<float>(4, 7.0f));
    EXPECT_EQ(TheFilterCalls().count, 0);
    script.SetEnabled(true);
    EXPECT_FALSE(Bypassed(dsp));
}

TEST_F(AudioFilterTest, TheConfiguredBlockReusesOneArrayAndAnotherSizeGetsAFreshOne)
{
    MonoBehaviour& script = AddScript(MakeGameObject("speaker"), AudioTestScript::kHalfGain);
    FMOD::DSP* dsp = UnitOf(script);
    // The prepared length counts samples over all channels, not frames: a block of 1024 frames in
    // stereo would give 2048.
    const int32_t prepared = m_Manager->GetScriptAudioBuffers().GetFilterBufferLength();
    unsigned block = 0;
    int channels = 0;
    m_Manager->GetFMODSystem()->getDSPBufferSize(&block, nullptr);
    m_Manager->GetFMODSystem()->getSoftwareFormat(nullptr, nullptr, &channels, nullptr, nullptr, nullptr);
    ASSERT_EQ(channels, 2);
    ASSERT_EQ(prepared, int32_t(block) * channels) << "as wide as the blocks the kit hands its units";
    const std::vector<float> in = Ramp(size_t(prepared));
    std::vector<float> out(in.size());
    // Half the prepared length in frames, times two channels, fills the prepared array exactly.
    ReadOnMixerThread(dsp, in.data(), out.data(), unsigned(prepared / 2), 2, 2);
    void* first = TheFilterCalls().lastArray;
    ReadOnMixerThread(dsp, in.data(), out.data(), unsigned(prepared / 2), 2, 2);
    EXPECT_EQ(TheFilterCalls().lastArray, first) << "a steady stream allocates nothing";
    // 3 frames of 2 channels make 6 samples. A managed array has a fixed length that the script
    // can read, so the larger prepared array cannot serve for this block.
    ReadOnMixerThread(dsp, in.data(), out.data(), 3, 2, 2);
    EXPECT_NE(TheFilterCalls().lastArray, first);
    EXPECT_EQ(TheFilterCalls().lastLength, 6);
    EXPECT_EQ(out[5], in[5] * 0.5f);
    ReadOnMixerThread(dsp, in.data(), out.data(), unsigned(prepared / 2), 2, 2);
    EXPECT_EQ(TheFilterCalls().lastArray, first) << "the prepared array stays";
}

TEST_F(AudioFilterTest, AThrowingScriptLogsTwicePerBlockAndTheBlockPassesThrough)
{
    MonoBehaviour& script = AddScript(MakeGameObject("speaker"), AudioTestScript::kThrower);
    FMOD::DSP* dsp = UnitOf(script);
    ASSERT_NE(dsp, nullptr);
    const std::vector<float> in = Ramp(4);
    for (int block = 0; block < 3; ++block)
    {
        // The output starts as a copy of the input, so any sample taken from the script's array
        // after the exception would show as a difference if the script had changed it.
        std::vector<float> out(in);
        LogCapture log;
        ReadOnMixerThread(dsp, in.data(), out.data(), 2, 2, 2);
        EXPECT_EQ(log.Count(), 2u) << "the invocation's entry and the callback's";
        EXPECT_EQ(out, in) << "nothing of the script's array reaches the output";
    }
    // The exception does not switch the filter off: each of the three blocks calls the script
    // again.
    EXPECT_EQ(TheFilterCalls().count, 3) << "the audio goes on";
}

TEST_F(AudioFilterTest, AMonoBlockIntoAStereoOutputWritesBothOutputChannels)
{
    MonoBehaviour& script = AddScript(MakeGameObject("speaker"), AudioTestScript::kHalfGain);
    const std::vector<float> in = {2.0f, 4.0f, 6.0f};
    std::vector<float> out(6, 9.0f);
    ReadOnMixerThread(UnitOf(script), in.data(), out.data(), 3, 1, 2);
    // Each mono sample is halved into the first output channel and the second one is set to 0, so
    // 2 becomes the pair 1, 0. The 9s the buffer began with must be gone from both channels.
    EXPECT_EQ(out, (std::vector<float>{1.0f, 0.0f, 2.0f, 0.0f, 3.0f, 0.0f}));
    // And more input channels than output ones: only what fits.
    const std::vector<float> wide = Ramp(6);
    std::vector<float> narrow(2, 9.0f);
    ReadOnMixerThread(UnitOf(script), wide.data(), narrow.data(), 2, 3, 1);
    // Two frames of three channels hold 1, 2, 3 and 4, 5, 6. Only the first channel of each frame
    // fits the mono output, so 1 and 4 are halved to 0.5 and 2.
    EXPECT_EQ(narrow, (std::vector<float>{0.5f, 2.0f}));
}

TEST_F(AudioFilterTest, AFilterOnAnObjectWithASourceAndAListenerStaysWithTheFirst)
{
    AudioClip& clip = MakeClip();
    {
        GameObject& both = MakeGameObject("listener first");
        MonoBehaviour& script = AddScript(both, AudioTestScript::kHalfGain);
        AudioListener& listener = AddListener(both);
        AudioSource& source = AddSource(both, &clip);
        // The capture starts just before Play, since here the source is the second to claim the
        // filter and the warning comes at that moment.
        LogCapture log;
        source.Play();
        EXPECT_TRUE(log.Contains("GameObject has both an AudioSource and an AudioListener attached."));
        AudioCustomFilter* filter = GetCustomFilterOfDSP(UnitOf(script));
        EXPECT_EQ(filter->m_Listener, &listener);
        EXPECT_EQ(filter->m_PlayingSource, nullptr);
        FMOD::DSP* unit = UnitOf(script);
        int outputs = 0;
        unit->getNumOutputs(&outputs);
        // The unit has one output, so the refused source neither moved it nor connected it a
        // second time.
        EXPECT_EQ(outputs, 1) << "still hung on the listener group";
    }
    {
        GameObject& both = MakeGameObject("source first");
        MonoBehaviour& script = AddScript(both, AudioTestScript::kHalfGain);
        AudioSource& source = AddSource(both, &clip);
        // The source has to play before the listener is added, because playing is what ties the
        // filter to it. The listener then finds the filter taken and is the one refused.
        source.Play();
        LogCapture log;
        AudioListener& listener = AddListener(both);
        EXPECT_TRUE(log.Contains("GameObject has both an AudioSource and an AudioListener attached."));
        AudioCustomFilter* filter = GetCustomFilterOfDSP(UnitOf(script));
        EXPECT_EQ(filter->m_PlayingSource, &source);
        EXPECT_EQ(filter->m_Listener, nullptr);
        listener.SetEnabled(false);
    }
}

TEST_F(AudioFilterTest, ReleasingTheUnitStopsItsSourceAndTheNextAskMakesANewOne)
{
    AudioClip& clip = MakeClip();
    GameObject& speaker = MakeGameObject("speaker");
    MonoBehaviour& script = AddScript(speaker, AudioTestScript::kHalfGain);
    AudioSource& source = AddSource(speaker, &clip);
    source.Play();
    Frame();
    EXPECT_TRUE(source.IsPlaying());
    AudioCustomFilter* filter = GetCustomFilterOfDSP(UnitOf(script));
    // The source is playing with this unit in its chain, so the release has to stop the source as
    // well as clear the filter's pointer.
    filter->ReleaseDSP();
    EXPECT_EQ(filter->GetDSP(), nullptr);
    EXPECT_FALSE(source.IsPlaying());
    FMOD::DSP* again = static_cast<FMOD::DSP*>(script.GetOrCreateAudioFilterDSP());
    ASSERT_NE(again, nullptr);
    // The script is still enabled, yet asking for a unit does not lift the bypass by itself.
    EXPECT_TRUE(Bypassed(again)) << "a new unit starts bypassed";
}
} // namespace

namespace
{
// With no clip, the script's unit takes the place of the sound: the source counts as playing and
// the filter records it as its owner. A source with neither clip nor filter stays stopped and logs
// nothing.
TEST_F(AudioFilterTest, ASourceWithoutAClipPlaysItsScriptFilterAsItsSound)
{
    GameObject& generator = MakeGameObject("generator");
    MonoBehaviour& script = AddScript(generator, AudioTestScript::kHalfGain);
    AudioSource& source = AddSource(generator, nullptr);
    LogCapture log;
    source.Play();
    Frame();
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_TRUE(source.IsPlaying());
    AudioCustomFilter* filter = GetCustomFilterOfDSP(UnitOf(script));
    EXPECT_EQ(filter->m_PlayingSource, &source);
    source.Stop(true);
    EXPECT_FALSE(source.IsPlaying());

    LogCapture none;
    AudioSource& silent = AddSource(MakeGameObject("nothing to play"), nullptr);
    silent.Play();
    EXPECT_EQ(none.Count(), 0u) << "no clip and no filter: silently nothing";
    EXPECT_FALSE(silent.IsPlaying());
}
} // namespace

namespace
{
// One script is enabled and heard through a listener, the other is disabled, so the reset has to
// carry over both bypass states and cannot pass by giving every unit the same one.
TEST_F(AudioFilterTest, AKitResetKeepsEachUnitsBypassAndHangsListenerFiltersAgain)
{
    GameObject& head = MakeGameObject("head");
    MonoBehaviour& heard = AddScript(head, AudioTestScript::kHalfGain);
    AddListener(head);
    MonoBehaviour& off = AddScript(MakeGameObject("off"), AudioTestScript::kHalfGain);
    off.SetEnabled(false);
    m_Manager->ResetSoundSystem();
    // The units are fetched again after the reset instead of being held across it.
    EXPECT_FALSE(Bypassed(UnitOf(heard)));
    EXPECT_TRUE(Bypassed(UnitOf(off)));
    int outputs = 0;
    UnitOf(heard)->getNumOutputs(&outputs);
    EXPECT_EQ(outputs, 1) << "back on the new listener group";
}
} // namespace


namespace
{
// The hooks and the audio interface are cleared first, so finding them set after the initialize
// callbacks proves that the module set them.
TEST(AudioModuleStartTest, TheModuleGivesScriptComponentsTheirAudioEntriesFromStartUpToCleanUp)
{
    IAudio* before = GetIAudio();
    RemoveAudioFilterHooks();
    SetIAudio(nullptr);
    GlobalCallbacks callbacks; // a fresh record, so the process's lists stay as they are
    // The swap puts the empty record in place, so registering and invoking touch only this
    // module's callbacks. The second swap brings the process's own lists back.
    std::swap(callbacks, GetGlobalCallbacks());
    RegisterModule_Audio();
    GetGlobalCallbacks().moduleInitialize.Invoke();
    EXPECT_NE(GetIAudio(), nullptr);
    EXPECT_NE(GetMonoBehaviourModuleHooks().createAudioFilter, nullptr);
    EXPECT_NE(GetMonoBehaviourModuleHooks().setDSPBypass, nullptr);
    GetGlobalCallbacks().moduleCleanup.Invoke();
    EXPECT_EQ(GetIAudio(), nullptr);
    EXPECT_EQ(GetMonoBehaviourModuleHooks().createAudioFilter, nullptr);
    std::swap(callbacks, GetGlobalCallbacks());
    SetIAudio(before);
}
} // namespace

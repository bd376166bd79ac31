// The mixer on the manual output, compared sample for sample.
#include <gtest/gtest.h>

#include <thread>

#include "Platform/AudioKit/Tests/AudioKitTestSystem.h"

namespace
{
TEST(AudioKitMixer, VolumesMultiplyDownTheGroupTreeExactly)
{
    AudioKitTestSystem kit;
    // The sine is one block longer than what is mixed, so the clip's end plays no part in the
    // comparison.
    const std::vector<float> sine = Sine(4 * kBlock, 1000.0);
    FMOD::Sound* sound = kit.FloatClip(sine);
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(kit.system->createChannelGroup("half", &group), FMOD_OK);
    ASSERT_EQ(group->setVolume(0.5f), FMOD_OK);
    FMOD::Channel* channel = kit.Play(sound, true);
    // Channel and group both scale by 0.5, giving 0.25. Powers of two scale floats without
    // rounding, which is what allows ASSERT_EQ on each sample.
    ASSERT_EQ(channel->setVolume(0.5f), FMOD_OK);
    ASSERT_EQ(channel->setChannelGroup(group), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    ASSERT_EQ(kit.system->MixBlocks(3), FMOD_OK);
    const std::vector<float> out = kit.Capture();
    // The capture holds two floats per frame, left then right, so three blocks give 3 * kBlock * 2
    // values.
    ASSERT_EQ(out.size(), 3 * kBlock * 2);
    for (size_t i = 0; i < 3 * kBlock; ++i)
    {
        ASSERT_EQ(out[2 * i], sine[i] * 0.25f) << i;
        ASSERT_EQ(out[2 * i + 1], sine[i] * 0.25f) << i;
    }
}

TEST(AudioKitMixer, PanFollowsOurLaw)
{
    const std::vector<float> sine = Sine(kBlock, 1000.0);
    // The side panned towards stays at full level and the other falls in a straight line to 1 -
    // |pan|. Pan 0.25 gives left 0.75 and right 1.0, and the centre leaves both at 1.0 with no
    // equal-power dip.
    const struct
    {
        float pan, left, right;
    } cases[] = {{-1.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 1.0f}, {-0.5f, 1.0f, 0.5f}, {0.25f, 0.75f, 1.0f}};
    for (const auto& c : cases)
    {
        // A new system for each case means its capture starts at the clip's first frame.
        AudioKitTestSystem kit;
        FMOD::Channel* channel = kit.Play(kit.FloatClip(sine), true);
        channel->setPan(c.pan);
        channel->setPaused(false);
        kit.system->MixBlocks(1);
        const std::vector<float> out = kit.Capture();
        for (size_t i = 0; i < kBlock; ++i)
        {
            ASSERT_EQ(out[2 * i], sine[i] * c.left) << "pan " << c.pan << " frame " << i;
            ASSERT_EQ(out[2 * i + 1], sine[i] * c.right) << "pan " << c.pan << " frame " << i;
        }
    }
    // A stereo source's pan only lowers the far side.
    AudioKitTestSystem kit;
    const std::vector<float> stereo = Sine(kBlock, 500.0, 48000.0, 1.0f, 2);
    FMOD::Channel* channel = kit.Play(kit.FloatClip(stereo, 2), true);
    channel->setPan(0.5f);
    channel->setPaused(false);
    kit.system->MixBlocks(1);
    const std::vector<float> out = kit.Capture();
    for (size_t i = 0; i < kBlock; ++i)
    {
        // Pan 0.5 halves the left side. The right one must match its own source exactly, which
        // also shows that none of the left is folded into it.
        ASSERT_EQ(out[2 * i], stereo[2 * i] * 0.5f);
        ASSERT_EQ(out[2 * i + 1], stereo[2 * i + 1]);
    }
}

TEST(AudioKitMixer, DelaysAreSampleAccurateOnTheDSPClock)
{
    // The clip outlasts the eight mixed blocks, so any silence in the capture comes from the delay
    // and not from the clip's end.
    const std::vector<float> ones(20000, 1.0f);
    // Ticks count output frames from the system's start. Each case builds its own system, so tick
    // 4800 is also frame 4800 of the capture: frames 0 to 4799 are silent and 4800 is the first
    // one heard.
    struct Case
    {
        FMOD_DELAYTYPE type;
        uint64_t tick;
        size_t firstSound, endSound; ///< frames [firstSound, endSound) hear the clip
    } cases[] = {
        {FMOD_DELAYTYPE_DSPCLOCK_START, 4800, 4800, 8 * kBlock},
        {FMOD_DELAYTYPE_DSPCLOCK_END, 3000, 0, 3000},
        {FMOD_DELAYTYPE_DSPCLOCK_PAUSE, 5000, 0, 5000},
    };
    for (const Case& c : cases)
    {
        AudioKitTestSystem kit;
        FMOD::Channel* channel = kit.Play(kit.FloatClip(ones), true);
        // The 64-bit tick travels as two 32-bit halves, high word first. These ticks are small, so
        // 4800 goes in as 0 and 4800.
        ASSERT_EQ(channel->setDelay(c.type, unsigned(c.tick >> 32), unsigned(c.tick)), FMOD_OK);
        // The high word starts at 1 so that reading back 0 proves it was written.
        unsigned hi = 1, lo = 0;
        ASSERT_EQ(channel->getDelay(c.type, &hi, &lo), FMOD_OK);
        EXPECT_EQ(hi, 0u);
        EXPECT_EQ(lo, unsigned(c.tick));
        channel->setPaused(false);
        kit.system->MixBlocks(8);
        const std::vector<float> out = kit.Capture();
        for (size_t i = 0; i < 8 * kBlock; ++i)
        {
            const float want = i >= c.firstSound && i < c.endSound ? 1.0f : 0.0f;
            ASSERT_EQ(out[2 * i], want) << "delay type " << c.type << " frame " << i;
        }
        bool paused = false, playing = false;
        channel->isPlaying(&playing);
        if (c.type == FMOD_DELAYTYPE_DSPCLOCK_PAUSE)
        {
            EXPECT_EQ(channel->getPaused(&paused), FMOD_OK);
            EXPECT_TRUE(paused);
            // Unpaused, it goes on from where it stopped.
            unsigned position = 0;
            channel->getPosition(&position, FMOD_TIMEUNIT_PCM);
            // The channel began at tick 0 and used one clip frame per output frame, so a pause at
            // tick 5000 leaves it exactly at clip frame 5000.
            EXPECT_EQ(position, 5000u);
        }
        else if (c.type == FMOD_DELAYTYPE_DSPCLOCK_END)
        {
            EXPECT_FALSE(playing);
        }
    }
}

TEST(AudioKitMixer, LoopPointsRepeatTheNamedFrames)
{
    AudioKitTestSystem kit;
    // Each frame has its own value, so a wrong frame cannot go unnoticed, and dividing by 1024
    // keeps the values exact in float.
    std::vector<float> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / 1024.0f;
    // The bank's own loop points, then ones set on the sound.
    FMOD::Sound* banked = kit.FloatClip(ramp, 1, 48000, FMOD_LOOP_NORMAL, 100, 199);
    FMOD::Sound* set = kit.FloatClip(ramp, 1, 48000, FMOD_LOOP_NORMAL);
    ASSERT_EQ(set->setLoopPoints(100, FMOD_TIMEUNIT_PCM, 199, FMOD_TIMEUNIT_PCM), FMOD_OK);
    // A start after the end is refused. The loop below still expects 100 to 199 from this sound,
    // so a refused call must leave the earlier points in place.
    EXPECT_EQ(set->setLoopPoints(300, FMOD_TIMEUNIT_PCM, 200, FMOD_TIMEUNIT_PCM), FMOD_ERR_INVALID_PARAM);
    for (FMOD::Sound* sound : {banked, set})
    {
        kit.system->ClearCapture();
        FMOD::Channel* channel = kit.Play(sound);
        kit.system->MixBlocks(2);
        // Stopping the channel keeps the first sound out of the second one's capture.
        channel->stop();
        const std::vector<float> out = kit.Capture();
        for (size_t i = 0; i < 2 * kBlock; ++i)
        {
            // The end point is inclusive, so the loop is 100 frames long. Output 199 plays frame
            // 199, output 200 wraps to 100, output 299 plays 199 again and output 300 is back at
            // 100.
            const size_t frame = i < 200 ? i : 100 + (i - 200) % 100;
            ASSERT_EQ(out[2 * i], ramp[frame]) << i;
        }
    }
}

// A lower number means a more important channel here. With 33 channels for 32 real voices, one has
// to go virtual.
TEST(AudioKitMixer, LowerPrioritiesGoVirtualAndKeepTheirPlace)
{
    AudioKitTestSystem kit(32);
    const std::vector<float> ones(48000, 1.0f);
    FMOD::Sound* sound = kit.FloatClip(ones);
    std::vector<FMOD::Channel*> channels;
    // Counting down puts priority 32 - i at index i, so the least important channel is index 0. It
    // was also started first, which shows that priority decides and not age.
    for (int priority = 32; priority >= 0; --priority)
    {
        FMOD::Channel* c = kit.Play(sound, true);
        ASSERT_EQ(c->setPriority(priority), FMOD_OK);
        c->setPaused(false);
        channels.push_back(c);
    }
    kit.system->MixBlocks(2);
    for (size_t i = 0; i < channels.size(); ++i)
    {
        bool isVirtual = false;
        ASSERT_EQ(channels[i]->isVirtual(&isVirtual), FMOD_OK);
        EXPECT_EQ(isVirtual, i == 0) << "priority " << 32 - int(i);
        unsigned position = 0;
        channels[i]->getPosition(&position, FMOD_TIMEUNIT_PCM);
        // The virtual channel is held to the same position as the real ones: it loses its sound
        // but not its time.
        EXPECT_EQ(position, 2 * kBlock);
    }
    // 32 real voices of 1.0 each, the virtual one silent.
    const std::vector<float> out = kit.Capture();
    // The sum goes far above 1.0 and must come through unclipped. Whole numbers this small are
    // exact in float.
    EXPECT_EQ(out[0], 32.0f);
    EXPECT_EQ(out.back(), 32.0f);

    // Paused while virtual, then one real voice ends: on resuming it plays as a real voice.
    bool isVirtual = false;
    channels[0]->setPaused(true);
    kit.system->MixBlocks(1);
    // Stopping channel 1 frees a voice while channel 0 is still paused, and a block is mixed in
    // that state before it resumes.
    channels[1]->stop();
    kit.system->MixBlocks(1);
    channels[0]->setPaused(false);
    kit.system->ClearCapture();
    kit.system->MixBlocks(1);
    ASSERT_EQ(channels[0]->isVirtual(&isVirtual), FMOD_OK);
    EXPECT_FALSE(isVirtual);
    // Channels 2 to 32 are 31 voices, and the resumed channel 0 brings the sum back to 32.
    EXPECT_EQ(kit.Capture()[0], 32.0f);
}

// One entry goes into each list for every block, seen being the first input sample. The number of
// entries is therefore the number of times the unit was called.
struct BlockSpy
{
    std::vector<unsigned> lengths;
    std::vector<float> seen;
};

FMOD_RESULT SpyRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned length, int inChannels, int)
{
    void* data = nullptr;
    // The callback gets no context of its own. It reaches the spy through the user data given in
    // the unit's description, so the spy must live as long as the unit can be mixed.
    state->instance->getUserData(&data);
    BlockSpy* spy = static_cast<BlockSpy*>(data);
    spy->lengths.push_back(length);
    // The sample is taken from the input, so it shows the level before this unit doubles it.
    spy->seen.push_back(in[0]);
    for (unsigned i = 0; i < length * unsigned(inChannels); ++i)
        out[i] = in[i] * 2.0f;
    return FMOD_OK;
}

TEST(AudioKitMixer, AMasterUnitSeesEveryBlockBeforeTheOutput)
{
    AudioKitTestSystem kit;
    BlockSpy spy;
    FMOD_DSP_DESCRIPTION desc{};
    std::snprintf(desc.name, sizeof(desc.name), "Spy");
    desc.read = SpyRead;
    desc.userdata = &spy;
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(kit.system->createDSP(&desc, &dsp), FMOD_OK);
    ASSERT_EQ(kit.master->addDSP(dsp, nullptr), FMOD_OK);
    // The head keeps its place above the unit, with the soundcard above it.
    FMOD::DSP* head = nullptr;
    FMOD::DSP* below = nullptr;
    FMOD::DSP* above = nullptr;
    ASSERT_EQ(kit.master->getDSPHead(&head), FMOD_OK);
    ASSERT_EQ(head->getInput(0, &below, nullptr), FMOD_OK);
    // The unit added to the group becomes the head's input, so the master's whole mix passes
    // through it before the head.
    EXPECT_EQ(below, dsp);
    ASSERT_EQ(head->getOutput(0, &above, nullptr), FMOD_OK);
    char name[32];
    above->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "Soundcard");
    FMOD::Channel* channel = kit.Play(kit.FloatClip(std::vector<float>(8192, 0.25f)));
    (void)channel;
    unsigned hi = 0, lo = 0;
    for (unsigned n = 1; n <= 3; ++n)
    {
        kit.system->MixBlocks(1);
        kit.system->getDSPClock(&hi, &lo);
        // The clock moves by exactly one block per mixed block, and the count is small enough to
        // sit wholly in the low word.
        EXPECT_EQ(lo, n * kBlock);
    }
    EXPECT_EQ(spy.lengths, (std::vector<unsigned>{kBlock, kBlock, kBlock}));
    EXPECT_EQ(spy.seen, (std::vector<float>{0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(kit.Capture()[0], 0.5f);
    // A bypassed unit passes its input on unchanged and its read callback is not run. The level
    // drops from 0.5 to 0.25 and the spy still has three entries.
    ASSERT_EQ(dsp->setBypass(true), FMOD_OK);
    kit.system->ClearCapture();
    kit.system->MixBlocks(1);
    EXPECT_EQ(kit.Capture()[0], 0.25f);
    EXPECT_EQ(spy.lengths.size(), 3u);
    // The spy was declared after the kit and is destroyed before it, so the unit holding its
    // address is released while both are alive.
    EXPECT_EQ(dsp->release(), FMOD_OK);
}

// The two lists grow together: threads[i] is the thread on which the callback for ended[i] ran.
struct EndLog
{
    std::vector<FMOD::Channel*> ended;
    std::vector<std::thread::id> threads;
};
// OnEnd is a plain function and finds its log here. The pointer must be set before a channel with
// this callback can end, and the test clears it before the log goes away.
EndLog* g_EndLog = nullptr;

FMOD_RESULT OnEnd(FMOD::Channel* channel, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
{
    if (type == FMOD_CHANNEL_CALLBACKTYPE_END)
    {
        g_EndLog->ended.push_back(channel);
        g_EndLog->threads.push_back(std::this_thread::get_id());
        // The channel is still there to be asked during its callback.
        void* data = reinterpret_cast<void*>(1);
        EXPECT_EQ(channel->getUserData(&data), FMOD_OK);
        // Writing works as well as reading, so the handle becomes invalid only after the callback
        // has returned.
        EXPECT_EQ(channel->setUserData(nullptr), FMOD_OK);
    }
    return FMOD_OK;
}

TEST(AudioKitMixer, EndCallbacksComeFromStopAndFromTheNextUpdate)
{
    AudioKitTestSystem kit;
    EndLog log;
    g_EndLog = &log;
    FMOD::Sound* shortSound = kit.FloatClip(std::vector<float>(1500, 0.5f));
    FMOD::Channel* stopped = kit.Play(shortSound);
    FMOD::Channel* natural = kit.Play(shortSound);
    stopped->setCallback(OnEnd);
    natural->setCallback(OnEnd);
    ASSERT_EQ(stopped->stop(), FMOD_OK);
    // The callback has already run when stop returns, without any update. The same handle is then
    // refused by the calls below.
    ASSERT_EQ(log.ended, std::vector<FMOD::Channel*>{stopped});
    bool playing = true;
    EXPECT_EQ(stopped->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(stopped->setVolume(1.0f), FMOD_ERR_INVALID_HANDLE);
    // The clip's 1500 frames run out within these two blocks, so the second channel has finished
    // in the mixer while its callback is still waiting.
    kit.system->MixBlocks(2);
    EXPECT_EQ(log.ended.size(), 1u) << "only update delivers a natural end";
    std::thread::id caller;
    // A separate thread calls update so that the recorded id can tell the calling thread from the
    // test's own. The join makes it safe to read caller and the log afterwards.
    std::thread([&] {
        caller = std::this_thread::get_id();
        kit.system->update();
    }).join();
    ASSERT_EQ(log.ended.size(), 2u);
    EXPECT_EQ(log.ended[1], natural);
    EXPECT_EQ(log.threads[1], caller);
    kit.system->update();
    EXPECT_EQ(log.ended.size(), 2u) << "once";
    g_EndLog = nullptr;
}

TEST(AudioKitMixer, PitchAndFrequencyResampleLinearly)
{
    AudioKitTestSystem kit;
    // Each sample's value is its own frame number, so the output shows directly which source
    // position was read.
    std::vector<float> ramp(4096);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i);
    FMOD::ChannelGroup* group = nullptr;
    kit.system->createChannelGroup("pitched", &group);
    group->setPitch(0.5f);
    FMOD::Channel* channel = kit.Play(kit.FloatClip(ramp), true);
    channel->setChannelGroup(group);
    channel->setVolume(1.0f / 4096.0f);
    channel->setPaused(false);
    kit.system->MixBlocks(1);
    const std::vector<float> out = kit.Capture();
    // At half speed, output frame i reads source position i / 2. Frame 3 falls at 1.5, halfway
    // between samples 1 and 2, and must give 1.5 / 4096. The comparison allows the few units of
    // rounding that interpolation and scaling may add.
    for (size_t i = 0; i < kBlock; ++i)
        ASSERT_FLOAT_EQ(out[2 * i], float(i) * 0.5f / 4096.0f) << i;
    unsigned position = 0;
    channel->getPosition(&position, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(position, kBlock / 2);
}

float g_Rolloff = 1.0f;
// Both arguments are ignored, so the gain does not depend on distance and the cases below differ
// only in direction.
float HalfRolloff(FMOD::Channel*, float) { return g_Rolloff; }

TEST(AudioKitMixer, ThreeDPansBySineOfAzimuthAndTakesTheRolloffGain)
{
    AudioKitTestSystem kit;
    const std::vector<float> ones(4096, 1.0f);
    // The listener stands at the origin facing +z with +y up, and the cases treat +x as its right.
    const FMOD_VECTOR origin{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
    ASSERT_EQ(kit.system->set3DListenerAttributes(0, &origin, nullptr, &forward, &up), FMOD_OK);
    kit.system->set3DRolloffCallback(HalfRolloff);
    g_Rolloff = 0.5f;
    // The side away from the source is scaled by 1 minus the sine of the angle from straight
    // ahead. At (5, 0, 5) the sine is 5 / sqrt(50), about 0.7071, so left is 0.5 * 0.2929, about
    // 0.146, and right keeps the rolloff gain of 0.5.
    const struct
    {
        FMOD_VECTOR where;
        float left, right;
    } cases[] = {{{0, 0, 5}, 0.5f, 0.5f}, {{5, 0, 0}, 0.0f, 0.5f}, {{-5, 0, 0}, 0.5f, 0.0f}, {{5, 0, 5}, 0.5f * (1 - 0.70710677f), 0.5f}};
    for (const auto& c : cases)
    {
        kit.system->ClearCapture();
        FMOD::Channel* channel = kit.Play(kit.FloatClip(ones, 1, 48000, FMOD_3D), true);
        channel->set3DAttributes(&c.where, nullptr);
        channel->setPaused(false);
        // FMOD applies 3D positions at update, so it has to come after the channel is placed and
        // before the block is mixed.
        kit.system->update();
        kit.system->MixBlocks(1);
        const std::vector<float> out = kit.Capture();
        // The sine is not exact in float, hence the small tolerance instead of the exact
        // comparison used for plain volumes.
        EXPECT_NEAR(out[0], c.left, 1e-6f) << c.where.x << "," << c.where.z;
        EXPECT_NEAR(out[1], c.right, 1e-6f) << c.where.x << "," << c.where.z;
        channel->stop();
    }
}
} // namespace

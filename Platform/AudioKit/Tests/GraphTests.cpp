// The DSP graph and the group tree: connections with their mix levels, loops refused, units
// taken out and released, inactive sub-trees, units played as channels, and sounds read
// from files through the system's file hooks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "Platform/AudioKit/Tests/AudioKitTestSystem.h"

namespace
{
// The length counts frames, so the loop covers length times channels interleaved samples: 1024
// stereo frames are 2048 floats.
FMOD_RESULT Doubler(FMOD_DSP_STATE*, float* in, float* out, unsigned length, int channels, int)
{
    for (unsigned i = 0; i < length * unsigned(channels); ++i)
        out[i] = 2.0f * in[i];
    return FMOD_OK;
}

// The function returns a value, so it can only use EXPECT here; gtest's ASSERT needs a void
// function. If creation fails, the caller gets the null pointer back along with the recorded
// failure.
FMOD::DSP* MakeDoubler(AudioKitTestSystem& kit)
{
    // Value-initialising the description zeroes its other fields, so read is the only callback the
    // unit has.
    FMOD_DSP_DESCRIPTION desc{};
    std::snprintf(desc.name, sizeof(desc.name), "Doubler");
    desc.read = Doubler;
    FMOD::DSP* dsp = nullptr;
    EXPECT_EQ(kit.system->createDSP(&desc, &dsp), FMOD_OK);
    return dsp;
}

// Clearing the capture first makes index 0 the first left sample of the block mixed here, not of
// an earlier one. Each call moves playback on by a block, so the tests use long clips of one
// constant value and can compare results from call to call.
float FirstLeft(AudioKitTestSystem& kit)
{
    kit.system->ClearCapture();
    kit.system->MixBlocks(1);
    return kit.Capture()[0];
}

TEST(AudioKitGraph, ADryPathBesideAnEffectMixesByItsLevels)
{
    AudioKitTestSystem kit;
    FMOD::ChannelGroup* group = nullptr;
    kit.system->createChannelGroup("fx", &group);
    // Started paused, the channel is in its group before its first sample is mixed.
    FMOD::Channel* channel = kit.Play(kit.FloatClip(std::vector<float>(8192, 0.25f)), true);
    channel->setChannelGroup(group);
    channel->setPaused(false);
    FMOD::DSP* effect = MakeDoubler(kit);
    ASSERT_EQ(group->addDSP(effect, nullptr), FMOD_OK);
    EXPECT_EQ(FirstLeft(kit), 0.5f);
    // The unit's input joined straight to its output: a dry path beside the wet one.
    FMOD::DSP* in = nullptr;
    FMOD::DSP* out = nullptr;
    FMOD::DSPConnection* wet = nullptr;
    FMOD::DSPConnection* dry = nullptr;
    ASSERT_EQ(effect->getInput(0, &in, nullptr), FMOD_OK);
    // Output 0 also hands back the connection itself. That is the wet path, whose mix level is set
    // separately from the dry one below.
    ASSERT_EQ(effect->getOutput(0, &out, &wet), FMOD_OK);
    ASSERT_EQ(out->addInput(in, &dry), FMOD_OK);
    // The wet path carries the doubled 0.5 at a mix of 0.25, and the dry path the plain 0.25 at a
    // mix of 0.5. Each gives 0.125 and the sum is 0.25. These are all powers of two, so exact
    // comparison holds.
    wet->setMix(0.25f);
    dry->setMix(0.5f);
    EXPECT_EQ(FirstLeft(kit), 0.25f * 0.5f + 0.25f * 0.5f); // the channel unit feeds both once
    // A connection that would close a loop is refused.
    EXPECT_EQ(in->addInput(out, nullptr), FMOD_ERR_DSP_CONNECTION);
    // Taken out, the unit's inputs feed its outputs directly.
    ASSERT_EQ(effect->remove(), FMOD_OK);
    int inputs = 0;
    // Removing a unit only unhooks it from the graph. It is still a live object that answers
    // questions until it is released.
    effect->getNumInputs(&inputs);
    EXPECT_EQ(inputs, 0);
    EXPECT_EQ(effect->release(), FMOD_OK);
    // Any level above zero passes, so this pins that the signal still gets through, not which mix
    // level the rejoined path carries.
    EXPECT_GT(FirstLeft(kit), 0.0f);
}

// The signal runs from the channel through child and parent to the master, so a change on the
// parent must reach a channel that is only in the child.
TEST(AudioKitGraph, AnInactiveHeadSilencesItsTreeAndStopsItsChannels)
{
    AudioKitTestSystem kit;
    FMOD::ChannelGroup* parent = nullptr;
    FMOD::ChannelGroup* child = nullptr;
    kit.system->createChannelGroup("parent", &parent);
    kit.system->createChannelGroup("child", &child);
    ASSERT_EQ(parent->addGroup(child), FMOD_OK);
    // Parent already holds child, so accepting this would turn the tree into a ring.
    EXPECT_EQ(child->addGroup(parent), FMOD_ERR_INVALID_PARAM) << "a group under its own child";
    FMOD::ChannelGroup* found = nullptr;
    child->getParentGroup(&found);
    EXPECT_EQ(found, parent);
    FMOD::Channel* channel = kit.Play(kit.FloatClip(std::vector<float>(8192, 0.5f)), true);
    channel->setChannelGroup(child);
    channel->setPaused(false);
    FMOD::DSP* head = nullptr;
    parent->getDSPHead(&head);
    ASSERT_EQ(head->setActive(false), FMOD_OK);
    EXPECT_EQ(FirstLeft(kit), 0.0f);
    // Starting at 1 proves that the 0 was written by the call. A position of 0 after a mixed block
    // means the channel was held still, not just made inaudible.
    unsigned position = 1;
    channel->getPosition(&position, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(position, 0u);
    head->setActive(true);
    // The volume is set while the child is muted and must still be in force after unmuting: 0.5
    // from the clip times 0.5 from the parent gives 0.25.
    parent->setVolume(0.5f);
    child->setMute(true);
    EXPECT_EQ(FirstLeft(kit), 0.0f);
    child->setMute(false);
    EXPECT_EQ(FirstLeft(kit), 0.25f);
    // Released, a group's channels go to the master group.
    ASSERT_EQ(child->release(), FMOD_OK);
    FMOD::ChannelGroup* now = nullptr;
    channel->getChannelGroup(&now);
    EXPECT_EQ(now, kit.master);
    // The channel now bypasses the parent as well, so the parent's 0.5 volume no longer applies
    // and the clip is heard at its full 0.5.
    EXPECT_EQ(FirstLeft(kit), 0.5f);
    EXPECT_EQ(kit.master->release(), FMOD_ERR_INVALID_PARAM);
}

TEST(AudioKitGraph, AUnitPlaysAsAChannel)
{
    AudioKitTestSystem kit;
    FMOD_DSP_DESCRIPTION desc{};
    // A lambda that captures nothing converts to the plain function pointer the description wants.
    // It ignores its input, so the unit is a pure source.
    desc.read = [](FMOD_DSP_STATE*, float*, float* out, unsigned length, int channels, int) -> FMOD_RESULT {
        for (unsigned i = 0; i < length * unsigned(channels); ++i)
            out[i] = 0.5f;
        return FMOD_OK;
    };
    FMOD::DSP* source = nullptr;
    ASSERT_EQ(kit.system->createDSP(&desc, &source), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(kit.system->playDSP(FMOD_CHANNEL_FREE, source, false, &channel), FMOD_OK);
    // Nothing is mixed until MixBlocks is called, so a pan set after an unpaused start still
    // covers the very first frame.
    channel->setPan(-1.0f);
    kit.system->MixBlocks(1);
    const std::vector<float> out = kit.Capture();
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], 0.0f);
    // Releasing the unit ends its channel at the next update.
    ASSERT_EQ(source->release(), FMOD_OK);
    kit.system->update();
    // A channel that has ended is a dead handle: the question is answered with an error, not with
    // false.
    bool playing = true;
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    FMOD::DSP* unknown = nullptr;
    EXPECT_EQ(kit.system->createDSPByType(42, &unknown), FMOD_ERR_UNSUPPORTED);
    EXPECT_EQ(kit.system->createDSPByType(FMOD_DSP_TYPE_LOWPASS, &unknown), FMOD_OK);
    EXPECT_EQ(unknown->setParameter(0, 1000.0f), FMOD_OK);
    EXPECT_EQ(unknown->setParameter(3, 1.0f), FMOD_ERR_INVALID_PARAM);
}

TEST(AudioKitGraph, ReleasingASoundEndsItsChannelsAndRunningOutOfChannelsAnswers10)
{
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::createSystem(&system), FMOD_OK);
    system->setOutput(FMOD_OUTPUTTYPE_MANUAL);
    ASSERT_EQ(system->init(2, 0, nullptr), FMOD_OK);
    // Format tag 3 with 32 bits is IEEE float in a WAV header, so the samples need no conversion.
    const std::vector<uint8_t> wav = WriteWav(std::vector<float>(100, 0.5f), 1, 48000, 3, 32);
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    // With FMOD_OPENMEMORY the name argument is a pointer to the data, and this length is what
    // tells the system where the data stops.
    info.length = unsigned(wav.size());
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(wav.data()), FMOD_OPENMEMORY, &info, &sound), FMOD_OK);
    // Static storage lets the captureless callback below reach the counter. The separate
    // assignment matters when the test is repeated in one process, because the initialiser runs
    // only once.
    static int ends = 0;
    ends = 0;
    FMOD::Channel* a = nullptr;
    FMOD::Channel* b = nullptr;
    FMOD::Channel* c = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &a), FMOD_OK);
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &b), FMOD_OK);
    // Both of the two channels given to init are busy with equal claims, so the third request
    // fails and takes neither of them over.
    EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &c), FMOD_ERR_CHANNEL_ALLOC);
    auto count = [](FMOD::Channel*, FMOD_CHANNEL_CALLBACKTYPE, void*, void*) -> FMOD_RESULT {
        ++ends;
        return FMOD_OK;
    };
    a->setCallback(count);
    b->setCallback(count);
    ASSERT_EQ(sound->release(), FMOD_OK);
    // No update comes between the release and this check, so both callbacks must have been
    // delivered inside release itself.
    EXPECT_EQ(ends, 2);
    int playing = -1;
    system->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, 0);
    system->release();
}

struct HookLog
{
    int opens = 0, reads = 0, closes = 0;
};
// The hooks are plain functions, so they share their counts through this global. The test resets
// it at the start of each pass.
HookLog g_Hooks;

FMOD_RESULT HookOpen(const char* name, int, unsigned int* size, void** handle, void**)
{
    // The count goes up before the file is tried, so a failed open is counted too and has no
    // matching close.
    ++g_Hooks.opens;
    FILE* f = std::fopen(name, "rb");
    if (!f)
        return FMOD_ERR_FILE_NOTFOUND;
    std::fseek(f, 0, SEEK_END);
    *size = unsigned(std::ftell(f));
    // The size was found by seeking to the end, so the position must go back or the first read
    // would find nothing.
    std::fseek(f, 0, SEEK_SET);
    *handle = f;
    return FMOD_OK;
}
FMOD_RESULT HookClose(void* handle, void*)
{
    ++g_Hooks.closes;
    std::fclose(static_cast<FILE*>(handle));
    return FMOD_OK;
}
FMOD_RESULT HookRead(void* handle, void* buffer, unsigned n, unsigned* got, void*)
{
    ++g_Hooks.reads;
    *got = unsigned(std::fread(buffer, 1, n, static_cast<FILE*>(handle)));
    // A short read answers end of file, yet the count in got still holds the bytes that did
    // arrive. Asking for 100 bytes with 30 left gives 30 and FMOD_ERR_FILE_EOF.
    return *got < n ? FMOD_ERR_FILE_EOF : FMOD_OK;
}
FMOD_RESULT HookSeek(void* handle, unsigned pos, void*)
{
    return std::fseek(static_cast<FILE*>(handle), long(pos), SEEK_SET) == 0 ? FMOD_OK : FMOD_ERR_FILE_COULDNOTSEEK;
}

TEST(AudioKitGraph, SoundsInAFileRegionAreReadThroughTheFileHooks)
{
    // A bank stored at an offset inside a bigger file, as a resource region is.
    AudioBankClip clip;
    clip.samples = {0.5f, 0.25f, 0.125f};
    std::vector<uint8_t> bank;
    std::string error;
    ASSERT_TRUE(WriteAudioBank({clip}, bank, error));
    // Filler of 100 bytes goes before the bank and 50 after it. It is not zero, so a read from the
    // wrong place would not pass for silence.
    std::vector<uint8_t> file(100, 0xEE);
    file.insert(file.end(), bank.begin(), bank.end());
    file.insert(file.end(), 50, 0xEE);
    // The process id keeps test processes running side by side from writing the same file.
    const std::string path = "/tmp/audiokit-region-" + std::to_string(getpid()) + ".resource";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);

    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::createSystem(&system), FMOD_OK);
    ASSERT_EQ(system->setFileSystem(HookOpen, HookClose, HookRead, HookSeek, nullptr, nullptr, 0), FMOD_OK);
    system->setOutput(FMOD_OUTPUTTYPE_MANUAL);
    ASSERT_EQ(system->init(8, 0, nullptr), FMOD_OK);
    // Loading whole and streaming must both respect the region, so each mode goes through the same
    // checks.
    for (FMOD_MODE mode : {FMOD_DEFAULT, FMOD_CREATESTREAM})
    {
        g_Hooks = HookLog();
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.fileoffset = 100;
        info.length = unsigned(bank.size());
        info.suggestedsoundtype = FMOD_SOUND_TYPE_BANK;
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(system->createSound(path.c_str(), mode, &info, &sound), FMOD_OK);
        FMOD::Sound* sub = nullptr;
        ASSERT_EQ(sound->getSubSound(0, &sub), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sub, false, &channel), FMOD_OK);
        system->ClearCapture();
        system->MixBlocks(1);
        const float* out = nullptr;
        system->GetCapture(&out, nullptr);
        // The capture is interleaved stereo, so even indices are the left side: 0, 2 and 4 are the
        // clip's three frames and 6 is the first frame past its end.
        EXPECT_EQ(out[0], 0.5f);
        EXPECT_EQ(out[2], 0.25f);
        EXPECT_EQ(out[4], 0.125f);
        EXPECT_EQ(out[6], 0.0f) << "nothing after the region is read";
        sound->release();
        EXPECT_GT(g_Hooks.reads, 0);
        // This is compared after the sound's release, when a stream has let go of its file too,
        // and before the failing open below, which would upset the balance.
        EXPECT_EQ(g_Hooks.opens, g_Hooks.closes);
        // A region past the file's end is refused.
        info.length = unsigned(file.size());
        // The length is now that of the whole file but still starts at offset 100, so the region
        // runs 100 bytes past the end.
        EXPECT_EQ(system->createSound(path.c_str(), mode, &info, &sound), FMOD_ERR_FILE_BAD);
        // The same oversized region is asked for here, yet the missing file is what gets reported.
        EXPECT_EQ(system->createSound((path + ".missing").c_str(), mode, &info, &sound), FMOD_ERR_FILE_NOTFOUND);
    }
    system->release();
    std::remove(path.c_str());
}
} // namespace

// The system's set-up answers, the outputs paced by the host's clock (no sound, the WAV
// file), the thread-start hook, the memory hooks, the device-list callback and runs of calls
// under one hold of the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

#include "Platform/AudioKit/AudioKitInternal.h"
#include "Platform/AudioKit/Tests/AudioKitTestSystem.h"
#include "Platform/Host/HostClock.h"

namespace
{
// An empty TMPDIR counts as unset. The process id in the name keeps parallel test processes off
// each other's files.
std::string TempPath(const char* name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/audiokit-" + std::to_string(getpid()) + "-" + name;
}

// A file that cannot be opened gives an empty vector, the same as an empty file, so callers notice
// it by checking the size.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
    return out;
}

// WAV headers store numbers low byte first: the bytes 80 BB 00 00 read as 0xBB80, which is 48000.
// There is no range check, so at + 3 must lie inside the vector.
uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The layer's settings are process-wide: every test leaves them as it found them.
struct KitSettings
{
    // A failed ASSERT returns from the test at once, and the destructor still runs on that way
    // out. Clearing the clock matters most, as it points at an object local to a test or helper.
    ~KitSettings()
    {
        AudioKitSetOutputFile("");
        AudioKitSetHostClock(nullptr);
        AudioKitSetThreadStartCallback(nullptr);
    }
};

// The order of the calls is part of the test: settings are open before init, refused after it and
// open again after close.
TEST(AudioKitSystem, SetUpAnswers)
{
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::createSystem(&system), FMOD_OK);
    // One rate below and one above the accepted range are refused, and the value read back
    // afterwards is that of the call that succeeded.
    EXPECT_EQ(system->setSoftwareFormat(7999, FMOD_SOUND_FORMAT_PCM16, 0, 8, FMOD_RESAMPLER_LINEAR), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(system->setSoftwareFormat(192001, FMOD_SOUND_FORMAT_PCM16, 0, 8, FMOD_RESAMPLER_LINEAR), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(system->setSoftwareFormat(44100, FMOD_SOUND_FORMAT_PCM16, 0, 8, FMOD_RESAMPLER_LINEAR), FMOD_OK);
    int rate = 0;
    system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(system->setSpeakerMode(0), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(system->setSpeakerMode(8), FMOD_ERR_INVALID_PARAM);
    // This choice is what later gives 8 outputs, although setSoftwareFormat was called with 0 for
    // them.
    EXPECT_EQ(system->setSpeakerMode(FMOD_SPEAKERMODE_7POINT1), FMOD_OK);
    EXPECT_EQ(system->setDSPBufferSize(32, 4), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(system->setDSPBufferSize(512, 4), FMOD_OK);
    EXPECT_EQ(system->setStreamBufferSize(64000, FMOD_TIMEUNIT_RAWBYTES), FMOD_OK);
    EXPECT_EQ(system->setFileSystem(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), FMOD_OK);
    // Without an output file there is no driver; the no-sound output still answers driver 0.
    int drivers = -1;
    EXPECT_EQ(system->getNumDrivers(&drivers), FMOD_OK);
    EXPECT_EQ(drivers, 0);
    FMOD_SPEAKERMODE mode = 0;
    EXPECT_EQ(system->getDriverCaps(0, nullptr, nullptr, &mode), FMOD_OK);
    EXPECT_EQ(mode, FMOD_SPEAKERMODE_STEREO);
    FMOD::Sound* sound = nullptr;
    // Before init the answer is about the system's state, whether or not the named file exists.
    EXPECT_EQ(system->createSound("x.wav", FMOD_DEFAULT, nullptr, &sound), FMOD_ERR_UNINITIALIZED);
    // A refused init leaves the system as it was, so the output can still be chosen and the next
    // init succeeds.
    EXPECT_EQ(system->init(0, 0, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(system->setOutput(FMOD_OUTPUTTYPE_MANUAL), FMOD_OK);
    EXPECT_EQ(system->init(64, 0, nullptr), FMOD_OK);
    EXPECT_EQ(system->init(64, 0, nullptr), FMOD_ERR_INITIALIZED);
    EXPECT_EQ(system->setSpeakerMode(2), FMOD_ERR_INITIALIZED);
    int outputs = 0;
    system->getSoftwareFormat(nullptr, nullptr, &outputs, nullptr, nullptr, nullptr);
    EXPECT_EQ(outputs, 8);
    // Going back to the default hooks is valid in itself, as the memory test's last call shows. It
    // is refused here because a system is already set up.
    EXPECT_EQ(FMOD::setMemoryCallbacks(nullptr, 0, nullptr, nullptr, nullptr, FMOD_MEMORY_ALL), FMOD_ERR_INITIALIZED);
    EXPECT_EQ(system->createSound("/no/such/file.wav", FMOD_DEFAULT, nullptr, &sound), FMOD_ERR_FILE_NOTFOUND);
    EXPECT_STREQ(FMOD_ErrorString(FMOD_ERR_FILE_NOTFOUND), "File not found.");
    // The text for code 36 ends in a space, and the comparison covers the whole string. Numbers
    // without a text of their own, above or below the range, share one answer.
    EXPECT_STREQ(FMOD_ErrorString(36), "An invalid object handle was used. ");
    EXPECT_STREQ(FMOD_ErrorString(96), "Unknown error.");
    EXPECT_STREQ(FMOD_ErrorString(-1), "Unknown error.");
    // Closed, it can be set up again.
    EXPECT_EQ(system->close(), FMOD_OK);
    EXPECT_EQ(system->setSpeakerMode(2), FMOD_OK);
    EXPECT_EQ(system->init(64, 0, nullptr), FMOD_OK);
    EXPECT_EQ(system->release(), FMOD_OK);
}

// Each slot counts one memory type, with 8 and above sharing the last one. The counters are atomic
// because the mixer and stream threads may allocate as well as the caller.
std::atomic<int> g_Allocs[9];
void* CountAlloc(unsigned size, FMOD_MEMORY_TYPE type, const char*)
{
    // Only the low 16 bits pick the slot, so flags above them do not matter: 0x10002 counts in
    // slot 2.
    g_Allocs[std::min<unsigned>(type & 0xffff, 8)]++;
    return std::malloc(size);
}
void* CountRealloc(void* p, unsigned size, FMOD_MEMORY_TYPE type, const char*)
{
    g_Allocs[std::min<unsigned>(type & 0xffff, 8)]++;
    return std::realloc(p, size);
}
// The hooks are a matched set over malloc, realloc and free, so a block taken through one of them
// can be given back through this one.
void CountFree(void* p, FMOD_MEMORY_TYPE, const char*) { std::free(p); }

TEST(AudioKitSystem, EveryAllocationGoesThroughTheMemoryHooksByType)
{
    // The hooks go in before the kit exists, since they cannot be changed once a system is set up.
    ASSERT_EQ(FMOD::setMemoryCallbacks(nullptr, 0, CountAlloc, CountRealloc, CountFree, FMOD_MEMORY_ALL), FMOD_OK);
    {
        // The inner scope ends the kit before the hooks are changed back below, which would be
        // refused while its system was still set up.
        AudioKitTestSystem kit;
        kit.Play(kit.FloatClip(std::vector<float>(4096, 0.5f)));
        AudioBankClip clip;
        // A Vorbis clip opened as a stream has to be decoded while it plays, which is what reaches
        // the stream-decode counter. The float clip above is loaded whole.
        clip.codec = kAudioBankVorbis;
        clip.samples = Sine(9600, 300.0);
        std::vector<uint8_t> bank;
        std::string error;
        ASSERT_TRUE(WriteAudioBank({clip}, bank, error));
        FMOD::Sound* stream = kit.FromBytes(bank, FMOD_CREATESTREAM, FMOD_SOUND_TYPE_BANK);
        FMOD::Sound* sub = nullptr;
        stream->getSubSound(0, &sub);
        kit.Play(sub);
        kit.system->MixBlocks(2);
    }
    EXPECT_GT(g_Allocs[0].load(), 0);
    EXPECT_GT(g_Allocs[FMOD_MEMORY_STREAM_DECODE].load(), 0);
    EXPECT_GT(g_Allocs[FMOD_MEMORY_SAMPLEDATA].load(), 0);
    EXPECT_GT(g_Allocs[FMOD_MEMORY_DSP_BUFFER].load(), 0);
    // The three hooks come as a set: allocate and free without reallocate are refused. All three
    // null, as in the next call, puts the defaults back.
    EXPECT_EQ(FMOD::setMemoryCallbacks(nullptr, 0, CountAlloc, nullptr, CountFree, FMOD_MEMORY_ALL), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(FMOD::setMemoryCallbacks(nullptr, 0, nullptr, nullptr, nullptr, FMOD_MEMORY_ALL), FMOD_OK);
}

std::atomic<int> g_ThreadStarts{0};
std::atomic<bool> g_MixerReadOffMain{false};
// This needs no atomic because the test sets it before a system starts the threads that read it.
std::thread::id g_MainThread;
void CountThreadStart() { g_ThreadStarts++; }
// The audio passes through unchanged, so the unit can sit on the master and note the mixing thread
// without altering the WAV file's bytes.
FMOD_RESULT ThreadRead(FMOD_DSP_STATE*, float* in, float* out, unsigned length, int channels, int)
{
    if (std::this_thread::get_id() != g_MainThread)
        g_MixerReadOffMain = true;
    std::memcpy(out, in, size_t(length) * size_t(channels) * sizeof(float));
    return FMOD_OK;
}

// 60 frames at 60 Hz of the virtual clock: one second of blocks on the mixer thread, written
// as a WAV file whose header is patched at close; the same bytes on a second run.
std::vector<uint8_t> RunPacedWav(const std::string& path, AudioKitWavFormat format)
{
    // The clock moves only when told to, so the number of blocks due depends on the loop below and
    // not on how fast the machine runs.
    HostVirtualClock clock(1000);
    AudioKitSetHostClock(&clock);
    AudioKitSetOutputFile(path.c_str(), format);
    AudioKitSetThreadStartCallback(CountThreadStart);
    FMOD::System* system = nullptr;
    EXPECT_EQ(FMOD::createSystem(&system), FMOD_OK);
    int drivers = 0;
    system->getNumDrivers(&drivers);
    // The output file is the one driver; with no file set the count is 0.
    EXPECT_EQ(drivers, 1);
    char name[256];
    EXPECT_EQ(system->getDriverInfo(0, name, sizeof(name)), FMOD_OK);
    EXPECT_EQ(std::string(name), "WAV file " + path);
    EXPECT_EQ(system->init(512, 0, nullptr), FMOD_OK);
    FMOD_OUTPUTTYPE output = 0;
    system->getOutput(&output);
    // No output type was asked for, so init itself chose the WAV writer because a file was set.
    EXPECT_EQ(output, FMOD_OUTPUTTYPE_WAVWRITER);
    FMOD::ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    FMOD_DSP_DESCRIPTION desc{};
    desc.read = ThreadRead;
    FMOD::DSP* dsp = nullptr;
    system->createDSP(&desc, &dsp);
    master->addDSP(dsp, nullptr);
    AudioBankClip clip;
    // One second at 48000 Hz matches the time the clock will run, so the clip sounds through all
    // the blocks written.
    clip.samples = Sine(48000, 440.0, 48000.0, 0.5f);
    clip.codec = kAudioBankPCM16;
    std::vector<uint8_t> bank;
    std::string error;
    WriteAudioBank({clip}, bank, error);
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.length = unsigned(bank.size());
    FMOD::Sound* sound = nullptr;
    // Opening as a stream brings in the stream thread, the second of the two thread starts the
    // caller counts.
    EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(bank.data()), FMOD_OPENMEMORY | FMOD_CREATESTREAM, &info, &sound), FMOD_OK);
    FMOD::Sound* sub = nullptr;
    sound->getSubSound(0, &sub);
    FMOD::Channel* channel = nullptr;
    EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sub, false, &channel), FMOD_OK);
    for (int frame = 0; frame < 60; ++frame)
    {
        clock.AdvanceBy(kHostNanosecondsPerSecond / 60);
        EXPECT_EQ(system->update(), FMOD_OK);
    }
    unsigned hi = 0, lo = 0;
    system->getDSPClock(&hi, &lo);
    // 46 blocks are 47104 frames and a 47th would need 48128, more than one second gives. The
    // unfinished part is not mixed.
    EXPECT_EQ(lo, 46u * 1024u); // 48000 frames due: 46 whole blocks
    // The release must come before the file is read, as the header gets its final sizes at close,
    // and before the clock is taken away, as the clock dies with this function.
    system->release();
    AudioKitSetOutputFile("");
    AudioKitSetHostClock(nullptr);
    AudioKitSetThreadStartCallback(nullptr);
    return ReadAll(path);
}

TEST(AudioKitSystem, TheWavDriverFollowsTheHostClockAndRepeatsExactly)
{
    KitSettings restore;
    g_MainThread = std::this_thread::get_id();
    const std::string path = TempPath("paced.wav");
    for (AudioKitWavFormat format : {kAudioKitWavFloat32, kAudioKitWavPCM16})
    {
        g_ThreadStarts = 0;
        const std::vector<uint8_t> first = RunPacedWav(path, format);
        // The count is checked after the first run only. The second run adds its own starts, and
        // the counter is reset for the next format.
        EXPECT_EQ(g_ThreadStarts.load(), 2) << "once on the mixer and once on the stream thread";
        EXPECT_TRUE(g_MixerReadOffMain.load());
        const uint32_t bytesPerSample = format == kAudioKitWavPCM16 ? 2 : 4;
        // The header takes 44 bytes, followed by 46 blocks of 1024 stereo frames. Float samples
        // give 44 + 47104 * 8 = 376876 bytes and 16-bit ones 44 + 47104 * 4 = 188460.
        ASSERT_EQ(first.size(), 44 + 46 * 1024 * 2 * bytesPerSample);
        EXPECT_EQ(std::memcmp(first.data(), "RIFF", 4), 0);
        // The RIFF size leaves out its own 8 bytes of tag and size. Byte 20 holds the format tag,
        // 1 for PCM and 3 for float, byte 24 the sample rate and byte 40 the size of the sample
        // data.
        EXPECT_EQ(U32(first, 4), first.size() - 8);
        EXPECT_EQ(first[20], format == kAudioKitWavPCM16 ? 1 : 3);
        EXPECT_EQ(U32(first, 24), 48000u);
        EXPECT_EQ(U32(first, 40), first.size() - 44);
        // The second run writes over the same path, and its whole file, header included, must
        // match the first.
        EXPECT_EQ(first, RunPacedWav(path, format));
    }
    std::remove(path.c_str());
}

TEST(AudioKitSystem, AWavFileThatCannotBeOpenedFailsInitAndTheNoSoundOutputStillWorks)
{
    KitSettings restore;
    AudioKitSetOutputFile("/no/such/folder/out.wav");
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::createSystem(&system), FMOD_OK);
    EXPECT_EQ(system->init(64, 0, nullptr), FMOD_ERR_OUTPUT_INIT);
    // An initialised system refuses changes to its set-up, so this also shows that the failed init
    // left it closed and ready for another try.
    EXPECT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
    EXPECT_EQ(system->init(64, 0, nullptr), FMOD_OK);
    EXPECT_EQ(system->update(), FMOD_OK);
    system->release();
}

// A plain int is enough, as the callback runs inside update on the thread that called it.
int g_DeviceListChanges = 0;
FMOD_RESULT OnSystem(FMOD::System*, FMOD_SYSTEM_CALLBACKTYPE type, void*, void*)
{
    if (type == FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
        ++g_DeviceListChanges;
    return FMOD_OK;
}

TEST(AudioKitSystem, TheDeviceListCallbackComesInsideUpdate)
{
    KitSettings restore;
    HostVirtualClock clock;
    AudioKitSetHostClock(&clock);
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::createSystem(&system), FMOD_OK);
    system->setCallback(OnSystem);
    ASSERT_EQ(system->init(64, 0, nullptr), FMOD_OK);
    system->update();
    // An update with no change to the list must not report one, which gives the later counts a
    // clean start.
    EXPECT_EQ(g_DeviceListChanges, 0);
    const std::string path = TempPath("devices.wav");
    AudioKitSetOutputFile(path.c_str());
    // Setting a file adds a driver, but the change is only noted at this point. The callback waits
    // for the next update and comes once for each change, so the update after that adds nothing.
    EXPECT_EQ(g_DeviceListChanges, 0);
    system->update();
    EXPECT_EQ(g_DeviceListChanges, 1);
    system->update();
    EXPECT_EQ(g_DeviceListChanges, 1);
    system->release();
    std::remove(path.c_str());
}

// Another thread (the mixer's place) can take the system's lock only once the outermost run
// has ended; calls inside a run answer as outside it.
TEST(AudioKitSystem, ARunOfCallsKeepsOtherThreadsOutUntilItsOutermostEnd)
{
    AudioKitTestSystem kit;
    FMOD::Channel* channel = kit.Play(kit.FloatClip(std::vector<float>(4096, 0.25f)), true);
    ASSERT_NE(channel, nullptr);
    // The lock is recursive, so trying it from the thread that holds it would succeed and prove
    // nothing. A new thread tries it, gives it back itself if it got it, and is joined before the
    // result is read.
    auto othersMayLock = [&] {
        bool locked = false;
        std::thread([&] {
            std::recursive_mutex& lock = audiokit::Impl(kit.system)->lock;
            locked = lock.try_lock();
            if (locked)
                lock.unlock();
        }).join();
        return locked;
    };
    {
        AudioKitCallRun outer(channel);
        EXPECT_FALSE(othersMayLock());
        {
            AudioKitCallRun inner(channel);
            // A call inside a run takes the lock again on the same thread, which a recursive lock
            // allows without waiting.
            EXPECT_EQ(channel->setVolume(0.5f), FMOD_OK);
        }
        // The inner run has ended by now, but it gives back only its own hold, so the outer one
        // still keeps others out.
        EXPECT_FALSE(othersMayLock());
        float volume = 0;
        EXPECT_EQ(channel->getVolume(&volume), FMOD_OK);
        EXPECT_EQ(volume, 0.5f);
        bool playing = false;
        EXPECT_EQ(channel->isPlaying(&playing), FMOD_OK);
        EXPECT_TRUE(playing);
    }
    EXPECT_TRUE(othersMayLock());
    {
        // A run given no channel has no system to lock: it holds nothing and ends without effect.
        AudioKitCallRun none(nullptr);
        EXPECT_TRUE(othersMayLock());
    }
    // A call after the runs takes and gives back the lock itself again.
    EXPECT_EQ(channel->setVolume(1.0f), FMOD_OK);
    // An unbalanced hold left by the runs or by the call above would make the other thread's
    // attempt fail here.
    EXPECT_TRUE(othersMayLock());
}
} // namespace

// The sound manager, handles and channels over the kit's no-sound output: loading, sharing,
// duplicates for streams, waiting channels and their buffered parameters, disposal, the
// main-thread assertion and the watchdog.
#include <gtest/gtest.h>

#include <thread>
#include <utility>

#include "Runtime/Audio/AudioKitHooks.h"
#include "Runtime/Audio/Tests/AudioTestKit.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Audio/sound/SoundManagerChecks.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Gives each test a kit system and a manager built on it. The manager keeps using that system, so
// a test that wants other settings has to tear down both and call StartKit again.
class SoundManagerTest : public AudioKitTestBase
{
protected:
    void SetUp() override
    {
        AudioKitTestBase::SetUp();
        StartKit(64);
    }
    void StartKit(int channels)
    {
        // A fatal assertion only leaves StartKit, so after a failure here m_Manager keeps the
        // value it had before the call.
        ASSERT_EQ(FMOD::createSystem(&m_System), FMOD_OK);
        m_System->setFileSystem(&AudioKitFileOpen, &AudioKitFileClose, &AudioKitFileRead, &AudioKitFileSeek, nullptr,
                                nullptr, -1);
        ASSERT_EQ(m_System->init(channels, 0, nullptr), FMOD_OK);
        m_Manager = new SoundManager(m_System);
    }
    void TearDown() override
    {
        // The manager goes before the system it was built on. Deleting a null manager does
        // nothing, so a StartKit that failed early still tears down.
        delete m_Manager;
        if (m_System)
            m_System->release();
        AudioKitTestBase::TearDown();
    }
    /// Updates until the instance has left the loading list (at most 200 rounds).
    void UpdateUntilLoaded()
    {
        // The round limit turns a load that never finishes into a failed assertion instead of a
        // hanging test. The kit and the manager are both updated in each round, since the manager
        // takes an instance off its list in its own Update.
        for (int i = 0; i < 200 && m_Manager->GetLoadingCount() > 0; ++i)
        {
            m_System->update();
            m_Manager->Update();
        }
        ASSERT_EQ(m_Manager->GetLoadingCount(), 0u);
    }
    StreamedResource Resource(const std::string& path)
    {
        StreamedResource resource;
        resource.m_Source = path.c_str();
        return resource;
    }

    FMOD::System* m_System = nullptr;
    SoundManager* m_Manager = nullptr;
};

// Covers the path of a setting made before the kit channel exists: it is stored in the channel's
// buffer, marked as pending, and passed on once the sound has loaded. Each value is then read back
// from the kit channel itself, not from the wrapper.
TEST_F(SoundManagerTest, PlayWhileLoadingStartsAfterTheLoadWithEveryBufferedParameter)
{
    const std::string path = WriteWavFile("tone.wav", 48000);
    // FMOD_NONBLOCKING makes the kit open the sound in the background, which is why the handle is
    // valid while its state is still loading.
    SoundHandle handle = m_Manager->GetHandle(Resource(path), -1, FMOD_NONBLOCKING | FMOD_CREATESAMPLE | FMOD_3D, 0,
                                              nullptr, false);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(SoundHandleAPI::GetLoadState(handle), SoundHandle::kLoading);
    // The channel is asked to start paused. The pause has to survive the wait as well and is read
    // back with the other values.
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_TRUE(channel.IsValid());
    EXPECT_TRUE(channel->IsWaiting());
    EXPECT_EQ(channel->GetFMODChannel(), nullptr);

    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(m_System->createChannelGroup("g", &group), FMOD_OK);
    const FMOD_VECTOR position{1, 2, 3};
    EXPECT_EQ(channel->setMute(true), FMOD_OK);
    channel->SetLoop(true);
    channel->setPan(-0.25f);
    channel->setChannelGroup(group);
    channel->set3DAttributes(&position, nullptr);
    channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 4800);
    channel->set3DMinMaxDistance(2.0f, 8.0f);
    channel->setPan(0.5f); // the last value counts
    channel->SetPitch(1.5f);
    // The pending marks show that the calls above were stored. They must be zero again after the
    // load, or the values would be applied a second time.
    EXPECT_NE(channel->GetBuffer().pending, 0u);

    UpdateUntilLoaded();
    EXPECT_EQ(SoundHandleAPI::GetLoadState(handle), SoundHandle::kLoaded);
    ASSERT_TRUE(channel.IsValid());
    FMOD::Channel* kit = channel->GetFMODChannel();
    ASSERT_NE(kit, nullptr);
    EXPECT_FALSE(channel->IsWaiting());
    EXPECT_EQ(channel->GetBuffer().pending, 0u);
    bool mute = false, paused = false;
    float pan = 0, minimum = 0, maximum = 0, frequency = 0;
    FMOD_MODE mode = 0;
    FMOD::ChannelGroup* kitGroup = nullptr;
    FMOD_VECTOR kitPosition{};
    // hi starts at 1 so that the 0 expected below can only come from getDelay.
    unsigned int hi = 1, lo = 0;
    kit->getMute(&mute);
    kit->getMode(&mode);
    kit->getPan(&pan);
    kit->getChannelGroup(&kitGroup);
    kit->get3DAttributes(&kitPosition, nullptr);
    kit->get3DMinMaxDistance(&minimum, &maximum);
    kit->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    kit->getFrequency(&frequency);
    kit->getPaused(&paused);
    EXPECT_TRUE(mute);
    EXPECT_TRUE(mode & FMOD_LOOP_NORMAL);
    EXPECT_FLOAT_EQ(pan, 0.5f);
    EXPECT_EQ(kitGroup, group);
    EXPECT_FLOAT_EQ(kitPosition.z, 3.0f);
    EXPECT_FLOAT_EQ(minimum, 2.0f);
    EXPECT_FLOAT_EQ(maximum, 8.0f);
    EXPECT_EQ(hi, 0u);
    EXPECT_EQ(lo, 4800u);
    // The pitch is a factor on the sound's own rate: 48000 times 1.5 gives 72000.
    EXPECT_FLOAT_EQ(frequency, 48000.0f * 1.5f);
    EXPECT_TRUE(paused);
    channel->Stop();
    group->release();
}

// Without FMOD_NONBLOCKING the sound is ready when GetHandle returns, so the channel has its kit
// channel at once and the setters reach it directly.
TEST_F(SoundManagerTest, AttachedChannelClampsAndAnswersItsBufferedDelay)
{
    const std::string path = WriteWavFile("tone.wav", 4800);
    SoundHandle handle = m_Manager->GetHandle(Resource(path), -1, FMOD_CREATESAMPLE | FMOD_3D, 0, nullptr, false);
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_TRUE(channel.IsValid());
    FMOD::Channel* kit = channel->GetFMODChannel();
    ASSERT_NE(kit, nullptr);
    // A maximum below the minimum is raised to it: 5 and 2 arrive at the kit as 5 and 5.
    channel->set3DMinMaxDistance(5.0f, 2.0f);
    float minimum = 0, maximum = 0;
    kit->get3DMinMaxDistance(&minimum, &maximum);
    EXPECT_FLOAT_EQ(maximum, 5.0f);
    // The two halves differ, so an answer with high and low swapped would be noticed.
    channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 7, 9);
    unsigned int hi = 0, lo = 0;
    channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_END, &hi, &lo);
    EXPECT_EQ(hi, 7u);
    EXPECT_EQ(lo, 9u);
    channel->Stop();
    EXPECT_FALSE(channel.IsValid()) << "stopping ends the kit channel, whose end deletes the instance";
}

// Stopping a waiting channel only marks it, since there is no kit channel to stop yet. The wrapper
// therefore stays valid until the update that finds the sound loaded, which drops the channel and,
// with nothing left to play, the sound too.
TEST_F(SoundManagerTest, AStoppedWaitingChannelNeverPlaysAndItsSoundIsDisposedAfterLoading)
{
    const std::string path = WriteWavFile("tone.wav", 4800);
    SoundHandle handle =
        m_Manager->GetHandle(Resource(path), -1, FMOD_NONBLOCKING | FMOD_CREATESAMPLE, 0, nullptr, false);
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    channel->Stop();
    EXPECT_TRUE(channel->WasStoppedBeforeStart());
    UpdateUntilLoaded();
    // Starts at -1 so that the 0 has to come from the kit.
    int playing = -1;
    m_System->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, 0);
    EXPECT_FALSE(channel.IsValid());
    EXPECT_FALSE(handle.IsValid()) << "the instance was disposed";
    EXPECT_EQ(m_Manager->GetDisposedCount(), 0u);
    EXPECT_EQ(m_Manager->GetStatistics().destroyed, 1u) << "by the update that saw it loaded";
}

// Handles count references: releasing the first of two queues nothing, releasing the second moves
// the instance to the disposed list. The kit sound is destroyed only by the following Update, so
// the list is seen at 1 and then at 0.
TEST_F(SoundManagerTest, TheLastHandleQueuesItsSoundAndTheNextUpdateReleasesIt)
{
    const std::string path = WriteWavFile("tone.wav", 4800);
    SoundHandle handle = m_Manager->GetHandle(Resource(path), -1, FMOD_CREATESAMPLE, 0, nullptr, false);
    SoundHandle copy = handle;
    EXPECT_EQ(m_Manager->GetLoadedCount(), 1u);
    handle.Release();
    EXPECT_EQ(m_Manager->GetDisposedCount(), 0u);
    copy.Release();
    EXPECT_EQ(m_Manager->GetDisposedCount(), 1u);
    m_Manager->Update();
    EXPECT_EQ(m_Manager->GetDisposedCount(), 0u);
    EXPECT_EQ(m_Manager->GetLoadedCount(), 0u);
    EXPECT_EQ(m_Manager->GetStatistics().destroyed, 1u);
}

// The instance already in the manager decides about sharing, by the flag it was created with. A
// later request needs no flag of its own to join a shareable instance, and its flag does not help
// when the first one was made without it.
TEST_F(SoundManagerTest, IdenticalRequestsShareOnlyWhenTheFirstAskedForIt)
{
    const std::string path = WriteWavFile("tone.wav", 4800);
    SoundHandle shared = m_Manager->GetHandle(Resource(path), -1, FMOD_CREATESAMPLE, SoundHandle::kShareable, nullptr, false);
    SoundHandle again = m_Manager->GetHandle(Resource(path), -1, FMOD_CREATESAMPLE, 0, nullptr, false);
    EXPECT_EQ(shared.Get(), again.Get());
    // The last argument set to true asks for a new instance even though a shareable one exists.
    SoundHandle forced = m_Manager->GetHandle(Resource(path), -1, FMOD_CREATESAMPLE, SoundHandle::kShareable, nullptr, true);
    EXPECT_NE(forced.Get(), shared.Get());

    const std::string other = WriteWavFile("other.wav", 4800);
    SoundHandle first = m_Manager->GetHandle(Resource(other), -1, FMOD_CREATESAMPLE, 0, nullptr, false);
    SoundHandle second = m_Manager->GetHandle(Resource(other), -1, FMOD_CREATESAMPLE, SoundHandle::kShareable, nullptr, false);
    EXPECT_NE(first.Get(), second.Get());
}

// An FMOD stream can play on only one channel at a time, so a second playback needs a second kit
// sound. The manager links such duplicates in a ring, and unloading one member takes the whole
// ring with it.
TEST_F(SoundManagerTest, AStreamPlayedTwiceUsesTwoKitSoundsAndUnloadingDisposesBoth)
{
    const std::string path = WriteWavFile("stream.wav", 48000);
    SoundHandle handle = m_Manager->GetHandle(Resource(path), -1, FMOD_CREATESTREAM, SoundHandle::kChannelOwnsSound,
                                              nullptr, false);
    // Taken before the channels are made, because the handle moves on to the duplicate afterwards.
    SoundHandle::Instance* first = handle.Get();
    SoundChannel one = handle.CreateChannel(false);
    SoundChannel two = handle.CreateChannel(false);
    ASSERT_TRUE(one.IsValid());
    ASSERT_TRUE(two.IsValid());
    SoundHandle::Instance* second = handle.Get();
    EXPECT_NE(first, second) << "the handle follows the duplicate";
    EXPECT_NE(first->m_Sound, second->m_Sound);
    EXPECT_EQ(first->m_NextDuplicate, second);
    // With two members the ring closes at once: first points to second and second back to first.
    EXPECT_EQ(second->m_NextDuplicate, first);
    m_Manager->DynamicUnload(first);
    EXPECT_EQ(m_Manager->GetDisposedCount(), 2u);
    EXPECT_FALSE(one.IsValid());
    EXPECT_FALSE(two.IsValid());
    m_Manager->Update();
    EXPECT_EQ(m_Manager->GetStatistics().destroyed, 2u);
}

// Starts the kit anew with a single channel, so the second playback finds none left. The caller
// gets an empty channel and a warning, not an error that ends the test.
TEST_F(SoundManagerTest, OutOfVirtualChannelsGivesAnEmptyChannelAndOneWarning)
{
    delete m_Manager;
    // Cleared because StartKit can fail before it makes a new manager, and TearDown would then
    // delete the old one again.
    m_Manager = nullptr;
    m_System->release();
    StartKit(1);
    const std::string path = WriteWavFile("tone.wav", 48000);
    SoundHandle handle = m_Manager->GetHandle(Resource(path), -1, FMOD_CREATESAMPLE, 0, nullptr, false);
    SoundChannel playing = handle.CreateChannel(false);
    ASSERT_TRUE(playing.IsValid());
    // The capture begins after the first channel is made, so the count of 1 belongs to the refused
    // one alone.
    LogCapture log;
    SoundChannel refused = handle.CreateChannel(false);
    EXPECT_FALSE(refused.IsValid());
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("Ran out of virtual channels. Sound will not be played."));
}

// Disposing an instance that is still loading must not release it at once. It stays on the
// disposed list through the updates until its load has ended, and is then destroyed exactly once.
TEST_F(SoundManagerTest, AnInstanceDisposedWhileLoadingIsReleasedOnceItLoads)
{
    const std::string path = WriteWavFile("tone.wav", 4800);
    SoundHandle handle =
        m_Manager->GetHandle(Resource(path), -1, FMOD_NONBLOCKING | FMOD_CREATESAMPLE, 0, nullptr, false);
    // The raw pointer is kept because the handle gives up the instance before DisposeSound needs
    // it.
    SoundHandle::Instance* instance = handle.Get();
    ASSERT_NE(instance, nullptr);
    handle.Release();
    EXPECT_EQ(m_Manager->GetDisposedCount(), 0u) << "a loading instance is not queued by its last handle";
    m_Manager->DisposeSound(instance);
    // Waits on the disposed count, not on the loading count that UpdateUntilLoaded watches, since
    // this instance has been handed over for disposal.
    for (int i = 0; i < 200 && m_Manager->GetDisposedCount() > 0; ++i)
    {
        m_System->update();
        m_Manager->Update();
    }
    EXPECT_EQ(m_Manager->GetDisposedCount(), 0u);
    EXPECT_EQ(m_Manager->GetStatistics().destroyed, 1u);
}

// Only the kit is updated in the loop, not the manager: the kit's own end notice is enough to
// delete the channel. The 20 rounds keep a channel that never ends from hanging the test.
TEST_F(SoundManagerTest, TheEndOfASoundDeletesItsChannel)
{
    const std::string path = WriteWavFile("short.wav", 480);
    SoundHandle handle = m_Manager->GetHandle(Resource(path), -1, FMOD_CREATESAMPLE, 0, nullptr, false);
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    channel->ApplyBufferedParameters();
    for (int i = 0; i < 20 && channel.IsValid(); ++i)
    {
        Advance(0.05);
        m_System->update();
    }
    EXPECT_FALSE(channel.IsValid());
    EXPECT_EQ(m_Manager->GetChannelCount(), 0u);
}

// The load is blocking, so the failure is known when GetHandle returns: the handle is empty and
// the log carries the kit's error text in brackets.
TEST_F(SoundManagerTest, AMissingFileFailsWithTheKitsText)
{
    LogCapture log;
    SoundHandle handle =
        m_Manager->GetHandle(Resource((m_Folder / "missing.wav").string()), -1, FMOD_CREATESTREAM, 0, nullptr, false);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_TRUE(log.Contains("Error: Cannot create FMOD::Sound instance for resource")) << log.Get().size();
    EXPECT_TRUE(log.Contains("(File not found.)"));
}

TEST_F(SoundManagerTest, ARegionPastTheEndOfItsFileIsRefused)
{
    const std::string path = WriteWavFile("tone.wav", 100);
    // The first region starts at 10 and has the full file size, so it ends 10 bytes past the end.
    // The second offset, 2^32 + 4, would become 4 if it were cut to 32 bits, which lies inside the
    // file and would wrongly be accepted.
    const uint64_t fileSize = uint64_t(std::filesystem::file_size(path));
    // A size of 0 reads to the end of the file, so an offset alone must still lie inside it.
    for (const auto& [offset, size] : {std::pair<uint64_t, uint64_t>{10, fileSize}, {(1ull << 32) + 4, 0}})
    {
        StreamedResource resource = Resource(path);
        resource.m_Offset = offset;
        resource.m_Size = size;
        LogCapture log;
        EXPECT_FALSE(m_Manager->GetHandle(resource, -1, FMOD_CREATESAMPLE, 0, nullptr, false).IsValid()) << offset;
        EXPECT_TRUE(log.Contains(std::string("(") + FMOD_ErrorString(FMOD_ERR_FILE_BAD) + ")")) << offset;
    }
}

// CreateFMODSound has to work off the main thread. If it made the main-thread assertion, the
// process would abort here instead of returning an error.
TEST_F(SoundManagerTest, ASoundRefusedOnTheLoadingThreadIsDiscardedThere)
{
    // A preloading clip makes its sound on the loading thread; a damaged one is refused there.
    LogCapture log;
    FMOD_RESULT result = FMOD_OK;
    // Starts as a non-null dummy, never dereferenced, so that the null expected below proves the
    // failed call wrote its result.
    SoundHandle::Instance* made = reinterpret_cast<SoundHandle::Instance*>(1);
    std::thread loader([&] {
        const std::string missing = (m_Folder / "missing.wav").string();
        result = m_Manager->CreateFMODSound(missing.c_str(), FMOD_CREATESAMPLE, nullptr, 0, 0, nullptr, &made);
    });
    // The join must come before the results are read, since the loader writes them without a lock.
    loader.join();
    EXPECT_NE(result, FMOD_OK);
    EXPECT_EQ(made, nullptr);
    EXPECT_TRUE(log.Contains("Error: Cannot create FMOD::Sound instance for resource"));
}

using SoundManagerDeathTest = SoundManagerTest;

// A new thread starts with its own t_SoundThreadKind of 0, so the worker asks, finds that it is
// not the main thread and aborts the whole process. The message is matched against the child's
// stderr, which is why the violation is printed there as well as logged.
TEST_F(SoundManagerDeathTest, ACallFromAWorkerThreadEndsTheProcess)
{
    // This style starts the test program again for the child instead of only forking it. A plain
    // fork would copy just the calling thread, and threads are in use here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = WriteWavFile("tone.wav", 4800);
    SoundHandle handle = m_Manager->GetHandle(Resource(path), -1, FMOD_CREATESAMPLE, 0, nullptr, false);
    EXPECT_DEATH(
        {
            std::thread worker([&] { handle.CreateChannel(false); });
            worker.join();
        },
        "Function .* may only be called from main thread!");
}

double g_FakeNow = 0;
// Each reading moves the time on by one second, so the watchdog trips without real waiting. If a
// loop reads its start as 1, its 15th check sees 15 seconds and returns, and its 16th sees 16 and
// ends the process.
double FakeClock()
{
    g_FakeNow += 1.0;
    return g_FakeNow;
}

// The statement runs in a child process, so the fake clock and the deleted manager do not reach
// the parent, whose TearDown deletes its own. Deleting the manager waits for the stuck instance,
// and the watchdog leaves with code 1 before that wait can end.
TEST_F(SoundManagerDeathTest, ASoundThatNeverLoadsTripsTheWatchdogAtShutdown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Loading without a kit sound: nothing ever moves it on.
            SoundHandle::Instance* stuck = ORVEX_NEW(SoundHandle::Instance, kMemAudio)(FMOD_NONBLOCKING, nullptr, 1);
            SoundHandle handle = m_Manager->IntegrateFMODSound(stuck, StreamedResource(), 0, -1, SoundHandle::kLoading);
            SetSoundManagerWatchdogClock(&FakeClock);
            delete m_Manager;
        },
        ::testing::ExitedWithCode(1), "Stuck in loop at Runtime/Audio/sound/SoundManager line [0-9]+");
}
} // namespace

// AudioClip: the kit mode and sound flags of its settings, the formats by extension, loading
// at load time and on demand, unloading, the length, and its stored layout.
#include <gtest/gtest.h>

#include "Runtime/Audio/Tests/AudioSceneFixture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"

namespace
{
using audioscene::AudioSceneTest;
using namespace transfertest;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class AudioClipTest : public AudioSceneTest
{
};

TEST_F(AudioClipTest, TheKitModeFollowsLoadTypeChannelsLengthAndCompression)
{
    // Rows come in near pairs that isolate one setting. The first two differ only in length, 0.3
    // against 0.5 seconds, and switch from a compressed sample to a stream. The third and fourth
    // differ only in compression, which decides whether six channels are streamed. The tracker row
    // shows that flags of 2 also occur without streaming.
    const struct
    {
        int loadType, channels;
        float seconds;
        int compression;
        bool tracker, background;
        FMOD_MODE mode;
        uint32_t flags;
    } cases[] = {
        {2, 2, 0.3f, 0, false, false, 0x52 | FMOD_CREATECOMPRESSEDSAMPLE, 0}, // too short to stream
        {2, 2, 0.5f, 0, false, false, 0x52 | FMOD_CREATESTREAM, 2},
        {1, 6, 1.0f, 1, false, false, 0x52 | FMOD_CREATESTREAM, 2},          // many channels compressed: streamed
        {1, 6, 1.0f, 0, false, false, 0x52 | FMOD_CREATECOMPRESSEDSAMPLE, 0},
        {0, 1, 1.0f, 4, false, false, 0x32 | FMOD_CREATESAMPLE, 0},          // hardware formats 4, 5, 8
        {0, 1, 1.0f, 8, false, true, 0x32 | FMOD_NONBLOCKING | FMOD_CREATESAMPLE, 0},
        {1, 2, 1.0f, 0, true, false, 0x52 | FMOD_ACCURATETIME | FMOD_CREATECOMPRESSEDSAMPLE, 2},
        {5, 1, 1.0f, 0, false, false, 0x52, 0},                                 // an unknown type adds nothing
    };
    // One clip serves all rows, so the loop sets every varying property each time; a setter left
    // out would let the previous row's value leak into the next.
    AudioClip& clip = MakeClip(false);
    for (const auto& c : cases)
    {
        clip.SetLoadType(c.loadType);
        clip.SetFormat(c.channels, 48000, 16, c.seconds);
        clip.SetCompressionFormat(c.compression);
        clip.SetTrackerFormat(c.tracker);
        clip.SetLoadInBackground(c.background);
        EXPECT_EQ(clip.CalculateFMODMode(), c.mode) << c.loadType << " " << c.channels << " " << c.seconds;
        EXPECT_EQ(clip.CalculateSoundFlags(), c.flags) << c.loadType << " " << c.channels;
    }
}

TEST_F(AudioClipTest, ATrackerClipLoadingInBackgroundLogsAndLoadsBlockingWithAccurateTime)
{
    AudioClip& clip = MakeClip(false);
    clip.SetTrackerFormat(true);
    clip.SetLoadInBackground(true);
    // The capture has to exist before CalculateFMODMode runs, because the message is logged while
    // the mode is being worked out.
    LogCapture log;
    const FMOD_MODE mode = clip.CalculateFMODMode();
    EXPECT_TRUE(mode & FMOD_ACCURATETIME);
    EXPECT_FALSE(mode & FMOD_NONBLOCKING);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Get()[0], "At present background loading of tracked music files is not supported and will therefore "
                            "block the system. Consider changing the load type of the AudioClip such that it is loaded "
                            "when the scene is initialized.");
}

// Type and support are separate answers: ogg has a type but is not reported as supported. Matching
// is case-sensitive, so WAV comes back as 0 just like an unknown or empty extension, and a caller
// has to lower the case first.
TEST_F(AudioClipTest, FormatsComeFromLowerCaseExtensions)
{
    const struct
    {
        const char* extension;
        int type;
        bool supported;
    } cases[] = {{"ogg", 14, false}, {"mp2", 13, true}, {"mp3", 13, true}, {"wav", 20, true}, {"it", 10, true},
                 {"xm", 21, true},   {"s3m", 17, true}, {"mod", 12, true}, {"WAV", 0, false}, {"", 0, false},
                 {"flac", 0, false}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(GetFormatFromExtension(c.extension), c.type) << c.extension;
        EXPECT_EQ(IsFormatSupported(c.extension), c.supported) << c.extension;
    }
}

TEST_F(AudioClipTest, APreloadingClipHasItsSoundFromTheLoadAndRefusesToUnload)
{
    AudioClip& clip = MakeClip(true);
    ASSERT_TRUE(clip.GetSoundHandle().IsValid()) << "made on the loading thread, integrated on the main one";
    EXPECT_EQ(clip.GetLoadState(), SoundHandle::kLoaded);
    // False here means there was nothing left to load, not that loading failed; the state checked
    // just above is already kLoaded.
    EXPECT_FALSE(clip.LoadAudioData());

    LogCapture log;
    EXPECT_FALSE(clip.UnloadAudioData());
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Get()[0], "Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData().");
    EXPECT_EQ(clip.GetLoadState(), SoundHandle::kLoaded) << "the data stays";
    // The refusal must leave the clip usable, so a channel is made from it after the failed
    // unload.
    EXPECT_TRUE(clip.CreateChannel(true).IsValid());
}

// Follows one clip through load, repeated load, unload while loading and repeated unload. The
// manager's count of modified clips goes from 1 back to 0 with it, so a clip that is unloaded must
// also be taken off that list.
TEST_F(AudioClipTest, AnOnDemandClipLoadsRegistersAndWarnsWhenUnloadedWhileLoading)
{
    AudioClip& clip = MakeClip(false, true);
    EXPECT_FALSE(clip.GetSoundHandle().IsValid());
    SoundManager& sounds = *m_Manager->GetSoundManager();
    ASSERT_TRUE(clip.LoadAudioData());
    // True although the state is still kLoading: it tells that the clip holds a sound, not that
    // its data is complete.
    EXPECT_TRUE(clip.IsAudioDataLoaded());
    EXPECT_EQ(sounds.GetModifiedClipCount(), 1u);
    EXPECT_EQ(clip.GetLoadState(), SoundHandle::kLoading);
    EXPECT_FALSE(clip.LoadAudioData()) << "already loaded";

    LogCapture log;
    EXPECT_TRUE(clip.UnloadAudioData());
    ASSERT_EQ(log.Count(), 1u);
    // A result of 0 from rfind with a start of 0 means the message begins with this text; the rest
    // of the message is left open.
    EXPECT_EQ(log.Get()[0].rfind("Dynamically unloading a sound that hasn't finished loading yet.", 0), 0u);
    EXPECT_FALSE(clip.IsAudioDataLoaded());
    EXPECT_EQ(sounds.GetModifiedClipCount(), 0u);
    EXPECT_FALSE(clip.UnloadAudioData()) << "nothing loaded any more";
    // The sound cannot go while its load is running, so a few frames pass to let the load end. A
    // disposed count of 0 then shows that none is still waiting for release.
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(sounds.GetDisposedCount(), 0u) << "the unloaded sound is released once its load ends";
}

TEST_F(AudioClipTest, PlayingAnOnDemandClipLoadsItAndExitingPlayModeUnloadsIt)
{
    AudioClip& clip = MakeClip(false);
    AudioSource& source = AddSource(MakeGameObject("speaker"), &clip);
    // Nothing calls LoadAudioData here; playing alone must load the clip and register it with the
    // sound manager.
    source.Play();
    EXPECT_TRUE(clip.IsAudioDataLoaded());
    EXPECT_EQ(m_Manager->GetSoundManager()->GetModifiedClipCount(), 1u);
    source.Stop(true);
    // The exit unloads clips that were loaded during play, which is why the clip is dropped
    // without an UnloadAudioData call. The source is stopped first so that it no longer plays the
    // sound.
    m_Manager->GetSoundManager()->OnExitPlayMode();
    EXPECT_FALSE(clip.IsAudioDataLoaded());
    EXPECT_EQ(m_Manager->GetSoundManager()->GetModifiedClipCount(), 0u);
}

TEST_F(AudioClipTest, TheLengthIsTheStoredOneAndNothingIsMadeWithAudioDisabled)
{
    AudioClip& clip = MakeClip(false);
    clip.SetFormat(1, 48000, 16, 2.5f);
    m_Manager->SetDisableAudio(true);
    // The length comes from the stored format, so it needs neither a sound nor working audio.
    EXPECT_FLOAT_EQ(clip.GetLength(), 2.5f);
    // The result is true even though nothing gets loaded, as the next check shows. Callers cannot
    // take it as proof that a sound exists.
    EXPECT_TRUE(clip.LoadAudioData());
    EXPECT_FALSE(clip.IsAudioDataLoaded());
    EXPECT_FALSE(clip.CreateChannel(false).IsValid());
    EXPECT_EQ(clip.GetLoadState(), 0);
    m_Manager->SetDisableAudio(false);
}

TEST_F(AudioClipTest, AResourceRegionPastItsFileMakesNoSound)
{
    AudioClip& clip = MakeClip(false);
    StreamedResource resource = clip.GetResource();
    // Moving the start by the region's own size while keeping that size makes the region reach
    // beyond the data in its file.
    resource.m_Offset = resource.m_Size;
    clip.SetResource(resource);
    LogCapture log;
    // As with disabled audio, the call reports true although no sound results; the failure shows
    // in the invalid handle and in the log.
    EXPECT_TRUE(clip.LoadAudioData());
    EXPECT_FALSE(clip.GetSoundHandle().IsValid());
    EXPECT_FALSE(clip.CreateChannel(true).IsValid());
    // The streamed log count is printed only if the check fails, to tell an empty log from a
    // differently worded one.
    EXPECT_TRUE(log.Contains("Error: Cannot create FMOD::Sound instance for resource")) << log.Count();
}

TEST_F(AudioClipTest, TheStoredLayoutRoundTripsInEveryKindInItsOrder)
{
    AudioClip& written = MakeClip(false);
    written.SetName("Tone");
    written.SetLoadType(1);
    written.SetFormat(2, 44100, 16, 1.25f);
    written.SetSubsoundIndex(3);
    written.SetLegacy3D(true);
    written.SetCompressionFormat(7);
    // Made with the opposite argument to the written clip, so the two start out different and
    // equality afterwards has to come from the transfer.
    AudioClip& scratch = MakeClip(true);
    ExpectByteExactRoundTrips(written, scratch);
    EXPECT_EQ(scratch.GetSubsoundIndex(), 3);
    EXPECT_EQ(scratch.GetResource(), written.GetResource());

    const TypeTree tree = TreeOf(written, "AudioClip");
    std::vector<std::string> names;
    // Level 1 holds the clip's direct fields. Deeper nodes, such as those inside m_Resource, are
    // skipped, so a change within a nested type does not show up here.
    for (const TypeTreeNode& node : tree.GetNodes())
        if (node.m_Level == 1)
            names.push_back(tree.GetString(node.m_NameStrOffset));
    // The order is part of what is tested: stored data is laid out in this sequence, so moving,
    // renaming or adding a field fails the comparison even if the round trips above still pass.
    const std::vector<std::string> expected = {"m_Name", "m_LoadType", "m_Channels", "m_Frequency", "m_BitsPerSample",
                                               "m_Length", "m_IsTrackerFormat", "m_SubsoundIndex", "m_PreloadAudioData",
                                               "m_LoadInBackground", "m_Legacy3D", "m_Resource", "m_CompressionFormat"};
    EXPECT_EQ(names, expected);
}
} // namespace

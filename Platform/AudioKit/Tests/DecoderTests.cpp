// The decoders through createSound: WAV of every sample format, Ogg Vorbis, our bank, raw
// data and user callbacks, in every load mode; and bytes that lie about their sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <vorbis/vorbisfile.h>

#include "Platform/AudioKit/Tests/AudioKitTestSystem.h"

namespace
{
// The first frames a channel at full volume and pan 0 plays of sound: left and right.
std::vector<float> Played(AudioKitTestSystem& kit, FMOD::Sound* sound, unsigned blocks)
{
    // Dropping the earlier capture makes index 0 the first frame of this sound, which the sample
    // checks of the tests rely on.
    kit.system->ClearCapture();
    FMOD::Channel* channel = kit.Play(sound);
    // Each block is kBlock frames in a default kit, so one block returns 1024 frames, or 2048
    // floats.
    kit.system->MixBlocks(blocks);
    if (channel)
        channel->stop();
    return kit.Capture();
}

TEST(AudioKitDecoders, WavOfEverySampleFormatDecodesToItsFloats)
{
    // Values every format carries exactly.
    const std::vector<float> mono = {0.0f, 0.5f, -0.5f, 0.25f, -0.875f, 0.75f, -0.25f, 0.125f};
    // The right channel is the negated left, so swapped or merged channels cannot pass.
    std::vector<float> stereo;
    for (float v : mono)
        stereo.insert(stereo.end(), {v, -v});
    // The tags are those of the WAV format chunk: 1 is integer PCM and 3 is IEEE float.
    const struct
    {
        int tag, bits;
    } formats[] = {{1, 8}, {1, 16}, {1, 24}, {1, 32}, {3, 32}};
    for (const auto& f : formats)
        for (uint32_t channels : {1u, 2u})
        {
            AudioKitTestSystem kit;
            const std::vector<float>& samples = channels == 1 ? mono : stereo;
            const std::vector<uint8_t> wav = WriteWav(samples, channels, 48000, f.tag, f.bits);
            for (FMOD_MODE mode : {FMOD_DEFAULT, FMOD_CREATESTREAM, FMOD_CREATECOMPRESSEDSAMPLE})
            {
                FMOD::Sound* sound = kit.FromBytes(wav, mode);
                ASSERT_NE(sound, nullptr) << f.tag << "/" << f.bits;
                FMOD_SOUND_TYPE type;
                int ch = 0, bits = 0;
                sound->getFormat(&type, nullptr, &ch, &bits);
                EXPECT_EQ(type, FMOD_SOUND_TYPE_WAV);
                EXPECT_EQ(ch, int(channels));
                EXPECT_EQ(bits, f.bits);
                unsigned length = 0;
                sound->getLength(&length, FMOD_TIMEUNIT_PCM);
                // The length counts frames, not samples: the stereo file holds 16 values but is
                // still 8 frames long.
                EXPECT_EQ(length, mono.size());
                const std::vector<float> out = Played(kit, sound, 1);
                for (size_t i = 0; i < mono.size(); ++i)
                {
                    // A mono sound is expected at full level on both sides, with no centre
                    // attenuation, which is why the comparison can be exact.
                    const float left = channels == 1 ? mono[i] : stereo[2 * i];
                    const float right = channels == 1 ? mono[i] : stereo[2 * i + 1];
                    EXPECT_EQ(out[2 * i], left) << f.tag << "/" << f.bits << " ch " << channels << " mode " << mode << " frame " << i;
                    EXPECT_EQ(out[2 * i + 1], right) << f.tag << "/" << f.bits << " ch " << channels << " frame " << i;
                }
                // Frame 8, the first after the clip, must be silent: nothing is repeated or read
                // beyond the data.
                EXPECT_EQ(out[2 * mono.size()], 0.0f);
                sound->release();
            }
        }
}

// libvorbisfile's own decode of the whole stream, as the reference.
struct OggBytes
{
    // Borrowed, not owned: the vector must outlive the decode that reads through it.
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};
// Follows the fread contract that libvorbisfile expects: it returns the number of whole items
// read, and 0 once the bytes are used up. The copy is clamped to what remains, so the position
// never passes the end.
size_t OggRead(void* p, size_t size, size_t n, void* ds)
{
    OggBytes* o = static_cast<OggBytes*>(ds);
    const size_t k = std::min(size * n, o->bytes->size() - o->at);
    std::memcpy(p, o->bytes->data() + o->at, k);
    o->at += k;
    return k / size;
}
std::vector<float> ReferenceDecode(const std::vector<uint8_t>& ogg, int channels)
{
    OggBytes o{&ogg};
    OggVorbis_File file;
    // Without seek and tell callbacks libvorbisfile treats the source as a forward-only stream,
    // and without a close callback it leaves the bytes to their owner.
    const ov_callbacks callbacks = {OggRead, nullptr, nullptr, nullptr};
    std::vector<float> out;
    // A failed open gives an empty result, which the caller's size check turns into a test
    // failure.
    if (ov_open_callbacks(&o, &file, nullptr, 0, callbacks) != 0)
        return out;
    for (;;)
    {
        float** pcm = nullptr;
        int section = 0;
        // The count is in frames per channel. Zero is the end of the stream and a negative value
        // an error; both stop the loop, so damage shows up as a short result.
        const long n = ov_read_float(&file, &pcm, 4096, &section);
        if (n <= 0)
            break;
        // The decoder hands out one array per channel, so the samples are interleaved here to
        // match the source and the capture.
        for (long f = 0; f < n; ++f)
            for (int c = 0; c < channels; ++c)
                out.push_back(pcm[c][f]);
    }
    ov_clear(&file);
    return out;
}

// Vorbis encoded here, decoded by the kit in every load mode: the samples libvorbisfile gives,
// aligned with the source (the codec delay removed), as close to it as the codec keeps.
TEST(AudioKitDecoders, VorbisDecodesAlignedWithItsSource)
{
    const std::vector<float> source = Sine(48000, 440.0, 48000.0, 0.5f, 2);
    std::vector<uint8_t> ogg;
    std::string error;
    ASSERT_TRUE(EncodeVorbis(source, 2, 48000, 1.0f, ogg, error)) << error;
    const std::vector<float> reference = ReferenceDecode(ogg, 2);
    // Besides proving that the encoded stream keeps its exact length, this keeps the indexing of
    // reference below within bounds.
    ASSERT_EQ(reference.size(), source.size());
    AudioKitTestSystem kit;
    for (FMOD_MODE mode : {FMOD_DEFAULT, FMOD_CREATESTREAM, FMOD_CREATECOMPRESSEDSAMPLE})
    {
        FMOD::Sound* sound = kit.FromBytes(ogg, mode);
        ASSERT_NE(sound, nullptr);
        unsigned length = 0;
        sound->getLength(&length, FMOD_TIMEUNIT_PCM);
        EXPECT_EQ(length, 48000u);
        // 47 blocks are 48128 frames, 128 more than the source, so the capture also holds the
        // silence checked after the end.
        const std::vector<float> out = Played(kit, sound, 47);
        double worst = 0;
        // This compares with the reference decode, so the loss of the codec plays no part and the
        // limit can be tight.
        for (size_t i = 0; i < 48000 * 2; ++i)
            worst = std::max(worst, std::abs(double(out[i]) - double(reference[i])));
        EXPECT_LT(worst, 1e-6) << "mode " << mode;
        // Misaligned by one frame, the error would be several times larger.
        double sq = 0;
        // Leaves out the first 2048 and last 2000 frames, so 43952 frames of two channels are
        // averaged. One frame of a 440 Hz tone is about 0.058 radians; at amplitude 0.5 that shift
        // alone gives an RMS error near 0.02, twice the limit.
        for (size_t i = 2048 * 2; i < 46000 * 2; ++i)
            sq += (double(out[i]) - double(source[i])) * (double(out[i]) - double(source[i]));
        EXPECT_LT(std::sqrt(sq / (43952.0 * 2)), 1e-2) << "mode " << mode;
        EXPECT_EQ(out[48000 * 2], 0.0f) << "ends with the source";
        sound->release();
    }
}

// Three clips that differ in codec, channels, rate and loop share one bank, so settings leaking
// from one entry to another would show. The bank is reopened in each load mode.
TEST(AudioKitDecoders, BankSubSoundsKeepTheirCodecAndLoop)
{
    AudioBankClip pcm;
    pcm.codec = kAudioBankPCM16;
    pcm.samples = {0.5f, -0.5f, 0.25f};
    AudioBankClip flt;
    flt.codec = kAudioBankFloat32;
    flt.channels = 2;
    flt.rate = 44100;
    flt.samples = {0.1f, 0.2f, 0.3f, 0.4f};
    flt.loopStart = 0;
    // The loop end is the last frame included: four floats in two channels make frames 0 and 1.
    flt.loopEnd = 1;
    AudioBankClip vorbis;
    vorbis.codec = kAudioBankVorbis;
    vorbis.samples = Sine(4800, 440.0, 48000.0, 0.5f);
    std::vector<uint8_t> bank;
    std::string error;
    ASSERT_TRUE(WriteAudioBank({pcm, flt, vorbis}, bank, error)) << error;
    AudioKitTestSystem kit;
    for (FMOD_MODE mode : {FMOD_DEFAULT, FMOD_CREATESTREAM, FMOD_CREATECOMPRESSEDSAMPLE})
    {
        FMOD::Sound* container = kit.FromBytes(bank, mode, FMOD_SOUND_TYPE_BANK);
        ASSERT_NE(container, nullptr);
        int count = 0;
        container->getNumSubSounds(&count);
        ASSERT_EQ(count, 3);
        FMOD::Sound* subs[3];
        for (int i = 0; i < 3; ++i)
            container->getSubSound(i, &subs[i]);
        float frequency = 0;
        subs[1]->getDefaults(&frequency, nullptr, nullptr, nullptr);
        EXPECT_EQ(frequency, 44100.0f);
        // Starts from values the bank does not contain, so a call that wrote nothing would fail
        // the checks.
        unsigned start = 9, end = 9;
        subs[1]->getLoopPoints(&start, FMOD_TIMEUNIT_PCM, &end, FMOD_TIMEUNIT_PCM);
        EXPECT_EQ(start, 0u);
        EXPECT_EQ(end, 1u);
        const std::vector<float> out = Played(kit, subs[0], 1);
        // Even indices are the left channel, so 0, 2 and 4 are the three frames of the clip and 6
        // is the first frame after it.
        EXPECT_EQ(out[0], 0.5f);
        EXPECT_EQ(out[2], -0.5f);
        EXPECT_EQ(out[4], 0.25f);
        EXPECT_EQ(out[6], 0.0f);
        unsigned length = 0;
        subs[2]->getLength(&length, FMOD_TIMEUNIT_PCM);
        EXPECT_EQ(length, 4800u);
        // A sub-sound cannot be released by itself; the release goes through its container.
        EXPECT_EQ(subs[0]->release(), FMOD_ERR_SUBSOUNDS);
        container->release();
    }
}

TEST(AudioKitDecoders, SuggestedBankRetriedWithoutTypeFindsWavAndOgg)
{
    AudioKitTestSystem kit;
    const std::vector<uint8_t> wav = WriteWav({0.5f, 0.25f}, 1, 48000, 3, 32);
    FMOD_RESULT r = FMOD_OK;
    // The suggested type is binding: a valid WAV offered as a bank is refused rather than probed.
    // The same bytes open once the type is unknown, so a caller can retry on FMOD_ERR_FORMAT.
    EXPECT_EQ(kit.FromBytes(wav, FMOD_DEFAULT, FMOD_SOUND_TYPE_BANK, &r), nullptr);
    EXPECT_EQ(r, FMOD_ERR_FORMAT);
    FMOD::Sound* sound = kit.FromBytes(wav, FMOD_DEFAULT, FMOD_SOUND_TYPE_UNKNOWN, &r);
    EXPECT_EQ(r, FMOD_OK);
    ASSERT_NE(sound, nullptr);
    // MPEG and the trackers are not read.
    for (FMOD_SOUND_TYPE type : {FMOD_SOUND_TYPE_MPEG, FMOD_SOUND_TYPE_XM, FMOD_SOUND_TYPE_IT})
    {
        // The bytes are still the valid WAV, so it is the suggested type alone that causes the
        // refusal.
        EXPECT_EQ(kit.FromBytes(wav, FMOD_DEFAULT, type, &r), nullptr);
        EXPECT_EQ(r, FMOD_ERR_FORMAT);
    }
    // With no type suggested, bytes that begin with an ID3 tag match no reader and end in the same
    // error.
    const std::vector<uint8_t> id3 = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0xff, 0xfb, 0x90, 0};
    EXPECT_EQ(kit.FromBytes(id3, FMOD_DEFAULT, FMOD_SOUND_TYPE_UNKNOWN, &r), nullptr);
    EXPECT_EQ(r, FMOD_ERR_FORMAT);
}

// Overwrites four bytes in little-endian order, so 1000 becomes e8 03 00 00. There is no bounds
// check: at + 4 must not exceed the size.
void Patch32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// Starts from one valid bank and one valid WAV and damages a single thing per case, so the error
// can be traced to it. The expected code separates broken structure (FMOD_ERR_FILE_BAD) from a
// format that is not supported (FMOD_ERR_FORMAT).
TEST(AudioKitDecoders, LyingSizesAreRefusedWithoutReadingPastTheEnd)
{
    AudioBankClip clip;
    clip.samples = {0.5f, 0.25f, 0.125f, 0.0625f};
    std::vector<uint8_t> bank;
    std::string error;
    ASSERT_TRUE(WriteAudioBank({clip}, bank, error));
    const std::vector<uint8_t> wav = WriteWav({0.5f, 0.25f, 0.125f, 0.0625f}, 1, 48000, 1, 16);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        FMOD_SOUND_TYPE type;
        FMOD_RESULT want;
    };
    std::vector<Case> cases;
    // Patches a copy, so the damage of one case does not carry into the next.
    auto bankWith = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = bank;
        Patch32(b, at, v);
        return b;
    };
    cases.push_back({"bank count beyond its bytes", bankWith(8, 1000), FMOD_SOUND_TYPE_BANK, FMOD_ERR_FILE_BAD});
    // The largest count would wrap if it were multiplied by an entry size in 32 bits.
    cases.push_back({"bank count huge", bankWith(8, 0xffffffffu), FMOD_SOUND_TYPE_BANK, FMOD_ERR_FILE_BAD});
    cases.push_back({"bank version", bankWith(4, 7), FMOD_SOUND_TYPE_BANK, FMOD_ERR_FILE_BAD});
    cases.push_back({"entry offset past the end", bankWith(16, 0x7fffffff), FMOD_SOUND_TYPE_BANK, FMOD_ERR_FILE_BAD});
    cases.push_back({"entry size past the end", bankWith(24, 1 << 20), FMOD_SOUND_TYPE_BANK, FMOD_ERR_FILE_BAD});
    cases.push_back({"entry frames against its size", bankWith(44, 1 << 30), FMOD_SOUND_TYPE_BANK, FMOD_ERR_FILE_BAD});
    cases.push_back({"entry channels", bankWith(36, 0), FMOD_SOUND_TYPE_BANK, FMOD_ERR_FILE_BAD});
    cases.push_back({"entry codec", bankWith(32, 9), FMOD_SOUND_TYPE_BANK, FMOD_ERR_FILE_BAD});
    // The clip has frames 0 to 3 and the loop end is inclusive, so 4 is the smallest value that is
    // out of range.
    cases.push_back({"loop end past the clip", bankWith(52, 4), FMOD_SOUND_TYPE_BANK, FMOD_ERR_FILE_BAD});
    // The cut at 30 bytes falls inside the first entry, before its codec field at 32.
    cases.push_back({"truncated table", std::vector<uint8_t>(bank.begin(), bank.begin() + 30), FMOD_SOUND_TYPE_BANK, FMOD_ERR_FILE_BAD});
    // Enough to be recognised as a bank, but with no version or count behind it.
    cases.push_back({"bank magic alone", std::vector<uint8_t>(bank.begin(), bank.begin() + 4), FMOD_SOUND_TYPE_BANK, FMOD_ERR_FILE_BAD});
    std::vector<uint8_t> w = wav;
    Patch32(w, 40, 1 << 20);
    cases.push_back({"WAV data size past the end", w, FMOD_SOUND_TYPE_UNKNOWN, FMOD_ERR_FILE_BAD});
    w = wav;
    // The chunk body starts at byte 20, and 0xfffffff0 + 20 wraps to 4 in 32 bits, so an end
    // computed that way would look in range.
    Patch32(w, 16, 0xfffffff0u);
    cases.push_back({"WAV fmt size past the end", w, FMOD_SOUND_TYPE_UNKNOWN, FMOD_ERR_FILE_BAD});
    w = wav;
    // A well-formed field with an unsupported depth, hence the format error and not the bad-file
    // one.
    w[34] = 12;
    cases.push_back({"WAV bits", w, FMOD_SOUND_TYPE_UNKNOWN, FMOD_ERR_FORMAT});
    w = wav;
    w[22] = 0;
    cases.push_back({"WAV channels", w, FMOD_SOUND_TYPE_UNKNOWN, FMOD_ERR_FILE_BAD});
    // Four 16-bit samples take 8 bytes; 5 remain while the header still claims 8.
    cases.push_back({"WAV truncated in its data", std::vector<uint8_t>(wav.begin(), wav.end() - 3), FMOD_SOUND_TYPE_UNKNOWN, FMOD_ERR_FILE_BAD});
    // The first 36 bytes end with the fmt chunk, so the format is known but no data chunk follows.
    cases.push_back({"WAV without data", std::vector<uint8_t>(wav.begin(), wav.begin() + 36), FMOD_SOUND_TYPE_UNKNOWN, FMOD_ERR_FILE_BAD});
    cases.push_back({"Ogg page header alone", {'O', 'g', 'g', 'S', 0, 2, 0, 0}, FMOD_SOUND_TYPE_UNKNOWN, FMOD_ERR_FILE_BAD});
    AudioKitTestSystem kit;
    for (Case& c : cases)
        for (FMOD_MODE mode : {FMOD_DEFAULT, FMOD_CREATESTREAM})
        {
            // Exactly the bytes given: ASan sees any read past them.
            std::vector<uint8_t> exact(c.bytes);
            exact.shrink_to_fit();
            FMOD_RESULT r = FMOD_OK;
            // Passing r keeps FromBytes from failing the test on the error that is wanted here.
            FMOD::Sound* sound = kit.FromBytes(exact, mode, c.type, &r);
            EXPECT_EQ(sound, nullptr) << c.what;
            EXPECT_EQ(r, c.want) << c.what << ": " << FMOD_ErrorString(r);
        }
}

TEST(AudioKitDecoders, RawDataTakesItsFormatFromTheRecord)
{
    AudioKitTestSystem kit;
    // Full scale is 32768, so 16384 must play as 0.5 and 8192 as 0.25.
    const int16_t pcm[] = {16384, -16384, 8192, 0};
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    // The length is in bytes, 8 here, not in samples.
    info.length = sizeof(pcm);
    info.numchannels = 1;
    info.defaultfrequency = 48000;
    info.format = FMOD_SOUND_FORMAT_PCM16;
    FMOD::Sound* sound = nullptr;
    // Calls createSound directly because FromBytes sets no channel count, rate or sample format,
    // and raw data has no header to supply them.
    ASSERT_EQ(kit.system->createSound(reinterpret_cast<const char*>(pcm), FMOD_OPENMEMORY | FMOD_OPENRAW, &info, &sound), FMOD_OK);
    const std::vector<float> out = Played(kit, sound, 1);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[2], -0.5f);
    EXPECT_EQ(out[4], 0.25f);
    // With no header to fall back on, a channel count of zero is an invalid parameter, not a bad
    // file.
    info.numchannels = 0;
    EXPECT_EQ(kit.system->createSound(reinterpret_cast<const char*>(pcm), FMOD_OPENMEMORY | FMOD_OPENRAW, &info, &sound),
              FMOD_ERR_INVALID_PARAM);
}

int g_Reads = 0;
FMOD_RESULT CountingRead(FMOD::Sound*, void* data, unsigned bytes)
{
    ++g_Reads;
    float* f = static_cast<float*>(data);
    // The size arrives in bytes and the sound is declared as float, so four bytes make one sample.
    // The whole buffer is filled, as the test expects 0.5 up to the last frame.
    for (unsigned i = 0; i < bytes / 4; ++i)
        f[i] = 0.5f;
    return FMOD_OK;
}

TEST(AudioKitDecoders, UserSoundsReadThroughTheirCallback)
{
    AudioKitTestSystem kit;
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    // The largest length stands for a sound without an end, which only a stream can play because a
    // sample would have to be read in full first.
    info.length = 0xffffffffu;
    info.numchannels = 1;
    info.defaultfrequency = 48000;
    info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    info.pcmreadcallback = CountingRead;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(kit.system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM, &info, &sound), FMOD_OK);
    const std::vector<float> out = Played(kit, sound, 3);
    // Only that reads happened is checked, since the number of calls depends on how the stream
    // sizes its buffers.
    EXPECT_GT(g_Reads, 0);
    EXPECT_EQ(out[0], 0.5f);
    // The last float of three blocks is still 0.5, so the sound has not run out.
    EXPECT_EQ(out.back(), 0.5f);
    // An open-ended user sound cannot be a sample.
    EXPECT_EQ(kit.system->createSound(nullptr, FMOD_OPENUSER, &info, &sound), FMOD_ERR_INVALID_PARAM);
}

TEST(AudioKitDecoders, NonBlockingSoundsOpenInsideTheNextUpdate)
{
    AudioKitTestSystem kit;
    const std::vector<uint8_t> wav = WriteWav({0.5f, 0.25f}, 1, 48000, 3, 32);
    const std::vector<uint8_t> junk = {'n', 'o', 'p', 'e', 0, 0, 0, 0};
    FMOD::Sound* good = kit.FromBytes(wav, FMOD_NONBLOCKING);
    // Even junk yields a sound and FMOD_OK here, because nothing has been opened yet; the failure
    // appears only in the open state.
    FMOD::Sound* bad = kit.FromBytes(junk, FMOD_NONBLOCKING);
    ASSERT_NE(good, nullptr);
    ASSERT_NE(bad, nullptr);
    // Starts as READY so that a call that left it untouched would fail the LOADING check.
    FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
    good->getOpenState(&state, nullptr, nullptr, nullptr);
    EXPECT_EQ(state, FMOD_OPENSTATE_LOADING);
    FMOD::Channel* channel = nullptr;
    EXPECT_EQ(kit.system->playSound(FMOD_CHANNEL_FREE, good, false, &channel), FMOD_ERR_NOTREADY);
    // One update finishes both opens, so the test needs no waiting or polling, and the failure of
    // one sound does not hold back the other.
    kit.system->update();
    good->getOpenState(&state, nullptr, nullptr, nullptr);
    EXPECT_EQ(state, FMOD_OPENSTATE_READY);
    bad->getOpenState(&state, nullptr, nullptr, nullptr);
    EXPECT_EQ(state, FMOD_OPENSTATE_ERROR);
    // The handle returned before loading is the one that plays; it does not have to be created
    // again.
    EXPECT_EQ(Played(kit, good, 1)[0], 0.5f);
}
} // namespace

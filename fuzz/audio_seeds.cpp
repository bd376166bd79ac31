// Writes the seed corpora of fuzz/audio_bank and fuzz/audio_wav with our writers: banks of
// each codec (one with a loop, one with three sub-sounds) and WAV files of each sample
// format, mono and stereo, and an Ogg Vorbis stream.
//   audio_seeds BANK_DIR WAV_DIR
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Tools/AudioBank/AudioBankWriter.h"

namespace
{
// The sine advances per sample, not per frame, so in stereo the two channels hold neighbouring
// steps of one wave. The peak of 0.5 stays well inside the range of -1 to 1.
std::vector<float> Tone(size_t frames, uint32_t channels)
{
    std::vector<float> out(frames * channels);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = 0.5f * float(std::sin(double(i) * 0.07));
    return out;
}

// A failed open leaves ok false without touching the null file, and both kinds of failure share
// one message.
bool Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f)
        std::fclose(f);
    if (!ok)
        std::fprintf(stderr, "audio_seeds: %s cannot be written\n", path.c_str());
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: audio_seeds BANK_DIR WAV_DIR\n");
        return 2;
    }
    const std::string banks = argv[1], wavs = argv[2];
    std::string error;
    bool ok = true;
    const struct
    {
        const char* name;
        AudioBankCodec codec;
        uint32_t channels;
    } codecs[] = {{"pcm16-mono", kAudioBankPCM16, 1}, {"float-stereo", kAudioBankFloat32, 2}, {"vorbis-mono", kAudioBankVorbis, 1}};
    // Collects each clip from the loop below, so the last bank holds the same three sounds with
    // their different codecs and channel counts.
    std::vector<AudioBankClip> all;
    for (const auto& c : codecs)
    {
        AudioBankClip clip;
        clip.codec = c.codec;
        clip.channels = c.channels;
        clip.samples = Tone(600, c.channels);
        // Only the PCM16 clip loops, from 100 to 399, which lies within its 600 frames; the others
        // keep 0 for both ends.
        clip.loopStart = c.codec == kAudioBankPCM16 ? 100 : 0;
        clip.loopEnd = c.codec == kAudioBankPCM16 ? 399 : 0;
        std::vector<uint8_t> bank;
        // The bank is saved only if it was built, and ok comes last so that one failure does not
        // skip the remaining files.
        ok = WriteAudioBank({clip}, bank, error) && Write(banks + "/" + c.name, bank) && ok;
        all.push_back(clip);
    }
    std::vector<uint8_t> three;
    ok = WriteAudioBank(all, three, error) && Write(banks + "/three-clips", three) && ok;
    const struct
    {
        // The tag is the WAV format code: 1 for integer PCM, 3 for float. With the bits and
        // channels it also forms the file name, so {1, 8} in mono becomes pcm8-1ch.wav.
        int tag, bits;
    } formats[] = {{1, 8}, {1, 16}, {1, 24}, {1, 32}, {3, 32}};
    for (const auto& f : formats)
        for (uint32_t channels : {1u, 2u})
            ok = Write(wavs + "/" + (f.tag == 3 ? "float" : "pcm") + std::to_string(f.bits) + "-" + std::to_string(channels) + "ch.wav",
                       WriteWav(Tone(300, channels), channels, 22050, f.tag, f.bits)) && ok;
    std::vector<uint8_t> ogg;
    ok = EncodeVorbis(Tone(2000, 2), 2, 44100, 0.2f, ogg, error) && Write(wavs + "/stereo.ogg", ogg) && ok;
    // The bank and Vorbis writers share this string, which is printed once at the end; Write
    // reports its own failures.
    if (!error.empty())
        std::fprintf(stderr, "audio_seeds: %s\n", error.c_str());
    return ok ? 0 : 1;
}

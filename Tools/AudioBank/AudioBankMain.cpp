// orvex-audio-bank: packs WAV files into one of our sound banks, a sub-sound per file in the
// order given.
//   orvex-audio-bank [--codec pcm16|float|vorbis] [--quality Q] [--force] -o OUT IN.wav ...
// Exit code 0 when written, 1 when an input cannot be read or the output cannot be written,
// 2 for a refused command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Platform/AudioKit/AudioKitDecoders.h"
#include "Tools/AudioBank/AudioBankWriter.h"

namespace
{
void Usage(FILE* to)
{
    std::fputs("usage: orvex-audio-bank [--codec pcm16|float|vorbis] [--quality Q] [--force] -o OUT IN.wav ...\n"
               "  --codec C    how each clip is stored (default float)\n"
               "  --quality Q  Vorbis quality from -0.1 to 1.0 (default 0.6)\n"
               "  --force      replace OUT when it exists\n"
               "  -o OUT       the bank to write\n",
               to);
}

int Refuse(const std::string& text)
{
    std::fprintf(stderr, "orvex-audio-bank: %s\n", text.c_str());
    return 2;
}

// Appends to out without clearing it, in pieces of up to 64 KiB, so the size need not be known
// beforehand. An empty file succeeds and adds nothing; a read error returns false but leaves the
// bytes read so far in out.
bool ReadFile(const std::string& path, std::vector<uint8_t>& out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    // fread returns 0 both at the end of the file and on an error, and ferror tells them apart. It
    // has to be asked before fclose, after which the stream may not be used.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// The WAV reader of the kit, over the file's bytes.
bool ReadWav(const std::string& path, AudioBankClip& clip, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes))
    {
        error = path + ": cannot be read";
        return false;
    }
    // bytes and source leave scope after the decoder is deleted, so it can read from them for as
    // long as it exists.
    audiokit::MemorySource source(bytes.data(), bytes.size());
    audiokit::DecoderSpec spec;
    FMOD_RESULT r = audiokit::ParseWav(source, spec);
    if (r != FMOD_OK)
    {
        error = path + ": " + FMOD_ErrorString(r);
        return false;
    }
    audiokit::Decoder* d = audiokit::CreateDecoder(spec, &source, false, &r);
    if (!d)
    {
        error = path + ": " + FMOD_ErrorString(r);
        return false;
    }
    clip.channels = uint32_t(spec.channels);
    clip.rate = uint32_t(spec.rate);
    // One float per channel and frame, multiplied in size_t: 48000 stereo frames need 96000
    // floats.
    clip.samples.resize(size_t(spec.frames) * size_t(spec.channels));
    uint32_t got = 0;
    r = d->Read(clip.samples.data(), uint32_t(spec.frames), &got);
    // Deleted before r is looked at, so a failed read releases the decoder too.
    audiokit::KitDelete(d);
    // Drops the unfilled tail when fewer frames arrive than the header announced: 900 of 1000
    // stereo frames leave 1800 floats, not 2000.
    clip.samples.resize(size_t(got) * size_t(spec.channels));
    if (r != FMOD_OK)
    {
        error = path + ": " + FMOD_ErrorString(r);
        return false;
    }
    return true;
}
} // namespace

// The inputs are read and the bank is built in memory before OUT is opened, so an unreadable input
// or a clip that cannot be stored leaves an existing OUT as it was, even with --force.
int main(int argc, char** argv)
{
    AudioBankCodec codec = kAudioBankFloat32;
    float quality = 0.6f;
    bool force = false;
    std::string output;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--help")
        {
            Usage(stdout);
            return 0;
        }
        if (a == "--codec" || a == "--quality" || a == "-o")
        {
            if (i + 1 >= argc)
                return Refuse("the option " + a + " needs a value");
            // Takes the next argument whatever it looks like, so "-o --force" names a file called
            // --force. A repeated option replaces the earlier value.
            const std::string v = argv[++i];
            if (a == "-o")
                output = v;
            else if (a == "--quality")
            {
                char* end = nullptr;
                quality = std::strtof(v.c_str(), &end);
                // A leftover character refuses text such as 0.5x. The range test is negated so
                // that NaN, which fails both comparisons, is refused as well.
                if (!end || *end || !(quality >= -0.1f && quality <= 1.0f))
                    return Refuse("--quality takes a number from -0.1 to 1.0, not '" + v + "'");
            }
            else if (v == "pcm16")
                codec = kAudioBankPCM16;
            else if (v == "float")
                codec = kAudioBankFloat32;
            else if (v == "vorbis")
                codec = kAudioBankVorbis;
            else
                return Refuse("--codec takes pcm16, float or vorbis, not '" + v + "'");
        }
        else if (a == "--force")
            force = true;
        else if (a.size() > 1 && a[0] == '-')
            return Refuse("unknown option '" + a + "'");
        else
            inputs.push_back(a);
    }
    if (output.empty())
        return Refuse("the bank is written with -o OUT");
    if (inputs.empty())
        return Refuse("no input WAV file given");
    struct stat info;
    if (!force && stat(output.c_str(), &info) == 0)
    {
        std::fprintf(stderr, "orvex-audio-bank: %s exists; add --force to replace it\n", output.c_str());
        return 1;
    }
    std::vector<AudioBankClip> clips;
    std::string error;
    // ReadWav sets channels, rate and samples; the loop points keep their default of 0.
    for (const std::string& input : inputs)
    {
        AudioBankClip clip;
        clip.codec = codec;
        clip.vorbisQuality = quality;
        if (!ReadWav(input, clip, error))
        {
            std::fprintf(stderr, "orvex-audio-bank: %s\n", error.c_str());
            return 1;
        }
        clips.push_back(std::move(clip));
    }
    std::vector<uint8_t> bank;
    // An error about a single clip names it by its index from 0, so "clip 2" is the third input
    // file.
    if (!WriteAudioBank(clips, bank, error))
    {
        std::fprintf(stderr, "orvex-audio-bank: %s\n", error.c_str());
        return 1;
    }
    FILE* f = std::fopen(output.c_str(), "wb");
    // The result of fclose counts too, because buffered bytes may reach the disk only then and a
    // full disk can show up that late.
    if (!f || std::fwrite(bank.data(), 1, bank.size(), f) != bank.size() || std::fclose(f) != 0)
    {
        std::fprintf(stderr, "orvex-audio-bank: %s cannot be written\n", output.c_str());
        return 1;
    }
    std::printf("wrote %s: %zu %s, %zu bytes\n", output.c_str(), clips.size(), clips.size() == 1 ? "clip" : "clips",
                bank.size());
    return 0;
}

/*
 * Makes the sound of sample clips from a sine description or a WAV file and stores it for the
 * player. BuildSampleAudioClip is called once per clip: it fills a SampleAudio with interleaved
 * samples and sets the clip's format and length. WriteSampleAudioBank then takes all of them
 * together, encodes one bank, appends it to the resource file and points each clip at it.
 * SampleAudio keeps a plain pointer to its clip, so the clips have to outlive the step between the
 * two calls.
 */
#include "Tools/SampleData/SampleAudioClips.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Runtime/Audio/AudioClip.h"
#include "Tools/AudioBank/AudioBankWriter.h"
#include "Tools/SampleData/SampleTextures.h"

namespace
{
constexpr int kToneRate = 48000;
// A clip line makes at most a minute of sound: the samples are held in memory.
constexpr double kMaxSampleSeconds = 60.0;

std::string LineError(int line, const std::string& text)
{
    return "line " + std::to_string(line) + ": AudioClip." + text;
}

/// On the 16-bit grid the bank stores, so that the reference equals what the player reads.
float Quantized(double value)
{
    // The upper limit is one step below 1 because a signed 16-bit sample ends at 32767: an input
    // of 1.0 becomes 32767/32768, while -1.0 is kept exactly.
    const double clamped = std::fmax(-1.0, std::fmin(value, 32767.0 / 32768.0));
    return float(std::lround(clamped * 32768.0)) / 32768.0f;
}

// Assembles the value from bytes, lowest first, so neither the alignment of p nor the host's byte
// order matters. Four bytes must be readable at p.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t ReadU16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
} // namespace

bool IsSampleAudioClipField(const std::string& path)
{
    return path == "tone" || path == "wav";
}

bool ReadSampleWav(const std::vector<uint8_t>& bytes, SampleAudio& out, std::string& error)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    {
        error = "not a RIFF WAVE file";
        return false;
    }
    int format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    size_t at = 12;
    while (bytes.size() - at >= 8)
    {
        const uint32_t size = ReadU32(&bytes[at + 4]);
        const size_t body = at + 8;
        if (size > bytes.size() - body)
        {
            error = "a chunk runs past the end of the file";
            return false;
        }
        // The fields used end at byte 16, hence the minimum size. A shorter format chunk is passed
        // over and leaves the zeros set above, which the data chunk then refuses.
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16)
        {
            format = ReadU16(&bytes[body]);
            channels = ReadU16(&bytes[body + 2]);
            rate = ReadU32(&bytes[body + 4]);
            bits = ReadU16(&bytes[body + 14]);
        }
        else if (std::memcmp(&bytes[at], "data", 4) == 0)
        {
            // The format chunk has to come before the data chunk. Without it, format and bits are
            // still 0, neither kind matches, and the file is refused with the same message as an
            // unsupported one.
            const bool pcm16 = format == 1 && bits == 16, float32 = format == 3 && bits == 32;
            if ((!pcm16 && !float32) || channels < 1 || channels > 8 || rate < 8000 || rate > 192000)
            {
                error = "only 16-bit PCM and 32-bit float WAV files of 1 to 8 channels at 8 to 192 kHz are read";
                return false;
            }
            const size_t width = size_t(bits / 8);
            const size_t count = size / width;
            // count covers all channels, so it is divided by both: 96000 stereo samples at 48000
            // Hz are one second.
            if (double(count) / double(channels) / double(rate) > kMaxSampleSeconds)
            {
                error = "longer than a minute";
                return false;
            }
            out.channels = channels;
            out.rate = int(rate);
            // Drops an incomplete last frame, so 7 stereo samples become 6 and later divisions by
            // the channel count are exact.
            out.samples.resize(count - count % size_t(channels));
            for (size_t i = 0; i < out.samples.size(); ++i)
            {
                const uint8_t* p = &bytes[body + i * width];
                // The cast to int16_t restores the sign: 0x8000 reads as -32768 and gives -1.0.
                // These values are on the 16-bit grid already and need no Quantized.
                if (pcm16)
                    out.samples[i] = float(int16_t(ReadU16(p))) / 32768.0f;
                else
                {
                    float value = 0;
                    std::memcpy(&value, p, 4);
                    // Quantized would turn a NaN into a nearly full-scale sample, since fmin
                    // prefers its other argument, so values that are not finite become silence
                    // first.
                    out.samples[i] = Quantized(std::isfinite(value) ? value : 0.0f);
                }
            }
            return true;
        }
        at = body + size + (size & 1u);
    }
    error = "no format and data chunks";
    return false;
}

bool BuildSampleAudioClip(AudioClip& clip, const std::vector<SampleFieldLine>& fields, const std::string& folder,
                          SampleAudio& out, std::string& error)
{
    const SampleFieldLine* source = nullptr;
    for (const SampleFieldLine& field : fields)
        if (IsSampleAudioClipField(field.path))
        {
            // A second source line is an error rather than an override, whether it is of the same
            // kind or the other.
            if (source)
            {
                error = LineError(field.line, field.path + ": a clip takes one tone or wav line");
                return false;
            }
            source = &field;
        }
    if (!source)
    {
        error = "AudioClip " + std::string(clip.GetName()) + ": a tone or wav line is expected";
        return false;
    }
    // Clears whatever the caller's object held. The tone branch sets only the samples and relies
    // on the defaults for one channel and 48000 Hz, so the default rate and kToneRate have to stay
    // equal.
    out = SampleAudio();
    out.clip = &clip;
    out.name = clip.GetName();
    if (source->path == "tone")
    {
        std::istringstream in(source->value);
        double frequency = 0, amplitude = 0, seconds = 0;
        std::string rest;
        // Reading one more word catches trailing text. The negated comparisons also refuse a NaN,
        // which would pass plain tests such as frequency <= 0. Half the rate, 24000 Hz, is refused
        // itself, and amplitude 0 is allowed and gives silence.
        if (!(in >> frequency >> amplitude >> seconds) || (in >> rest) || !(frequency > 0) ||
            frequency >= kToneRate / 2 || !(amplitude >= 0) || amplitude > 1 || !(seconds > 0) ||
            seconds > kMaxSampleSeconds)
        {
            error = LineError(source->line, "tone: FREQUENCY (below 24000) AMPLITUDE (0 to 1) SECONDS (up to 60) "
                                            "are expected");
            return false;
        }
        const size_t frames = size_t(std::llround(seconds * kToneRate));
        out.samples.resize(frames);
        // The phase advance per sample: 480 Hz gives a hundredth of a turn, so a period takes 100
        // samples. The phase is computed from the index each time, so rounding does not add up
        // over a long tone.
        const double step = 2.0 * M_PI * frequency / kToneRate;
        for (size_t i = 0; i < frames; ++i)
            out.samples[i] = Quantized(amplitude * std::sin(step * double(i)));
    }
    else
    {
        const std::string& name = source->value;
        // Any ".." is refused, even within a name such as "a..b.wav", and so is a leading slash.
        if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos)
        {
            error = LineError(source->line, "wav: a file beside the description is expected");
            return false;
        }
        // The two are joined without a separator, so a folder that is not empty has to end in its
        // own slash.
        std::ifstream file(folder + name, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        std::string reason;
        // A failed open sets the fail bit but not the end-of-file bit and is reported here. An
        // empty file goes on to ReadSampleWav, which refuses it as too short.
        if (!file.good() && !file.eof())
            reason = "cannot be read";
        if (!reason.empty() || !ReadSampleWav(bytes, out, reason))
        {
            error = LineError(source->line, "wav: '" + name + "' " + (reason.empty() ? "cannot be read" : reason));
            return false;
        }
    }
    const size_t frames = out.samples.size() / size_t(out.channels);
    // The length is in seconds and counts frames, not samples: 72000 frames at 48000 Hz give 1.5.
    clip.SetFormat(out.channels, out.rate, 16, float(double(frames) / double(out.rate)));
    return true;
}

bool WriteSampleAudioBank(std::vector<SampleAudio>& clips, const std::string& dataFolder,
                          const std::string& resourceName, const std::string& referenceFolder, std::string& error)
{
    // Without clips the resource file is not touched.
    if (clips.empty())
        return true;
    std::vector<AudioBankClip> entries;
    for (const SampleAudio& audio : clips)
    {
        AudioBankClip entry;
        entry.codec = kAudioBankPCM16;
        entry.channels = uint32_t(audio.channels);
        entry.rate = uint32_t(audio.rate);
        // Copied, not moved, because the reference files below are written from the same samples.
        entry.samples = audio.samples;
        entries.push_back(std::move(entry));
    }
    std::vector<uint8_t> bank;
    if (!WriteAudioBank(entries, bank, error))
        return false;
    uint64_t offset = 0;
    if (!AppendSampleResource(dataFolder + "/" + resourceName, bank.data(), bank.size(), offset))
    {
        error = "cannot write '" + dataFolder + "/" + resourceName + "'";
        return false;
    }
    for (size_t i = 0; i < clips.size(); ++i)
    {
        StreamedResource resource;
        resource.m_Source = resourceName.c_str();
        // Every clip gets the same region, the whole bank. Only the index tells them apart, so the
        // bank entries must keep the order of clips.
        resource.m_Offset = offset;
        resource.m_Size = bank.size();
        clips[i].clip->SetResource(resource);
        clips[i].clip->SetSubsoundIndex(int(i));
        if (referenceFolder.empty())
            continue;
        // The clip's name becomes a file name, so an empty one, one starting with a dot or one
        // with a slash is refused. This is checked only when reference files are wanted.
        if (clips[i].name.empty() || clips[i].name[0] == '.' || clips[i].name.find('/') != std::string::npos)
        {
            error = "AudioClip '" + clips[i].name + "': its name cannot name a reference file";
            return false;
        }
        const std::vector<uint8_t> wav = WriteWav(clips[i].samples, uint32_t(clips[i].channels),
                                                  uint32_t(clips[i].rate), 1, 16);
        const std::string path = referenceFolder + "/" + clips[i].name + ".wav";
        std::ofstream reference(path, std::ios::binary | std::ios::trunc);
        reference.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
        if (!reference)
        {
            error = "cannot write '" + path + "'";
            return false;
        }
    }
    return true;
}

/*
 * Runs an FMOD system whose mixer advances only on request, so a test can compare the mixed
 * samples by index. FromBytes opens encoded bytes, FloatClip first packs its samples into a bank,
 * and Play starts a channel; the test then mixes blocks through system and reads the result with
 * Capture. The helpers report errors as non-fatal expectations and may return null, so a test that
 * dereferences a result checks it first.
 */
#pragma once
// A kit system on the manual output, and sounds made from banks and WAV bytes in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"
#include "Tools/AudioBank/AudioBankWriter.h"

/// The block length of the test systems.
constexpr unsigned kBlock = 1024;

class AudioKitTestSystem
{
public:
    explicit AudioKitTestSystem(int realVoices = 32, unsigned blockLength = kBlock)
    {
        // FMOD takes the output type, buffer size and software channel count only before init, so
        // these calls must stay ahead of it.
        EXPECT_EQ(FMOD::createSystem(&system), FMOD_OK);
        EXPECT_EQ(system->setOutput(FMOD_OUTPUTTYPE_MANUAL), FMOD_OK);
        EXPECT_EQ(system->setDSPBufferSize(blockLength, 4), FMOD_OK);
        EXPECT_EQ(system->setSoftwareChannels(realVoices), FMOD_OK);
        EXPECT_EQ(system->init(512, 0, nullptr), FMOD_OK);
        EXPECT_EQ(system->getMasterChannelGroup(&master), FMOD_OK);
    }
    ~AudioKitTestSystem()
    {
        if (system)
            system->release();
    }

    FMOD::Sound* FromBytes(const std::vector<uint8_t>& bytes, FMOD_MODE mode = FMOD_DEFAULT,
                           FMOD_SOUND_TYPE suggested = FMOD_SOUND_TYPE_UNKNOWN, FMOD_RESULT* result = nullptr)
    {
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        // The memory pointer carries no size, so the length has to travel in the record.
        info.length = unsigned(bytes.size());
        info.suggestedsoundtype = suggested;
        FMOD::Sound* sound = nullptr;
        const FMOD_RESULT r = system->createSound(reinterpret_cast<const char*>(bytes.data()), mode | FMOD_OPENMEMORY, &info, &sound);
        // A caller that passes result judges the code itself, which lets refusals be tested;
        // otherwise any error fails the test.
        if (result)
            *result = r;
        else
            EXPECT_EQ(r, FMOD_OK) << FMOD_ErrorString(r);
        return sound;
    }

    /// A bank of one float clip, and its only sub-sound.
    FMOD::Sound* FloatClip(const std::vector<float>& samples, uint32_t channels = 1, uint32_t rate = 48000,
                           FMOD_MODE mode = FMOD_DEFAULT, uint32_t loopStart = 0, uint32_t loopEnd = 0)
    {
        AudioBankClip clip;
        clip.codec = kAudioBankFloat32;
        clip.channels = channels;
        clip.rate = rate;
        clip.samples = samples;
        clip.loopStart = loopStart;
        clip.loopEnd = loopEnd;
        std::vector<uint8_t> bank;
        std::string error;
        EXPECT_TRUE(WriteAudioBank({clip}, bank, error)) << error;
        FMOD::Sound* container = FromBytes(bank, mode, FMOD_SOUND_TYPE_BANK);
        FMOD::Sound* sub = nullptr;
        if (container)
        {
            EXPECT_EQ(container->getSubSound(0, &sub), FMOD_OK);
        }
        return sub;
    }

    FMOD::Channel* Play(FMOD::Sound* sound, bool paused = false)
    {
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, paused, &channel), FMOD_OK);
        return channel;
    }

    /// The capture so far, interleaved stereo.
    std::vector<float> Capture()
    {
        const float* samples = nullptr;
        size_t frames = 0;
        EXPECT_EQ(system->GetCapture(&samples, &frames), FMOD_OK);
        // Two floats per frame: frame n is at 2n (left) and 2n + 1 (right).
        return std::vector<float>(samples, samples + frames * 2);
    }

    FMOD::System* system = nullptr;
    FMOD::ChannelGroup* master = nullptr;
};

inline std::vector<float> Sine(size_t frames, double hz, double rate = 48000.0, float amplitude = 1.0f, uint32_t channels = 1)
{
    // Each channel is shifted by c radians, so swapped channels show: at frame 0 channel 0 is 0
    // and channel 1 is about 0.84 times the amplitude.
    std::vector<float> out(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            out[i * channels + c] = amplitude * float(std::sin(2.0 * 3.14159265358979 * hz * double(i) / rate + c));
    return out;
}

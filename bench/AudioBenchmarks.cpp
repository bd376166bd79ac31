// The audio kit's mixer: N voices of 48 kHz stereo float clips, each with its own volume and
// pan, resampled at pitch 1.07, mixed into one block of 1024 frames on the manual output,
// beside a plain loop that resamples and sums the same buffers with the same gains. Both
// report ns per output frame; the label carries a checksum of the first block, the same for
// both when the mixer is right.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"
#include "Tools/AudioBank/AudioBankWriter.h"

namespace
{
constexpr unsigned kFrames = 1024;
constexpr float kPitch = 1.07f;

std::vector<float> Clip(int index)
{
    std::vector<float> samples(48000 * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.25f * float(std::sin(double(i) * (0.01 + 0.001 * index)));
    return samples;
}

float Volume(int v) { return 0.2f + 0.02f * float(v % 32); }
float Pan(int v) { return -0.9f + 0.05f * float(v % 37); }

// The step of a voice at that pitch, as the mixer takes it from the channel's frequency.
const double kStep = double(48000.0f * kPitch) / 48000.0;

void Label(benchmark::State& state, const float* block)
{
    double sum = 0;
    for (unsigned i = 0; i < kFrames * 2; ++i)
        sum += std::fabs(double(block[i]));
    char label[48];
    std::snprintf(label, sizeof(label), "sum=%.4f", sum);
    state.SetLabel(label);
    // Seconds per output frame (shown with its prefix: "12n" is 12 ns).
    state.counters["per_frame"] =
        benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

static void BM_AudioMix(benchmark::State& state)
{
    const int voices = int(state.range(0));
    FMOD::System* system = nullptr;
    FMOD::createSystem(&system);
    system->setOutput(FMOD_OUTPUTTYPE_MANUAL);
    system->setDSPBufferSize(kFrames, 4);
    system->setSoftwareChannels(voices);
    system->init(512, 0, nullptr);
    std::vector<FMOD::Sound*> sounds;
    for (int v = 0; v < voices; ++v)
    {
        AudioBankClip clip;
        clip.channels = 2;
        clip.samples = Clip(v);
        std::vector<uint8_t> bank;
        std::string error;
        WriteAudioBank({clip}, bank, error);
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.length = unsigned(bank.size());
        FMOD::Sound* container = nullptr;
        system->createSound(reinterpret_cast<const char*>(bank.data()), FMOD_OPENMEMORY | FMOD_LOOP_NORMAL, &info, &container);
        FMOD::Sound* sub = nullptr;
        container->getSubSound(0, &sub);
        FMOD::Channel* channel = nullptr;
        system->playSound(FMOD_CHANNEL_FREE, sub, false, &channel);
        channel->setVolume(Volume(v));
        channel->setPan(Pan(v));
        channel->setFrequency(48000.0f * kPitch);
        sounds.push_back(container);
    }
    const float* block = nullptr;
    system->MixBlocks(1);
    system->GetCapture(&block, nullptr);
    Label(state, block);
    for (auto _ : state)
    {
        system->ClearCapture();
        system->MixBlocks(1);
    }
    system->release();
}
// target: <= 1.5x
BENCHMARK(BM_AudioMix)->Arg(1)->Arg(8)->Arg(32)->Arg(128);

static void BM_AudioMix_Reference(benchmark::State& state)
{
    const int voices = int(state.range(0));
    std::vector<std::vector<float>> clips;
    for (int v = 0; v < voices; ++v)
        clips.push_back(Clip(v));
    std::vector<double> positions(size_t(voices), 0.0);
    std::vector<float> block(kFrames * 2);
    bool labelled = false;
    for (auto _ : state)
    {
        std::fill(block.begin(), block.end(), 0.0f);
        for (int v = 0; v < voices; ++v)
        {
            const float* s = clips[size_t(v)].data();
            const size_t frames = clips[size_t(v)].size() / 2;
            const float p = Pan(v);
            const float gl = Volume(v) * std::fmin(1.0f, 1.0f - p), gr = Volume(v) * std::fmin(1.0f, 1.0f + p);
            double x = positions[size_t(v)];
            for (unsigned j = 0; j < kFrames; ++j, x += kStep)
            {
                if (x >= double(frames - 1))
                    x -= double(frames - 1);
                const size_t i = size_t(x);
                const float f = float(x - double(i));
                const float* a = s + 2 * i;
                block[2 * j] += (a[0] + (a[2] - a[0]) * f) * gl;
                block[2 * j + 1] += (a[1] + (a[3] - a[1]) * f) * gr;
            }
            positions[size_t(v)] = x;
        }
        benchmark::DoNotOptimize(block.data());
        if (!labelled)
        {
            Label(state, block.data());
            labelled = true;
        }
    }
}
// reference: a plain loop resampling and summing the same stereo buffers with the same gains into one block
BENCHMARK(BM_AudioMix_Reference)->Arg(1)->Arg(8)->Arg(32)->Arg(128);

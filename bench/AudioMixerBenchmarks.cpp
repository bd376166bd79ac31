// The mixer's duck volume on one block of 1024 stereo frames with a side chain, through the
// kit's read callback of its unit (the effect adapter, then the compressor), beside the same
// compressor formula as a plain loop over the block. Both refill the side chain each block as
// a send would; the label carries a checksum of the output, the same for both when right.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Platform/AudioKit/AudioKitInternal.h"
#include "Runtime/Audio/mixer/AudioMixerEffects.h"

namespace
{
constexpr unsigned kFrames = 1024;
constexpr int kChannels = 2;
constexpr size_t kSamples = size_t(kFrames) * kChannels;
// Threshold, ratio, attack, release, make-up, knee, side-chain mix.
const float kParameters[7] = {-24.0f, 4.0f, 0.01f, 0.2f, 3.0f, 12.0f, 0.7f};

std::vector<float> Signal(double step, float amplitude)
{
    std::vector<float> v(kSamples);
    for (size_t i = 0; i < kSamples; ++i)
        v[i] = amplitude * float(std::sin(double(i) * step));
    return v;
}

void Label(benchmark::State& state, const std::vector<float>& out)
{
    double sum = 0;
    for (float x : out)
        sum += std::fabs(double(x));
    char label[48];
    std::snprintf(label, sizeof(label), "sum=%.3f", sum);
    state.SetLabel(label);
}
} // namespace

static void BM_MixerDuckVolume(benchmark::State& state)
{
    FMOD::System* system = nullptr;
    FMOD::createSystem(&system);
    system->setOutput(FMOD_OUTPUTTYPE_MANUAL);
    system->setDSPBufferSize(kFrames, 4);
    system->init(32, 0, nullptr);
    AudioHostClock& clock = GetAudioHostClock();
    clock.sampleRate = 48000;
    std::vector<float> bus(kSamples);
    AudioEffectDefinitionEntry entry;
    entry.Init(AudioMixerEffects::DuckVolumeDefinition(), false);
    FMOD::DSP* dsp = entry.CreateDSP(system, nullptr, bus.data());
    for (int i = 0; i < 7; ++i)
        dsp->setParameter(i, kParameters[i]);
    auto& unit = *static_cast<audiokit::DSPImpl*>(dsp);
    const std::vector<float> in = Signal(0.01, 0.5f), side = Signal(0.003, 0.9f);
    std::vector<float> out(kSamples);
    for (auto _ : state)
    {
        std::memcpy(bus.data(), side.data(), sizeof(float) * kSamples);
        clock.tick.fetch_add(kFrames, std::memory_order_relaxed);
        unit.desc.read(&unit.state, const_cast<float*>(in.data()), out.data(), kFrames, kChannels, kChannels);
        benchmark::DoNotOptimize(out.data());
    }
    Label(state, out);
    dsp->release();
    entry.Destroy();
    system->release();
}

static void BM_MixerDuckVolume_Reference(benchmark::State& state)
{
    const std::vector<float> in = Signal(0.01, 0.5f), side = Signal(0.003, 0.9f);
    std::vector<float> bus(kSamples), out(kSamples);
    float envelope = 0, gain = 1;
    const float* p = kParameters;
    for (auto _ : state)
    {
        std::memcpy(bus.data(), side.data(), sizeof(float) * kSamples);
        const float rate = 48000.0f, C = float(kChannels);
        const float a = p[2] > 0 ? 1.0f - std::pow(0.00999999f, 1.0f / (C * p[2] * rate)) : 1.0f;
        const float b = p[3] > 0 ? 1.0f - std::pow(0.00999999f, 1.0f / (C * p[3] * rate)) : 1.0f;
        const float M = std::pow(10.0f, p[4] / 20.0f), T = std::pow(10.0f, -p[0] / 10.0f);
        const float K = std::pow(10.0f, -p[5] / 10.0f), e = (1.0f / p[1] - 1.0f) * 0.5f;
        for (size_t i = 0; i < kSamples; ++i)
        {
            const float x = in[i];
            const float d = x + (bus[i] - x) * p[6];
            const float u = d * d + 1e-11f;
            envelope += (u - envelope) * (envelope < u ? a : b) + 1e-16f;
            const float v = T * envelope;
            if (v < K)
                gain = M;
            else if (v < 1.0f / K)
            {
                const float w = 10.0f * std::log10(v) + p[5];
                gain = M * std::pow(10.0f, w * w * e * 0.025f / (p[5] > 0 ? p[5] : 1.0f));
            }
            else
                gain = M * std::pow(v, e);
            out[i] = x * gain;
        }
        std::memset(bus.data(), 0, sizeof(float) * kSamples); // what the adapter clears
        benchmark::DoNotOptimize(out.data());
    }
    Label(state, out);
}

// target: <= 1.3x
BENCHMARK(BM_MixerDuckVolume);
// reference: the same compressor formula as a plain loop over the same block and side chain
BENCHMARK(BM_MixerDuckVolume_Reference);

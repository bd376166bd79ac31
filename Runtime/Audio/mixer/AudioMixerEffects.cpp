/*
 * Supplies the mixer's built-in effects as effect definitions: fader, duck volume, send and
 * receive, plus decibel conversions. The process callbacks work on interleaved samples and, apart
 * from receive, keep their state in state->effectData. Duck volume allocates its record in its
 * create callback; the fader and send definitions have no create, so theirs must be supplied from
 * outside. Send adds its input to the side-chain buffer, which receive mixes back in and duck
 * volume listens to, so within a block a send has to run before whatever reads its bus.
 */
#include "Runtime/Audio/mixer/AudioMixerEffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"

// Turns the power of ten into a power of two, split into a whole part and a fraction f. The
// quadratic stands in for 2^f and runs from 1 at f = 0 to 2 at f = 1, so the pieces join. For x =
// 0.5, e is about 1.6615 and the result about 3.18, where the exact value is 3.162.
float MixerFastPow10(float x)
{
    float e = x * 3.3229960f;
    // The negated comparison also catches NaN, which ends at -127.
    if (!(e >= -127.0f))
        e = -127.0f;
    if (e > 127.0f)
        e = 127.0f;
    const float whole = std::floor(e);
    const float f = e - whole;
    return std::ldexp(1.0f + 0.6822701f * f + 0.31772992f * f * f, int(whole));
}

float MixerDecibelsToGain(float decibels)
{
    // -80 dB and below give exact silence rather than 0.0001; -20 dB gives about 0.1005.
    return decibels <= -80.0f ? 0.0f : MixerFastPow10(decibels / 20.0f);
}

void AudioMixerFaderRecord::InitCoefficients(int sampleRate)
{
    const double rate = sampleRate > 0 ? double(sampleRate) : 48000.0;
    // The mean square covers 99% of a step in 0.3 s and the peak falls to a tenth in 1.7 s. A hold
    // waits 2 s (96000 samples at 48 kHz), then fades to about 0.32 of its value per second.
    rmsCoefficient = float(1.0 - std::pow(1.0 - 0.99, 1.0 / (0.3 * rate)));
    peakDecay = float(std::pow(1.0 - 0.9, 1.0 / (1.7 * rate)));
    holdDecay = float(std::pow(10.0, -0.5 / rate));
    holdTime = int32_t(2.0 * rate);
}

namespace
{
const AudioEffectParameterDefinition kDuckVolumeParameters[AudioMixerDuckVolumeRecord::kParameterCount] = {
    {"Threshold", "dB", "Sidechain threshold above which ducking is applied", -80.0f, 0.0f, -10.0f, 1.0f, 1.0f, 0},
    {"Ratio", "%", "Ducking ratio", 0.2f, 10.0f, 2.0f, 1.0f, 1.0f, 0},
    {"Attack Time", "s", "Attack time for sidechain level detector", 0.0f, 10.0f, 0.1f, 1.0f, 3.0f, 0},
    {"Release Time", "s", "Release time for sidechain level detector", 0.0f, 10.0f, 0.3f, 1.0f, 3.0f, 0},
    {"Make-up Gain", "dB", "Make-up gain", -80.0f, 40.0f, 0.0f, 1.0f, 1.0f, 0},
    {"Knee", "dB", "Sharpness of compression curve knee", 0.0f, 50.0f, 10.0f, 1.0f, 1.0f, 0},
    {"Sidechain Mix", "%",
     "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.", 0.0f, 1.0f,
     1.0f, 100.0f, 1.0f, 0},
};

AudioEffectDefinition BaseDefinition(const char* name)
{
    AudioEffectDefinition definition;
    std::memset(&definition, 0, sizeof(definition));
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    // Copies one byte less than the array holds: the zeroed last byte stays as terminator and a
    // longer name is cut.
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    return definition;
}

/// The input as the output, when they are different buffers.
void PassThrough(const float* in, float* out, size_t n)
{
    if (in != out)
        std::memmove(out, in, n * sizeof(float));
}

void MeterSample(float x, const AudioMixerFaderRecord& r, AudioMixerFaderRecord::ChannelMeter& m)
{
    const float magnitude = std::fabs(x);
    // rms is a running mean of squares; no root is taken. The tiny addend lets silence settle at a
    // small positive value instead of decaying into slow denormal floats.
    m.rms += (x * x - m.rms) * r.rmsCoefficient + 1e-16f;
    m.peak = magnitude >= m.peak ? magnitude : m.peak * r.peakDecay + 1e-16f;
    // Each hold jumps to a higher value and otherwise decays once its counter has run out.
    auto hold = [&](float value, float& held, int32_t& counter) {
        if (value > held)
        {
            held = value;
            counter = r.holdTime;
        }
        else if (counter > 0)
            --counter;
        else
            held = held * r.holdDecay + 1e-16f;
    };
    hold(m.peak, m.peakHold, m.peakHoldCounter);
    hold(m.rms, m.rmsHold, m.rmsHoldCounter);
}

AudioMixerDuckVolumeRecord& DuckRecord(AudioEffectState* state)
{
    return *static_cast<AudioMixerDuckVolumeRecord*>(state->effectData);
}
} // namespace

namespace AudioMixerEffects
{
const AudioEffectParameterDefinition* DuckVolumeParameters()
{
    return kDuckVolumeParameters;
}

AudioEffectDefinition FaderDefinition(const char* name)
{
    AudioEffectDefinition definition = BaseDefinition(name);
    definition.process = &FaderProcess;
    return definition;
}

AudioEffectDefinition DuckVolumeDefinition()
{
    AudioEffectDefinition definition = BaseDefinition("Duck Volume");
    definition.flags = kAudioEffectSideChainTarget;
    definition.parameterCount = AudioMixerDuckVolumeRecord::kParameterCount;
    definition.parameters = const_cast<AudioEffectParameterDefinition*>(kDuckVolumeParameters);
    definition.create = &DuckVolumeCreate;
    definition.release = &DuckVolumeRelease;
    definition.process = &DuckVolumeProcess;
    definition.setFloatParameter = &DuckVolumeSetParameter;
    definition.metering = &DuckVolumeMetering;
    return definition;
}

AudioEffectDefinition SendDefinition()
{
    AudioEffectDefinition definition = BaseDefinition("Send");
    definition.process = &SendProcess;
    return definition;
}

AudioEffectDefinition ReceiveDefinition()
{
    AudioEffectDefinition definition = BaseDefinition("Receive");
    definition.flags = kAudioEffectSideChainTarget;
    definition.process = &ReceiveProcess;
    return definition;
}

int FaderProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels, int outChannels)
{
    if (!state->effectData || inChannels != outChannels || outChannels <= 0)
        return 1;
    AudioMixerFaderRecord& r = *static_cast<AudioMixerFaderRecord*>(state->effectData);
    const size_t C = size_t(outChannels);
    const size_t n = size_t(length) * C;
    if ((r.flags & AudioMixerFaderRecord::kApplyGain) && std::fabs(r.targetGain - 1.0f) >= 0.001f)
    {
        const float start = r.currentGain;
        // A change from 0 to 0.5 over four frames applies 0, 0.125, 0.25 and 0.375; the next ramp
        // starts at 0.5 because currentGain is then set to the target. An empty block divides by 1
        // instead of 0.
        const float step = (r.targetGain - start) / float(length ? length : 1);
        for (size_t k = 0; k < length; ++k)
        {
            const float gain = start + float(k) * step;
            for (size_t c = 0; c < C; ++c)
                out[k * C + c] = in[k * C + c] * gain;
        }
        r.currentGain = r.targetGain;
    }
    else
        PassThrough(in, out, n);

    if (r.flags & AudioMixerFaderRecord::kMetering)
    {
        const size_t metered = std::min<size_t>(C, AudioMixerFaderRecord::kMeteredChannels);
        for (size_t k = 0; k < length; ++k)
        {
            float peak = 0, peakHold = 0, rms = 0, rmsHold = 0;
            for (size_t c = 0; c < metered; ++c)
            {
                AudioMixerFaderRecord::ChannelMeter& m = r.channels[c];
                // Reads out, so the meters show the signal after the gain.
                MeterSample(out[k * C + c], r, m);
                peak = std::max(peak, m.peak);
                peakHold = std::max(peakHold, m.peakHold);
                rms = std::max(rms, m.rms);
                rmsHold = std::max(rmsHold, m.rmsHold);
            }
            // Overwritten for each frame, so after the block these hold the highest channel values
            // of the last frame.
            r.largestPeak = peak;
            r.largestPeakHold = peakHold;
            r.largestRms = rms;
            r.largestRmsHold = rmsHold;
        }
    }

    if (r.flags & AudioMixerFaderRecord::kLevelDetection)
    {
        float level = r.level;
        for (size_t k = 0; k < length; ++k)
        {
            float m = 0;
            for (size_t c = 0; c < C; ++c)
                m = std::max(m, std::fabs(out[k * C + c]));
            // Fed by the loudest of all channels in each frame, and kept as a mean square like rms
            // in MeterSample.
            level += (m * m - level) * r.rmsCoefficient + 1e-16f;
        }
        r.level = level;
        if (r.holdCountdown > 0)
            r.holdCountdown = std::max(0, r.holdCountdown - int32_t(length));
    }
    return 0;
}

int DuckVolumeCreate(AudioEffectState* state)
{
    // The record belongs to the state until DuckVolumeRelease frees it. On failure effectData is
    // left as it was.
    auto* record = static_cast<AudioMixerDuckVolumeRecord*>(
        MallocWithLabel(sizeof(AudioMixerDuckVolumeRecord), 16, kMemAudio, kAllocateOptionReturnNullIfOutOfMemory,
                        __FILE__, __LINE__));
    if (!record)
        return 1;
    std::memset(record, 0, sizeof(*record));
    // The table's defaults until the mixer sets them: a zero ratio would have no meaning.
    for (int i = 0; i < AudioMixerDuckVolumeRecord::kParameterCount; ++i)
        record->parameters[i] = kDuckVolumeParameters[i].defaultValue;
    record->gain = 1.0f;
    state->effectData = record;
    return 0;
}

int DuckVolumeRelease(AudioEffectState* state)
{
    FreeWithLabel(state->effectData, kMemAudio);
    state->effectData = nullptr;
    return 0;
}

int DuckVolumeSetParameter(AudioEffectState* state, int index, float value)
{
    if (index < 0 || index >= AudioMixerDuckVolumeRecord::kParameterCount || !state->effectData)
        return 0;
    // Values come from the mixer's data: kept inside the table's range (and NaN to the default).
    const AudioEffectParameterDefinition& parameter = kDuckVolumeParameters[index];
    // A ratio of 0 becomes 0.2, which keeps 1 / ratio in DuckVolumeProcess finite.
    DuckRecord(state).parameters[index] =
        value == value ? std::clamp(value, parameter.min, parameter.max) : parameter.defaultValue;
    return 0;
}

int DuckVolumeMetering(AudioEffectState* state, void*, float* meters)
{
    if (!state->effectData || !meters)
        return 0;
    const AudioMixerDuckVolumeRecord& q = DuckRecord(state);
    // The envelope is a power and the gain an amplitude, hence the factors 10 and 20.
    meters[0] = 10.0f * std::log10(q.envelope);
    meters[1] = 20.0f * std::log10(q.gain);
    return 0;
}

int DuckVolumeProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels,
                      int outChannels)
{
    if (!state->effectData || inChannels != outChannels || outChannels <= 0)
        return 1;
    AudioMixerDuckVolumeRecord& q = DuckRecord(state);
    const float* p = q.parameters;
    const float C = float(outChannels);
    const float rate = float(state->sampleRate);
    const float attack = p[AudioMixerDuckVolumeRecord::kAttackTime];
    const float release = p[AudioMixerDuckVolumeRecord::kReleaseTime];
    // Step sizes for one interleaved sample, not one frame, hence the channel count: with two
    // channels at 48 kHz, an attack of 0.1 s closes 99% of a step in 9600 samples. A time of 0
    // follows the level at once.
    const float a = attack > 0 ? 1.0f - std::pow(0.00999999f, 1.0f / (C * attack * rate)) : 1.0f;
    const float b = release > 0 ? 1.0f - std::pow(0.00999999f, 1.0f / (C * release * rate)) : 1.0f;
    const float knee = p[AudioMixerDuckVolumeRecord::kKnee];
    const float M = std::pow(10.0f, p[AudioMixerDuckVolumeRecord::kMakeUpGain] / 20.0f);
    // Scales the envelope so that v is 1 at the threshold; K and its inverse mark the lower and
    // upper ends of the knee on that scale.
    const float T = std::pow(10.0f, -p[AudioMixerDuckVolumeRecord::kThreshold] / 10.0f);
    const float K = std::pow(10.0f, -knee / 10.0f);
    const float inverseK = 1.0f / K;
    // The half turns the envelope's power into an amplitude gain. At ratio 2, e is -0.25, so above
    // the knee a level 10 dB over the threshold (v = 10) is scaled by about 0.56, or -5 dB.
    const float e = (1.0f / p[AudioMixerDuckVolumeRecord::kRatio] - 1.0f) * 0.5f;
    // With a knee of 0, K and its inverse are both 1 and the middle branch below is never taken;
    // the substitute 1 just avoids a division by zero.
    const float kneeScale = e * 0.025f / (knee > 0 ? knee : 1.0f);
    const float mix = p[AudioMixerDuckVolumeRecord::kSidechainMix];
    const float* side = state->sideChainBuffer;
    const size_t n = size_t(length) * size_t(outChannels);
    float envelope = q.envelope;
    float g = q.gain;
    for (size_t i = 0; i < n; ++i)
    {
        const float x = in[i];
        // A missing side-chain buffer counts as silence, so at the default mix of 1 the detector
        // ignores the source as well.
        const float y = side ? side[i] : 0.0f;
        const float d = x + (y - x) * mix;
        const float u = d * d + 1e-11f;
        envelope += (u - envelope) * (envelope < u ? a : b) + 1e-16f;
        const float v = T * envelope;
        if (v < K)
            g = M;
        else if (v < inverseK)
        {
            // w runs from 0 to twice the knee in dB, and the curve meets both neighbours: at the
            // upper end w * w * kneeScale equals 0.1 * knee * e, which is the exponent of v^e
            // there.
            const float w = 10.0f * std::log10(v) + knee;
            g = M * std::pow(10.0f, w * w * kneeScale);
        }
        else
            g = M * std::pow(v, e);
        out[i] = x * g;
    }
    q.envelope = envelope;
    q.gain = g;
    return 0;
}

int SendProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels, int outChannels)
{
    const size_t n = size_t(length) * size_t(outChannels > 0 ? outChannels : 0);
    PassThrough(in, out, n);
    auto* levels = static_cast<AudioMixerSendLevels*>(state->effectData);
    float* bus = state->sideChainBuffer;
    if (!levels || !bus || inChannels != outChannels || n == 0)
        return 0;
    float g = levels->current;
    const float step = (levels->target - g) / float(n);
    for (size_t i = 0; i < n; ++i)
    {
        // Adds rather than assigns, so several sends can share one bus. The gain moves with each
        // interleaved sample and arrives at the target at the block's end, which spares the bus a
        // jump in level.
        bus[i] += g * in[i];
        g += step;
    }
    levels->current = g;
    return 0;
}

int ReceiveProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels, int outChannels)
{
    const size_t n = size_t(length) * size_t(outChannels > 0 ? outChannels : 0);
    const float* bus = state->sideChainBuffer;
    if (!bus || inChannels != outChannels)
    {
        PassThrough(in, out, n);
        return 0;
    }
    // The bus is read but not cleared here; since SendProcess adds to it, emptying it between
    // blocks is left to its owner.
    for (size_t i = 0; i < n; ++i)
        out[i] = in[i] + bus[i];
    return 0;
}
} // namespace AudioMixerEffects

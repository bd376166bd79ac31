#pragma once
// The mixer's own effects on the engine's effect interface: the group fader ("EmbeddedFader"
// in a chain, "VUFader" at a group's head), "Duck Volume" (a side-chain compressor), and
// "Send" / "Receive" over a side-chain bus. Each process runs on the kit's mixer thread on
// interleaved float blocks, in place, allocating nothing.
#include <cstdint>

#include "Runtime/Audio/AudioEffectDefinition.h"

/// The fader's 256-byte record: gain ramp, meters and the level detector of suspension.
struct AudioMixerFaderRecord
{
    enum Flags : uint32_t
    {
        kApplyGain = 1,
        kMetering = 2,
        kLevelDetection = 4,
    };
    struct ChannelMeter
    {
        float peak, peakHold, rms, rmsHold;
        int32_t peakHoldCounter, rmsHoldCounter;
    };
    static constexpr int kMeteredChannels = 8;

    float targetGain;
    float currentGain;
    float rmsCoefficient;
    float peakDecay;
    float holdDecay;
    float level;          ///< smoothed power of the loudest channel
    int32_t holdTime;     ///< samples
    uint32_t flags;
    int32_t holdCountdown; ///< samples; −1 while the mixer is suspended
    ChannelMeter channels[kMeteredChannels];
    float largestPeak, largestPeakHold, largestRms, largestRmsHold;
    float reserved[3];

    /// The coefficients of a fader that meters at the output rate (0.3 s to reach 99 %,
    /// 1.7 s to fall to 10 %, a 2 s hold).
    void InitCoefficients(int sampleRate);
};
static_assert(sizeof(AudioMixerFaderRecord) == 256 && offsetof(AudioMixerFaderRecord, holdCountdown) == 32 &&
                  offsetof(AudioMixerFaderRecord, channels) == 36 && offsetof(AudioMixerFaderRecord, largestPeak) == 228,
              "the fader record is 64 words");

/// The duck volume's record: envelope (power), current gain, then its seven parameters.
struct AudioMixerDuckVolumeRecord
{
    enum Parameter
    {
        kThreshold,
        kRatio,
        kAttackTime,
        kReleaseTime,
        kMakeUpGain,
        kKnee,
        kSidechainMix,
        kParameterCount
    };
    float envelope;
    float gain;
    float parameters[kParameterCount];
    float reserved[7];
};
static_assert(sizeof(AudioMixerDuckVolumeRecord) == 64, "the duck volume record is 64 bytes");

/// A send's runtime record in the mixer: the level it ramps to and the level it reached.
struct AudioMixerSendLevels
{
    float target;
    float current;
};

namespace AudioMixerEffects
{
/// The definitions the mixer turns into units; name is "EmbeddedFader" or "VUFader".
AudioEffectDefinition FaderDefinition(const char* name);
AudioEffectDefinition DuckVolumeDefinition();
AudioEffectDefinition SendDefinition();
AudioEffectDefinition ReceiveDefinition();
const AudioEffectParameterDefinition* DuckVolumeParameters();

int FaderProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels, int outChannels);
int DuckVolumeProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels,
                      int outChannels);
int DuckVolumeCreate(AudioEffectState* state);
int DuckVolumeRelease(AudioEffectState* state);
int DuckVolumeSetParameter(AudioEffectState* state, int index, float value);
/// 10 log10(envelope) and 20 log10(current gain).
int DuckVolumeMetering(AudioEffectState* state, void* argument, float* meters);
int SendProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels, int outChannels);
int ReceiveProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels, int outChannels);
} // namespace AudioMixerEffects

/// 10^x by a fast power of two (about three decimal places), exponents below −127 clamped.
float MixerFastPow10(float x);
/// A level in dB as a linear gain: 0 at −80 dB or less.
float MixerDecibelsToGain(float decibels);

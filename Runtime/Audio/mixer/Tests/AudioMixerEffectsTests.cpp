// The mixer's own effects on their records: the fader's gain ramp and pass-through, its level
// detector; the duck volume's detection from its input or its side chain and its gain curve;
// the send's ramp into the bus and the receive adding it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Audio/mixer/AudioMixerEffects.h"

namespace
{
using namespace AudioMixerEffects;

// Builds the call context by value: whatever is not assigned here stays value-initialised, so
// tests start with no flags set. It only borrows effectData and sideChain, so the record and the
// buffer must outlive the returned state.
AudioEffectState StateFor(void* effectData, float* sideChain = nullptr, uint32_t rate = 48000)
{
    AudioEffectState state{};
    state.structSize = 80;
    state.sampleRate = rate;
    state.effectData = effectData;
    state.sideChainBuffer = sideChain;
    return state;
}

std::vector<float> Ramp(size_t n)
{
    // Despite its name this is a sine of amplitude 0.8 over the sample index. Neighbouring samples
    // differ, so a shifted or channel-swapped copy would not compare equal.
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = std::sin(float(i) * 0.37f) * 0.8f;
    return v;
}

TEST(AudioMixerFader, ATargetWithinAThousandthOfOnePassesTheSignalUnchanged)
{
    // 1.0009 and 0.9991 are each 0.0009 away from one, just inside the pass-through band.
    for (float target : {1.0f, 1.0009f, 0.9991f})
    {
        AudioMixerFaderRecord r{};
        r.flags = AudioMixerFaderRecord::kApplyGain;
        r.targetGain = target;
        r.currentGain = 0.25f; // whatever it ramped to last
        AudioEffectState state = StateFor(&r);
        const std::vector<float> in = Ramp(64);
        // Filled with 9, which the input never reaches, so samples left unwritten would show. 32
        // frames of 2 channels cover all 64.
        std::vector<float> out(64, 9.0f);
        EXPECT_EQ(FaderProcess(&state, const_cast<float*>(in.data()), out.data(), 32, 2, 2), 0);
        EXPECT_EQ(out, in) << target;
        // Pass-through leaves the ramp state alone: the gain neither snaps to the target nor moves
        // towards it.
        EXPECT_EQ(r.currentGain, 0.25f);
    }
}

TEST(AudioMixerFader, AnotherTargetRampsOverTheBlockFromTheCurrentGain)
{
    AudioMixerFaderRecord r{};
    r.flags = AudioMixerFaderRecord::kApplyGain;
    r.targetGain = 0.5f;
    r.currentGain = 0.0f;
    AudioEffectState state = StateFor(&r);
    std::vector<float> block(8, 1.0f); // 4 frames of 2, in place
    FaderProcess(&state, block.data(), block.data(), 4, 2, 2);
    // The step is (0.5 − 0) ÷ 4 frames = 0.125 and both channels of a frame share one gain. The
    // first frame still plays at the old gain, and the target is reached only after the last one.
    EXPECT_EQ(block, (std::vector<float>{0, 0, 0.125f, 0.125f, 0.25f, 0.25f, 0.375f, 0.375f}));
    EXPECT_EQ(r.currentGain, 0.5f);
    // The block was scaled in place, so it is refilled before checking that the next block starts
    // and stays at 0.5.
    std::fill(block.begin(), block.end(), 1.0f);
    FaderProcess(&state, block.data(), block.data(), 4, 2, 2);
    EXPECT_EQ(block, std::vector<float>(8, 0.5f));
}

TEST(AudioMixerFader, TheLevelDetectorFollowsTheLoudestChannelAndCountsTheHoldDown)
{
    AudioMixerFaderRecord r{};
    r.InitCoefficients(48000);
    // kApplyGain is left out, so the same block can go through in place 30 times and keep its 0.5.
    r.flags = AudioMixerFaderRecord::kLevelDetection | AudioMixerFaderRecord::kMetering;
    // One block takes 1500 down to 476; the second would pass zero and has to stop there.
    r.holdCountdown = 1500;
    AudioEffectState state = StateFor(&r);
    std::vector<float> block(2048);
    for (size_t k = 0; k < 1024; ++k)
        block[2 * k + 1] = 0.5f; // the right channel only
    for (int i = 0; i < 30; ++i) // 0.64 s
        FaderProcess(&state, block.data(), block.data(), 1024, 2, 2);
    EXPECT_NEAR(r.level, 0.25f, 0.25f * 0.01f) << "99 % of the power after 0.3 s";
    EXPECT_EQ(r.holdCountdown, 0) << "lowered by the block length, not below 0";
    // largestRms holds power, 0.5² = 0.25, without a square root, while largestPeak holds the
    // plain amplitude.
    EXPECT_NEAR(r.largestRms, 0.25f, 0.0025f);
    EXPECT_FLOAT_EQ(r.largestPeak, 0.5f);
    EXPECT_LT(r.channels[0].peak, 1e-6f) << "the silent channel";
}

// A duck volume on a record the test owns, with settings that let the gain settle within one
// block. state points into record and bus of this same object, so a copy would still refer to the
// first one.
struct DuckRun
{
    AudioMixerDuckVolumeRecord record{};
    std::vector<float> bus;
    AudioEffectState state;

    explicit DuckRun(float mix, float threshold = -20, float knee = 0)
    {
        // A throwaway state checks that creation allocates a record with its defaults; that record
        // is released at once and the runs use the member record instead.
        AudioEffectState creating = StateFor(nullptr);
        EXPECT_EQ(DuckVolumeCreate(&creating), 0);
        auto* made = static_cast<AudioMixerDuckVolumeRecord*>(creating.effectData);
        EXPECT_EQ(made->parameters[AudioMixerDuckVolumeRecord::kRatio], 2.0f) << "the table's defaults";
        DuckVolumeRelease(&creating);
        // The bus gets its full size before state takes its pointer; later calls only refill it,
        // so the pointer stays valid.
        bus.assign(2048, 0.0f);
        state = StateFor(&record, bus.data());
        // In parameter order, with 4 as the ratio. Going through the setter applies the same range
        // limits as in use.
        const float values[] = {threshold, 4, 0, 0, 0, knee, mix};
        for (int i = 0; i < 7; ++i)
            DuckVolumeSetParameter(&state, i, values[i]);
    }
    /// The gain after one block of 1024 stereo frames at input and side-chain levels.
    float Gain(float input, float sideChain)
    {
        std::vector<float> in(2048, input), out(2048);
        std::fill(bus.begin(), bus.end(), sideChain);
        EXPECT_EQ(DuckVolumeProcess(&state, in.data(), out.data(), 1024, 2, 2), 0);
        // A zero input would only compare 0 with 0. The last sample is taken because the gain may
        // still move earlier in the block.
        if (input != 0)
            EXPECT_FLOAT_EQ(out.back(), input * record.gain);
        return record.gain;
    }
};

TEST(AudioMixerDuckVolume, WithTheMixAtZeroItListensToItsInputAndAtOneToTheSideChainOnly)
{
    DuckRun own(0.0f);
    // 0.01 is −40 dB, below the −20 dB threshold, so the gain stays at one. A full-scale input
    // gives −15 dB, about 0.178, hence the 0.2 limit below.
    EXPECT_FLOAT_EQ(own.Gain(0.01f, 1.0f), 1.0f) << "a quiet input, whatever the side chain";
    EXPECT_LT(own.Gain(1.0f, 0.0f), 0.2f) << "a loud input ducks itself";
    DuckRun side(1.0f);
    EXPECT_FLOAT_EQ(side.Gain(1.0f, 0.0f), 1.0f) << "a loud input alone does not duck";
    // 0 dB over a −20 dB threshold at ratio 4: 20 × (1/4 − 1) = −15 dB.
    EXPECT_NEAR(side.Gain(1.0f, 1.0f), std::pow(10.0f, -15.0f / 20.0f), 1e-4f);
}

TEST(AudioMixerDuckVolume, ALevelExactlyAtTheThresholdWithNoKneeGivesTheMakeUpGain)
{
    DuckRun run(1.0f, -20.0f, 0.0f);
    DuckVolumeSetParameter(&run.state, AudioMixerDuckVolumeRecord::kMakeUpGain, 6.0f);
    // The envelope is the side chain's power plus its 1e-11: put it just at the threshold.
    const float atThreshold = std::sqrt(0.01f - 1e-11f);
    // At the threshold the curve adds nothing, which leaves +6 dB, a factor of about 1.995. The
    // input of 0.5 plays no part with the mix at one.
    EXPECT_FLOAT_EQ(run.Gain(0.5f, atThreshold), std::pow(10.0f, 6.0f / 20.0f));
    float meters[2];
    // The first meter reads the envelope in decibels, the second the gain in decibels with the
    // make-up included.
    DuckVolumeMetering(&run.state, nullptr, meters);
    EXPECT_NEAR(meters[0], -20.0f, 1e-3f);
    EXPECT_NEAR(meters[1], 6.0f, 1e-3f);
}

TEST(AudioMixerDuckVolume, TheKneeJoinsBothSidesOfTheCurveAndParametersStayInTheirRanges)
{
    DuckRun run(1.0f, -20.0f, 10.0f);
    // The knee spans 10 dB of power each side: at its top the curve meets the ratio's line,
    // 10 × (1/4 − 1) × 10 ÷ 10 = −7.5 dB.
    const float top = std::sqrt(0.1f - 1e-11f);
    EXPECT_NEAR(20.0f * std::log10(run.Gain(0.5f, top)), -7.5f, 0.01f);
    // The foot lies at −30 dB, a power of 0.001; the factor 1.0001 puts the level just inside the
    // knee, so its formula is tested rather than the flat part.
    const float bottom = std::sqrt(1e-3f * 1.0001f - 1e-11f);
    EXPECT_NEAR(run.Gain(0.5f, bottom), 1.0f, 1e-3f) << "the knee's foot";
    DuckVolumeSetParameter(&run.state, AudioMixerDuckVolumeRecord::kRatio, 0.0f);
    // A ratio of zero would divide by zero in 1/ratio − 1, so it is held at the lower limit of
    // 0.2.
    EXPECT_EQ(run.record.parameters[AudioMixerDuckVolumeRecord::kRatio], 0.2f);
    EXPECT_EQ(DuckVolumeSetParameter(&run.state, 7, 1.0f), 0) << "other indexes ignored";
}

TEST(AudioMixerSendReceive, ASendsFirstBlockRampsFromZeroAndTheReceiveHearsIt)
{
    // The target is one and the ramp starts from zero, as for a newly made send.
    AudioMixerSendLevels levels{1.0f, 0.0f};
    std::vector<float> bus(8, 0.0f);
    AudioEffectState send = StateFor(&levels, bus.data());
    std::vector<float> in(8, 1.0f), out(8, 0.0f);
    EXPECT_EQ(SendProcess(&send, in.data(), out.data(), 4, 2, 2), 0);
    EXPECT_EQ(out, in) << "the send's own signal passes";
    // The send ramps per sample, not per frame as the fader does: 8 samples give steps of 1/8, so
    // the two channels of a frame differ slightly.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(bus[i], float(i) / 8.0f);
    EXPECT_FLOAT_EQ(levels.current, 1.0f);
    std::vector<float> received(8);
    AudioEffectState receive = StateFor(&levels, bus.data());
    ReceiveProcess(&receive, in.data(), received.data(), 4, 2, 2);
    // Sample 4 is the input's 1 plus the 4/8 the send left on the bus.
    EXPECT_FLOAT_EQ(received[4], 1.5f);
}

TEST(AudioMixerDecibels, TheFastPowerStaysWithinHalfAPercentAndMinus80IsSilence)
{
    // −79.9 lies just above the cut-off, so the approximation is still in use there; from −80 down
    // the result must be exactly zero.
    for (float db : {-79.9f, -40.0f, -6.0f, -0.5f, 0.0f, 6.0f, 20.0f})
        EXPECT_NEAR(MixerDecibelsToGain(db) / std::pow(10.0f, db / 20.0f), 1.0f, 5e-3f) << db;
    EXPECT_EQ(MixerDecibelsToGain(-80.0f), 0.0f);
    EXPECT_EQ(MixerDecibelsToGain(-200.0f), 0.0f);
    // An exponent far below the float range must give neither a negative number nor a NaN, which
    // would fail this comparison too.
    EXPECT_GE(MixerFastPow10(-1000.0f), 0.0f);
}
} // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Animation/Kinevo/ClipEvaluation.h"
#include "Tools/AnimatorBuilder/ClipBuilder.h"

using namespace kinevo;
using kinevo::memory::KinevoAllocator;
using animatorbuilder::StreamedKey;
using animatorbuilder::WriteStreamedClipData;

namespace
{
/// A clip whose arrays are heap pieces of their exact size, so that a read past one is caught.
struct ClipFixture
{
    KinevoAllocator allocator;
    Clip clip;

    ~ClipFixture()
    {
        FreeBlobPiece(clip.m_StreamedClip.data.Get(), allocator);
        FreeBlobPiece(clip.m_DenseClip.m_SampleArray.Get(), allocator);
        FreeBlobPiece(clip.m_ConstantClip.data.Get(), allocator);
    }
    void SetStream(const std::vector<uint32_t>& words, uint32_t curves)
    {
        ResizeOffsetPtrArray(clip.m_StreamedClip.data, clip.m_StreamedClip.dataCount, uint32_t(words.size()), allocator);
        for (size_t i = 0; i < words.size(); ++i)
            clip.m_StreamedClip.data[i] = words[i];
        clip.m_StreamedClip.curveCount = curves;
    }
    void SetDense(uint32_t curves, float rate, float begin, const std::vector<float>& samples)
    {
        DenseClip& dense = clip.m_DenseClip;
        dense.m_CurveCount = curves;
        dense.m_FrameCount = int32_t(samples.size() / curves);
        dense.m_SampleRate = rate;
        dense.m_BeginTime = begin;
        ResizeOffsetPtrArray(dense.m_SampleArray, dense.m_SampleArrayCount, uint32_t(samples.size()), allocator);
        for (size_t i = 0; i < samples.size(); ++i)
            dense.m_SampleArray[i] = samples[i];
    }
    void SetConstants(const std::vector<float>& values)
    {
        ResizeOffsetPtrArray(clip.m_ConstantClip.data, clip.m_ConstantClip.dataCount, uint32_t(values.size()), allocator);
        for (size_t i = 0; i < values.size(); ++i)
            clip.m_ConstantClip.data[i] = values[i];
    }
    uint32_t Count() const
    {
        return clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.dataCount;
    }
};

StreamedKey Key(uint32_t curve, float time, float k1, float k2, float k3, float k4)
{
    StreamedKey key;
    key.curve = curve;
    key.time = time;
    key.coefficients[0] = k1;
    key.coefficients[1] = k2;
    key.coefficients[2] = k3;
    key.coefficients[3] = k4;
    return key;
}

/// Two curves: curve 0 a line from 0 (slope 1 from 0, slope 2 from 2), curve 1 keyed only from 2.5.
std::vector<StreamedKey> TwoCurveKeys()
{
    return {Key(0, 0, 0, 0, 1, 0), Key(0, 2, 0, 0, 2, 2), Key(1, 2.5f, 0, 0, 0, 7), Key(0, 4, 0, 0, 0, 6)};
}

/// Bytes of the frames at or before the time in a stream of TwoCurveKeys.
uint32_t PassedBytes(float time)
{
    uint32_t bytes = 0;
    for (const auto& frame : {std::pair<float, uint32_t>{0, 1}, {2, 1}, {2.5f, 1}, {4, 1}})
        if (frame.first <= time)
            bytes += 8 + 20 * frame.second;
    return bytes;
}
} // namespace

TEST(KinevoClipEvaluation, TheCursorMovesForwardAndRewindsWithoutClearingTheCaches)
{
    ClipFixture f;
    f.SetStream(WriteStreamedClipData(TwoCurveKeys()), 2);
    ClipMemory* memory = CreateClipMemory(f.clip, f.Count(), f.allocator);
    ClipOutput* output = CreateClipOutput(f.clip, f.allocator);
    EXPECT_EQ(memory->m_CachedTime, -std::numeric_limits<float>::infinity());

    // No key before 1.5 for curve 1: its fresh cache gives 0.
    EvaluateClip(f.clip, 1.5f, *memory, *output);
    EXPECT_EQ(output->m_Values[0], 1.5f);
    EXPECT_EQ(output->m_Values[1], 0.0f);
    EXPECT_EQ(memory->m_ReadPosition, int32_t(PassedBytes(1.5f)));

    EvaluateClip(f.clip, 3.0f, *memory, *output);
    EXPECT_EQ(output->m_Values[0], 4.0f);
    EXPECT_EQ(output->m_Values[1], 7.0f);
    const int32_t at3 = memory->m_ReadPosition;
    EXPECT_EQ(at3, int32_t(PassedBytes(3.0f)));

    // The same time again: nothing moves, even a changed cache stays.
    memory->m_Caches[1].m_Coefficients[3] = 9;
    EvaluateClip(f.clip, 3.0f, *memory, *output);
    EXPECT_EQ(memory->m_ReadPosition, at3);
    EXPECT_EQ(output->m_Values[1], 9.0f);

    // 2.0 after 3.0 replays from the start up to 2.0: curve 1 has no key by then and keeps
    // the cache it held.
    EvaluateClip(f.clip, 2.0f, *memory, *output);
    EXPECT_EQ(memory->m_CachedTime, 2.0f);
    EXPECT_EQ(memory->m_ReadPosition, int32_t(PassedBytes(2.0f)));
    EXPECT_EQ(output->m_Values[0], 2.0f);
    EXPECT_EQ(output->m_Values[1], 9.0f);
    EXPECT_EQ(EvaluateClipCurve(f.clip, 5.0f, *memory, 0), 6.0f);
    EXPECT_EQ(memory->m_ReadPosition, int32_t(PassedBytes(5.0f)));

    DestroyClipOutput(output, f.allocator);
    DestroyClipMemory(memory, f.allocator);
    DestroyClipOutput(nullptr, f.allocator);
    DestroyClipMemory(nullptr, f.allocator);
}

TEST(KinevoClipEvaluation, FourCurvesAtATimeGiveEachCurvesOwnPolynomial)
{
    ClipFixture f;
    std::vector<StreamedKey> keys;
    for (uint32_t c = 0; c < 7; ++c)
        keys.push_back(Key(c, 0.1f * float(c), 0.3f * float(c) - 1, 1.7f, -0.25f * float(c), 2.0f + float(c)));
    f.SetStream(WriteStreamedClipData(keys), 7);
    ClipMemory* memory = CreateClipMemory(f.clip, 7, f.allocator);
    ClipOutput* output = CreateClipOutput(7, f.allocator);
    const float time = 1.37f;
    EvaluateClip(f.clip, time, *memory, *output);
    for (uint32_t c = 0; c < 7; ++c)
    {
        const StreamedKey& k = keys[c];
        const float d = time - k.time;
        const float expected = ((k.coefficients[0] * d + k.coefficients[1]) * d + k.coefficients[2]) * d + k.coefficients[3];
        EXPECT_EQ(output->m_Values[c], expected) << c;
        EXPECT_EQ(EvaluateClipCurve(f.clip, time, *memory, c), expected) << c;
    }
    DestroyClipOutput(output, f.allocator);
    DestroyClipMemory(memory, f.allocator);
}

TEST(KinevoClipEvaluation, DenseFramesHoldAtTheEndsAndBlendBetween)
{
    ClipFixture f;
    // Two curves at 10 frames per second from 1.0: frames (0, 10), (1, 20), (2, 40).
    f.SetDense(2, 10, 1.0f, {0, 10, 1, 20, 2, 40});
    ClipMemory* memory = CreateClipMemory(f.clip, f.Count(), f.allocator);
    ClipOutput* output = CreateClipOutput(f.clip, f.allocator);
    struct Case
    {
        float time, first, second;
    } cases[] = {
        {0.5f, 0, 10},     // more than one frame before the start: frame 0
        {0.95f, -0.5f, 5}, // within one frame before: frames 0 and 1, a negative factor
        {1.0f, 0, 10},
        {1.15f, 1.5f, 30},
        {1.2f, 2, 40},
        {9.0f, 2, 40}, // past the end: the last frame
    };
    for (const Case& c : cases)
    {
        EvaluateClip(f.clip, c.time, *memory, *output);
        EXPECT_NEAR(output->m_Values[0], c.first, 1e-5) << c.time;
        EXPECT_NEAR(output->m_Values[1], c.second, 1e-5) << c.time;
        EXPECT_EQ(EvaluateClipCurve(f.clip, c.time, *memory, 1), output->m_Values[1]);
    }
    // A frame count the samples cannot hold reads only the frames they do hold.
    f.clip.m_DenseClip.m_FrameCount = 1000;
    EvaluateClip(f.clip, 50.0f, *memory, *output);
    EXPECT_EQ(output->m_Values[1], 40.0f);
    DestroyClipOutput(output, f.allocator);
    DestroyClipMemory(memory, f.allocator);
}

TEST(KinevoClipEvaluation, ConstantsFollowTheVaryingCurvesUpToTheMemorysCount)
{
    ClipFixture f;
    f.SetConstants({3, 4, 5});
    ClipOutput* output = CreateClipOutput(f.clip, f.allocator);
    struct Case
    {
        uint32_t curveCount, constants;
    } cases[] = {{3, 3}, {2, 2}, {0, 0}, {9, 3}}; // a table count past the clip's constants copies those it has
    for (const Case& c : cases)
    {
        ClipMemory* memory = CreateClipMemory(f.clip, c.curveCount, f.allocator);
        EXPECT_EQ(memory->m_ConstantCount, c.constants);
        EXPECT_EQ(memory->m_Caches, nullptr);
        for (uint32_t i = 0; i < 3; ++i)
            output->m_Values[i] = -1;
        EvaluateClip(f.clip, 0.5f, *memory, *output);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(output->m_Values[i], i < c.constants ? float(3 + i) : -1.0f) << c.curveCount << " " << i;
        DestroyClipMemory(memory, f.allocator);
    }
    // Curves of the three kinds one after another.
    f.SetStream(WriteStreamedClipData({Key(0, 0, 0, 0, 0, 1)}), 1);
    f.SetDense(1, 1, 0, {2, 2});
    ClipMemory* memory = CreateClipMemory(f.clip, f.Count(), f.allocator);
    ClipOutput* all = CreateClipOutput(f.clip, f.allocator);
    EvaluateClip(f.clip, 0.5f, *memory, *all);
    const float expected[] = {1, 2, 3, 4, 5};
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(all->m_Values[i], expected[i]);
        EXPECT_EQ(EvaluateClipCurve(f.clip, 0.5f, *memory, i), expected[i]);
    }
    EXPECT_EQ(EvaluateClipCurve(f.clip, 0.5f, *memory, 5), 0.0f) << "no such curve";
    ClipMuscleConstant constant;
    EXPECT_EQ(GetClipCurveCount(constant), 0u);
    constant.m_Clip.Set(&f.clip);
    EXPECT_EQ(GetClipCurveCount(constant), 5u);
    DestroyClipOutput(all, f.allocator);
    DestroyClipMemory(memory, f.allocator);
    DestroyClipOutput(output, f.allocator);
}

TEST(KinevoClipEvaluation, DamagedStreamsStayInsideTheirData)
{
    const std::vector<uint32_t> words = WriteStreamedClipData(TwoCurveKeys());
    // A key for curve 2 of two curves, and one for curve −1, in the first frame.
    {
        std::vector<StreamedKey> keys = TwoCurveKeys();
        keys.insert(keys.begin(), {Key(2, 0, 0, 0, 0, 5), Key(uint32_t(-1), 0, 0, 0, 0, 5)});
        ClipFixture f;
        f.SetStream(WriteStreamedClipData(keys), 2);
        ClipMemory* memory = CreateClipMemory(f.clip, 2, f.allocator);
        ClipOutput* output = CreateClipOutput(f.clip, f.allocator);
        EvaluateClip(f.clip, 3.0f, *memory, *output);
        EXPECT_EQ(output->m_Values[0], 4.0f);
        EXPECT_EQ(output->m_Values[1], 7.0f);
        DestroyClipOutput(output, f.allocator);
        DestroyClipMemory(memory, f.allocator);
    }
    // Cut at every word: the whole frames before the cut are read, the rest is the end.
    for (size_t cut = 0; cut < words.size(); ++cut)
    {
        ClipFixture f;
        f.SetStream(std::vector<uint32_t>(words.begin(), words.begin() + cut), 2);
        ClipMemory* memory = CreateClipMemory(f.clip, 2, f.allocator);
        ClipOutput* output = CreateClipOutput(f.clip, f.allocator);
        EvaluateClip(f.clip, 10.0f, *memory, *output);
        EXPECT_LE(size_t(memory->m_ReadPosition), cut * 4);
        if (cut * 4 >= PassedBytes(2.0f) && cut * 4 < PassedBytes(4.0f))
            EXPECT_EQ(output->m_Values[0], 2.0f + 2.0f * 8.0f) << cut; // the second key of curve 0 was read
        if (cut * 4 >= PassedBytes(4.0f))
            EXPECT_EQ(output->m_Values[0], 6.0f) << cut;
        DestroyClipOutput(output, f.allocator);
        DestroyClipMemory(memory, f.allocator);
    }
    // A key count that runs far past the data.
    {
        std::vector<uint32_t> damaged = words;
        damaged[1] = 0xFFFFFFFFu;
        ClipFixture f;
        f.SetStream(damaged, 2);
        ClipMemory* memory = CreateClipMemory(f.clip, 2, f.allocator);
        EXPECT_EQ(EvaluateClipCurve(f.clip, 3.0f, *memory, 0), 0.0f);
        EXPECT_EQ(memory->m_ReadPosition, 0);
        DestroyClipMemory(memory, f.allocator);
    }
}

TEST(KinevoClipEvaluation, ClipTimeLoopsClampsAndRunsBackwards)
{
    struct Case
    {
        bool loop;
        float normalized, cycleOffset, speed;
        float time, wrapped, cycles;
    } cases[] = {
        {false, 1.7f, 0, 1, 3.0f, 1.0f, 1},      // loop off: held at the stop time
        {false, -0.5f, 0.25f, 1, 1.0f, 0.0f, 0}, // the offset does not apply without a loop
        {true, -0.25f, 0, 1, 1.0f + 2.0f * 0.75f, 0.75f, 0},
        {true, 2.25f, 0, 1, 1.5f, 0.25f, 2},
        {true, 0.5f, 0.75f, 1, 1.5f, 0.25f, 1},
        {true, 0.25f, 0, -1, 2.5f, 0.75f, 0}, // negative speed: from stop to start
        {true, 0.25f, 0, -0.0f, 2.5f, 0.75f, 0},
        {false, 0.0f, 0, -1, 3.0f, 1.0f, 0},
    };
    for (const Case& c : cases)
    {
        float wrapped = -9, cycles = -9;
        const float time = ComputeClipTime(c.loop, c.normalized, 1.0f, 3.0f, c.cycleOffset, c.speed, wrapped, cycles);
        EXPECT_NEAR(time, c.time, 1e-6) << c.normalized << " " << c.speed;
        EXPECT_NEAR(wrapped, c.wrapped, 1e-6) << c.normalized;
        EXPECT_EQ(cycles, c.cycles) << c.normalized;
    }
}

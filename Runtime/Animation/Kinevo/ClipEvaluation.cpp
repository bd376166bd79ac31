/*
 * Samples a clip at a clip-local time. A full evaluation seeks the key stream, evaluates the
 * cached cubics, interpolates two dense frames and copies the constants, each group written right
 * after the one before. The stream's cursor and caches live in ClipMemory, so playing forward
 * reads just the newly passed frames, while stepping back replays the stream from its start.
 * Single-curve reads use the same cursor and so move it too. ComputeClipTime touches none of this
 * state: it turns a normalised time into the clip-local time the samplers take.
 */
#include "Runtime/Animation/Kinevo/ClipEvaluation.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace kinevo
{
namespace
{
// A frame starts with a 4-byte float time and a 4-byte key count, and its keys follow directly: a
// frame with two keys takes 8 + 2 * 20 = 48 bytes.
constexpr size_t kFrameHeaderBytes = 8;
// A key is a 4-byte curve index and four float coefficients, 4 + 16 bytes.
constexpr size_t kKeyBytes = 20;

inline float Cubic(const StreamedCurveCache& cache, float time)
{
    // The coefficients are relative to the key's own time, highest power first: at time 2.5 with a
    // key at 2 and coefficients {0, 0, 4, 1}, d is 0.5 and the value is 3.
    const float d = time - cache.m_Time;
    const float* k = cache.m_Coefficients;
    return ((k[0] * d + k[1]) * d + k[2]) * d + k[3];
}

/// Frames the sample array can hold: a damaged frame count reads no further than the array.
uint32_t UsableDenseFrames(const DenseClip& dense)
{
    // The curve count must be tested before it divides the sample count below.
    if (dense.m_FrameCount <= 0 || dense.m_CurveCount == 0 || dense.m_SampleArray.IsNull())
        return 0;
    // Rounds down to whole frames: 10 samples for 3 curves hold 3 frames, so a stored frame count
    // of 5 is cut to 3.
    const uint64_t held = dense.m_SampleArrayCount / dense.m_CurveCount;
    return uint32_t(uint64_t(dense.m_FrameCount) < held ? uint64_t(dense.m_FrameCount) : held);
}

/// x's integer part as a signed 32-bit integer, truncated, saturated at the ends; NaN gives 0.
int64_t TruncatedFrame(float integral)
{
    // NaN alone differs from itself. It and the out-of-range values must be gone before the cast,
    // which is undefined for them.
    if (!(integral == integral))
        return 0;
    if (integral <= -2147483648.0f)
        return INT32_MIN;
    if (integral >= 2147483647.0f)
        return INT32_MAX;
    return int32_t(integral);
}

int64_t Clamp(int64_t v, int64_t lo, int64_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

uint32_t ConstantCurveCount(const Clip& clip)
{
    // A null array counts as no constants whatever its count says, so callers may index below the
    // result.
    return clip.m_ConstantClip.data.IsNull() ? 0 : clip.m_ConstantClip.dataCount;
}
} // namespace

uint32_t GetClipCurveCount(const ClipMuscleConstant& constant)
{
    const Clip* clip = constant.m_Clip.Get();
    if (!clip)
        return 0;
    return clip->m_StreamedClip.curveCount + clip->m_DenseClip.m_CurveCount + clip->m_ConstantClip.dataCount;
}

ClipMemory* CreateClipMemory(const Clip& clip, uint32_t curveCount, memory::Allocator& allocator)
{
    ClipMemory* memory = NewBlobRecord<ClipMemory>(allocator);
    if (!memory)
        return nullptr;
    // Summed in 64 bits so that two large counts cannot wrap. With 5 streamed and 3 dense curves,
    // a curveCount of 10 leaves 2 constants and one of 6 leaves none.
    const uint64_t varying = uint64_t(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount;
    const uint64_t constants = curveCount > varying ? curveCount - varying : 0;
    // A table count beyond the clip's own constants would copy past them.
    const uint32_t held = ConstantCurveCount(clip);
    memory->m_ConstantCount = constants < held ? uint32_t(constants) : held;
    CreateStreamedClipCaches(clip.m_StreamedClip, *memory, allocator);
    return memory;
}

void CreateStreamedClipCaches(const StreamedClip& streamed, ClipMemory& memory, memory::Allocator& allocator)
{
    memory.m_Caches = NewBlobArray<StreamedCurveCache>(streamed.curveCount, allocator);
    memory.m_CacheCount = memory.m_Caches ? streamed.curveCount : 0;
    // Minus infinity lies below every finite time, so the first seek neither returns early nor
    // rewinds.
    memory.m_CachedTime = -std::numeric_limits<float>::infinity();
    memory.m_ReadPosition = 0;
}

void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator)
{
    if (!memory)
        return;
    FreeBlobPiece(memory->m_Caches, allocator);
    allocator.Deallocate(memory);
}

ClipOutput* CreateClipOutput(const Clip& clip, memory::Allocator& allocator)
{
    return CreateClipOutput(clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount +
                                clip.m_ConstantClip.dataCount,
                            allocator);
}

ClipOutput* CreateClipOutput(uint32_t count, memory::Allocator& allocator)
{
    ClipOutput* output = NewBlobRecord<ClipOutput>(allocator);
    if (output)
        output->m_Values = NewBlobArray<float>(count, allocator);
    return output;
}

void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator)
{
    if (!output)
        return;
    FreeBlobPiece(output->m_Values, allocator);
    allocator.Deallocate(output);
}

void SeekStreamedClip(const StreamedClip& streamed, ClipMemory& memory, float time)
{
    // The caches already match this time, which also lets several single-curve reads at one time
    // share one seek.
    if (time == memory.m_CachedTime)
        return;
    if (time < memory.m_CachedTime)
    {
        // Frames can be walked only forwards, because a frame's length comes from its own key
        // count.
        memory.m_ReadPosition = 0;
        memory.m_CachedTime = -std::numeric_limits<float>::infinity();
    }
    const uint8_t* data = reinterpret_cast<const uint8_t*>(streamed.data.Get());
    uint64_t size = data ? uint64_t(streamed.dataCount) * 4 : 0;
    // The cursor is stored as an int32_t, so the stream is cut to the largest multiple of four it
    // can hold, 2147483644 bytes.
    if (size > uint64_t(INT32_MAX))
        size = uint64_t(INT32_MAX) & ~uint64_t(3);
    // The smaller count keeps key writes inside the cache array, also when no caches could be made
    // and the count is 0.
    const uint32_t curves = streamed.curveCount < memory.m_CacheCount ? streamed.curveCount : memory.m_CacheCount;
    uint64_t position = memory.m_ReadPosition > 0 ? uint64_t(memory.m_ReadPosition) : 0;
    while (position + kFrameHeaderBytes <= size)
    {
        float frameTime;
        uint32_t keyCount;
        std::memcpy(&frameTime, data + position, 4);
        std::memcpy(&keyCount, data + position + 4, 4);
        // Negated so that a NaN on either side stops the walk instead of being passed.
        if (!(frameTime <= time))
            break;
        // 64-bit arithmetic keeps a huge key count from wrapping to a small frame. The remainder
        // below cannot go negative, since the loop condition has just held.
        const uint64_t frameBytes = kFrameHeaderBytes + uint64_t(keyCount) * kKeyBytes;
        if (frameBytes > size - position)
            break; // a frame cut short: the stream ends here
        const uint8_t* key = data + position + kFrameHeaderBytes;
        for (uint32_t k = 0; k < keyCount; ++k, key += kKeyBytes)
        {
            uint32_t curve;
            std::memcpy(&curve, key, 4);
            if (curve >= curves)
                continue; // no such curve: negative indices compare as large
            StreamedCurveCache& cache = memory.m_Caches[curve];
            // Later keys of a curve overwrite earlier ones, so the cache ends up with the last key
            // at or before the time.
            cache.m_Time = frameTime;
            std::memcpy(cache.m_Coefficients, key + 4, 16);
        }
        position += frameBytes;
    }
    memory.m_CachedTime = time;
    memory.m_ReadPosition = int32_t(position);
}

void EvaluateStreamedClip(const ClipMemory& memory, float time, float* values)
{
    const StreamedCurveCache* c = memory.m_Caches;
    const uint32_t count = memory.m_CacheCount;
    const __m128 t = _mm_set1_ps(time);
    uint32_t i = 0;
    // Six curves take one vector pass and two scalar ones.
    for (; i + 4 <= count; i += 4)
    {
        // Gathers one field from four neighbouring caches into a vector, so the steps below are
        // those of Cubic, four curves at once.
        const __m128 d = _mm_sub_ps(t, _mm_setr_ps(c[i].m_Time, c[i + 1].m_Time, c[i + 2].m_Time, c[i + 3].m_Time));
        __m128 v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = _mm_setr_ps(c[i].m_Coefficients[k], c[i + 1].m_Coefficients[k], c[i + 2].m_Coefficients[k],
                               c[i + 3].m_Coefficients[k]);
        __m128 r = _mm_add_ps(_mm_mul_ps(v[0], d), v[1]);
        r = _mm_add_ps(_mm_mul_ps(r, d), v[2]);
        r = _mm_add_ps(_mm_mul_ps(r, d), v[3]);
        _mm_storeu_ps(values + i, r);
    }
    for (; i < count; ++i)
        values[i] = Cubic(c[i], time);
}

void GetDenseClipFrames(const DenseClip& dense, float time, const float*& frameA, const float*& frameB,
                        float& factor)
{
    const uint32_t frames = UsableDenseFrames(dense);
    float integral = 0;
    // With begin time 0 and rate 2, time 1.25 gives 2.5: frames 2 and 3 with factor 0.5.
    factor = std::modf((time - dense.m_BeginTime) * dense.m_SampleRate, &integral);
    if (frames == 0)
    {
        frameA = frameB = nullptr;
        return;
    }
    // Kept in 64 bits so that i + 1 cannot overflow at the saturated end. From the last frame on,
    // both indices clamp to it and the factor has no effect.
    const int64_t i = TruncatedFrame(integral);
    const int64_t last = int64_t(frames) - 1;
    const float* samples = dense.m_SampleArray.Get();
    frameA = samples + size_t(Clamp(i, 0, last)) * dense.m_CurveCount;
    frameB = samples + size_t(Clamp(i + 1, 0, last)) * dense.m_CurveCount;
}

void EvaluateDenseClip(const DenseClip& dense, float time, float* values)
{
    const float *a, *b;
    float f;
    GetDenseClipFrames(dense, time, a, b, f);
    for (uint32_t j = 0; j < dense.m_CurveCount; ++j)
        values[j] = a ? a[j] + f * (b[j] - a[j]) : 0.0f;
}

float EvaluateDenseCurve(const DenseClip& dense, float time, uint32_t curve)
{
    const float *a, *b;
    float f;
    GetDenseClipFrames(dense, time, a, b, f);
    if (!a || curve >= dense.m_CurveCount)
        return 0.0f;
    return a[curve] + f * (b[curve] - a[curve]);
}

void EvaluateClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output)
{
    // Each group's place follows from the clip's own counts: with 6 streamed and 3 dense curves
    // the constants start at value 9.
    float* values = output.m_Values;
    const uint32_t streamed = clip.m_StreamedClip.curveCount;
    if (streamed > 0)
    {
        SeekStreamedClip(clip.m_StreamedClip, memory, time);
        EvaluateStreamedClip(memory, time, values);
        // Curves without caches (none could be made) read as 0.
        for (uint32_t i = memory.m_CacheCount; i < streamed; ++i)
            values[i] = 0.0f;
    }
    values += streamed;
    if (clip.m_DenseClip.m_CurveCount > 0)
        EvaluateDenseClip(clip.m_DenseClip, time, values);
    values += clip.m_DenseClip.m_CurveCount;
    // Copies as many constants as the memory was created for; values after them are left as they
    // were.
    if (memory.m_ConstantCount)
        std::memcpy(values, clip.m_ConstantClip.data.Get(), size_t(memory.m_ConstantCount) * sizeof(float));
}

float EvaluateClipCurve(const Clip& clip, float time, ClipMemory& memory, uint32_t index)
{
    const uint32_t streamed = clip.m_StreamedClip.curveCount;
    if (index < streamed)
    {
        // This moves the shared cursor, so alternating between two times replays the stream on
        // every step back.
        SeekStreamedClip(clip.m_StreamedClip, memory, time);
        return index < memory.m_CacheCount ? Cubic(memory.m_Caches[index], time) : 0.0f;
    }
    // The index is peeled group by group: with 6 streamed curves and 1 dense one, index 8 becomes
    // 2, then constant 1.
    const uint32_t dense = index - streamed;
    if (dense < clip.m_DenseClip.m_CurveCount)
        return EvaluateDenseCurve(clip.m_DenseClip, time, dense);
    const uint32_t constant = dense - clip.m_DenseClip.m_CurveCount;
    return constant < ConstantCurveCount(clip) ? clip.m_ConstantClip.data[constant] : 0.0f;
}

float ComputeClipTime(bool loop, float normalizedTime, float startTime, float stopTime, float cycleOffset, float speed,
                      float& wrapped, float& cycles)
{
    return ComputeClipTime(loop, normalizedTime, normalizedTime, startTime, stopTime, cycleOffset, speed, wrapped,
                           cycles);
}

float ComputeClipTime(bool loop, float normalizedTime, float signTime, float startTime, float stopTime,
                      float cycleOffset, float speed, float& wrapped, float& cycles)
{
    float whole = 0;
    // modf truncates towards zero and keeps the sign in both parts: 2.25 gives 0.25 and 2 cycles,
    // −0.25 gives −0.25 and 0.
    const float fraction = std::modf(normalizedTime + cycleOffset, &whole);
    float t;
    // A negative looping time counts back from the end, so −0.25 becomes 0.75. Without looping the
    // time is clamped and cycleOffset affects only the cycles.
    if (loop)
        t = signTime < 0 ? fraction + 1.0f : fraction;
    else
        t = normalizedTime < 0 ? 0.0f : normalizedTime > 1 ? 1.0f : normalizedTime;
    // signbit also takes −0 as reverse play. A t of 0.25 becomes 0.75, which in a clip from 1 to 3
    // is time 2.5.
    if (std::signbit(speed))
        t = 1.0f - t;
    wrapped = t;
    cycles = whole;
    return startTime + (stopTime - startTime) * t;
}
} // namespace kinevo

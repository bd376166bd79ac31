#pragma once
// A clip's curves as numbers at a time: the streamed curves (cubic segments in a key stream,
// read forward through a per-player cursor), the dense curves (evenly sampled frames) and
// the constant curves, numbered in that order; and the clip-local time of a normalised
// playback time with looping, cycle offset and reverse play.
//
// Clip data comes from files: the stream is never read past its last whole frame (a frame
// that would run past the data ends the stream as if its time were +inf), keys for curves
// the clip does not have are skipped, and dense frames and constant curves the arrays cannot
// hold read as 0. Valid clips evaluate exactly as their data says.
#include <cstdint>
#include <limits>

#include "Runtime/Animation/ClipMuscleConstant.h"

namespace kinevo
{
/// The key a streamed curve last passed: its time and its four coefficients.
struct StreamedCurveCache
{
    float m_Time = 0;
    float m_Coefficients[4] = {0, 0, 0, 0};
};
static_assert(sizeof(StreamedCurveCache) == 20 && alignof(StreamedCurveCache) == 4, "StreamedCurveCache layout");

/// One player's cursor into one clip.
struct ClipMemory
{
    StreamedCurveCache* m_Caches = nullptr;
    uint32_t m_CacheCount = 0;
    float m_CachedTime = -std::numeric_limits<float>::infinity();
    int32_t m_ReadPosition = 0; ///< byte offset of the first frame not yet passed
    uint32_t m_ConstantCount = 0;
};

/// Curve values in clip order; the creator knows the count.
struct ClipOutput
{
    float* m_Values = nullptr;
};

/// Streamed, dense and constant curves of the constant's clip; 0 without a clip.
uint32_t GetClipCurveCount(const ClipMuscleConstant& constant);
/// A cursor for curveCount curves of the clip: the constants after the streamed and dense ones.
ClipMemory* CreateClipMemory(const Clip& clip, uint32_t curveCount, memory::Allocator& allocator);
/// Zeroed caches for the streamed curves, the cursor at the stream's start.
void CreateStreamedClipCaches(const StreamedClip& streamed, ClipMemory& memory, memory::Allocator& allocator);
void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator);
/// Zeroed values for every curve of the clip, or for count values.
ClipOutput* CreateClipOutput(const Clip& clip, memory::Allocator& allocator);
ClipOutput* CreateClipOutput(uint32_t count, memory::Allocator& allocator);
void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator);

/// Every curve at the clip-local time into the output.
void EvaluateClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output);
/// One curve at the time; an index the clip does not have gives 0.
float EvaluateClipCurve(const Clip& clip, float time, ClipMemory& memory, uint32_t index);

/// Brings the caches to the time: forward from the cursor, or replayed from the start when
/// the time is earlier (the caches are not cleared).
void SeekStreamedClip(const StreamedClip& streamed, ClipMemory& memory, float time);
/// The cached segment of every streamed curve at the time, four curves per vector.
void EvaluateStreamedClip(const ClipMemory& memory, float time, float* values);
/// The two frames around the time and the blend factor between them; null frames when the
/// clip has none it can hold.
void GetDenseClipFrames(const DenseClip& dense, float time, const float*& frameA, const float*& frameB,
                        float& factor);
void EvaluateDenseClip(const DenseClip& dense, float time, float* values);
float EvaluateDenseCurve(const DenseClip& dense, float time, uint32_t curve);

/// The clip-local time of a normalised time; wrapped receives the normalised time used and
/// cycles the whole cycles completed (negative before 0).
float ComputeClipTime(bool loop, float normalizedTime, float startTime, float stopTime, float cycleOffset, float speed,
                      float& wrapped, float& cycles);
/// The same, with the loop's wrap-around decided by the sign of signTime: root motion uses
/// the current time's sign for the previous time too.
float ComputeClipTime(bool loop, float normalizedTime, float signTime, float startTime, float stopTime,
                      float cycleOffset, float speed, float& wrapped, float& cycles);
} // namespace kinevo

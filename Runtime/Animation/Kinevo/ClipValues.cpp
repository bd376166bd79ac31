/*
 * Moves animation values between a clip's flat curve samples, value arrays grouped by kind, and
 * skeleton poses. For sampled clips one template, GatherClipValues, visits every value of a shape,
 * finds its samples through the binding or takes a fallback, and hands it to a sink; the entry
 * points differ in whether that sink stores, accumulates with weights, or sums. ReadsEveryValue is
 * asked before SumValuesFromClip: it tells whether a binding fills a whole shape and whether its
 * indices can be read unchecked. The pose functions copy transforms to and from the arrays by
 * per-node indices, for all nodes or for one chain from the top down.
 */
#include "Runtime/Animation/Kinevo/ClipValues.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Runtime/Animation/Kinevo/KinevoPolynomials.h"

namespace kinevo
{
// Indexed by rotation order. Multiplying an entry's two sign vectors gives the signs of the Q
// terms below: entry 2 gives (−1, −1, 1, 1).
const RotationOrderSigns RotationOrderSignTable[6] = {
    {{1, 1, 1, 1}, {-1, 1, -1, 1}}, {{1, 1, 1, 1}, {1, 1, -1, -1}}, {{1, -1, 1, 1}, {-1, 1, 1, 1}},
    {{1, 1, 1, 1}, {-1, 1, 1, -1}}, {{1, -1, 1, 1}, {1, 1, -1, 1}}, {{1, -1, 1, 1}, {1, 1, 1, -1}},
};

float4 EulerDegreesToQuaternion(float x, float y, float z, uint32_t order)
{
    // An order outside the table gives the identity rotation instead of reading past the six
    // entries.
    if (order > 5)
        return {0, 0, 0, 1};
    // Quaternion terms take half angles, so the degree conversion and the halving are one factor.
    // An x of 90 with y and z at 0 gives about (0.707, 0, 0, 0.707) in every order, as each Q term
    // then has a zero factor.
    const float kHalf = poly::kDegreesToRadians * 0.5f;
    const float sx = poly::Sin(x * kHalf), cx = poly::Cos(x * kHalf);
    const float sy = poly::Sin(y * kHalf), cy = poly::Cos(y * kHalf);
    const float sz = poly::Sin(z * kHalf), cz = poly::Cos(z * kHalf);
    // Any product of the three axis rotations is P ± Q term by term. The table holds the
    // order's result as A ⊙ P + B ⊙ Q up to the sign of y, which A carries: the Transform's
    // quaternion is P + (A ⊙ B) ⊙ Q.
    const RotationOrderSigns& signs = RotationOrderSignTable[order];
    float4 q = {sx * cy * cz + signs.a.x * signs.b.x * cx * sy * sz, cx * sy * cz + signs.a.y * signs.b.y * sx * cy * sz,
                cx * cy * sz + signs.a.z * signs.b.z * sx * sy * cz, cx * cy * cz + signs.a.w * signs.b.w * sx * sy * sz};
    // Takes out the rounding error the products leave in the length.
    math::Store(q, math::NormalizeQuaternion(math::Load(q)));
    return q;
}

namespace
{
/// The table entry an int sample selects; false outside the table.
bool IntFromTable(const ClipValueBinding& binding, float sample, uint32_t stride, int32_t& value)
{
    // The negated compare rejects NaN along with negative samples. The upper limit has to be
    // tested before the cast to uint32_t, which is undefined from 2^32 on.
    if (!(sample >= 0.0f) || sample >= 4294967296.0f || binding.m_IntTable.IsNull())
        return false;
    // The sample is truncated to an entry number: 2.9 with a stride of 8 reads at byte 16 and
    // needs a table of at least 20 bytes. The 64-bit product cannot wrap.
    const uint64_t offset = uint64_t(uint32_t(sample)) * stride;
    if (offset + sizeof(int32_t) > binding.m_IntTableSize)
        return false;
    // Copied bytewise because the stride need not keep entries aligned for an int32_t.
    std::memcpy(&value, binding.m_IntTable.Get() + offset, sizeof(int32_t));
    return true;
}

/// Per curve of a clip: its start, stop and reference floats; 0 past the stored curves.
struct CurveDeltas
{
    // Held by reference, so the constant must outlive this object.
    const ClipMuscleConstant& clip;

    float Start(int32_t i) const
    {
        // The cast turns a negative index into a large one, so one compare rejects both ends.
        return uint32_t(i) < clip.m_ValueArrayDeltaCount ? clip.m_ValueArrayDelta[uint32_t(i)].m_Start : 0.0f;
    }
    float Stop(int32_t i) const
    {
        return uint32_t(i) < clip.m_ValueArrayDeltaCount ? clip.m_ValueArrayDelta[uint32_t(i)].m_Stop : 0.0f;
    }
    float Reference(int32_t i) const
    {
        // Without a stored reference pose the start values stand in for it. A stored pose that is
        // too short gives 0 for the missing curves, not their start.
        if (clip.m_ValueArrayReferencePoseCount == 0)
            return Start(i);
        return uint32_t(i) < clip.m_ValueArrayReferencePoseCount ? clip.m_ValueArrayReferencePose[uint32_t(i)] : 0.0f;
    }
    // Reads three successive curves through a member pointer, so one body serves Start, Stop and
    // Reference. The caller supplies w: 0 for positions, 1 for scales.
    template <class Read>
    float4 Vector(int32_t i, float w, Read read) const
    {
        return {(this->*read)(i), (this->*read)(i + 1), (this->*read)(i + 2), w};
    }
};

// Null for a negative index or one past the count, so a caller can test and use the value in one
// condition.
template <class T>
T* At(OffsetPtr<T>& values, uint32_t count, int32_t index)
{
    return index >= 0 && uint32_t(index) < count ? &values[uint32_t(index)] : nullptr;
}
template <class T>
const T* At(const OffsetPtr<T>& values, uint32_t count, int32_t index)
{
    return index >= 0 && uint32_t(index) < count ? &values[uint32_t(index)] : nullptr;
}
/// The transform's members to the values its indices name.
void TransformToValues(const xform& x, const TransformValueIndex& v, ValueArray& values)
{
    // Each member is handled on its own: a node with only a rotation index writes its rotation and
    // leaves the other arrays alone.
    if (float4* t = At(values.m_PositionValues, values.m_PositionCount, v.m_PositionIndex))
        *t = x.t;
    if (float4* q = At(values.m_QuaternionValues, values.m_QuaternionCount, v.m_RotationIndex))
        *q = x.q;
    if (float4* s = At(values.m_ScaleValues, values.m_ScaleCount, v.m_ScaleIndex))
        *s = x.s;
}
} // namespace

namespace
{
/// The binding's index of value j (negative when unbound or when its samples run past the
/// buffer), from raw arrays: the loops below write through pointers that could otherwise
/// alias the bindings' offset pointers.
inline int32_t Bound(const int16_t* indices, uint32_t count, uint32_t j, uint32_t width, uint32_t sampleCount)
{
    if (j >= count || !indices)
        return -1;
    // An int16_t index plus a width of at most 4 cannot wrap in 32 bits. With width 3 and 10
    // samples, index 7 is the last one accepted.
    const int32_t i = indices[j];
    return i >= 0 && uint32_t(i) + width <= sampleCount ? i : -1;
}

/// One kind's indices, checked once per value with two compares: value j's first sample, or
/// −1 when it has none or its samples would run past the buffer.
class KindIndices
{
public:
    // Too few samples for even one value set the count to 0, which makes every lookup −1 and
    // avoids a wrapped subtraction. The cap at INT16_MAX keeps m_Last below any converted negative
    // index, however large the sample count.
    KindIndices(const int16_t* indices, uint32_t indexCount, uint32_t width, uint32_t sampleCount)
        : m_Indices(indices), m_Count(indices && sampleCount >= width ? indexCount : 0),
          m_Last(sampleCount >= width ? std::min<uint32_t>(sampleCount - width, INT16_MAX) : 0)
    {
    }
    int32_t operator()(uint32_t j) const
    {
        if (j >= m_Count)
            return -1;
        // A negative index turns into one above INT16_MAX and fails the same compare.
        const uint32_t i = uint32_t(int32_t(m_Indices[j]));
        return i <= m_Last ? int32_t(i) : -1;
    }

private:
    const int16_t* m_Indices;
    uint32_t m_Count;
    // The highest first sample whose whole width still fits: 7 for 10 samples of width 3.
    uint32_t m_Last;
};

/// The same for a binding known to read every value of the shape from its own samples: no
/// checks, and no value is unbound.
class DirectIndices
{
public:
    // Takes the same arguments as KindIndices so that GatherClipValues can construct either one.
    DirectIndices(const int16_t* indices, uint32_t, uint32_t, uint32_t) : m_Indices(indices) {}
    // The uint16_t step means the result is never negative, so the fallback branches are not
    // taken. An unbound −1 would become sample 65535, which is why this type may be used only
    // where ReadsEveryValue has set direct.
    int32_t operator()(uint32_t j) const { return int32_t(uint16_t(m_Indices[j])); }

private:
    const int16_t* m_Indices;
};

/// (p[0], p[1], p[2], w), the first two in one load.
inline __m128 LoadThree(const float* p, float w)
{
    // Reads exactly three floats, because a four-float load could run past the last sample. The
    // unpack makes (p[2], w, 0, 0), and movelh joins its low half to the first two.
    uint64_t xy;
    std::memcpy(&xy, p, sizeof xy);
    return _mm_movelh_ps(_mm_castsi128_ps(_mm_cvtsi64_si128(int64_t(xy))),
                         _mm_unpacklo_ps(_mm_load_ss(p + 2), _mm_set_ss(w)));
}

/// Every value of the shape's counts as the binding reads it: from its samples (written) or
/// from the fallback (written as unboundMask), handed to the sink kind by kind. Positions get
/// w 0, scales w 1.
template <class Indices = KindIndices, class Sink>
void GatherClipValues(const ValueArray& fallback, const float* samples, uint32_t sampleCount,
                      const ClipValueBinding& binding, uint32_t intStride, const ValueArray& shape, bool unboundMask,
                      Sink& sink)
{
    // The loop shared by positions and scales, which both read three samples; put passes each
    // result to the matching sink method. The fallback is indexed by the shape's count, so it
    // needs at least as many values of each kind as the shape.
    const auto vectors = [&](const float4* defaults, const Indices& bound, float w, uint32_t count, auto put) {
        for (uint32_t j = 0; j < count; ++j)
        {
            const int32_t i = bound(j);
            if (i < 0)
                put(j, math::Load(defaults[j]), unboundMask);
            else
                put(j, LoadThree(samples + i, w), true);
        }
    };
    vectors(fallback.m_PositionValues.Get(), Indices(binding.m_PositionIndex.Get(), binding.m_PositionCount, 3, sampleCount),
            0.0f, shape.m_PositionCount, [&](uint32_t j, __m128 v, bool written) { sink.Position(j, v, written); });
    {
        const float4* defaults = fallback.m_QuaternionValues.Get();
        const Indices quaternions(binding.m_QuaternionIndex.Get(), binding.m_QuaternionCount, 4, sampleCount);
        // Euler indices run parallel to the quaternion ones and share their count, since both fill
        // the same output values.
        const Indices eulers(binding.m_EulerIndex.Get(), binding.m_QuaternionCount, 3, sampleCount);
        const uint16_t* orders = binding.m_RotationOrder.Get();
        for (uint32_t j = 0; j < shape.m_QuaternionCount; ++j)
        {
            const int32_t i = quaternions(j);
            // Quaternion samples win when both are bound. With DirectIndices i is never negative,
            // so the Euler indices are not consulted at all.
            const int32_t e = i >= 0 ? -1 : eulers(j);
            if (i >= 0)
                sink.Quaternion(j, _mm_loadu_ps(samples + i), true);
            else if (e >= 0)
                sink.Quaternion(
                    j, math::Load(EulerDegreesToQuaternion(samples[e], samples[e + 1], samples[e + 2], orders ? orders[j] : 0u)),
                    true);
            else
                sink.Quaternion(j, math::Load(defaults[j]), unboundMask);
        }
    }
    vectors(fallback.m_ScaleValues.Get(), Indices(binding.m_ScaleIndex.Get(), binding.m_ScaleCount, 3, sampleCount), 1.0f,
            shape.m_ScaleCount, [&](uint32_t j, __m128 v, bool written) { sink.Scale(j, v, written); });
    {
        const float* defaults = fallback.m_FloatValues.Get();
        const Indices bound(binding.m_FloatIndex.Get(), binding.m_FloatCount, 1, sampleCount);
        for (uint32_t j = 0, count = shape.m_FloatCount; j < count; ++j)
        {
            const int32_t i = bound(j);
            if (i < 0)
                sink.Float(j, defaults[j], unboundMask);
            else
                sink.Float(j, samples[i], true);
        }
    }
    {
        const int32_t* defaults = fallback.m_IntValues.Get();
        const Indices bound(binding.m_IntIndex.Get(), binding.m_IntCount, 1, sampleCount);
        for (uint32_t j = 0; j < shape.m_IntCount; ++j)
        {
            const int32_t i = bound(j);
            int32_t value = 0;
            // An int curve's sample is not the value but an entry number in the int table. A bound
            // curve whose sample falls outside the table therefore counts as unbound and takes the
            // default.
            const bool read = i >= 0 && IntFromTable(binding, samples[i], intStride, value);
            sink.Int(j, read ? value : defaults[j], read ? true : unboundMask);
        }
    }
}

/// Stores every value and its written flag. Raw pointers: a store through the records'
/// offset pointers would make them be re-read.
struct StoreSink
{
    float4* positions;
    bool* positionMask;
    float4* quaternions;
    bool* quaternionMask;
    float4* scales;
    bool* scaleMask;
    float* floats;
    bool* floatMask;
    int32_t* ints;
    bool* intMask;

    // The value is stored even when it is not written, so the output is complete and the mask
    // alone tells sampled values from fallbacks.
    void Position(uint32_t j, __m128 v, bool written) { math::Store(positions[j], v), positionMask[j] = written; }
    void Quaternion(uint32_t j, __m128 v, bool written) { math::Store(quaternions[j], v), quaternionMask[j] = written; }
    void Scale(uint32_t j, __m128 v, bool written) { math::Store(scales[j], v), scaleMask[j] = written; }
    void Float(uint32_t j, float v, bool written) { floats[j] = v, floatMask[j] = written; }
    void Int(uint32_t j, int32_t v, bool written) { ints[j] = v, intMask[j] = written; }
};

/// Adds every written value into an accumulation, as AccumulateValueArray adds an input.
struct AccumulateSink
{
    float4* positions;
    float* positionWeights;
    bool* positionTouched;
    float4* quaternions;
    float* quaternionWeights;
    bool* quaternionTouched;
    float4* scales;
    float* scaleWeights;
    bool* scaleTouched;
    float* floats;
    float* floatWeights;
    bool* floatTouched;
    int32_t* ints;
    float* intWeights;
    bool* intTouched;
    // This input's weight, the same for every value it adds.
    float w;

    void Position(uint32_t j, __m128 v, bool written)
    {
        // An unwritten value adds neither itself nor its weight and leaves the touched flag alone,
        // so a fallback has no influence unless unboundMask is true.
        if (written)
            AccumulateVectorValue<false>(positions[j], positionWeights[j], positionTouched[j], v, w);
    }
    void Quaternion(uint32_t j, __m128 v, bool written)
    {
        if (written)
            AccumulateVectorValue<true>(quaternions[j], quaternionWeights[j], quaternionTouched[j], v, w);
    }
    void Scale(uint32_t j, __m128 v, bool written)
    {
        if (written)
            AccumulateVectorValue<false>(scales[j], scaleWeights[j], scaleTouched[j], v, w);
    }
    void Float(uint32_t j, float v, bool written)
    {
        if (written)
            AccumulateFloatValue(floats[j], floatWeights[j], floatTouched[j], v, w);
    }
    void Int(uint32_t j, int32_t v, bool written)
    {
        if (written)
            AccumulateIntValue(ints[j], intWeights[j], intTouched[j], v, w);
    }
};

/// Adds every value into sums that every input writes whole: the first input sets them, the
/// last may leave the quaternions normalised.
template <ClipSum kStep>
struct SumSink
{
    float4* positions;
    float4* quaternions;
    float4* scales;
    float* floats;
    float w;

    // Takes both the plain and the weighted value because the sign alignment is given both. The
    // first step overwrites the sum, so the arrays need no clearing beforehand.
    static void Vector(float4& sum, __m128 v, __m128 scaled, bool align)
    {
        if (kStep == ClipSum::kFirst)
            math::Store(sum, scaled);
        else
        {
            const __m128 a = math::Load(sum);
            // A quaternion and its negative are the same rotation. Without alignment to the
            // running sum, q and −q at weight 0.5 each would cancel to zero.
            const __m128 added = _mm_add_ps(a, align ? math::AlignSign(scaled, v, a) : scaled);
            // Normalising waits for the last input, since doing it earlier would change the
            // proportion between the sum so far and the weights still to come.
            math::Store(sum, kStep == ClipSum::kLast && align ? math::NormalizeQuaternion(added) : added);
        }
    }
    // The written flag is ignored and no per-value weight is kept, so these sums are a proper
    // blend only when every input supplies every value.
    void Position(uint32_t j, __m128 v, bool) { Vector(positions[j], v, _mm_mul_ps(_mm_set1_ps(w), v), false); }
    void Quaternion(uint32_t j, __m128 v, bool) { Vector(quaternions[j], v, _mm_mul_ps(_mm_set1_ps(w), v), true); }
    void Scale(uint32_t j, __m128 v, bool) { Vector(scales[j], v, _mm_mul_ps(_mm_set1_ps(w), v), false); }
    void Float(uint32_t j, float v, bool) { floats[j] = kStep == ClipSum::kFirst ? w * v : floats[j] + w * v; }
    // Ints are not summed; ReadsEveryValue turns down any shape that has them.
    void Int(uint32_t, int32_t, bool) {}
};
} // namespace

void ValuesFromClip(const ValueArray& defaults, const float* samples, uint32_t sampleCount,
                    const ClipValueBinding& binding, uint32_t intStride, ValueArray& output, ValueArrayMask& mask,
                    bool unboundMask)
{
    // The initialisers follow the sink's field order, values and mask alternating kind by kind.
    // The output is also the shape, so its counts decide how much is read from the defaults and
    // written to the mask, and both must be at least that large.
    StoreSink sink{output.m_PositionValues.Get(),   mask.m_PositionValues.Get(), output.m_QuaternionValues.Get(),
                   mask.m_QuaternionValues.Get(), output.m_ScaleValues.Get(),    mask.m_ScaleValues.Get(),
                   output.m_FloatValues.Get(),    mask.m_FloatValues.Get(),    output.m_IntValues.Get(),
                   mask.m_IntValues.Get()};
    GatherClipValues(defaults, samples, sampleCount, binding, intStride, output, unboundMask, sink);
}

void AccumulateValuesFromClip(const ValueArray& defaults, const float* samples, uint32_t sampleCount,
                              const ClipValueBinding& binding, uint32_t intStride, bool unboundMask,
                              ValueArray& accumulator, ValueArrayWeight& weights, ValueArrayMask& touched, float weight)
{
    // The accumulator supplies the shape as well as the target, so the defaults, weights and
    // touched flags must cover its counts. Field order again matters: values, weights, touched for
    // each kind.
    AccumulateSink sink{accumulator.m_PositionValues.Get(),   weights.m_PositionValues.Get(),
                        touched.m_PositionValues.Get(),       accumulator.m_QuaternionValues.Get(),
                        weights.m_QuaternionValues.Get(),     touched.m_QuaternionValues.Get(),
                        accumulator.m_ScaleValues.Get(),      weights.m_ScaleValues.Get(),
                        touched.m_ScaleValues.Get(),          accumulator.m_FloatValues.Get(),
                        weights.m_FloatValues.Get(),          touched.m_FloatValues.Get(),
                        accumulator.m_IntValues.Get(),        weights.m_IntValues.Get(),
                        touched.m_IntValues.Get(),            weight};
    GatherClipValues(defaults, samples, sampleCount, binding, intStride, accumulator, unboundMask, sink);
}

void ClipStartStopValues(const ClipMuscleConstant& clip, const ClipValueBinding& binding, const ValueArrayMask& mask,
                         ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    const CurveDeltas d{clip};
    // No sample buffer is read here and CurveDeltas checks its own ranges, so the limit is set
    // where no index reaches it and Bound rejects only unbound values.
    const uint32_t noSampleLimit = 0xFFFFFFFFu;
    // Every loop here runs over the counts of start, which the mask, stop and reference must cover
    // too.
    for (uint32_t j = 0; j < start.m_PositionCount; ++j)
    {
        const int32_t i = Bound(binding.m_PositionIndex.Get(), binding.m_PositionCount, j, 3, noSampleLimit);
        // A value that is masked out or unbound is skipped in all three arrays and keeps what the
        // caller put there.
        if (!mask.m_PositionValues[j] || i < 0)
            continue;
        start.m_PositionValues[j] = d.Vector(i, 0, &CurveDeltas::Start);
        stop.m_PositionValues[j] = d.Vector(i, 0, &CurveDeltas::Stop);
        reference.m_PositionValues[j] = d.Vector(i, 0, &CurveDeltas::Reference);
    }
    for (uint32_t j = 0; j < start.m_QuaternionCount; ++j)
    {
        const int32_t i = Bound(binding.m_QuaternionIndex.Get(), binding.m_QuaternionCount, j, 4, noSampleLimit);
        const int32_t e = Bound(binding.m_EulerIndex.Get(), binding.m_QuaternionCount, j, 3, noSampleLimit);
        if (!mask.m_QuaternionValues[j] || (i < 0 && e < 0))
            continue;
        // The same precedence as when sampling: four quaternion curves are taken before three
        // Euler ones, so these values describe the curves that playback uses.
        if (i >= 0)
        {
            start.m_QuaternionValues[j] = {d.Start(i), d.Start(i + 1), d.Start(i + 2), d.Start(i + 3)};
            stop.m_QuaternionValues[j] = {d.Stop(i), d.Stop(i + 1), d.Stop(i + 2), d.Stop(i + 3)};
            reference.m_QuaternionValues[j] = {d.Reference(i), d.Reference(i + 1), d.Reference(i + 2),
                                               d.Reference(i + 3)};
            continue;
        }
        // Euler-bound: three angle curves, converted like the sampled values.
        const uint32_t order = binding.m_RotationOrder.IsNull() ? 0u : binding.m_RotationOrder[j];
        start.m_QuaternionValues[j] = EulerDegreesToQuaternion(d.Start(e), d.Start(e + 1), d.Start(e + 2), order);
        stop.m_QuaternionValues[j] = EulerDegreesToQuaternion(d.Stop(e), d.Stop(e + 1), d.Stop(e + 2), order);
        reference.m_QuaternionValues[j] =
            EulerDegreesToQuaternion(d.Reference(e), d.Reference(e + 1), d.Reference(e + 2), order);
    }
    for (uint32_t j = 0; j < start.m_ScaleCount; ++j)
    {
        const int32_t i = Bound(binding.m_ScaleIndex.Get(), binding.m_ScaleCount, j, 3, noSampleLimit);
        if (!mask.m_ScaleValues[j] || i < 0)
            continue;
        // A w of 1 matches what GatherClipValues gives sampled scales.
        start.m_ScaleValues[j] = d.Vector(i, 1, &CurveDeltas::Start);
        stop.m_ScaleValues[j] = d.Vector(i, 1, &CurveDeltas::Stop);
        reference.m_ScaleValues[j] = d.Vector(i, 1, &CurveDeltas::Reference);
    }
    for (uint32_t j = 0; j < start.m_FloatCount; ++j)
    {
        const int32_t i = Bound(binding.m_FloatIndex.Get(), binding.m_FloatCount, j, 1, noSampleLimit);
        if (!mask.m_FloatValues[j] || i < 0)
            continue;
        start.m_FloatValues[j] = d.Start(i);
        stop.m_FloatValues[j] = d.Stop(i);
        reference.m_FloatValues[j] = d.Reference(i);
    }
}

void ValuesFromPose(const Skeleton& skeleton, const SkeletonPose& pose, const TransformValueIndex* indices,
                    ValueArray& values)
{
    // Nodes beyond the shorter of the two are ignored. The indices are read by skeleton node with
    // no map between, so they need an entry for each node visited.
    const uint32_t count = skeleton.m_Count < pose.m_Count ? skeleton.m_Count : pose.m_Count;
    for (uint32_t n = 0; n < count; ++n)
        TransformToValues(pose.m_X[n], indices[n], values);
}

namespace
{
/// Calls fn(n, d) for the node's ancestors below the stop node from the top down, then for
/// the node; d is the node's mapped index. Parents precede children, so the walk ends.
template <class Fn>
void ForChainTopDown(const Skeleton& skeleton, const int32_t* nodeMap, int32_t node, int32_t stopNode, Fn fn)
{
    // Ends the climb at the stop node, which is itself left out, or above the root, whose parent
    // is negative. With the chain 0, 1, 3, 7, node 7 and stop node 1, fn runs for 3 and then 7.
    if (node < 0 || node == stopNode || uint32_t(node) >= skeleton.m_Count)
        return;
    const int32_t parent = skeleton.m_Node[uint32_t(node)].m_ParentId;
    // Climbs only to a smaller index, which bounds the recursion even if a hierarchy breaks the
    // parent-first order; the chain then starts at the node where that happens.
    if (parent < node)
        ForChainTopDown(skeleton, nodeMap, parent, stopNode, fn);
    // Done after the recursion so that ancestors come first. A node mapped to a negative index is
    // skipped, but its ancestors have still been visited.
    const int32_t d = nodeMap[node];
    if (d >= 0)
        fn(uint32_t(node), uint32_t(d));
}
} // namespace

void ValuesFromPoseChain(const Skeleton& skeleton, const SkeletonPose& pose, const TransformValueIndex* indices,
                         const int32_t* nodeMap, ValueArray& values, int32_t node, int32_t stopNode)
{
    // Two numberings meet here: the pose is read by skeleton node n, the value indices by mapped
    // index d.
    ForChainTopDown(skeleton, nodeMap, node, stopNode,
                    [&](uint32_t n, uint32_t d) { TransformToValues(pose.m_X[n], indices[d], values); });
}

void PoseChainFromValues(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                         const TransformValueIndex* indices, const int32_t* nodeMap, SkeletonPose& pose, int32_t node,
                         int32_t stopNode)
{
    ForChainTopDown(skeleton, nodeMap, node, stopNode, [&](uint32_t n, uint32_t d) {
        const TransformValueIndex& v = indices[d];
        // The default pose uses the mapped numbering like the indices, while the pose written
        // below uses the skeleton's.
        const xform* fallback = d < defaultPose.m_Count ? &defaultPose.m_X[d] : nullptr;
        xform& x = pose.m_X[n];
        // Position, rotation and scale each choose separately: the bound value first, then the
        // default pose, and with neither the pose keeps its member.
        if (const float4* t = At(values.m_PositionValues, values.m_PositionCount, v.m_PositionIndex))
            x.t = *t;
        else if (fallback)
            x.t = fallback->t;
        if (const float4* q = At(values.m_QuaternionValues, values.m_QuaternionCount, v.m_RotationIndex))
            x.q = *q;
        else if (fallback)
            x.q = fallback->q;
        if (const float4* s = At(values.m_ScaleValues, values.m_ScaleCount, v.m_ScaleIndex))
            x.s = *s;
        else if (fallback)
            x.s = fallback->s;
    });
}
bool ReadsEveryValue(const ClipValueBinding& binding, uint32_t sampleCount, const ValueArray& shape, bool* direct)
{
    // Cleared first so that each early return below leaves direct false.
    if (direct)
        *direct = false;
    // The sums have no place for ints, so a shape with any of them is refused at once.
    if (shape.m_IntCount != 0)
        return false;
    // These use the same index type and widths as the checked gather, so a value accepted here is
    // one the gather reads from samples rather than from the defaults.
    const KindIndices positions(binding.m_PositionIndex.Get(), binding.m_PositionCount, 3, sampleCount);
    const KindIndices quaternions(binding.m_QuaternionIndex.Get(), binding.m_QuaternionCount, 4, sampleCount);
    const KindIndices eulers(binding.m_EulerIndex.Get(), binding.m_QuaternionCount, 3, sampleCount);
    const KindIndices scales(binding.m_ScaleIndex.Get(), binding.m_ScaleCount, 3, sampleCount);
    const KindIndices floats(binding.m_FloatIndex.Get(), binding.m_FloatCount, 1, sampleCount);
    bool fromEulers = false;
    for (uint32_t j = 0; j < shape.m_PositionCount; ++j)
        if (positions(j) < 0)
            return false;
    for (uint32_t j = 0; j < shape.m_QuaternionCount; ++j)
        if (quaternions(j) < 0)
        {
            // A rotation bound through Euler angles still counts as read, but it needs the
            // conversion and therefore the checked path.
            if (eulers(j) < 0)
                return false;
            fromEulers = true;
        }
    for (uint32_t j = 0; j < shape.m_ScaleCount; ++j)
        if (scales(j) < 0)
            return false;
    for (uint32_t j = 0; j < shape.m_FloatCount; ++j)
        if (floats(j) < 0)
            return false;
    // DirectIndices looks only at the quaternion indices, so a single Euler-bound rotation rules
    // it out for the whole binding.
    if (direct)
        *direct = !fromEulers;
    return true;
}

void SumValuesFromClip(const ValueArray& defaults, const float* samples, uint32_t sampleCount,
                       const ClipValueBinding& binding, bool direct, ClipSum step, ValueArray& sums, float weight)
{
    // The argument is an empty sink that only carries the step as its type; the body fills in the
    // target arrays and the weight.
    const auto gather = [&](auto sink) {
        sink = {sums.m_PositionValues.Get(), sums.m_QuaternionValues.Get(), sums.m_ScaleValues.Get(),
                sums.m_FloatValues.Get(), weight};
        // The direct flag has to come from ReadsEveryValue for this same binding, sample count and
        // shape, because nothing is checked on this path. The stride of 0 is never used when the
        // shape has no ints.
        if (direct)
            GatherClipValues<DirectIndices>(defaults, samples, sampleCount, binding, 0u, sums, true, sink);
        else
            GatherClipValues(defaults, samples, sampleCount, binding, 0u, sums, true, sink);
    };
    // The first input must come with kFirst and the final one of several with kLast. A float of 2
    // at weight 0.25 sets the sum to 0.5, and 4 at weight 0.75 then brings it to 3.5. An input
    // summed with kFirst alone leaves its quaternions scaled by the weight and not normalised.
    switch (step)
    {
    case ClipSum::kFirst: gather(SumSink<ClipSum::kFirst>{}); break;
    case ClipSum::kAdd: gather(SumSink<ClipSum::kAdd>{}); break;
    case ClipSum::kLast: gather(SumSink<ClipSum::kLast>{}); break;
    }
}
} // namespace kinevo

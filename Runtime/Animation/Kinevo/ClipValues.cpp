#include "Runtime/Animation/Kinevo/ClipValues.h"

#include <cstring>

#include "Runtime/Animation/Kinevo/KinevoPolynomials.h"

namespace kinevo
{
const RotationOrderSigns RotationOrderSignTable[6] = {
    {{1, 1, 1, 1}, {-1, 1, -1, 1}}, {{1, 1, 1, 1}, {1, 1, -1, -1}}, {{1, -1, 1, 1}, {-1, 1, 1, 1}},
    {{1, 1, 1, 1}, {-1, 1, 1, -1}}, {{1, -1, 1, 1}, {1, 1, -1, 1}}, {{1, -1, 1, 1}, {1, 1, 1, -1}},
};

float4 EulerDegreesToQuaternion(float x, float y, float z, uint32_t order)
{
    if (order > 5)
        return {0, 0, 0, 1};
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
    math::Store(q, math::NormalizeQuaternion(math::Load(q)));
    return q;
}

namespace
{
/// The table entry an int sample selects; false outside the table.
bool IntFromTable(const ClipValueBinding& binding, float sample, uint32_t stride, int32_t& value)
{
    if (!(sample >= 0.0f) || sample >= 4294967296.0f || binding.m_IntTable.IsNull())
        return false;
    const uint64_t offset = uint64_t(uint32_t(sample)) * stride;
    if (offset + sizeof(int32_t) > binding.m_IntTableSize)
        return false;
    std::memcpy(&value, binding.m_IntTable.Get() + offset, sizeof(int32_t));
    return true;
}

/// Per curve of a clip: its start, stop and reference floats; 0 past the stored curves.
struct CurveDeltas
{
    const ClipMuscleConstant& clip;

    float Start(int32_t i) const
    {
        return uint32_t(i) < clip.m_ValueArrayDeltaCount ? clip.m_ValueArrayDelta[uint32_t(i)].m_Start : 0.0f;
    }
    float Stop(int32_t i) const
    {
        return uint32_t(i) < clip.m_ValueArrayDeltaCount ? clip.m_ValueArrayDelta[uint32_t(i)].m_Stop : 0.0f;
    }
    float Reference(int32_t i) const
    {
        if (clip.m_ValueArrayReferencePoseCount == 0)
            return Start(i);
        return uint32_t(i) < clip.m_ValueArrayReferencePoseCount ? clip.m_ValueArrayReferencePose[uint32_t(i)] : 0.0f;
    }
    template <class Read>
    float4 Vector(int32_t i, float w, Read read) const
    {
        return {(this->*read)(i), (this->*read)(i + 1), (this->*read)(i + 2), w};
    }
};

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
    const int32_t i = indices[j];
    return i >= 0 && uint32_t(i) + width <= sampleCount ? i : -1;
}

/// Vectors of three samples with a fixed fourth component.
void VectorsFromClip(const float4* defaults, const float* samples, uint32_t sampleCount, const int16_t* indices,
                     uint32_t indexCount, float w, float4* output, bool* mask, uint32_t count, bool unboundMask)
{
    for (uint32_t j = 0; j < count; ++j)
    {
        const int32_t i = Bound(indices, indexCount, j, 3, sampleCount);
        if (i < 0)
        {
            output[j] = defaults[j];
            mask[j] = unboundMask;
            continue;
        }
        output[j] = {samples[i], samples[i + 1], samples[i + 2], w};
        mask[j] = true;
    }
}
} // namespace

void ValuesFromClip(const ValueArray& defaults, const float* samples, uint32_t sampleCount,
                    const ClipValueBinding& binding, uint32_t intStride, ValueArray& output, ValueArrayMask& mask,
                    bool unboundMask)
{
    VectorsFromClip(defaults.m_PositionValues.Get(), samples, sampleCount, binding.m_PositionIndex.Get(),
                    binding.m_PositionCount, 0.0f, output.m_PositionValues.Get(), mask.m_PositionValues.Get(),
                    output.m_PositionCount, unboundMask);
    {
        const float4* fallback = defaults.m_QuaternionValues.Get();
        const int16_t* quaternions = binding.m_QuaternionIndex.Get();
        const int16_t* eulers = binding.m_EulerIndex.Get();
        const uint16_t* orders = binding.m_RotationOrder.Get();
        float4* out = output.m_QuaternionValues.Get();
        bool* written = mask.m_QuaternionValues.Get();
        for (uint32_t j = 0; j < output.m_QuaternionCount; ++j)
        {
            const int32_t i = Bound(quaternions, binding.m_QuaternionCount, j, 4, sampleCount);
            const int32_t e = i >= 0 ? -1 : Bound(eulers, binding.m_QuaternionCount, j, 3, sampleCount);
            if (i >= 0)
                out[j] = {samples[i], samples[i + 1], samples[i + 2], samples[i + 3]};
            else if (e >= 0)
                out[j] = EulerDegreesToQuaternion(samples[e], samples[e + 1], samples[e + 2], orders ? orders[j] : 0u);
            else
                out[j] = fallback[j];
            written[j] = i >= 0 || e >= 0 ? true : unboundMask;
        }
    }
    VectorsFromClip(defaults.m_ScaleValues.Get(), samples, sampleCount, binding.m_ScaleIndex.Get(), binding.m_ScaleCount,
                    1.0f, output.m_ScaleValues.Get(), mask.m_ScaleValues.Get(), output.m_ScaleCount, unboundMask);
    {
        const float* fallback = defaults.m_FloatValues.Get();
        const int16_t* indices = binding.m_FloatIndex.Get();
        float* out = output.m_FloatValues.Get();
        bool* written = mask.m_FloatValues.Get();
        for (uint32_t j = 0; j < output.m_FloatCount; ++j)
        {
            const int32_t i = Bound(indices, binding.m_FloatCount, j, 1, sampleCount);
            out[j] = i < 0 ? fallback[j] : samples[i];
            written[j] = i < 0 ? unboundMask : true;
        }
    }
    {
        const int32_t* fallback = defaults.m_IntValues.Get();
        const int16_t* indices = binding.m_IntIndex.Get();
        int32_t* out = output.m_IntValues.Get();
        bool* written = mask.m_IntValues.Get();
        for (uint32_t j = 0; j < output.m_IntCount; ++j)
        {
            const int32_t i = Bound(indices, binding.m_IntCount, j, 1, sampleCount);
            int32_t value = 0;
            const bool bound = i >= 0 && IntFromTable(binding, samples[i], intStride, value);
            out[j] = bound ? value : fallback[j];
            written[j] = bound ? true : unboundMask;
        }
    }
}

void ClipStartStopValues(const ClipMuscleConstant& clip, const ClipValueBinding& binding, const ValueArrayMask& mask,
                         ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    const CurveDeltas d{clip};
    const uint32_t noSampleLimit = 0xFFFFFFFFu;
    for (uint32_t j = 0; j < start.m_PositionCount; ++j)
    {
        const int32_t i = Bound(binding.m_PositionIndex.Get(), binding.m_PositionCount, j, 3, noSampleLimit);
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
    if (node < 0 || node == stopNode || uint32_t(node) >= skeleton.m_Count)
        return;
    const int32_t parent = skeleton.m_Node[uint32_t(node)].m_ParentId;
    if (parent < node)
        ForChainTopDown(skeleton, nodeMap, parent, stopNode, fn);
    const int32_t d = nodeMap[node];
    if (d >= 0)
        fn(uint32_t(node), uint32_t(d));
}
} // namespace

void ValuesFromPoseChain(const Skeleton& skeleton, const SkeletonPose& pose, const TransformValueIndex* indices,
                         const int32_t* nodeMap, ValueArray& values, int32_t node, int32_t stopNode)
{
    ForChainTopDown(skeleton, nodeMap, node, stopNode,
                    [&](uint32_t n, uint32_t d) { TransformToValues(pose.m_X[n], indices[d], values); });
}

void PoseChainFromValues(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                         const TransformValueIndex* indices, const int32_t* nodeMap, SkeletonPose& pose, int32_t node,
                         int32_t stopNode)
{
    ForChainTopDown(skeleton, nodeMap, node, stopNode, [&](uint32_t n, uint32_t d) {
        const TransformValueIndex& v = indices[d];
        const xform* fallback = d < defaultPose.m_Count ? &defaultPose.m_X[d] : nullptr;
        xform& x = pose.m_X[n];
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
} // namespace kinevo

#pragma once
// Moving values into and out of value arrays at the animator's boundary: one clip's sampled
// curves, a clip's start, stop and reference values, and skeleton-pose transforms. Bindings
// are built by the engine from the clip and the animator's layout; a curve index the samples
// do not hold, or an int the value table does not hold, counts as unbound.
#include <cstdint>

#include "Runtime/Animation/Kinevo/Skeleton.h"
#include "Runtime/Animation/Kinevo/ValueArray.h"

namespace kinevo
{
/// Per value of a value array, the first curve sample that feeds it; negative = not bound.
struct ClipValueBinding
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<int16_t> m_PositionIndex; ///< x, y, z
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<int16_t> m_QuaternionIndex; ///< x, y, z, w
    OffsetPtr<int16_t> m_EulerIndex;      ///< three angles in degrees
    OffsetPtr<uint16_t> m_RotationOrder;  ///< 0 … 5, for the Euler case
    uint32_t m_ScaleCount = 0;
    OffsetPtr<int16_t> m_ScaleIndex;
    uint32_t m_FloatCount = 0;
    OffsetPtr<int16_t> m_FloatIndex;
    uint32_t m_IntCount = 0;
    OffsetPtr<int16_t> m_IntIndex;
    OffsetPtr<uint8_t> m_IntTable; ///< the values an int sample selects, one per stride
    uint32_t m_IntTableSize = 0;   ///< bytes
    uint32_t m_IntTableStride = 0; ///< bytes
};

/// Where one skeleton node's members live in a value array; −1 = not animated.
struct TransformValueIndex
{
    int32_t m_PositionIndex = -1;
    int32_t m_RotationIndex = -1;
    int32_t m_ScaleIndex = -1;
};

/// Per rotation order, the signs of the two triple products that make its quaternion.
struct RotationOrderSigns
{
    float4 a;
    float4 b;
};
extern const RotationOrderSigns RotationOrderSignTable[6];

/// The unit quaternion of Euler angles in degrees applied in the order (the Transform's
/// convention for that order), from the polynomial sine and cosine; identity past order 5.
float4 EulerDegreesToQuaternion(float x, float y, float z, uint32_t order);

/// Every value of the output: bound values from their samples (mask 1), the others from the
/// defaults with the mask unboundMask. Positions get w 0, scales w 1; an int sample picks
/// the table entry at trunc(sample) × stride.
void ValuesFromClip(const ValueArray& defaults, const float* samples, uint32_t sampleCount,
                    const ClipValueBinding& binding, uint32_t intStride, ValueArray& output, ValueArrayMask& mask,
                    bool unboundMask);
/// ValuesFromClip, then AccumulateValueArray of what it wrote at weight w, without the values
/// in between: the same sums.
void AccumulateValuesFromClip(const ValueArray& defaults, const float* samples, uint32_t sampleCount,
                              const ClipValueBinding& binding, uint32_t intStride, bool unboundMask,
                              ValueArray& accumulator, ValueArrayWeight& weights, ValueArrayMask& touched, float weight);
/// True when the binding reads every value of the shape from the samples (a shape with ints
/// never: their table may refuse a sample); direct, when given, is set where it does and no
/// rotation comes from Euler angles.
bool ReadsEveryValue(const ClipValueBinding& binding, uint32_t sampleCount, const ValueArray& shape,
                     bool* direct = nullptr);
/// Where one input's values go into sums that every input writes whole.
enum class ClipSum : uint8_t
{
    kFirst, ///< sums = w·values
    kAdd,   ///< sums += w·values, quaternions sign-aligned, as AccumulateValueArray adds them
    /// The same, then every quaternion normalised: the last input of sums whose weight needs
    /// no fill from the defaults, finished as FinishUniformValueArray would finish them.
    kLast,
};
/// For a clip that writes every value of the sums (every value read, or unbound ones taken
/// from defaults; no ints). direct: ReadsEveryValue found the binding direct for the sums'
/// shape and this sample count, and the indices go unchecked.
void SumValuesFromClip(const ValueArray& defaults, const float* samples, uint32_t sampleCount,
                       const ClipValueBinding& binding, bool direct, ClipSum step, ValueArray& sums, float weight);
/// The masked positions, quaternions, scales and floats of the clip's start, stop and
/// reference values (reference = start without a reference pose).
void ClipStartStopValues(const ClipMuscleConstant& clip, const ClipValueBinding& binding, const ValueArrayMask& mask,
                         ValueArray& start, ValueArray& stop, ValueArray& reference);

/// Every node's transform to its value indices.
void ValuesFromPose(const Skeleton& skeleton, const SkeletonPose& pose, const TransformValueIndex* indices,
                    ValueArray& values);
/// The same for the node and its ancestors below the stop node; nodeMap turns a node of this
/// skeleton into the index of its TransformValueIndex.
void ValuesFromPoseChain(const Skeleton& skeleton, const SkeletonPose& pose, const TransformValueIndex* indices,
                         const int32_t* nodeMap, ValueArray& values, int32_t node, int32_t stopNode);
/// The chain's transforms from the values, members without a value from the default pose.
void PoseChainFromValues(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                         const TransformValueIndex* indices, const int32_t* nodeMap, SkeletonPose& pose, int32_t node,
                         int32_t stopNode);
} // namespace kinevo

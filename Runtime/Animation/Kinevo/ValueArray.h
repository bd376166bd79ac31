#pragma once
// Runtime values by kind (bools and triggers, ints, floats, positions, quaternions, scales),
// the parallel write masks and blend weights, and the arithmetic with which evaluations mix,
// layer and correct them. Counts are trusted: every caller builds its paired arrays from
// one constant. Nothing here validates or logs.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevo/BlobTransfers.h"
#include "Runtime/Animation/Kinevo/KinevoMath.h"

namespace kinevo
{
/// The "m_Type" codes of a ValueConstant; other codes take no storage.
enum ValueType : uint32_t
{
    kFloatType = 1,
    kIntType = 3,
    kBoolType = 4,
    kPositionType = 6,
    kQuaternionType = 7,
    kScaleType = 8,
    kTriggerType = 9,
};

constexpr uint32_t kNoValueIndex = 0xFFFFFFFFu;

/// Values of one evaluation or a controller's parameters, one list per kind.
struct ValueArray
{
    uint32_t m_BoolCount = 0;
    OffsetPtr<bool> m_BoolValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<int32_t> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
    uint32_t m_PositionCount = 0;
    OffsetPtr<float4> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<float4> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<float4> m_ScaleValues;

    static constexpr size_t kMinimumStreamedSize = 24;
    static const char* GetTypeString() { return "ValueArray"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
        {
            // Both the array node and the field node carry the align flag.
            transfer.BeginTransfer("m_BoolValues", "vector", nullptr, 0);
            transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
            bool element = false;
            transfer.Transfer(element, "data");
            transfer.EndArrayTransfer();
            transfer.Align();
            transfer.EndTransfer();
        }
        else
            TransferOffsetPtrArray(transfer, m_BoolValues, m_BoolCount, "m_BoolValues");
        transfer.Align();
        TransferOffsetPtrArray(transfer, m_IntValues, m_IntCount, "m_IntValues");
        TransferOffsetPtrArray(transfer, m_FloatValues, m_FloatCount, "m_FloatValues");
        TransferOffsetPtrArray(transfer, m_PositionValues, m_PositionCount, "m_PositionValues");
        TransferOffsetPtrArray(transfer, m_QuaternionValues, m_QuaternionCount, "m_QuaternionValues");
        TransferOffsetPtrArray(transfer, m_ScaleValues, m_ScaleCount, "m_ScaleValues");
    }
};
static_assert(sizeof(ValueArray) == 96 && alignof(ValueArray) == 8, "ValueArray layout");

/// The six slots with one element of T per value of the five masked kinds; bools and
/// triggers are never masked or weighted, so the bool slot stays empty.
template <class T>
struct MaskedValueSlots
{
    uint32_t m_BoolCount = 0;
    OffsetPtr<T> m_BoolValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<T> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<T> m_FloatValues;
    uint32_t m_PositionCount = 0;
    OffsetPtr<T> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<T> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<T> m_ScaleValues;
};

/// Which values an evaluation wrote (1 = written).
struct ValueArrayMask : MaskedValueSlots<bool>
{
};
static_assert(sizeof(ValueArrayMask) == 96, "ValueArrayMask layout");

/// Blend weights: the sum of weights applied to a float or four-float value, the largest
/// weight seen for an int.
struct ValueArrayWeight : MaskedValueSlots<float>
{
};
static_assert(sizeof(ValueArrayWeight) == 96, "ValueArrayWeight layout");

// ---- Quaternion building blocks --------------------------------------------------------------

namespace math
{
/// q · 1/√dot(q, q) from the estimate and two Newton steps; the bare estimate where the dot
/// is exactly 0.
inline __m128 NormalizeQuaternion(__m128 q)
{
    const __m128 d = Dot4(q, q);
    const __m128 estimate = _mm_rsqrt_ps(d);
    const __m128 zero = _mm_cmpeq_ps(d, _mm_setzero_ps());
    const __m128 factor = _mm_or_ps(_mm_and_ps(zero, estimate), _mm_andnot_ps(zero, ReciprocalSqrt(d)));
    return _mm_mul_ps(q, factor);
}

/// scaled with the sign bit of dot(q, reference) XOR-ed into all four lanes: negated when q
/// points away from the reference.
inline __m128 AlignSign(__m128 scaled, __m128 q, __m128 reference)
{
    return _mm_xor_ps(scaled, _mm_and_ps(Dot4(q, reference), _mm_set1_ps(-0.0f)));
}

/// The rotation scaled towards identity: normalise(w·x, w·y, w·z, q.w).
inline __m128 WeightedRotation(__m128 q, float w)
{
    return NormalizeQuaternion(_mm_mul_ps(q, _mm_set_ps(1.0f, w, w, w)));
}
} // namespace math

// ---- Value arrays ----------------------------------------------------------------------------

/// Arrays sized by the constant's entries per kind (bools and triggers share one), each
/// filled with its kind's default: 0, quaternions (0, 0, 0, 1), scales (1, 1, 1, 1).
ValueArray* CreateValueArray(const ValueArrayConstant& constant, memory::Allocator& allocator);
void DestroyValueArray(ValueArray* values, memory::Allocator& allocator);
/// Per kind the first min(source, destination) values, bools included.
void CopyValueArray(const ValueArray& source, ValueArray& destination);
/// Destination entry i takes source entry map[i] when the map holds one and both are of one kind.
void GatherValueArray(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                      const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map);
/// Source entry i goes to destination entry map[i] when the map holds one and both are of one kind.
void ScatterValueArray(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                       const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map);
/// The masked ints, floats, positions, quaternions and scales (destination counts); no bools.
void CopyValueArrayMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
/// InvertValueArrayMask, then CopyValueArrayMasked with the inverted mask, in one pass.
void InvertValueArrayMaskAndCopyMasked(const ValueArray& source, ValueArray& destination, ValueArrayMask& mask);

// ---- Masks -----------------------------------------------------------------------------------

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, memory::Allocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator);
void SetValueArrayMask(ValueArrayMask& mask, bool value);
void ClearValueArrayMask(ValueArrayMask& mask);
/// Destination counts throughout.
void CopyValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source);
void AndValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source);
void InvertValueArrayMask(ValueArrayMask& mask);
/// Every flag of the five masked kinds set.
bool IsValueArrayMaskFull(const ValueArrayMask& mask);

// ---- Weights and blending --------------------------------------------------------------------

ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, memory::Allocator& allocator);
void DestroyValueArrayWeight(ValueArrayWeight* weights, memory::Allocator& allocator);
void SetValueArrayWeight(ValueArrayWeight& weights, float value);

/// One value of an accumulation at weight w: the first touch starts from w·v, later ones add
/// it (quaternions, kAlign, sign-aligned to the sum). On the per-frame paths: inline.
template <bool kAlign>
inline void AccumulateVectorValue(float4& sum, float& weight, bool& touched, __m128 v, float w)
{
    // Selected, not branched on: inputs that touch a value for the first time and inputs that
    // add to it alternate from one call to the next.
    const __m128 scaled = _mm_mul_ps(_mm_set1_ps(w), v);
    const __m128 a = math::Load(sum);
    const __m128 added = _mm_add_ps(a, kAlign ? math::AlignSign(scaled, v, a) : scaled);
    const __m128 seen = _mm_castsi128_ps(_mm_set1_epi32(touched ? -1 : 0));
    math::Store(sum, _mm_or_ps(_mm_and_ps(seen, added), _mm_andnot_ps(seen, scaled)));
    weight = touched ? weight + w : w;
    touched = true;
}
inline void AccumulateFloatValue(float& sum, float& weight, bool& touched, float v, float w)
{
    const float scaled = w * v;
    sum = touched ? sum + scaled : scaled;
    weight = touched ? weight + w : w;
    touched = true;
}
/// Ints keep the value of the strictly largest weight: on equal weights the earlier stays.
inline void AccumulateIntValue(int32_t& value, float& weight, bool& touched, int32_t v, float w)
{
    if (!touched)
    {
        touched = true;
        weight = -1;
        value = 0;
    }
    if (w > weight)
    {
        weight = w;
        value = v;
    }
}

/// Adds one input at weight w into the accumulator where the input's mask is set; the first
/// touch of a value resets it. Ints keep the input of the strictly largest weight.
void AccumulateValueArray(ValueArray& accumulator, ValueArrayWeight& weights, ValueArrayMask& touched,
                          const ValueArray& input, const ValueArrayMask& inputMask, float weight);
/// Fills a weight sum below 1 from the defaults (when given), then normalises every touched
/// quaternion.
void FinishValueArray(ValueArray& accumulator, const ValueArrayMask& touched, const ValueArrayWeight& weights,
                      const ValueArray* defaults);
/// The same for an accumulation that touched every value, each with the weight sum w.
void FinishUniformValueArray(ValueArray& accumulator, float weight, const ValueArray* defaults);
/// Puts one layer at weight w over what the layers below wrote; a value still marked in
/// stillDefault takes the default as its base, and is unmarked once written.
void BlendValueArrayLayer(const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask& layerMask,
                          bool additive, ValueArray& output, ValueArrayMask& stillDefault, float weight);
/// The same for a layer that writes every value, over an output whose values are all still
/// default (overDefaults: each takes the default as its base) or all written by layers below;
/// no flags are read or cleared.
void BlendWholeValueArrayLayer(const ValueArray& defaults, const ValueArray& layer, bool additive, bool overDefaults,
                               ValueArray& output, float weight);
/// values −= reference where masked (quaternions conj(reference) ⊗ value, normalised).
void SubtractValueArrayReference(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask);
/// output += w·(first − second) where masked (quaternions by the weighted rotation between them).
void AddValueArrayDifference(const ValueArray& first, const ValueArray& second, ValueArray& output,
                             const ValueArrayMask& mask, float weight);

// ---- Constants -------------------------------------------------------------------------------

/// count entries of one kind, numbered 0 … count − 1 with IDs 0; count 0 leaves no entries.
void InitValueArrayConstant(ValueArrayConstant& constant, uint32_t type, uint32_t count,
                            memory::Allocator& allocator);
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& allocator);
/// A new constant with the first count entries of source.
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, uint32_t count,
                                           memory::Allocator& allocator);
void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator);
/// Position of the first entry with the ID; kNoValueIndex when constant is null or has none.
/// Inline: every condition and parameter read of a state machine asks it.
inline uint32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (!constant)
        return kNoValueIndex;
    const ValueConstant* entries = constant->m_ValueArray.Get();
    for (uint32_t i = 0; i < constant->m_ValueArrayCount; ++i)
        if (entries[i].m_ID == id)
            return i;
    return kNoValueIndex;
}

} // namespace kinevo

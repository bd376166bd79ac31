/*
 * Creates, copies, masks and blends records that keep values in one array per kind: bools, ints,
 * floats, positions, quaternions and scales. A constant lists the entries in order and gives each
 * a kind and an index into that kind's array, so counting the kinds sizes every record made from
 * it. Blending runs one of two ways: inputs are summed with per-value weights and touched flags
 * and then finished against defaults, or layers are laid over an output one after another, with
 * flags telling which values are still default. Masks and weights leave bools out, so only whole
 * copies and the mapped copies move them. The blending loops check no counts against each other,
 * so records used together must come from matching layouts.
 */
#include "Runtime/Animation/Kinevo/ValueArray.h"

#include <algorithm>
#include <cstring>

// Index of this file: counting and creation; copies; masks; weights and blending; constants.

namespace kinevo
{
namespace
{
using math::Load;
using math::Store;

// Array lengths for one record. Triggers have no count of their own because they are stored among
// the bools.
struct KindCounts
{
    uint32_t bools = 0, ints = 0, floats = 0, positions = 0, quaternions = 0, scales = 0;
};

// Tallies entries by kind to size the arrays. Entries typed bool, trigger, float and float give
// bools = 2 and floats = 2. An entry of an unlisted kind adds to no count and so gets no storage,
// which agrees with CopyValue ignoring such a kind.
KindCounts CountKinds(const ValueArrayConstant& constant)
{
    KindCounts counts;
    const ValueConstant* entries = constant.m_ValueArray.Get();
    for (uint32_t i = 0; i < constant.m_ValueArrayCount; ++i)
    {
        switch (entries[i].m_Type)
        {
        // A trigger takes a slot in the bool array. CopyValue makes the same pairing, and the two
        // must stay in step or a trigger's index would run past the array sized here.
        case kBoolType:
        case kTriggerType: ++counts.bools; break;
        case kIntType: ++counts.ints; break;
        case kFloatType: ++counts.floats; break;
        case kPositionType: ++counts.positions; break;
        case kQuaternionType: ++counts.quaternions; break;
        case kScaleType: ++counts.scales; break;
        default: break;
        }
    }
    return counts;
}

/// Every slot of a six-slot record, bools first.
template <class Record, class Fn>
void ForEachSlot(Record& record, Fn fn)
{
    // The count and the pointer go to the callback as lvalues of the record, so a callback taking
    // references works on the record's own members.
    fn(record.m_BoolCount, record.m_BoolValues);
    fn(record.m_IntCount, record.m_IntValues);
    fn(record.m_FloatCount, record.m_FloatValues);
    fn(record.m_PositionCount, record.m_PositionValues);
    fn(record.m_QuaternionCount, record.m_QuaternionValues);
    fn(record.m_ScaleCount, record.m_ScaleValues);
}

/// The five masked slots of a mask or weight record.
template <class Record, class Fn>
void ForEachMaskedSlot(Record& record, Fn fn)
{
    // CombineMasks pairs a second record's slots with this sequence by position, so a change to
    // this order has to be made in its table as well.
    fn(record.m_IntCount, record.m_IntValues);
    fn(record.m_FloatCount, record.m_FloatValues);
    fn(record.m_PositionCount, record.m_PositionValues);
    fn(record.m_QuaternionCount, record.m_QuaternionValues);
    fn(record.m_ScaleCount, record.m_ScaleValues);
}

template <class T>
void FillMaskedSlots(MaskedValueSlots<T>& record, T value)
{
    // Through a raw pointer and a copy of the value: a store through the offset pointer, or
    // through a byte pointer to a value taken by reference, would make it be re-read.
    ForEachMaskedSlot(record, [value](uint32_t count, OffsetPtr<T>& data) {
        // An empty slot is passed over without resolving its pointer.
        if (count)
            std::fill_n(data.Get(), count, value);
    });
}

/// Sizes the five masked slots of a mask or weight record from the constant.
template <class Record>
Record* CreateMaskedRecord(const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    // A failed record allocation returns null before any array is requested. The bool slot is not
    // sized here, since no masked operation reads it.
    Record* record = NewBlobRecord<Record>(allocator);
    if (!record)
        return nullptr;
    const KindCounts counts = CountKinds(constant);
    ResizeOffsetPtrArray(record->m_IntValues, record->m_IntCount, counts.ints, allocator);
    ResizeOffsetPtrArray(record->m_FloatValues, record->m_FloatCount, counts.floats, allocator);
    ResizeOffsetPtrArray(record->m_PositionValues, record->m_PositionCount, counts.positions, allocator);
    ResizeOffsetPtrArray(record->m_QuaternionValues, record->m_QuaternionCount, counts.quaternions, allocator);
    ResizeOffsetPtrArray(record->m_ScaleValues, record->m_ScaleCount, counts.scales, allocator);
    return record;
}

// Frees a value, mask or weight record, and accepts null. Arrays that were never allocated are
// skipped.
template <class Record>
void DestroySlotRecord(Record* record, memory::Allocator& allocator)
{
    if (!record)
        return;
    ForEachSlot(*record, [&](uint32_t&, auto& data) {
        if (!data.IsNull())
            allocator.Deallocate(data.Get());
    });
    // The record goes last, because the offset pointers that lead to its arrays are stored inside
    // it.
    allocator.Deallocate(record);
}

// Copies as many values as both sides hold. With 5 source and 3 destination values, 3 are copied;
// with 3 and 5, the destination's last 2 keep what they had. The arrays must not overlap, as
// memcpy requires.
template <class T>
void CopyPrefix(const OffsetPtr<T>& source, uint32_t sourceCount, OffsetPtr<T>& destination,
                uint32_t destinationCount)
{
    // A length of zero skips memcpy, which must not be given null pointers even for zero bytes.
    const uint32_t n = sourceCount < destinationCount ? sourceCount : destinationCount;
    if (n)
        std::memcpy(destination.Get(), source.Get(), size_t(n) * sizeof(T));
}

// The count is the destination's, so the source and the mask must hold at least that many
// elements. Unflagged destination values stay as they are.
template <class T>
void CopyFlagged(const OffsetPtr<T>& source, OffsetPtr<T>& destination, uint32_t count, const OffsetPtr<bool>& mask)
{
    for (uint32_t i = 0; i < count; ++i)
        if (mask[i])
            destination[i] = source[i];
}

/// One value of the given kind from (source, index) to (destination, index).
void CopyValue(uint32_t type, const ValueArray& source, uint32_t sourceIndex, ValueArray& destination,
               uint32_t destinationIndex)
{
    // Both indices count within the kind's own array, not within the constant's entry list, and
    // must lie inside it. An unlisted kind copies nothing.
    switch (type)
    {
    case kFloatType: destination.m_FloatValues[destinationIndex] = source.m_FloatValues[sourceIndex]; break;
    case kIntType: destination.m_IntValues[destinationIndex] = source.m_IntValues[sourceIndex]; break;
    case kBoolType:
    case kTriggerType: destination.m_BoolValues[destinationIndex] = source.m_BoolValues[sourceIndex]; break;
    case kPositionType:
        destination.m_PositionValues[destinationIndex] = source.m_PositionValues[sourceIndex];
        break;
    case kQuaternionType:
        destination.m_QuaternionValues[destinationIndex] = source.m_QuaternionValues[sourceIndex];
        break;
    case kScaleType: destination.m_ScaleValues[destinationIndex] = source.m_ScaleValues[sourceIndex]; break;
    default: break;
    }
}

/// Copies entry s of the source constant to entry d of the destination when their kinds match.
void CopyMappedEntry(const ValueArrayConstant& sourceConstant, const ValueArray& source, uint32_t s,
                     const ValueArrayConstant& destinationConstant, ValueArray& destination, uint32_t d)
{
    // An entry's position and its storage index differ: entry 4 may be a float with m_Index 1, and
    // its value is then m_FloatValues[1]. Both constants are consulted because the same value can
    // sit at different indices on the two sides.
    const ValueConstant& from = sourceConstant.m_ValueArray[s];
    const ValueConstant& to = destinationConstant.m_ValueArray[d];
    // On a kind mismatch the destination keeps its value; nothing is converted.
    if (from.m_Type == to.m_Type)
        CopyValue(to.m_Type, source, from.m_Index, destination, to.m_Index);
}

} // namespace

// ---- Value arrays ----------------------------------------------------------------------------

ValueArray* CreateValueArray(const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    ValueArray* values = NewBlobRecord<ValueArray>(allocator);
    if (!values)
        return nullptr;
    // The kinds are counted once up front so that each array is allocated at its final length.
    const KindCounts counts = CountKinds(constant);
    ResizeOffsetPtrArray(values->m_BoolValues, values->m_BoolCount, counts.bools, allocator);
    ResizeOffsetPtrArray(values->m_IntValues, values->m_IntCount, counts.ints, allocator);
    ResizeOffsetPtrArray(values->m_FloatValues, values->m_FloatCount, counts.floats, allocator);
    ResizeOffsetPtrArray(values->m_PositionValues, values->m_PositionCount, counts.positions, allocator);
    ResizeOffsetPtrArray(values->m_QuaternionValues, values->m_QuaternionCount, counts.quaternions, allocator);
    ResizeOffsetPtrArray(values->m_ScaleValues, values->m_ScaleCount, counts.scales, allocator);
    // Quaternions start as the identity, since four zeros are no rotation and could not be
    // normalised. Scales start at one in all four lanes, so a value nobody writes leaves its
    // target's size alone.
    for (uint32_t i = 0; i < values->m_QuaternionCount; ++i)
        values->m_QuaternionValues[i] = {0, 0, 0, 1};
    for (uint32_t i = 0; i < values->m_ScaleCount; ++i)
        values->m_ScaleValues[i] = {1, 1, 1, 1};
    return values;
}

void DestroyValueArray(ValueArray* values, memory::Allocator& allocator)
{
    DestroySlotRecord(values, allocator);
}

// The counts may differ, because each kind is cut to the shorter side. This is the one
// whole-record copy here that includes bools and triggers.
void CopyValueArray(const ValueArray& source, ValueArray& destination)
{
    CopyPrefix(source.m_BoolValues, source.m_BoolCount, destination.m_BoolValues, destination.m_BoolCount);
    CopyPrefix(source.m_IntValues, source.m_IntCount, destination.m_IntValues, destination.m_IntCount);
    CopyPrefix(source.m_FloatValues, source.m_FloatCount, destination.m_FloatValues, destination.m_FloatCount);
    CopyPrefix(source.m_PositionValues, source.m_PositionCount, destination.m_PositionValues,
               destination.m_PositionCount);
    CopyPrefix(source.m_QuaternionValues, source.m_QuaternionCount, destination.m_QuaternionValues,
               destination.m_QuaternionCount);
    CopyPrefix(source.m_ScaleValues, source.m_ScaleCount, destination.m_ScaleValues, destination.m_ScaleCount);
}

// Pulls values into the destination: the map has one element per destination entry and names the
// source entry, or is -1 to leave that entry alone. With map {2, -1}, destination entry 0 takes
// source entry 2 and entry 1 is unchanged. Several destination entries may name the same source
// entry.
void GatherValueArray(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                      const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map)
{
    for (uint32_t i = 0; i < destinationConstant.m_ValueArrayCount; ++i)
        if (map[i] != -1)
            CopyMappedEntry(sourceConstant, source, uint32_t(map[i]), destinationConstant, destination, i);
}

// The reverse direction of GatherValueArray: the map has one element per source entry and names
// the destination entry, or is -1 for none. If two source entries name the same destination, the
// later one stands.
void ScatterValueArray(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                       const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map)
{
    for (uint32_t i = 0; i < sourceConstant.m_ValueArrayCount; ++i)
        if (map[i] != -1)
            CopyMappedEntry(sourceConstant, source, i, destinationConstant, destination, uint32_t(map[i]));
}

// Bools are not copied, as the mask is not consulted for them. The destination's counts drive the
// loops, so the source and the mask must be at least as long.
void CopyValueArrayMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    CopyFlagged(source.m_IntValues, destination.m_IntValues, destination.m_IntCount, mask.m_IntValues);
    CopyFlagged(source.m_FloatValues, destination.m_FloatValues, destination.m_FloatCount, mask.m_FloatValues);
    CopyFlagged(source.m_PositionValues, destination.m_PositionValues, destination.m_PositionCount,
                mask.m_PositionValues);
    CopyFlagged(source.m_QuaternionValues, destination.m_QuaternionValues, destination.m_QuaternionCount,
                mask.m_QuaternionValues);
    CopyFlagged(source.m_ScaleValues, destination.m_ScaleValues, destination.m_ScaleCount, mask.m_ScaleValues);
}

namespace
{
// Flips every flag and fills the gaps in one pass: where a flag was clear, the source value is
// copied and the flag becomes set. Flags {1, 0, 1} become {0, 1, 0} and only value 1 is copied. A
// mask longer than the value array still has its extra flags flipped, but copies nothing for them.
template <class T>
void InvertFlagsCopyingUnflagged(const OffsetPtr<T>& source, OffsetPtr<T>& destination, uint32_t count,
                                 OffsetPtr<bool>& mask, uint32_t maskCount)
{
    if (maskCount == 0)
        return;
    // Raw pointers: a store through the offset pointers would make them be re-read.
    bool* flags = mask.Get();
    // With no values the pointers stay null; the bound check in the lambda keeps them from being
    // read.
    const T* from = count ? source.Get() : nullptr;
    T* to = count ? destination.Get() : nullptr;
    // The old flag has to be read before it is overwritten, because it decides the copy.
    const auto one = [&](uint32_t i) {
        const bool unwritten = !flags[i];
        flags[i] = unwritten;
        if (unwritten && i < count)
            to[i] = from[i];
    };
    // Eight flags a word: an evaluation mostly writes every value, and such a word copies
    // nothing.
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    // For 19 flags the word loop covers 0 to 15 and the last loop handles 16 to 18 singly, so
    // nothing is read beyond the mask's end.
    uint32_t i = 0;
    for (; i + 8 <= maskCount; i += 8)
    {
        uint64_t word;
        std::memcpy(&word, flags + i, sizeof word);
        // Eight set flags mean eight values already written, so clearing the flags is all that
        // remains. The comparison relies on each flag byte being exactly 0 or 1.
        if (word == kOnes)
        {
            std::memset(flags + i, 0, sizeof word);
            continue;
        }
        // A word with at least one clear flag is walked flag by flag, since each may need its own
        // copy.
        for (uint32_t k = i; k < i + 8; ++k)
            one(k);
    }
    for (; i < maskCount; ++i)
        one(i);
}
} // namespace

// On entry a set flag marks a value the destination already has; on return a set flag marks one
// taken from the source. Calling it twice would therefore copy the other values over as well.
void InvertValueArrayMaskAndCopyMasked(const ValueArray& source, ValueArray& destination, ValueArrayMask& mask)
{
    InvertFlagsCopyingUnflagged(source.m_IntValues, destination.m_IntValues, destination.m_IntCount, mask.m_IntValues,
                                mask.m_IntCount);
    InvertFlagsCopyingUnflagged(source.m_FloatValues, destination.m_FloatValues, destination.m_FloatCount,
                                mask.m_FloatValues, mask.m_FloatCount);
    InvertFlagsCopyingUnflagged(source.m_PositionValues, destination.m_PositionValues, destination.m_PositionCount,
                                mask.m_PositionValues, mask.m_PositionCount);
    InvertFlagsCopyingUnflagged(source.m_QuaternionValues, destination.m_QuaternionValues,
                                destination.m_QuaternionCount, mask.m_QuaternionValues, mask.m_QuaternionCount);
    InvertFlagsCopyingUnflagged(source.m_ScaleValues, destination.m_ScaleValues, destination.m_ScaleCount,
                                mask.m_ScaleValues, mask.m_ScaleCount);
}

// ---- Masks -----------------------------------------------------------------------------------

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    return CreateMaskedRecord<ValueArrayMask>(constant, allocator);
}

void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator)
{
    DestroySlotRecord(mask, allocator);
}

// Covers the five masked kinds; a bool slot in the record is left as it is.
void SetValueArrayMask(ValueArrayMask& mask, bool value)
{
    FillMaskedSlots(mask, value);
}

void ClearValueArrayMask(ValueArrayMask& mask)
{
    SetValueArrayMask(mask, false);
}

namespace
{
/// Flags are bytes of 0 or 1: eight of them combine as one word, bit by bit. The operation
/// takes the destination's and the source's word and keeps 0 or 1 in each byte.
template <class WordOp>
void CombineFlagWords(bool* flags, const bool* others, uint32_t count, WordOp op)
{
    // The words go through memcpy because a flag array need not be aligned for 64-bit access. Both
    // words are loaded before the store, so flags and others may be the same array, as
    // InvertValueArrayMask passes them.
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        uint64_t a, b;
        std::memcpy(&a, flags + i, sizeof a);
        std::memcpy(&b, others + i, sizeof b);
        a = op(a, b);
        std::memcpy(flags + i, &a, sizeof a);
    }
    // A leftover flag is widened to a word holding just its lowest byte, so the operation may set
    // bits above it. Inverting a set flag gives 1 ^ 0x0101010101010101 = 0x0101010101010100, and
    // without the & 1 that nonzero result would read as true.
    for (; i < count; ++i)
        flags[i] = (op(uint64_t(flags[i]), uint64_t(others[i])) & 1) != 0;
}

/// destination flag i = op(destination flag i, source flag i) over the destination's counts.
template <class WordOp>
void CombineMasks(ValueArrayMask& destination, const ValueArrayMask& source, WordOp op)
{
    // This table must list the slots in the order ForEachMaskedSlot visits them, or flags of
    // different kinds would be combined.
    const OffsetPtr<bool>* from[] = {&source.m_IntValues, &source.m_FloatValues, &source.m_PositionValues,
                                     &source.m_QuaternionValues, &source.m_ScaleValues};
    int slot = 0;
    ForEachMaskedSlot(destination, [&](uint32_t count, OffsetPtr<bool>& data) {
        // The position advances before the count is tested, so an empty kind does not shift the
        // pairing of the kinds after it.
        const OffsetPtr<bool>& other = *from[slot++];
        if (count != 0)
            CombineFlagWords(data.Get(), other.Get(), count, op);
    });
}
} // namespace

// Copies over the destination's counts, so the source must hold at least as many flags in each
// kind.
void CopyValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    CombineMasks(destination, source, [](uint64_t, uint64_t b) { return b; });
}

void AndValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    CombineMasks(destination, source, [](uint64_t a, uint64_t b) { return a & b; });
}

void InvertValueArrayMask(ValueArrayMask& mask)
{
    ForEachMaskedSlot(mask, [](uint32_t count, OffsetPtr<bool>& data) {
        if (count != 0)
        {
            bool* flags = data.Get();
            // The operation ignores its second operand, so the array is passed as both. The
            // constant flips only the lowest bit of each byte, keeping the bytes at 0 or 1.
            CombineFlagWords(flags, flags, count, [](uint64_t a, uint64_t) { return a ^ 0x0101010101010101ull; });
        }
    });
}

bool IsValueArrayMaskFull(const ValueArrayMask& mask)
{
    // Flags are bytes of 0 or 1: the words' AND keeps a 1 in each byte only where all did. A
    // slot's last word may overlap the one before it.
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    // Both accumulators start at the all-set result, so an empty slot does not count against the
    // mask and a mask with no flags at all is reported full.
    uint64_t all = kOnes;
    uint8_t shortSlots = 1;
    ForEachMaskedSlot(mask, [&](uint32_t count, const OffsetPtr<bool>& data) {
        const bool* flags = count ? data.Get() : nullptr;
        // Slots under eight flags are tested singly, because the final word read below starts at
        // count - 8 and would begin before the array.
        if (count < 8)
        {
            for (uint32_t i = 0; i < count; ++i)
                shortSlots &= uint8_t(flags[i]);
            return;
        }
        uint64_t word;
        for (uint32_t i = 0; i + 8 <= count; i += 8)
        {
            std::memcpy(&word, flags + i, sizeof word);
            all &= word;
        }
        // For 11 flags the loop reads 0 to 7 and this read covers 3 to 10. Reading some flags
        // twice is harmless to an AND, and it replaces a loop over the remainder.
        std::memcpy(&word, flags + count - 8, sizeof word);
        all &= word;
    });
    return all == kOnes && shortSlots == 1;
}

// ---- Weights and blending --------------------------------------------------------------------

ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    return CreateMaskedRecord<ValueArrayWeight>(constant, allocator);
}

void DestroyValueArrayWeight(ValueArrayWeight* weights, memory::Allocator& allocator)
{
    DestroySlotRecord(weights, allocator);
}

void SetValueArrayWeight(ValueArrayWeight& weights, float value)
{
    FillMaskedSlots(weights, value);
}

namespace
{
// The loops below take raw pointers: offset pointers would be re-read after every store.

/// A += w·V where the input's mask is set; quaternions (kAlign) sign-aligned to A.
template <bool kAlign>
void AccumulateVectors(uint32_t count, float4* a, float* weights, bool* touched, const float4* v,
                       const bool* inputMask, float w)
{
    // The weight sum and the touched flag are passed per value because an input may supply only
    // some values, so sums can differ from one value to the next. A value outside the input's mask
    // keeps its sum, weight and flag.
    for (uint32_t i = 0; i < count; ++i)
        if (inputMask[i])
            AccumulateVectorValue<kAlign>(a[i], weights[i], touched[i], Load(v[i]), w);
}

void AccumulateFloats(uint32_t count, float* a, float* weights, bool* touched, const float* v, const bool* inputMask,
                      float w)
{
    for (uint32_t i = 0; i < count; ++i)
        if (inputMask[i])
            AccumulateFloatValue(a[i], weights[i], touched[i], v[i], w);
}

void AccumulateInts(uint32_t count, int32_t* a, float* weights, bool* touched, const int32_t* v,
                    const bool* inputMask, float w)
{
    for (uint32_t i = 0; i < count; ++i)
        if (inputMask[i])
            AccumulateIntValue(a[i], weights[i], touched[i], v[i], w);
}

/// How a layer's mode and weight blend it: added at its weight, partly over its base (below
/// 1), or in place of it.
enum class LayerMode
{
    kAdditive,
    kPartial,
    kFull,
};

/// B + w·(L − B), w·L + B or L.
template <LayerMode kMode>
inline __m128 BlendVector(__m128 base, __m128 layer, float w)
{
    // With base 2, layer 10 and weight 0.25, additive gives 2 + 2.5 = 4.5, partial gives 2 + 0.25
    // * 8 = 4 and full gives 10. Full reads neither the base nor the weight.
    if constexpr (kMode == LayerMode::kAdditive)
        return _mm_add_ps(_mm_mul_ps(_mm_set1_ps(w), layer), base);
    else if constexpr (kMode == LayerMode::kPartial)
        return _mm_add_ps(base, _mm_mul_ps(_mm_set1_ps(w), _mm_sub_ps(layer, base)));
    else
        return layer;
}

template <LayerMode kMode>
inline __m128 BlendQuaternion(__m128 base, __m128 layer, float w)
{
    // Quaternion multiplication does not commute: the weighted layer rotation goes on the right of
    // the base, matching SubtractValueArrayReference, which takes the reference off on the left.
    if constexpr (kMode == LayerMode::kAdditive)
        return math::QuatMul(base, math::WeightedRotation(layer, w));
    else if constexpr (kMode == LayerMode::kPartial)
    {
        // q and -q are the same rotation, so the layer is first brought to the base's sign.
        // Otherwise a base of (0, 0, 0, 1) and a layer of (0, 0, 0, -1) at weight 0.5 would sum to
        // zero. The linear blend shortens the quaternion, hence the normalisation.
        const __m128 aligned = math::AlignSign(layer, layer, base);
        return math::NormalizeQuaternion(_mm_add_ps(base, _mm_mul_ps(_mm_set1_ps(w), _mm_sub_ps(aligned, base))));
    }
    else
        return layer;
}

template <LayerMode kMode>
inline float BlendFloat(float base, float layer, float w)
{
    if constexpr (kMode == LayerMode::kAdditive)
        return layer * w + base;
    else if constexpr (kMode == LayerMode::kPartial)
        return layer * w + (1.0f - w) * base;
    else
        return layer;
}
} // namespace

// Called once per input, with the same accumulator, weights and touched flags carried from call to
// call; FinishValueArray then completes the sums. The accumulator's counts bound the loops, so the
// other records must be at least as long. Bools take no part.
void AccumulateValueArray(ValueArray& accumulator, ValueArrayWeight& weights, ValueArrayMask& touched,
                          const ValueArray& input, const ValueArrayMask& inputMask, float weight)
{
    AccumulateVectors<false>(accumulator.m_PositionCount, accumulator.m_PositionValues.Get(), weights.m_PositionValues.Get(),
                      touched.m_PositionValues.Get(), input.m_PositionValues.Get(), inputMask.m_PositionValues.Get(),
                      weight);
    AccumulateVectors<true>(accumulator.m_QuaternionCount, accumulator.m_QuaternionValues.Get(),
                            weights.m_QuaternionValues.Get(), touched.m_QuaternionValues.Get(),
                            input.m_QuaternionValues.Get(), inputMask.m_QuaternionValues.Get(), weight);
    AccumulateVectors<false>(accumulator.m_ScaleCount, accumulator.m_ScaleValues.Get(), weights.m_ScaleValues.Get(),
                      touched.m_ScaleValues.Get(), input.m_ScaleValues.Get(), inputMask.m_ScaleValues.Get(), weight);
    AccumulateFloats(accumulator.m_FloatCount, accumulator.m_FloatValues.Get(), weights.m_FloatValues.Get(),
                     touched.m_FloatValues.Get(), input.m_FloatValues.Get(), inputMask.m_FloatValues.Get(), weight);
    AccumulateInts(accumulator.m_IntCount, accumulator.m_IntValues.Get(), weights.m_IntValues.Get(),
                   touched.m_IntValues.Get(), input.m_IntValues.Get(), inputMask.m_IntValues.Get(), weight);
}

namespace
{
/// One kind's touched flags and weight sums.
struct PerValueWeights
{
    const bool* touched;
    const float* weights;
    bool Touched(uint32_t i) const { return touched[i]; }
    float Weight(uint32_t i) const { return weights[i]; }
};

/// Every value touched, all with one weight sum.
struct UniformWeight
{
    float weight;
    bool Touched(uint32_t) const { return true; }
    float Weight(uint32_t) const { return weight; }
};

// Tops up a weight sum below 1 with the default. A value of 10 accumulated at weight 0.6 stands at
// 6; with a default of 5 it becomes 6 + 0.4 * 5 = 8. A sum of 1 or more is left alone, not divided
// down, and an untouched value does not receive the default here.
template <class Weights>
void FillVectorsFromDefaults(uint32_t count, float4* a, Weights w, const float4* defaults)
{
    for (uint32_t i = 0; i < count; ++i)
        if (w.Touched(i) && w.Weight(i) < 1.0f)
            Store(a[i], _mm_add_ps(Load(a[i]), _mm_mul_ps(_mm_set1_ps(1.0f - w.Weight(i)), Load(defaults[i]))));
}

/// The default fill when given, then every touched quaternion normalised.
template <class Weights>
void FinishQuaternions(uint32_t count, float4* a, Weights w, const float4* defaults)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!w.Touched(i))
            continue;
        __m128 sum = Load(a[i]);
        // The weight matters only when there are defaults; without them the sum is simply
        // normalised, so a quaternion accumulated at weight 0.6 still ends as a full rotation.
        if (defaults && w.Weight(i) < 1.0f)
        {
            const __m128 d = Load(defaults[i]);
            // The default is aligned to the sum, not the other way round, so that it adds to the
            // accumulated rotation instead of cancelling it.
            sum = _mm_add_ps(sum, math::AlignSign(_mm_mul_ps(_mm_set1_ps(1.0f - w.Weight(i)), d), d, sum));
        }
        Store(a[i], math::NormalizeQuaternion(sum));
    }
}

/// The finish of an accumulation for weights given per kind by weightsOf(touched slot, weight slot).
template <class WeightsOf>
void FinishWith(ValueArray& accumulator, const ValueArray* defaults, WeightsOf weightsOf)
{
    // Quaternions come before the early return because they need normalising even without
    // defaults; the other kinds only need the fill. Ints are not filled from the defaults at all.
    FinishQuaternions(accumulator.m_QuaternionCount, accumulator.m_QuaternionValues.Get(),
                      weightsOf(&ValueArrayMask::m_QuaternionValues, &ValueArrayWeight::m_QuaternionValues),
                      defaults ? defaults->m_QuaternionValues.Get() : nullptr);
    if (!defaults)
        return;
    FillVectorsFromDefaults(accumulator.m_PositionCount, accumulator.m_PositionValues.Get(),
                            weightsOf(&ValueArrayMask::m_PositionValues, &ValueArrayWeight::m_PositionValues),
                            defaults->m_PositionValues.Get());
    FillVectorsFromDefaults(accumulator.m_ScaleCount, accumulator.m_ScaleValues.Get(),
                            weightsOf(&ValueArrayMask::m_ScaleValues, &ValueArrayWeight::m_ScaleValues),
                            defaults->m_ScaleValues.Get());
    // The pointers and weights are taken once ahead of the loop, which applies the same fill as
    // FillVectorsFromDefaults to single floats.
    float* floats = accumulator.m_FloatValues.Get();
    const auto w = weightsOf(&ValueArrayMask::m_FloatValues, &ValueArrayWeight::m_FloatValues);
    const float* floatDefaults = defaults->m_FloatValues.Get();
    for (uint32_t i = 0; i < accumulator.m_FloatCount; ++i)
        if (w.Touched(i) && w.Weight(i) < 1.0f)
            floats[i] += (1.0f - w.Weight(i)) * floatDefaults[i];
}
} // namespace

void FinishValueArray(ValueArray& accumulator, const ValueArrayMask& touched, const ValueArrayWeight& weights,
                      const ValueArray* defaults)
{
    // The callback receives member pointers, so one generic lambda can pick the flags and weights
    // of whichever kind is being finished.
    FinishWith(accumulator, defaults, [&](auto touchedSlot, auto weightSlot) {
        return PerValueWeights{(touched.*touchedSlot).Get(), (weights.*weightSlot).Get()};
    });
}

// Valid only when every value was accumulated with the same weight sum, because all are treated as
// touched. At a weight of 1 or more the defaults change nothing and only the normalisation has an
// effect.
void FinishUniformValueArray(ValueArray& accumulator, float weight, const ValueArray* defaults)
{
    FinishWith(accumulator, defaults, [&](auto, auto) { return UniformWeight{weight}; });
}

namespace
{
/// One kind's layer mask and still-default flags; null for a layer that writes every value
/// over one base for all (the defaults, or what the layers below wrote of every value).
struct LayerFlags
{
    // written is only read, while stillDefault is updated as layers land, which makes the order in
    // which layers are applied significant.
    const bool* written;
    bool* stillDefault;
};

/// One kind's layer blend over raw arrays: stores to the output cannot alias the records'
/// offset pointers, so the loop keeps its pointers in registers.
template <bool kFlagged, class T, class Blend>
void BlendKindLayer(uint32_t count, const T* defaults, const T* layer, LayerFlags flags, bool overDefaults, T* output,
                    Blend blend)
{
    if constexpr (kFlagged)
        for (uint32_t i = 0; i < count; ++i)
        {
            // A value the layer did not write keeps both its output and its still-default flag, so
            // a later layer can still start from the default.
            if (!flags.written[i])
                continue;
            // The first layer to write a value blends over its default, later ones over the output
            // so far. With default 1, a layer of 5 at 0.5 gives 3, and a following layer of 7 at
            // 0.5 gives 5.
            blend(output[i], flags.stillDefault[i] ? defaults[i] : output[i], layer[i]);
            // Cleared only after the base was chosen; clearing it earlier would make the first
            // layer blend over whatever the output held.
            flags.stillDefault[i] = false;
        }
    else
    {
        // The base may be the output array itself. That works because each element is read before
        // the same element is stored.
        const T* base = overDefaults ? defaults : output;
        for (uint32_t i = 0; i < count; ++i)
            blend(output[i], base[i], layer[i]);
    }
}

// Blends all five masked kinds in one mode fixed at compile time, so the inner loops do not test
// it. The layer's counts bound the loops; defaults and output must hold at least as many values.
template <LayerMode kMode, bool kFlagged>
void BlendLayerAs(const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask* layerMask,
                  ValueArrayMask* stillDefault, bool overDefaults, ValueArray& output, float w)
{
    // The branch is resolved at compile time, so the unflagged form never dereferences the masks,
    // which are null there.
    const auto flagsOf = [&](OffsetPtr<bool> MaskedValueSlots<bool>::*slot) {
        if constexpr (kFlagged)
            return LayerFlags{(layerMask->*slot).Get(), (stillDefault->*slot).Get()};
        else
            return LayerFlags{nullptr, nullptr};
    };
    // Adapts a blend on SIMD registers to arrays of float4, so positions, quaternions and scales
    // share one loop and differ only in the member pointers and the blend.
    const auto vectors = [&](uint32_t count, OffsetPtr<float4> ValueArray::*values,
                             OffsetPtr<bool> MaskedValueSlots<bool>::*slot, auto blend) {
        BlendKindLayer<kFlagged>(count, (defaults.*values).Get(), (layer.*values).Get(), flagsOf(slot), overDefaults,
                                 (output.*values).Get(), [&](float4& out, const float4& base, const float4& value) {
                                     Store(out, blend(Load(base), Load(value), w));
                                 });
    };
    const auto vector = [](__m128 base, __m128 value, float weight) { return BlendVector<kMode>(base, value, weight); };
    vectors(layer.m_PositionCount, &ValueArray::m_PositionValues, &ValueArrayMask::m_PositionValues,
            vector);
    vectors(layer.m_QuaternionCount, &ValueArray::m_QuaternionValues, &ValueArrayMask::m_QuaternionValues,
            [](__m128 base, __m128 value, float weight) { return BlendQuaternion<kMode>(base, value, weight); });
    vectors(layer.m_ScaleCount, &ValueArray::m_ScaleValues, &ValueArrayMask::m_ScaleValues, vector);
    BlendKindLayer<kFlagged>(layer.m_FloatCount, defaults.m_FloatValues.Get(), layer.m_FloatValues.Get(),
                             flagsOf(&ValueArrayMask::m_FloatValues), overDefaults, output.m_FloatValues.Get(),
                             [w](float& out, float base, float value) { out = BlendFloat<kMode>(base, value, w); });
    // Ints switch rather than blend: above half weight the layer wins, else a value still
    // default takes the default.
    const int32_t* defaultInts = defaults.m_IntValues.Get();
    // The mode plays no part for ints: even an additive layer replaces the value instead of adding
    // to it.
    const int32_t* layerInts = layer.m_IntValues.Get();
    int32_t* ints = output.m_IntValues.Get();
    const LayerFlags intFlags = flagsOf(&ValueArrayMask::m_IntValues);
    for (uint32_t i = 0; i < layer.m_IntCount; ++i)
    {
        if (kFlagged && !intFlags.written[i])
            continue;
        // Exactly 0.5 does not switch. With default 2 and layer 7, weight 0.6 gives 7; weight 0.5
        // gives 2 if the value is still default and otherwise leaves the output as it stands.
        if (w > 0.5f)
            ints[i] = layerInts[i];
        else if (kFlagged ? intFlags.stillDefault[i] : overDefaults)
            ints[i] = defaultInts[i];
        // The flag is cleared even when the layer lost, since the output now holds the default and
        // counts as the base for the layers above.
        if (kFlagged)
            intFlags.stillDefault[i] = false;
    }
}

template <bool kFlagged>
void BlendLayer(const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask* layerMask,
                ValueArrayMask* stillDefault, bool overDefaults, bool additive, ValueArray& output, float weight)
{
    // Additive is tested first because it scales by its weight even at 1 or above. Any other layer
    // at a weight of 1 or more hides its base, so the full mode can skip the blend arithmetic.
    if (additive)
        BlendLayerAs<LayerMode::kAdditive, kFlagged>(defaults, layer, layerMask, stillDefault, overDefaults, output,
                                                     weight);
    else if (weight < 1.0f)
        BlendLayerAs<LayerMode::kPartial, kFlagged>(defaults, layer, layerMask, stillDefault, overDefaults, output,
                                                    weight);
    else
        BlendLayerAs<LayerMode::kFull, kFlagged>(defaults, layer, layerMask, stillDefault, overDefaults, output,
                                                 weight);
}
} // namespace

// Layers must be applied from the bottom up with the same output and stillDefault, since each call
// changes what the next one blends over. Before the first layer, stillDefault has to be set for
// the values that nothing has written yet.
void BlendValueArrayLayer(const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask& layerMask,
                          bool additive, ValueArray& output, ValueArrayMask& stillDefault, float weight)
{
    // The false for overDefaults has no effect in the flagged form, where stillDefault picks the
    // base value by value.
    BlendLayer<true>(defaults, layer, &layerMask, &stillDefault, false, additive, output, weight);
}

// For a layer whose values are all valid. Pass overDefaults for the first layer, so that it does
// not read the output; later layers pass false and blend over what the output holds.
void BlendWholeValueArrayLayer(const ValueArray& defaults, const ValueArray& layer, bool additive, bool overDefaults,
                               ValueArray& output, float weight)
{
    BlendLayer<false>(defaults, layer, nullptr, nullptr, overDefaults, additive, output, weight);
}

// Turns values into differences from a reference, the form an additive layer adds. A position of 5
// against a reference of 3 becomes 2, and added at weight 0.5 to a base of 10 it gives 11. Scales
// are differences too, so an unchanged scale becomes 0, not 1. Ints and bools are left as they
// are.
void SubtractValueArrayReference(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask)
{
    for (uint32_t i = 0; i < values.m_PositionCount; ++i)
        if (mask.m_PositionValues[i])
            Store(values.m_PositionValues[i],
                  _mm_sub_ps(Load(values.m_PositionValues[i]), Load(reference.m_PositionValues[i])));
    // For unit quaternions the conjugate is the inverse, so the result d satisfies reference * d =
    // value. Swapping the factors would express the difference in another frame and no longer fit
    // the additive blend.
    for (uint32_t i = 0; i < values.m_QuaternionCount; ++i)
        if (mask.m_QuaternionValues[i])
            Store(values.m_QuaternionValues[i],
                  math::NormalizeQuaternion(math::QuatMul(math::Conjugate(Load(reference.m_QuaternionValues[i])),
                                                          Load(values.m_QuaternionValues[i]))));
    for (uint32_t i = 0; i < values.m_ScaleCount; ++i)
        if (mask.m_ScaleValues[i])
            Store(values.m_ScaleValues[i], _mm_sub_ps(Load(values.m_ScaleValues[i]), Load(reference.m_ScaleValues[i])));
    for (uint32_t i = 0; i < values.m_FloatCount; ++i)
        if (mask.m_FloatValues[i])
            values.m_FloatValues[i] -= reference.m_FloatValues[i];
}

void AddValueArrayDifference(const ValueArray& first, const ValueArray& second, ValueArray& output,
                             const ValueArrayMask& mask, float weight)
{
    const __m128 wv = _mm_set1_ps(weight);
    for (uint32_t i = 0; i < output.m_PositionCount; ++i)
        if (mask.m_PositionValues[i])
            Store(output.m_PositionValues[i],
                  _mm_add_ps(Load(output.m_PositionValues[i]),
                             _mm_mul_ps(wv, _mm_sub_ps(Load(first.m_PositionValues[i]),
                                                       Load(second.m_PositionValues[i])))));
    for (uint32_t i = 0; i < output.m_QuaternionCount; ++i)
    {
        if (!mask.m_QuaternionValues[i])
            continue;
        // The difference d satisfies second * d = first. It is then scaled by the weight and
        // applied on the right of the output, the same side as in the additive layer blend.
        const __m128 difference =
            math::QuatMul(math::Conjugate(Load(second.m_QuaternionValues[i])), Load(first.m_QuaternionValues[i]));
        Store(output.m_QuaternionValues[i],
              math::NormalizeQuaternion(
                  math::QuatMul(Load(output.m_QuaternionValues[i]), math::WeightedRotation(difference, weight))));
    }
    for (uint32_t i = 0; i < output.m_ScaleCount; ++i)
        if (mask.m_ScaleValues[i])
            Store(output.m_ScaleValues[i],
                  _mm_add_ps(Load(output.m_ScaleValues[i]),
                             _mm_mul_ps(wv, _mm_sub_ps(Load(first.m_ScaleValues[i]), Load(second.m_ScaleValues[i])))));
    for (uint32_t i = 0; i < output.m_FloatCount; ++i)
        if (mask.m_FloatValues[i])
            output.m_FloatValues[i] += (first.m_FloatValues[i] - second.m_FloatValues[i]) * weight;
}

// ---- Constants -------------------------------------------------------------------------------

void InitValueArrayConstant(ValueArrayConstant& constant, uint32_t type, uint32_t count,
                            memory::Allocator& allocator)
{
    ResizeOffsetPtrArray(constant.m_ValueArray, constant.m_ValueArrayCount, count, allocator);
    ValueConstant* entries = constant.m_ValueArray.Get();
    // All entries share one kind, so entry i is simply value i of that kind's array. The IDs start
    // at 0, and the loop follows the count stored by the resize.
    for (uint32_t i = 0; i < constant.m_ValueArrayCount; ++i)
    {
        entries[i].m_ID = 0;
        entries[i].m_TypeID = 0;
        entries[i].m_Type = type;
        entries[i].m_Index = i;
    }
}

// Returns null when the record cannot be allocated; otherwise the caller owns it and releases it
// with DestroyValueArrayConstant.
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& allocator)
{
    ValueArrayConstant* constant = NewBlobRecord<ValueArrayConstant>(allocator);
    if (constant)
        InitValueArrayConstant(*constant, type, count, allocator);
    return constant;
}

// Copies the first count entries, so the source must hold at least that many. The entries are
// copied unchanged, storage indices included, and are not renumbered for a shorter list.
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, uint32_t count,
                                           memory::Allocator& allocator)
{
    ValueArrayConstant* constant = NewBlobRecord<ValueArrayConstant>(allocator);
    if (!constant)
        return nullptr;
    ResizeOffsetPtrArray(constant->m_ValueArray, constant->m_ValueArrayCount, count, allocator);
    if (constant->m_ValueArrayCount)
        std::memcpy(constant->m_ValueArray.Get(), source.m_ValueArray.Get(),
                    size_t(constant->m_ValueArrayCount) * sizeof(ValueConstant));
    return constant;
}

// Accepts null. The entry array is freed before the record, whose offset pointer is needed to find
// it.
void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator)
{
    if (!constant)
        return;
    if (!constant->m_ValueArray.IsNull())
        allocator.Deallocate(constant->m_ValueArray.Get());
    allocator.Deallocate(constant);
}
} // namespace kinevo

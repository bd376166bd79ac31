/*
 * Merges the bindings of several animation clips into one ordered list and builds the value layout
 * and per-clip curve maps that evaluation uses. CreateClipSetBindings works in passes: a sorted
 * map joins equal bindings and tracks which transform channels stay constant across the clips, an
 * order list puts varying bindings first, slots are numbered per value type along that list, and
 * the output arrays, clip maps and value entries are filled from the same numbering.
 * ApplyLayerMasks builds on it and adds one value mask per controller layer. The order list points
 * into the merged map, so the map must not lose entries before the last pass.
 */
#include "Runtime/Animation/Binding/ClipSetBindings.h"

#include <cstring>
#include <map>

#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animation/Kinevo/ClipEvaluation.h"
#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Hash/CRC32.h"

using namespace kinevo;

namespace
{
constexpr uint32_t kTransformClassID = 4;
constexpr uint32_t kAnimatorClassID = 95;
// Marks a value without storage. Muscle curves and transform channels outside 1 to 4 end up with
// it.
constexpr uint32_t kNoValueType = 10;
constexpr uint16_t kNoCurve = 0xFFFF;
/// The first seven muscle curves drive the root (motion and root transforms).
constexpr int kRootCurveCount = 7;

// A binding leaves the new state with the first clip that has it. Varying is final: no later clip
// turns it back into constant.
enum BindingState : uint8_t
{
    kStateNew = 0,
    kStateConstant = 2,
    kStateVarying = 3,
};

// What the clips together say about one binding. The four constants have room for a quaternion and
// count only while the state is constant.
struct MergedBinding
{
    uint32_t valueType = kNoValueType;
    // Stays -1 for a value that gets no storage.
    int32_t slot = -1;
    uint8_t state = kStateNew;
    uint8_t constantCount = 0;
    float constants[4] = {};
};

// Entries of a std::map keep their address while others are inserted, which lets the order list
// hold plain pointers to them. Iteration follows GenericBindingLess.
typedef std::map<GenericBinding, MergedBinding, GenericBindingLess,
                 stl_allocator<std::pair<const GenericBinding, MergedBinding>, kMemTempAlloc>>
    MergedBindings;

// Gives Euler angles the rank of quaternion rotation. Channels 2 and 4 on one path thus compare as
// the same key, merge into one entry and share one rotation slot.
uint32_t ChannelOrder(uint32_t attribute)
{
    return attribute == 4 ? 2 : attribute;
}

bool IsTransformBinding(const GenericBinding& binding)
{
    return binding.classID == kTransformClassID;
}

uint32_t CurveCountOf(const GenericBinding& binding)
{
    return IsTransformBinding(binding) ? GetTransformBindingCurveCount(binding.attribute) : 1;
}

/// A curve index the 16-bit maps can hold; 0xFFFF itself means absent.
uint16_t ToCurveIndex(uint64_t index)
{
    // The largest index that fits is 65534. Anything above it becomes absent instead of wrapping
    // round to the number of another curve.
    return index < kNoCurve ? uint16_t(index) : kNoCurve;
}

/// count 16-bit entries, all absent; count becomes what was allocated.
template <class T>
T* NewCurveMap(uint32_t& count, OffsetPtr<T>& data, memory::Allocator& allocator)
{
    ResizeOffsetPtrArray(data, count, count, allocator);
    T* entries = data.Get();
    // Setting each byte to 0xFF makes a 16-bit entry read as -1 when signed and 0xFFFF when
    // unsigned, the absent mark in both map types.
    if (entries)
        std::memset(entries, 0xFF, size_t(count) * sizeof(T));
    return entries;
}

template <class T>
T* NewPlainArray(uint64_t count, memory::Allocator& allocator)
{
    if (count == 0)
        return nullptr;
    // The memory is uninitialised. GenericBinding elements are constructed in place by the caller,
    // while plain floats are copied over it.
    return static_cast<T*>(allocator.Allocate(size_t(count) * sizeof(T), alignof(T)));
}

// While slots are being handed out, each field is the next free slot of its type; afterwards it is
// the total.
struct SlotCounts
{
    uint32_t floats = 0;
    uint32_t references = 0;
    uint32_t positions = 0;
    uint32_t rotations = 0;
    uint32_t scales = 0;
};

/// Value type and slot of one merged binding, counting each type from 0.
void AssignSlot(const GenericBinding& binding, MergedBinding& merged, SlotCounts& counts)
{
    // Slots are running counts, so the calls must follow the final binding order; another order
    // would give slots that disagree with the binding arrays.
    if (IsTransformBinding(binding))
    {
        switch (binding.attribute)
        {
        case 1: merged.valueType = kPositionType; merged.slot = int32_t(counts.positions++); return;
        case 2:
        case 4: merged.valueType = kQuaternionType; merged.slot = int32_t(counts.rotations++); return;
        case 3: merged.valueType = kScaleType; merged.slot = int32_t(counts.scales++); return;
        default: merged.valueType = kNoValueType; merged.slot = -1; return;
        }
    }
    // Tested before the muscle check, so an object reference gets an integer slot in any case.
    if (binding.isPPtrCurve)
    {
        merged.valueType = kIntType;
        merged.slot = int32_t(counts.references++);
    }
    else if (IsMuscleBinding(binding))
    {
        // Muscle curves take no value slot, though they still occupy curves in the clip and
        // FillClipMaps steps over them.
        merged.valueType = kNoValueType;
        merged.slot = -1;
    }
    else
    {
        merged.valueType = kFloatType;
        merged.slot = int32_t(counts.floats++);
    }
}

/// Where a clip's constant curves start, and how many floats its constant data holds.
struct ClipCurveSections
{
    uint64_t firstConstant = 0;
    uint32_t constantCount = 0;
    const float* constants = nullptr;
};

ClipCurveSections SectionsOf(const ClipMuscleConstant& constant)
{
    // A clip numbers its streamed curves first, then the dense and then the constant ones. With 5
    // streamed and 3 dense curves, the constants begin at curve 8. The clip pointer is followed
    // unchecked, so callers pass only constants that came from GetValidClipConstant.
    const Clip& clip = *constant.m_Clip;
    ClipCurveSections sections;
    sections.firstConstant = uint64_t(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount;
    sections.constants = clip.m_ConstantClip.data.Get();
    // Missing constant data counts as length 0, which makes the merge treat the channels as
    // varying.
    sections.constantCount = sections.constants ? clip.m_ConstantClip.dataCount : 0;
    return sections;
}

/// Merges one clip's bindings into the map and updates their constant state.
void MergeClipBindings(const AnimationClip& clip, const ClipMuscleConstant& constant, MergedBindings& merged)
{
    // The curve number advances in step with the clip's bindings, whose order therefore fixes
    // where each one's curves start. A binding that another clip lacks keeps its state: constant
    // in one clip and absent from the next is still constant.
    const ClipCurveSections sections = SectionsOf(constant);
    uint64_t curve = 0;
    for (const GenericBinding& binding : clip.m_ClipBindingConstant.genericBindings)
    {
        const uint32_t n = CurveCountOf(binding);
        MergedBinding& entry = merged[binding];
        // Constant data shorter than the bindings claim reads nothing: the channel is then
        // treated as animated, which writes it every frame instead of trusting stray floats.
        const bool constantInClip = IsTransformBinding(binding) && curve >= sections.firstConstant &&
                                    curve - sections.firstConstant + n <= sections.constantCount;
        // Only transform channels lying wholly inside the constant data qualify. With constants
        // starting at curve 8 and 4 floats stored, a rotation at curve 8 needs 0 + 4 and fits, but
        // a position at curve 10 needs 2 + 3 and counts as varying. Floats and references are
        // varying throughout.
        if (!constantInClip)
            entry.state = kStateVarying;
        else
        {
            const float* values = sections.constants + (curve - sections.firstConstant);
            // The first constant becomes the reference for later clips. If two clips hold position
            // (0, 1, 0), the binding stays constant; a third with (0, 2, 0) makes it varying. The
            // test compares bytes, so 0.0 and -0.0 also count as different.
            if (entry.state == kStateNew)
            {
                entry.state = kStateConstant;
                // Kept because clips can disagree on it: a quaternion has four floats and Euler
                // angles three, yet both reach the same entry.
                entry.constantCount = uint8_t(n);
                std::memcpy(entry.constants, values, n * sizeof(float));
            }
            else if (entry.state == kStateConstant &&
                     (entry.constantCount != n || std::memcmp(entry.constants, values, n * sizeof(float)) != 0))
                entry.state = kStateVarying;
        }
        curve += n;
    }
}

/// The clip's value maps and how many of its curves the evaluation samples.
void FillClipMaps(const AnimationClip& clip, const ClipMuscleConstant& constant, const MergedBindings& merged,
                  const SlotCounts& counts, ClipBindingEntry& entry, memory::Allocator& allocator)
{
    // The maps are sized by the slots of the whole set, not by this clip, so a slot the clip does
    // not animate simply stays absent.
    ClipValueBinding& maps = entry.m_Binding;
    maps.m_PositionCount = counts.positions;
    maps.m_ScaleCount = counts.scales;
    maps.m_FloatCount = counts.floats;
    maps.m_IntCount = counts.references;
    int16_t* positions = NewCurveMap(maps.m_PositionCount, maps.m_PositionIndex, allocator);
    // NewCurveMap changes the count it is given, so the three rotation arrays each need their own.
    uint32_t rotationCount = counts.rotations, eulerCount = counts.rotations, orderCount = counts.rotations;
    int16_t* rotations = NewCurveMap(rotationCount, maps.m_QuaternionIndex, allocator);
    int16_t* eulers = NewCurveMap(eulerCount, maps.m_EulerIndex, allocator);
    uint16_t* orders = NewCurveMap(orderCount, maps.m_RotationOrder, allocator);
    // One count speaks for three arrays, so it drops to 0 if the Euler or order array is missing.
    // The quaternion array is covered by rotationCount, which already holds what was allocated.
    maps.m_QuaternionCount = eulers && orders ? rotationCount : 0;
    int16_t* scales = NewCurveMap(maps.m_ScaleCount, maps.m_ScaleIndex, allocator);
    int16_t* floats = NewCurveMap(maps.m_FloatCount, maps.m_FloatIndex, allocator);
    int16_t* references = NewCurveMap(maps.m_IntCount, maps.m_IntIndex, allocator);

    uint64_t curve = 0;
    uint64_t afterLastVarying = 0;
    for (const GenericBinding& binding : clip.m_ClipBindingConstant.genericBindings)
    {
        const uint32_t n = CurveCountOf(binding);
        // The lookup is used unchecked because MergeClipBindings has inserted each binding of this
        // clip. Both passes must therefore accept the same clips.
        const auto found = merged.find(binding);
        const MergedBinding& value = found->second;
        const int16_t index = int16_t(ToCurveIndex(curve));
        // For a value without a slot, -1 wraps to a huge number here; such values take the default
        // case and do not index with it.
        const uint32_t slot = uint32_t(value.slot);
        switch (value.valueType)
        {
        case kFloatType: if (floats) floats[slot] = index; break;
        case kIntType: if (references) references[slot] = index; break;
        case kPositionType: if (positions) positions[slot] = index; break;
        case kScaleType: if (scales) scales[slot] = index; break;
        case kQuaternionType:
            // The set shares one rotation slot between both curve kinds. Each clip fills the map
            // of the kind it holds and leaves the other absent, so one clip can use a quaternion
            // where another uses Euler angles.
            if (binding.attribute == 2 && rotations)
                rotations[slot] = index;
            else if (binding.attribute == 4 && eulers && orders)
            {
                eulers[slot] = index;
                // The order is stored as customType less 10, so a customType of 14 gives 4.
                orders[slot] = uint16_t(binding.customType - 10);
            }
            break;
        default: break;
        }
        curve += n;
        // The state is that of the whole set: a curve that is constant in this clip but varies
        // between clips still has to be sampled here.
        if (value.state == kStateVarying)
            afterLastVarying = curve;
    }

    // Starts at 0, so unused muscle entries of -1 have no effect and at least one curve is asked
    // for.
    int32_t largestMuscle = 0;
    for (int i = 0; i < ClipMuscleConstant::kIndexCount; ++i)
        largestMuscle = constant.m_IndexArray[i] > largestMuscle ? constant.m_IndexArray[i] : largestMuscle;
    uint64_t evaluated = uint64_t(largestMuscle) + 1;
    evaluated = afterLastVarying > evaluated ? afterLastVarying : evaluated;
    // The clip's memory and sampling are sized by this count: a stored muscle index past
    // the clip's curves must not make them read past its data.
    const uint64_t held = GetClipCurveCount(constant);
    // With a largest muscle index of 6 and varying curves ending at 20, evaluated is 20; a clip
    // holding only 15 curves stores 15. Constant curves behind the last varying one are left out
    // unless a muscle index reaches them.
    entry.m_CurveCount = int32_t(evaluated < held ? evaluated : held);

    // The table points at the clip's own mapping instead of a copy, so the clip must outlive the
    // set and its mapping must not be reallocated. The size is in bytes.
    const auto& mapping = clip.m_ClipBindingConstant.pptrCurveMapping;
    maps.m_IntTable.Set(mapping.empty() ? nullptr : reinterpret_cast<uint8_t*>(const_cast<PPtr<Object>*>(mapping.data())));
    maps.m_IntTableSize = uint32_t(mapping.size() * sizeof(PPtr<Object>));
    maps.m_IntTableStride = sizeof(PPtr<Object>);
}

/// Flag of a value in the mask part of its type; other types are left alone.
void SetMaskFlag(ValueArrayMask& mask, const ValueConstant& value, bool flag)
{
    bool* part = nullptr;
    uint32_t count = 0;
    switch (value.m_Type)
    {
    case kFloatType: part = mask.m_FloatValues.Get(); count = mask.m_FloatCount; break;
    case kIntType: part = mask.m_IntValues.Get(); count = mask.m_IntCount; break;
    case kPositionType: part = mask.m_PositionValues.Get(); count = mask.m_PositionCount; break;
    case kQuaternionType: part = mask.m_QuaternionValues.Get(); count = mask.m_QuaternionCount; break;
    case kScaleType: part = mask.m_ScaleValues.Get(); count = mask.m_ScaleCount; break;
    default: return;
    }
    // A missing part or an index beyond it leaves the mask unchanged.
    if (part && value.m_Index < count)
        part[value.m_Index] = flag;
}

bool LayerFlag(const SkeletonMask* skeletonMask, const ValueConstant& value)
{
    // Without a mask, or with an empty one, everything passes. Float values pass under any mask.
    if (!skeletonMask || skeletonMask->m_Count == 0 || value.m_Type == kFloatType)
        return true;
    const SkeletonMaskElement* elements = skeletonMask->m_Data.Get();
    // Elements of zero weight do not match. A value whose ID is 0 passes as soon as any element
    // has a positive weight.
    for (uint32_t i = 0; elements && i < skeletonMask->m_Count; ++i)
        if (elements[i].m_Weight > 0 && (value.m_ID == elements[i].m_PathHash || value.m_ID == 0))
            return true;
    return false;
}
} // namespace

bool GenericBindingLess::operator()(const GenericBinding& a, const GenericBinding& b) const
{
    // Transform bindings sort before all others, by channel and then by path. Positions, rotations
    // and scales thus form separate runs in the map. For transforms nothing else is compared, so
    // two that differ only in customType or script become one entry.
    const bool aTransform = IsTransformBinding(a);
    if (aTransform != IsTransformBinding(b))
        return aTransform;
    if (aTransform)
    {
        const uint32_t ca = ChannelOrder(a.attribute), cb = ChannelOrder(b.attribute);
        if (ca != cb)
            return ca < cb;
        return a.path < b.path;
    }
    // Compared as signed numbers, so an ID with the top bit set sorts first. This affects order
    // only, not which bindings are equal.
    if (a.classID != b.classID)
        return int32_t(a.classID) < int32_t(b.classID);
    if (a.isPPtrCurve != b.isPPtrCurve)
        return a.isPPtrCurve < b.isPPtrCurve;
    if (a.customType != b.customType)
        return a.customType < b.customType;
    if (a.path != b.path)
        return a.path < b.path;
    if (a.script.GetInstanceID() != b.script.GetInstanceID())
        return a.script.GetInstanceID() < b.script.GetInstanceID();
    return ChannelOrder(a.attribute) < ChannelOrder(b.attribute);
}

uint32_t GetTransformBindingCurveCount(uint32_t channel)
{
    switch (channel)
    {
    case 1:
    case 3:
    case 4: return 3;
    case 2: return 4;
    // An unknown channel still takes one curve, so that the walk over a clip's curves keeps
    // moving.
    default: return 1;
    }
}

// Returns null only when the set or the bindings record cannot be allocated. A clip without a
// valid constant keeps its entry but adds no bindings. The caller owns the result and releases it
// with DestroyClipSetBindings and the same allocator.
ClipSetBindings* CreateClipSetBindings(AnimationClip* const* clips, uint32_t clipCount, uint32_t layerCount,
                                       const ValueArrayConstant* parameters, memory::Allocator& allocator)
{
    const uint32_t parameterCount = parameters ? parameters->m_ValueArrayCount : 0;
    ClipBindingSet* set = CreateClipBindingSet(clipCount, layerCount, parameterCount, allocator);
    ClipSetBindings* bindings = NewBlobRecord<ClipSetBindings>(allocator);
    // One of the two may have been created, so both are handed back.
    if (!set || !bindings)
    {
        DestroyClipBindingSet(set, allocator);
        FreeBlobPiece(bindings, allocator);
        return nullptr;
    }
    set->m_ObjectReferenceStride = int32_t(sizeof(PPtr<Object>)); // one instance ID per reference

    MergedBindings merged;
    for (uint32_t i = 0; i < set->m_ClipCount; ++i)
    {
        AnimationClip* clip = clips[i];
        // Stored before the validity check, so that entry i stands for clips[i] even when that
        // clip contributes nothing.
        set->m_Entries[i].m_Clip = clip;
        const ClipMuscleConstant* constant = GetValidClipConstant(clip);
        if (!constant)
            continue;
        // Accumulates over the clips: one root curve in any valid clip sets the flag for the whole
        // set.
        for (int m = 0; m < kRootCurveCount; ++m)
            set->m_RootAnimated = set->m_RootAnimated || constant->m_IndexArray[m] != -1;
        MergeClipBindings(*clip, *constant, merged);
    }

    // Varying bindings first, then the constant ones, each in map order: one list decides
    // every order below.
    dynamic_array<MergedBindings::value_type*> order(kMemTempAlloc);
    order.reserve(merged.size());
    for (auto& entry : merged)
        if (entry.second.state == kStateVarying)
            order.push_back(&entry);
    // The merge has moved each entry out of the new state, so what remains here is constant.
    for (auto& entry : merged)
        if (entry.second.state != kStateVarying)
            order.push_back(&entry);

    SlotCounts counts;
    uint64_t transformCount = 0, constantFloats = 0;
    for (auto* entry : order)
    {
        // Numbering along the order list gives varying bindings the lowest slots of their type.
        // With two varying positions and one constant, the constant gets slot 2, so cutting
        // unwritten constants off the end leaves the other slots as they are.
        AssignSlot(entry->first, entry->second, counts);
        if (IsTransformBinding(entry->first))
        {
            ++transformCount;
            if (entry->second.state != kStateVarying)
                constantFloats += entry->second.constantCount;
        }
    }

    // Sized from the counting pass above; the loop below must visit the same entries under the
    // same conditions to fill them exactly.
    bindings->floatBindings = NewPlainArray<GenericBinding>(counts.floats, allocator);
    bindings->referenceBindings = NewPlainArray<GenericBinding>(counts.references, allocator);
    bindings->transformBindings = NewPlainArray<TransformBinding>(transformCount, allocator);
    bindings->constantValues = NewPlainArray<float>(constantFloats, allocator);
    // Same order as the slot pass, so float binding i has float slot i, and likewise for
    // references. AnimationSetTargets.cpp relies on this when it reads the starting values.
    for (auto* entry : order)
    {
        const GenericBinding& binding = entry->first;
        const MergedBinding& value = entry->second;
        if (IsTransformBinding(binding))
        {
            bindings->transformBindings[bindings->transformBindingCount++] = {binding.path, binding.attribute};
            // Varying bindings come first, so the last one seen sets the final count: with 3
            // varying and 2 constant transforms it ends at 3.
            if (value.state == kStateVarying)
                bindings->varyingTransformCount = bindings->transformBindingCount;
            else
            {
                // Packed without gaps. CountWrittenTransformBindings walks these floats again
                // using the curve count of each channel.
                std::memcpy(bindings->constantValues + bindings->constantValueCount, value.constants,
                            value.constantCount * sizeof(float));
                bindings->constantValueCount += value.constantCount;
            }
        }
        else if (value.valueType == kIntType)
            new (&bindings->referenceBindings[bindings->referenceBindingCount++]) GenericBinding(binding);
        else if (value.valueType == kFloatType)
            new (&bindings->floatBindings[bindings->floatBindingCount++]) GenericBinding(binding);
    }

    // Has to follow slot assignment, because the maps are indexed by the slots stored in the
    // merged entries.
    for (uint32_t i = 0; i < set->m_ClipCount; ++i)
        if (const ClipMuscleConstant* constant = GetValidClipConstant(clips[i]))
            FillClipMaps(*clips[i], *constant, merged, counts, set->m_Entries[i], allocator);

    // Transform channels other than 1 to 4 keep an entry of no value type: they take no
    // storage, so their index can never reach into another type's values.
    const uint64_t valueCount = bindings->floatBindingCount + bindings->referenceBindingCount + transformCount;
    // Entries start without a value type and are filled as floats, references and then transforms.
    // Transforms must stay last, since a pose binding drops unwritten ones by shortening the list.
    ValueArrayConstant* values = CreateValueArrayConstant(kNoValueType, uint32_t(valueCount), allocator);
    set->m_BindingData = values;
    ValueConstant* entries = values ? values->m_ValueArray.Get() : nullptr;
    uint32_t v = 0;
    // Floats and references are identified by their attribute, whereas the transforms below use
    // their path hash.
    for (uint64_t i = 0; entries && i < bindings->floatBindingCount; ++i, ++v)
        entries[v] = {bindings->floatBindings[i].attribute, 0, kFloatType, uint32_t(i)};
    for (uint64_t i = 0; entries && i < bindings->referenceBindingCount; ++i, ++v)
        entries[v] = {bindings->referenceBindings[i].attribute, 0, kIntType, uint32_t(i)};
    for (auto* entry : order)
    {
        if (!entries || !IsTransformBinding(entry->first))
            continue;
        if (entry->second.valueType != kNoValueType)
            entries[v] = {entry->first.path, 0, entry->second.valueType, uint32_t(entry->second.slot)};
        // Advances for an entry without a type too, so that positions in this list match the
        // transform binding array.
        ++v;
    }

    for (uint64_t i = 0; i < bindings->floatBindingCount && set->m_ParameterCount; ++i)
    {
        // A float curve on the Animator drives the controller parameter whose ID equals the
        // curve's attribute.
        const GenericBinding& binding = bindings->floatBindings[i];
        if (binding.classID != kAnimatorClassID)
            continue;
        const uint32_t parameter = FindValueIndex(parameters, binding.attribute);
        // Stores the index of the float binding, which is also its float slot.
        if (parameter != kNoValueIndex && parameter < set->m_ParameterCount)
            set->m_ParameterValueMap[parameter] = int32_t(i);
    }

    static const char kGravityWeight[] = "GravityWeight";
    // The length leaves out the terminating zero, so only the visible characters enter the hash.
    const uint32_t gravity = FindValueIndex(values, CRC32End(UpdateCRC32(CRC32Begin(), kGravityWeight,
                                                                         sizeof(kGravityWeight) - 1)));
    // Keeps the slot within the value's own type rather than its position in the value list; -1
    // means that no value has this ID.
    set->m_GravityWeightIndex = gravity == kNoValueIndex ? -1 : int32_t(entries[gravity].m_Index);
    bindings->clipSet = set;
    return bindings;
}

ClipSetBindings* CreateClipSetBindingsForClips(AnimationClip* const* clips, uint32_t clipCount,
                                               memory::Allocator& allocator)
{
    // Clips without a controller get a single layer and no parameters to map.
    return CreateClipSetBindings(clips, clipCount, 1, nullptr, allocator);
}

ClipSetBindings* ApplyLayerMasks(const ControllerConstant* controller, AnimationClip* const* clips,
                                 uint32_t clipCount, memory::Allocator& allocator)
{
    if (!controller)
        return nullptr;
    // The bindings are built here as well, with one mask place per controller layer and the
    // controller's values as parameters.
    ClipSetBindings* bindings =
        CreateClipSetBindings(clips, clipCount, controller->m_LayerCount, controller->m_Values.Get(), allocator);
    if (!bindings)
        return nullptr;
    ClipBindingSet& set = *bindings->clipSet;
    const ValueArrayConstant* values = GetClipSetValueConstant(*bindings);
    // With no value list there is nothing to mask, and the bindings are returned without masks.
    if (!values)
        return bindings;
    // The mask count also indexes the controller's layers, which holds because the set was created
    // with that layer count.
    for (uint32_t layer = 0; layer < set.m_ValueMaskCount; ++layer)
    {
        ValueArrayMask* mask = CreateValueArrayMask(*values, allocator);
        set.m_ValueMasks[layer] = mask;
        // A layer whose mask could not be created keeps a null mask; the other layers are still
        // filled.
        if (!mask)
            continue;
        const LayerConstant* constant = controller->m_LayerArray[layer].Get();
        const SkeletonMask* skeletonMask = constant ? constant->m_SkeletonMask.Get() : nullptr;
        for (uint32_t v = 0; v < values->m_ValueArrayCount; ++v)
            SetMaskFlag(*mask, values->m_ValueArray[v], LayerFlag(skeletonMask, values->m_ValueArray[v]));
    }
    return bindings;
}

ClipSetBindings* CreateClipSetBindingsForController(const ControllerConstant* controller,
                                                    const dynamic_array<PPtr<AnimationClip>>& clips,
                                                    memory::Allocator& allocator)
{
    if (!controller)
        return nullptr;
    // Keeps the order and number of the clips, so that entry i of the set still stands for clip i
    // of the controller.
    dynamic_array<AnimationClip*> resolved(kMemTempAlloc);
    resolved.reserve(clips.size());
    for (const PPtr<AnimationClip>& clip : clips)
        resolved.push_back(static_cast<AnimationClip*>(clip));
    return ApplyLayerMasks(controller, resolved.data(), uint32_t(resolved.size()), allocator);
}

void DestroyClipSetBindings(ClipSetBindings* bindings, memory::Allocator& allocator)
{
    if (!bindings)
        return;
    FreeBlobPiece(bindings->floatBindings, allocator);
    FreeBlobPiece(bindings->referenceBindings, allocator);
    FreeBlobPiece(bindings->transformBindings, allocator);
    FreeBlobPiece(bindings->constantValues, allocator);
    if (bindings->clipSet)
    {
        // The value list was attached to the clip set but is owned here. It is freed and the
        // pointer cleared first, so that destroying the set does not find a stale one.
        DestroyValueArrayConstant(static_cast<ValueArrayConstant*>(bindings->clipSet->m_BindingData), allocator);
        bindings->clipSet->m_BindingData = nullptr;
        DestroyClipBindingSet(bindings->clipSet, allocator);
    }
    allocator.Deallocate(bindings);
}

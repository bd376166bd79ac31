/*
 * Builds and tears down two paired allocations: a set of per-clip bindings, parameter map and
 * masks, and a set of per-clip sampling memories sized from it. The binding set comes first and
 * its entries must hold their clips before the memory set is created, because that step reads them
 * to decide what to allocate. Both keep each count at 0 when its array is null, so loops over the
 * counts never touch a missing array. Each set must be destroyed with the allocator that made it.
 */
#include "Runtime/Animation/Kinevo/ClipBindingSet.h"

#include "Runtime/Animation/AnimationClip.h"

namespace kinevo
{
const ClipMuscleConstant* GetValidClipConstant(const AnimationClip* clip)
{
    return clip ? clip->GetValidMuscleClipConstant() : nullptr;
}

namespace
{
// Elements are value-initialised, so an array of pointers starts out all null. A count of 0 and a
// failed allocation both give null.
template <class T>
T* NewArray(uint32_t count, memory::Allocator& allocator)
{
    if (count == 0)
        return nullptr;
    T* elements = static_cast<T*>(allocator.Allocate(size_t(count) * sizeof(T), alignof(T)));
    if (elements)
        for (uint32_t i = 0; i < count; ++i)
            new (elements + i) T();
    return elements;
}

/// The curve count a clip's memory is made for: the stored one when asked, else the clip's.
uint32_t CurveCountOf(const ClipBindingEntry& entry, const ClipMuscleConstant& constant, bool useStored)
{
    // A negative stored count becomes 0; cast directly, −1 would turn into 4294967295.
    if (useStored)
        return entry.m_CurveCount > 0 ? uint32_t(entry.m_CurveCount) : 0u;
    return GetClipCurveCount(constant);
}
} // namespace

ClipBindingSet* CreateClipBindingSet(uint32_t clipCount, uint32_t valueMaskCount, uint32_t parameterCount,
                                     memory::Allocator& allocator)
{
    ClipBindingSet* set = NewBlobRecord<ClipBindingSet>(allocator);
    if (!set)
        return nullptr;
    set->m_Entries = NewArray<ClipBindingEntry>(clipCount, allocator);
    set->m_ClipCount = set->m_Entries ? clipCount : 0;
    set->m_ParameterValueMap = NewArray<int32_t>(parameterCount, allocator);
    set->m_ParameterCount = set->m_ParameterValueMap ? parameterCount : 0;
    // NewArray leaves zeros, which could pass for a real index, so each entry starts at −1.
    for (uint32_t i = 0; i < set->m_ParameterCount; ++i)
        set->m_ParameterValueMap[i] = -1;
    set->m_ValueMasks = NewArray<ValueArrayMask*>(valueMaskCount, allocator);
    set->m_ValueMaskCount = set->m_ValueMasks ? valueMaskCount : 0;
    return set;
}

void DestroyClipBindingSet(ClipBindingSet* set, memory::Allocator& allocator)
{
    if (!set)
        return;
    // What the arrays point to goes first, since the pointers are read from the arrays freed
    // below.
    for (uint32_t i = 0; i < set->m_ValueMaskCount; ++i)
        DestroyValueArrayMask(set->m_ValueMasks[i], allocator);
    for (uint32_t i = 0; i < set->m_ClipCount; ++i)
    {
        ClipValueBinding& binding = set->m_Entries[i].m_Binding;
        FreeBlobPiece(binding.m_PositionIndex.Get(), allocator);
        FreeBlobPiece(binding.m_QuaternionIndex.Get(), allocator);
        FreeBlobPiece(binding.m_EulerIndex.Get(), allocator);
        FreeBlobPiece(binding.m_RotationOrder.Get(), allocator);
        FreeBlobPiece(binding.m_ScaleIndex.Get(), allocator);
        FreeBlobPiece(binding.m_FloatIndex.Get(), allocator);
        FreeBlobPiece(binding.m_IntIndex.Get(), allocator);
    }
    FreeBlobPiece(set->m_Entries, allocator);
    FreeBlobPiece(set->m_ParameterValueMap, allocator);
    FreeBlobPiece(set->m_ValueMasks, allocator);
    // Not allocated at creation: whoever assigns it must take it from this same allocator.
    FreeBlobPiece(set->m_BindingData, allocator);
    allocator.Deallocate(set);
}

ClipMemorySet* CreateClipMemorySet(const ClipBindingSet& set, bool useStoredCurveCounts,
                                   memory::Allocator& allocator)
{
    ClipMemorySet* memories = NewBlobRecord<ClipMemorySet>(allocator);
    if (!memories)
        return nullptr;
    memories->m_ClipMemories = NewArray<ClipMemory*>(set.m_ClipCount, allocator);
    memories->m_Count = memories->m_ClipMemories ? set.m_ClipCount : 0;
    uint32_t largest = 0;
    for (uint32_t i = 0; i < memories->m_Count; ++i)
    {
        const ClipBindingEntry& entry = set.m_Entries[i];
        // A clip without a valid constant keeps a null memory, so indices still match the set's
        // entries.
        const ClipMuscleConstant* constant = GetValidClipConstant(entry.m_Clip);
        if (!constant)
            continue;
        const uint32_t count = CurveCountOf(entry, *constant, useStoredCurveCounts);
        memories->m_ClipMemories[i] = CreateClipMemory(*constant->m_Clip, count, allocator);
        largest = count > largest ? count : largest;
    }
    // One buffer serves all the clips, so it takes the largest count: clips of 5, 9 and 3 curves
    // give 9.
    memories->m_SampleBuffer = CreateClipOutput(largest, allocator);
    memories->m_SampleCount = largest;
    return memories;
}

void DestroyClipMemorySet(ClipMemorySet* set, memory::Allocator& allocator)
{
    if (!set)
        return;
    for (uint32_t i = 0; i < set->m_Count; ++i)
        DestroyClipMemory(set->m_ClipMemories[i], allocator);
    FreeBlobPiece(set->m_ClipMemories, allocator);
    DestroyClipOutput(set->m_SampleBuffer, allocator);
    allocator.Deallocate(set);
}
} // namespace kinevo

#pragma once
// The per-controller table of which animator values each clip's curves feed, and the
// per-animator sampling caches of those clips. The clip-binding code fills the binding set;
// clip playables look their clip up in it when their memory is bound.
#include <cstdint>

#include "Runtime/Animation/Kinevo/ClipEvaluation.h"
#include "Runtime/Animation/Kinevo/ClipValues.h"

class AnimationClip;

namespace kinevo
{
struct ClipBindingEntry
{
    AnimationClip* m_Clip = nullptr;
    int32_t m_CurveCount = 0; ///< bound curves, as stored by the clip-binding code
    ClipValueBinding m_Binding;
};

struct ClipBindingSet
{
    uint32_t m_ValueMaskCount = 0;
    uint32_t m_ClipCount = 0;
    ClipBindingEntry* m_Entries = nullptr;
    uint32_t m_ParameterCount = 0;
    /// Per controller parameter, the bound value a curve drives it from; −1 none.
    int32_t* m_ParameterValueMap = nullptr;
    void* m_BindingData = nullptr; ///< the clip-binding code's, returned with the set
    ValueArrayMask** m_ValueMasks = nullptr;
    int32_t m_GravityWeightIndex = -1;
    int32_t m_ObjectReferenceStride = -1;
    bool m_RootAnimated = false;
};

struct ClipMemorySet
{
    uint32_t m_Count = 0;
    ClipMemory** m_ClipMemories = nullptr; ///< null for a clip without a valid clip constant
    ClipOutput* m_SampleBuffer = nullptr;  ///< room for the largest curve count used
    uint32_t m_SampleCount = 0;
};

/// The clip's muscle constant when it can be sampled, else null.
const ClipMuscleConstant* GetValidClipConstant(const AnimationClip* clip);

ClipBindingSet* CreateClipBindingSet(uint32_t clipCount, uint32_t valueMaskCount, uint32_t parameterCount,
                                     memory::Allocator& allocator);
/// Returns the masks, each entry's index arrays (the int table stays its owner's), the entry
/// array, the parameter map, the mask array, the binding data and the set.
void DestroyClipBindingSet(ClipBindingSet* set, memory::Allocator& allocator);
ClipMemorySet* CreateClipMemorySet(const ClipBindingSet& set, bool useStoredCurveCounts,
                                   memory::Allocator& allocator);
void DestroyClipMemorySet(ClipMemorySet* set, memory::Allocator& allocator);
} // namespace kinevo

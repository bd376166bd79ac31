#pragma once
// The clip set bindings of a controller: the bindings of all its clips merged into one value
// layout (one slot per distinct animated property), the transform channels that hold one
// constant value in every clip, and the Kinevo clip binding set the evaluation samples through.
// Everything lives in the allocator the owner passes. Callers treat null as "no clips bound".
#include <cstdint>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinevo/ClipBindingSet.h"
#include "Runtime/Animation/Kinevo/ControllerConstant.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/PPtr.h"

/// One distinct transform channel: channel 1 position, 2 rotation, 3 scale, 4 Euler.
struct TransformBinding
{
    uint32_t path;
    uint32_t channel;
};

struct ClipSetBindings
{
    uint64_t floatBindingCount;
    GenericBinding* floatBindings; ///< float value slot i
    uint64_t referenceBindingCount;
    GenericBinding* referenceBindings; ///< integer value slot i
    uint64_t varyingTransformCount;    ///< the leading transform bindings that vary between clips
    uint64_t transformBindingCount;
    TransformBinding* transformBindings; ///< varying first, then the constant ones
    uint64_t constantValueCount;
    float* constantValues; ///< the constant bindings' values, in their order
    /// The Kinevo clip set: one entry per clip with its value maps, the parameter map, one
    /// value mask per layer; its binding data is the set's ValueArrayConstant.
    kinevo::ClipBindingSet* clipSet;
};

/// Orders distinct bindings: transforms first by channel (Euler counted as rotation) and
/// path, the others by class, reference flag, custom type, path, script and attribute.
struct GenericBindingLess
{
    bool operator()(const GenericBinding& a, const GenericBinding& b) const;
};

/// Curves one binding covers: 3 for a position, scale or Euler channel, 4 for a rotation,
/// 1 for anything else.
uint32_t GetTransformBindingCurveCount(uint32_t channel);

/// The bindings of the controller's clips, resolved in order; null for a null controller.
ClipSetBindings* CreateClipSetBindingsForController(const kinevo::ControllerConstant* controller,
                                                    const dynamic_array<PPtr<AnimationClip>>& clips,
                                                    kinevo::memory::Allocator& allocator);
/// CreateClipSetBindings over the controller's layers and parameters, then one value mask
/// per layer from its skeleton mask; null for a null controller.
ClipSetBindings* ApplyLayerMasks(const kinevo::ControllerConstant* controller, AnimationClip* const* clips,
                                 uint32_t clipCount, kinevo::memory::Allocator& allocator);
/// One layer and no parameters: an Animator playing clips without a controller.
ClipSetBindings* CreateClipSetBindingsForClips(AnimationClip* const* clips, uint32_t clipCount,
                                               kinevo::memory::Allocator& allocator);
/// Null clips and clips without a muscle constant keep an entry with empty maps.
ClipSetBindings* CreateClipSetBindings(AnimationClip* const* clips, uint32_t clipCount, uint32_t layerCount,
                                       const kinevo::ValueArrayConstant* parameters,
                                       kinevo::memory::Allocator& allocator);
/// Null does nothing.
void DestroyClipSetBindings(ClipSetBindings* bindings, kinevo::memory::Allocator& allocator);

/// The set's value layout: floats, references, then the transform channels.
inline const kinevo::ValueArrayConstant* GetClipSetValueConstant(const ClipSetBindings& bindings)
{
    return static_cast<const kinevo::ValueArrayConstant*>(bindings.clipSet->m_BindingData);
}

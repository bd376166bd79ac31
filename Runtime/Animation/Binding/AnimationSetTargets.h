#pragma once
// Where the properties of a controller's clip set live in one Animator's scene: a Transform
// per transform binding, a CurveTarget per float and object-reference binding, and the pose
// binding the Kinevo evaluation writes into (its value array, the map from skeleton nodes to
// transform value slots, the per-layer root flags). Built whenever the Animator's controller,
// avatar or hierarchy changes; destroyed objects leave unbound targets behind.
#include <cstdint>

#include "Runtime/Animation/Binding/ClipSetBindings.h"
#include "Runtime/Animation/Binding/SkeletonTransformBinding.h"
#include "Runtime/Animation/Kinevo/ClipValues.h"
#include "Runtime/Player/AnimationBindingInterface.h"

struct PoseBinding
{
    kinevo::ValueArrayConstant* valueConstant; ///< the first n values of the set's constant
    kinevo::ValueArray* values;                ///< the live values, the defaults until evaluated
    kinevo::TransformValueIndex* nodeMap;      ///< per avatar skeleton node; null without nodes
    uint8_t* layerRootFlags;                   ///< per controller layer; null without a controller
    const kinevo::AvatarConstant* avatar;
    const kinevo::ControllerConstant* controller;
    kinevo::ClipBindingSet* clipSet;
};

struct AnimationSetTargets
{
    uint64_t transformTargetCount; ///< the written transform bindings; 0 in optimized mode
    CurveTarget* transformTargets; ///< kind = channel, targetObject = the Transform or null
    uint64_t floatTargetCount;
    CurveTarget* floatTargets;
    uint64_t referenceTargetCount;
    CurveTarget* referenceTargets;
    uint8_t* rendererScaleFlags; ///< optimized mode: per renderer record of the skeleton binding
    int32_t transformChangeBits;
    uint8_t useChangeChecks; ///< the root or a bound Transform is a RectTransform
    PoseBinding* poseBinding;
    uint8_t writesOnlyVarying;
    int32_t rootPositionSlot; ///< -1 when the root's own channel is not animated
    int32_t rootRotationSlot;
    int32_t rootScaleSlot;
};

/// Hierarchy mode. The optimisation flag lets constant channels that already show their
/// value go unwritten.
AnimationSetTargets* CreateAnimationSetTargets(const ClipSetBindings& set, Transform& root,
                                               const kinevo::AvatarConstant* avatar,
                                               const kinevo::ControllerConstant* controller, bool optimise,
                                               kinevo::memory::Allocator& allocator);
/// Optimized mode: no transform targets; floats and references bind through skeleton nodes.
AnimationSetTargets* CreateAnimationSetTargetsOptimized(const ClipSetBindings& set, Transform& root,
                                                        const kinevo::AvatarConstant* avatar,
                                                        const kinevo::ControllerConstant* controller,
                                                        const SkeletonTransformBinding& skeleton, bool optimise,
                                                        kinevo::memory::Allocator& allocator);
/// Null does nothing.
void DestroyAnimationSetTargets(AnimationSetTargets* targets, kinevo::memory::Allocator& allocator);

/// Where the current value of transform binding i comes from: its live Transform (hierarchy
/// mode) or its skeleton node's entry in the avatar's pose (optimized mode).
struct TransformValueSource
{
    Transform* const* transforms = nullptr; ///< per transform binding, or null
    const int32_t* nodes = nullptr;         ///< per transform binding, or null
    const kinevo::SkeletonPose* pose = nullptr;
};

/// How many leading transform bindings must be written: the varying ones, and the constant
/// ones up to the last whose current value differs from its constant by more than 1e-5.
uint64_t CountWrittenTransformBindings(const ClipSetBindings& set, const TransformValueSource& source);
PoseBinding* CreatePoseBinding(const kinevo::ControllerConstant* controller, const ClipSetBindings& set,
                               const kinevo::ValueArrayConstant& valueConstant, uint32_t valueCount,
                               const kinevo::AvatarConstant* avatar, kinevo::memory::Allocator& allocator);
void DestroyPoseBinding(PoseBinding* binding, kinevo::memory::Allocator& allocator);
/// The value slots of each known node's position, rotation and scale among the first count
/// transform bindings.
void MapSkeletonNodesToTransformValues(const ClipSetBindings& set, uint64_t count, const int32_t* nodes,
                                       PoseBinding& pose);
/// The values the targets show now (hierarchy mode) or the avatar's default pose (optimized
/// mode), then the controller's parameter defaults.
void ReadDefaultValues(AnimationSetTargets& targets, bool fromDefaultPose);

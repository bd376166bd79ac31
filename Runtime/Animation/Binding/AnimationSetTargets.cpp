/*
 * Connects the merged bindings of a clip set to one object hierarchy and builds the value storage
 * that evaluation writes into. Both create functions collect the transforms under a root, resolve
 * binding paths to transforms or skeleton nodes, decide how many leading transform bindings need
 * writing, bind floats and references through the registry, and end in FinishTargets, which makes
 * the pose binding, maps nodes to slots, registers destroy callbacks and reads the starting
 * values. Transform slots are recounted in binding order wherever they are needed, so those loops
 * must keep counting alike. The callbacks hold the address of the targets, so
 * DestroyAnimationSetTargets has to unregister them before the memory goes.
 */
#include "Runtime/Animation/Binding/AnimationSetTargets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"

using namespace kinevo;

namespace
{
// Both create functions start the hierarchy walk from this state, so path hashes mean the same in
// either mode.
constexpr uint32_t kRootHashState = 0xFFFFFFFFu;
// Largest difference per component at which a constant channel still counts as showing its value.
constexpr float kConstantTolerance = 1e-5f;

/// First collected transform per path hash, looked up by binary search.
class CollectedLookup
{
public:
    // Stores pointers into the collected array, so that array must outlive the lookup and must not
    // be resized while it is in use.
    explicit CollectedLookup(const dynamic_array<CollectedTransform>& collected) : m_Sorted(kMemTempAlloc)
    {
        m_Sorted.resize_uninitialized(collected.size());
        for (size_t i = 0; i < collected.size(); ++i)
            m_Sorted[i] = &collected[i];
        // Stable: among equal hashes the first collected (depth-first) stays first.
        std::stable_sort(m_Sorted.begin(), m_Sorted.end(),
                         [](const CollectedTransform* a, const CollectedTransform* b) { return a->pathHash < b->pathHash; });
    }
    const CollectedTransform* FindPath(uint32_t hash) const
    {
        // Lands on the first entry of a run of equal hashes. With sorted hashes 5, 9, 9, a search
        // for 9 stops at index 1; a search for 7 stops there too, and the equality test below
        // turns that into null.
        auto it = std::lower_bound(m_Sorted.begin(), m_Sorted.end(), hash,
                                   [](const CollectedTransform* a, uint32_t h) { return a->pathHash < h; });
        return it != m_Sorted.end() && (*it)->pathHash == hash ? *it : nullptr;
    }

private:
    dynamic_array<const CollectedTransform*> m_Sorted;
};

// Compares the class ID itself, so an object of a class derived from RectTransform does not match.
// Null gives false.
bool IsExactRectTransform(const Object* object)
{
    return object && object->GetClassID() == ClassID(RectTransform);
}

/// The slot counter of a channel: 0 position, 1 rotation (and Euler), 2 scale; -1 none.
int ChannelCounter(uint32_t channel)
{
    // Channels 2 and 4 share a counter because both fill quaternion slots. Bindings with channels
    // 1, 2, 4, 3 therefore get position slot 0, rotation slots 0 and 1, and scale slot 0.
    switch (channel)
    {
    case 1: return 0;
    case 2:
    case 4: return 1;
    case 3: return 2;
    default: return -1;
    }
}

// Turns a pose rotation into ZXY Euler angles in degrees, so that it can be compared with the
// constant of a channel 4 binding.
Vector3f EulerDegrees(const Quaternionf& rotation)
{
    const float length = std::sqrt(Dot(rotation, rotation));
    // A rotation of almost no length cannot be normalised without dividing by nearly zero, so it
    // is read as identity.
    const Quaternionf q = length >= 1e-5f ? rotation * (1.0f / length) : Quaternionf::Identity();
    Vector3f euler = QuaternionToEuler(q, kOrderZXY);
    for (int i = 0; i < 3; ++i)
    {
        float& v = (&euler.x)[i];
        // Brings each angle to roughly one positive turn: -90 degrees becomes 270. The small
        // margins keep values that are zero apart from rounding near zero; without them a tiny
        // negative angle would jump to almost 360 and look like a large difference.
        if (v < -1e-4f)
            v += 6.2831855f;
        else if (v > 6.2830853f)
            v -= 6.2831855f;
    }
    return euler * 57.2957763671875f;
}

/// The current value of one transform binding's channel, or false when it has no source.
bool CurrentTransformValue(const TransformBinding& binding, uint64_t i, const TransformValueSource& source,
                           float out[4])
{
    Vector3f v;
    Quaternionf q;
    if (source.transforms)
    {
        // Hierarchy mode. A binding whose path found no transform has no current value, and the
        // caller then treats its constant as unchanged.
        const Transform* transform = source.transforms[i];
        if (!transform)
            return false;
        // An unknown channel gets a zero vector here and is rejected by the final return.
        v = binding.channel == 1 ? transform->GetLocalPosition()
            : binding.channel == 3 ? transform->GetLocalScale()
            : binding.channel == 4 ? transform->GetLocalEulerAngles(kOrderZXY)
                                   : Vector3f();
        q = transform->GetLocalRotation();
    }
    else
    {
        // Optimized mode. A missing node list, a missing pose, a node of -1 and a node past the
        // end of the pose all count as no source.
        const int32_t node = source.nodes ? source.nodes[i] : -1;
        if (!source.pose || node < 0 || uint32_t(node) >= source.pose->m_Count)
            return false;
        const xform& x = source.pose->m_X[node];
        q = Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w);
        v = binding.channel == 1 ? Vector3f(x.t.x, x.t.y, x.t.z)
            : binding.channel == 3 ? Vector3f(x.s.x, x.s.y, x.s.z)
            : binding.channel == 4 ? EulerDegrees(q)
                                   : Vector3f();
    }
    // Rotation is the one channel that fills four floats. The others leave out[3] untouched, which
    // matches the three curves GetTransformBindingCurveCount reports for them.
    if (binding.channel == 2)
    {
        out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
        return true;
    }
    out[0] = v.x, out[1] = v.y, out[2] = v.z;
    return binding.channel >= 1 && binding.channel <= 4;
}

// Resets whole targets, not just the pointer. The scan runs to the end because several bindings
// can sit on the same object.
void ClearTargetsOf(CurveTarget* targets, uint64_t count, const Object* object)
{
    for (uint64_t i = 0; i < count; ++i)
        if (targets[i].targetObject == object)
            targets[i] = CurveTarget();
}

// Event callback of each watched object. It drops the raw pointers to an object about to be
// destroyed, so later reads of the targets do not follow them.
void OnTargetDestroyed(void* userData, Object* sender, int eventType)
{
    if (eventType != kObjectEventWillDestroy)
        return;
    // The user data is the record that WatchTargets registered, so the record must stay at one
    // address for as long as the callbacks exist.
    AnimationSetTargets& targets = *static_cast<AnimationSetTargets*>(userData);
    ClearTargetsOf(targets.floatTargets, targets.floatTargetCount, sender);
    ClearTargetsOf(targets.referenceTargets, targets.referenceTargetCount, sender);
    // A transform target keeps its channel, so that later targets still count their slots.
    for (uint64_t i = 0; i < targets.transformTargetCount; ++i)
        if (targets.transformTargets[i].targetObject == sender)
            targets.transformTargets[i].targetObject = nullptr;
}

// Calls fn once per bound target, not once per object: a transform with position, rotation and
// scale bindings is visited three times. Each fn passed here has to cope with such repeats.
template <class Fn>
void ForEachTargetObject(AnimationSetTargets& targets, Fn fn)
{
    const CurveTarget* arrays[3] = {targets.transformTargets, targets.floatTargets, targets.referenceTargets};
    const uint64_t counts[3] = {targets.transformTargetCount, targets.floatTargetCount, targets.referenceTargetCount};
    for (int a = 0; a < 3; ++a)
        for (uint64_t i = 0; i < counts[a]; ++i)
            if (Object* object = arrays[a][i].targetObject)
                fn(*object);
}

void WatchTargets(AnimationSetTargets& targets)
{
    ForEachTargetObject(targets, [&](Object& object) {
        // The check keeps one registration per object and record, however many targets name the
        // object.
        if (!object.HasEvent(&OnTargetDestroyed, &targets))
            object.AddEvent(&OnTargetDestroyed, &targets);
    });
}

// Allocates the record and its float and reference arrays. The other fields are relied on to start
// at zero or null: optimized mode does not set the transform targets, and a failure before the
// pose binding exists still passes that field to the destroy function.
AnimationSetTargets* NewTargets(const ClipSetBindings& set, memory::Allocator& allocator)
{
    AnimationSetTargets* targets = NewBlobRecord<AnimationSetTargets>(allocator);
    if (!targets)
        return nullptr;
    // A slot of -1 means that the root has no written binding of that kind; 0 would be a valid
    // slot.
    targets->rootPositionSlot = targets->rootRotationSlot = targets->rootScaleSlot = -1;
    targets->floatTargets = NewBlobArray<CurveTarget>(uint32_t(set.floatBindingCount), allocator);
    // The count follows the allocation, so an array that could not be allocated leaves loops with
    // nothing to visit instead of a null pointer to index.
    targets->floatTargetCount = targets->floatTargets ? set.floatBindingCount : 0;
    targets->referenceTargets = NewBlobArray<CurveTarget>(uint32_t(set.referenceBindingCount), allocator);
    targets->referenceTargetCount = targets->referenceTargets ? set.referenceBindingCount : 0;
    return targets;
}

/// Binds each float and reference binding on the transform the lookup finds for it.
template <class FindTransform>
void BindFloatAndReferenceTargets(const ClipSetBindings& set, AnimationSetTargets& targets, FindTransform find)
{
    // Without a registry the floats and references stay unbound, but creation of the targets goes
    // on.
    AnimationBindingRegistry* registry = GetAnimationBindingRegistry();
    if (!registry)
        return;
    // Target i belongs to binding i. An unresolved path leaves its target as allocated, keeping
    // the numbering of those after it.
    for (uint64_t i = 0; i < targets.floatTargetCount; ++i)
        if (Transform* transform = find(set.floatBindings[i]))
            registry->BindFloat(set.floatBindings[i], *transform, targets.floatTargets[i]);
    for (uint64_t i = 0; i < targets.referenceTargetCount; ++i)
        if (Transform* transform = find(set.referenceBindings[i]))
            registry->BindObjectReference(set.referenceBindings[i], *transform, targets.referenceTargets[i]);
}

/// The pose binding over the written values, the node map, destroy callbacks and defaults.
bool FinishTargets(const ClipSetBindings& set, AnimationSetTargets& targets, uint64_t written, const int32_t* nodes,
                   const AvatarConstant* avatar, const ControllerConstant* controller, bool fromDefaultPose,
                   memory::Allocator& allocator)
{
    // Last stage of both create functions. On false the targets are only partly built and the
    // caller has to destroy them.
    const ValueArrayConstant* values = GetClipSetValueConstant(set);
    if (!values)
        return false;
    // The constant lists floats, references and then transforms with the varying ones first, so
    // leaving out unwritten transforms just cuts off its tail. With 10 values, 6 of them
    // transforms and 4 of those written, 10 - 6 + 4 keeps the first 8.
    const uint64_t count = uint64_t(values->m_ValueArrayCount) - set.transformBindingCount + written;
    targets.poseBinding = CreatePoseBinding(controller, set, *values, uint32_t(count), avatar, allocator);
    if (!targets.poseBinding)
        return false;
    // Has to come before ReadDefaultValues, which finds the slots for the default pose through
    // this node map.
    MapSkeletonNodesToTransformValues(set, written, nodes, *targets.poseBinding);
    WatchTargets(targets);
    ReadDefaultValues(targets, fromDefaultPose);
    return true;
}

const Skeleton* SkeletonOf(const AvatarConstant* avatar)
{
    return avatar ? avatar->m_AvatarSkeleton.Get() : nullptr;
}

// An entry of -1 in the reverse index marks a node that is not part of the human skeleton. A null
// avatar, a generic one and a node out of range all give false.
bool IsHumanBone(const AvatarConstant* avatar, int32_t node)
{
    if (!avatar || !avatar->IsHuman() || node < 0 || uint32_t(node) >= avatar->m_HumanSkeletonReverseIndexCount)
        return false;
    return avatar->m_HumanSkeletonReverseIndexArray[node] != -1;
}
} // namespace

// The last differing constant decides, because the result is a prefix length. With 3 varying
// bindings and constants at 3, 4 and 5 of which only 4 differs, the result is 5: binding 3 is
// written as well, binding 5 is not.
uint64_t CountWrittenTransformBindings(const ClipSetBindings& set, const TransformValueSource& source)
{
    uint64_t result = set.varyingTransformCount;
    uint64_t offset = 0;
    for (uint64_t i = set.varyingTransformCount; i < set.transformBindingCount; ++i)
    {
        const TransformBinding& binding = set.transformBindings[i];
        const uint32_t n = GetTransformBindingCurveCount(binding.channel);
        float current[4];
        // Constants are packed in binding order. A binding whose floats would run past the stored
        // ones is not compared, and one without a current value cannot extend the prefix.
        if (offset + n <= set.constantValueCount && CurrentTransformValue(binding, i, source, current))
            for (uint32_t k = 0; k < n; ++k)
                if (std::fabs(current[k] - set.constantValues[offset + k]) > kConstantTolerance)
                {
                    // The break leaves only the component loop. The outer scan goes on, since a
                    // later binding may differ too.
                    result = i + 1;
                    break;
                }
        // Advances for skipped bindings as well, or each later one would be compared with the
        // wrong floats. A position, a rotation and a scale start at offsets 0, 3 and 7.
        offset += n;
    }
    return result;
}

// The result owns its value arrays, node map and layer flags, but only points to the avatar,
// controller and clip set, which must outlive it. A node map or flag array that cannot be
// allocated is left null; a missing record or missing values make the whole call fail.
PoseBinding* CreatePoseBinding(const ControllerConstant* controller, const ClipSetBindings& set,
                               const ValueArrayConstant& valueConstant, uint32_t valueCount,
                               const AvatarConstant* avatar, memory::Allocator& allocator)
{
    PoseBinding* pose = NewBlobRecord<PoseBinding>(allocator);
    if (!pose)
        return nullptr;
    pose->avatar = avatar;
    pose->controller = controller;
    pose->clipSet = set.clipSet;
    const Skeleton* skeleton = SkeletonOf(avatar);
    if (skeleton && skeleton->m_Count)
        pose->nodeMap = NewBlobArray<TransformValueIndex>(skeleton->m_Count, allocator);
    // Clamped so that the copy below cannot read past the entries the constant holds.
    const uint32_t count = valueCount < valueConstant.m_ValueArrayCount ? valueCount : valueConstant.m_ValueArrayCount;
    // The live values are created from the shortened copy rather than from the set's full
    // constant, so the two agree on which values exist.
    pose->valueConstant = CopyValueArrayConstant(valueConstant, count, allocator);
    pose->values = pose->valueConstant ? CreateValueArray(*pose->valueConstant, allocator) : nullptr;
    if (controller && controller->m_LayerCount)
    {
        // Stays 0 when there is no usable root motion bone; the mask is then searched for a path
        // hash of 0.
        uint32_t rootBoneID = 0;
        const int32_t bone = avatar ? avatar->m_RootMotionBoneIndex : -1;
        if (skeleton && bone >= 0 && uint32_t(bone) < skeleton->m_Count)
            rootBoneID = skeleton->m_ID[bone];
        pose->layerRootFlags = NewBlobArray<uint8_t>(controller->m_LayerCount, allocator);
        for (uint32_t l = 0; pose->layerRootFlags && l < controller->m_LayerCount; ++l)
        {
            const LayerConstant* layer = controller->m_LayerArray[l].Get();
            const SkeletonMask* mask = layer ? layer->m_SkeletonMask.Get() : nullptr;
            // A layer without a mask, or with an empty one, includes the root.
            uint8_t flag = 1;
            if (mask && mask->m_Count)
            {
                // A filled mask excludes the root unless it lists the root bone with a positive
                // weight. The first matching element decides, so later duplicates have no effect.
                flag = 0;
                const SkeletonMaskElement* elements = mask->m_Data.Get();
                for (uint32_t e = 0; elements && e < mask->m_Count; ++e)
                    if (elements[e].m_PathHash == rootBoneID)
                    {
                        flag = elements[e].m_Weight > 0 ? 1 : 0;
                        break;
                    }
            }
            pose->layerRootFlags[l] = flag;
        }
    }
    // Checked after the other pieces are in place, so that one call to DestroyPoseBinding releases
    // whatever was allocated.
    if (!pose->values)
    {
        DestroyPoseBinding(pose, allocator);
        return nullptr;
    }
    return pose;
}

// Frees only what the binding owns and leaves the avatar, controller and clip set alone. Null is
// accepted, as FinishTargets may fail before a binding exists.
void DestroyPoseBinding(PoseBinding* binding, memory::Allocator& allocator)
{
    if (!binding)
        return;
    DestroyValueArray(binding->values, allocator);
    DestroyValueArrayConstant(binding->valueConstant, allocator);
    FreeBlobPiece(binding->nodeMap, allocator);
    FreeBlobPiece(binding->layerRootFlags, allocator);
    allocator.Deallocate(binding);
}

void MapSkeletonNodesToTransformValues(const ClipSetBindings& set, uint64_t count, const int32_t* nodes,
                                       PoseBinding& pose)
{
    const Skeleton* skeleton = SkeletonOf(pose.avatar);
    // Hierarchy mode without an avatar ends here, since there are no skeleton nodes to map.
    if (!pose.nodeMap || !skeleton || !nodes)
        return;
    // One counter per kind, advanced in binding order, gives the same slots that AssignSlot handed
    // out when the clip set was built.
    int32_t counters[3] = {0, 0, 0};
    for (uint64_t i = 0; i < count && i < set.transformBindingCount; ++i)
    {
        const int counter = ChannelCounter(set.transformBindings[i].channel);
        if (counter < 0)
            continue;
        const int32_t node = nodes[i];
        // A binding without a node writes no entry but still uses up its slot below. For two
        // position bindings with nodes -1 and 4, node 4 gets position slot 1, not 0.
        if (node >= 0 && uint32_t(node) < skeleton->m_Count)
        {
            TransformValueIndex& entry = pose.nodeMap[node];
            (counter == 0 ? entry.m_PositionIndex : counter == 1 ? entry.m_RotationIndex : entry.m_ScaleIndex) =
                counters[counter];
        }
        ++counters[counter];
    }
}

void ReadDefaultValues(AnimationSetTargets& targets, bool fromDefaultPose)
{
    // Needs a finished pose binding with values, so it can run only after CreatePoseBinding has
    // succeeded.
    PoseBinding& pose = *targets.poseBinding;
    ValueArray& values = *pose.values;
    if (fromDefaultPose)
    {
        const Skeleton* skeleton = SkeletonOf(pose.avatar);
        const SkeletonPose* defaultPose = pose.avatar ? pose.avatar->m_DefaultPose.Get() : nullptr;
        // Without a skeleton, default pose or node map, the transform values stay as
        // CreateValueArray made them.
        if (skeleton && defaultPose && pose.nodeMap)
            ValuesFromPose(*skeleton, *defaultPose, pose.nodeMap, values);
    }
    else
    {
        uint32_t counters[3] = {0, 0, 0};
        for (uint64_t i = 0; i < targets.transformTargetCount; ++i)
        {
            const CurveTarget& target = targets.transformTargets[i];
            // The kind holds the channel even where the object is null, so slots can be counted
            // without the transform.
            const int counter = ChannelCounter(uint32_t(target.kind));
            if (counter < 0)
                continue;
            // Taken before the null check, so a missing transform leaves a gap instead of shifting
            // the values after it.
            const uint32_t slot = counters[counter]++;
            const Transform* transform = static_cast<const Transform*>(target.targetObject);
            if (!transform)
                continue;
            if (counter == 0 && slot < values.m_PositionCount)
            {
                const Vector3f& p = transform->GetLocalPosition();
                values.m_PositionValues[slot] = {p.x, p.y, p.z, 0};
            }
            else if (counter == 1 && slot < values.m_QuaternionCount)
            {
                // Euler bindings arrive here too: a rotation slot holds a quaternion whichever
                // curve kind drives it.
                const Quaternionf& q = transform->GetLocalRotation();
                values.m_QuaternionValues[slot] = {q.x, q.y, q.z, q.w};
            }
            else if (counter == 2 && slot < values.m_ScaleCount)
            {
                const Vector3f& s = transform->GetLocalScale();
                values.m_ScaleValues[slot] = {s.x, s.y, s.z, 1};
            }
        }
    }
    // Float binding i owns float slot i, because slots are counted in the order of the binding
    // array. Unbound targets keep the value from creation. This part runs in both modes.
    for (uint64_t i = 0; i < targets.floatTargetCount && i < values.m_FloatCount; ++i)
        if (targets.floatTargets[i].kind != kUnbound)
            values.m_FloatValues[i] = GetCurveTargetFloat(targets.floatTargets[i]);
    for (uint64_t i = 0; i < targets.referenceTargetCount && i < values.m_IntCount; ++i)
        if (targets.referenceTargets[i].kind != kUnbound)
            values.m_IntValues[i] = GetCurveTargetReference(targets.referenceTargets[i]);

    // Curve-driven parameters start from the controller's defaults.
    const ControllerConstant* controller = pose.controller;
    const ClipBindingSet* set = pose.clipSet;
    const ValueArrayConstant* parameters = controller ? controller->m_Values.Get() : nullptr;
    const ValueArray* defaults = controller ? controller->m_DefaultValues.Get() : nullptr;
    for (uint32_t p = 0; parameters && defaults && set && p < set->m_ParameterCount && p < parameters->m_ValueArrayCount;
         ++p)
    {
        // The map gives the float slot of the curve that drives parameter p, with a negative entry
        // for a parameter no curve drives. This loop runs last, so the controller's default
        // replaces what the float target showed for that slot.
        const int32_t slot = set->m_ParameterValueMap[p];
        if (slot < 0 || uint32_t(slot) >= values.m_FloatCount)
            continue;
        const ValueConstant& parameter = parameters->m_ValueArray[p];
        // Curves yield floats, so each parameter type is stored as one: an integer 3 becomes 3.0,
        // and a set bool or trigger becomes 1.0. An index outside the defaults leaves the slot as
        // it was.
        if (parameter.m_Type == kFloatType && parameter.m_Index < defaults->m_FloatCount)
            values.m_FloatValues[slot] = defaults->m_FloatValues[parameter.m_Index];
        else if (parameter.m_Type == kIntType && parameter.m_Index < defaults->m_IntCount)
            values.m_FloatValues[slot] = float(defaults->m_IntValues[parameter.m_Index]);
        else if ((parameter.m_Type == kBoolType || parameter.m_Type == kTriggerType) &&
                 parameter.m_Index < defaults->m_BoolCount)
            values.m_FloatValues[slot] = defaults->m_BoolValues[parameter.m_Index] ? 1.0f : 0.0f;
    }
}

AnimationSetTargets* CreateAnimationSetTargets(const ClipSetBindings& set, Transform& root,
                                               const AvatarConstant* avatar, const ControllerConstant* controller,
                                               bool optimise, memory::Allocator& allocator)
{
    dynamic_array<CollectedTransform> collected(kMemTempAlloc);
    CollectHierarchyTransforms(root, kRootHashState, collected, avatar, true);
    const CollectedLookup lookup(collected);

    const uint64_t transformCount = set.transformBindingCount;
    // Both lists run parallel to the transform bindings; null and -1 stand for a binding that was
    // not resolved or was skipped.
    dynamic_array<Transform*> transforms(transformCount, nullptr, kMemTempAlloc);
    dynamic_array<int32_t> nodes(transformCount, -1, kMemTempAlloc);
    for (uint64_t i = 0; i < transformCount; ++i)
    {
        const CollectedTransform* found = lookup.FindPath(set.transformBindings[i].path);
        // The human pose drives a humanoid's bones; their curves get no target.
        if (!found || IsHumanBone(avatar, found->node))
            continue;
        transforms[i] = found->transform;
        nodes[i] = found->node;
    }
    TransformValueSource source;
    source.transforms = transforms.data();
    // Without the optimisation each binding is written, including constants the transforms already
    // show.
    const uint64_t written = optimise ? CountWrittenTransformBindings(set, source) : transformCount;

    AnimationSetTargets* targets = NewTargets(set, allocator);
    if (!targets)
        return nullptr;
    // Only the written prefix gets targets. Bindings beyond it have no slot in the pose binding
    // either.
    targets->transformTargets = NewBlobArray<CurveTarget>(uint32_t(written), allocator);
    targets->transformTargetCount = targets->transformTargets ? written : 0;
    targets->useChangeChecks = IsExactRectTransform(&root) ? 1 : 0;
    int32_t counters[3] = {0, 0, 0};
    int32_t* rootSlots[3] = {&targets->rootPositionSlot, &targets->rootRotationSlot, &targets->rootScaleSlot};
    for (uint64_t i = 0; i < targets->transformTargetCount; ++i)
    {
        const uint32_t channel = set.transformBindings[i].channel;
        CurveTarget& target = targets->transformTargets[i];
        // Set even when no transform was found, since ReadDefaultValues counts its slots from the
        // kind.
        target.kind = int32_t(channel);
        target.targetObject = transforms[i];
        const int counter = ChannelCounter(channel);
        if (transforms[i])
        {
            // Accumulates over the bound transforms. A single scale curve is enough to add the
            // full position, rotation and scale set.
            targets->transformChangeBits |= channel == 3 ? kPositionRotationScale : kPositionChanged | kRotationChanged;
            if (IsExactRectTransform(transforms[i]))
                targets->useChangeChecks = 1;
            // The counter still holds this binding's own slot here, as it advances further down.
            // If the root is the third position binding, rootPositionSlot becomes 2.
            if (transforms[i] == &root && counter >= 0)
                *rootSlots[counter] = counters[counter];
        }
        // Advances for unbound bindings too, in step with the value array.
        if (counter >= 0)
            ++counters[counter];
    }
    // Needs the optimisation flag as well: a set without constants also has equal counts when
    // optimise is off, yet must give 0.
    targets->writesOnlyVarying = optimise && written == set.varyingTransformCount ? 1 : 0;

    // Unlike the transform bindings above, floats and references on a human bone's transform are
    // bound.
    BindFloatAndReferenceTargets(set, *targets, [&](const GenericBinding& binding) -> Transform* {
        const CollectedTransform* found = lookup.FindPath(binding.path);
        return found ? found->transform : nullptr;
    });
    // Passes the target count instead of written, so a failed target allocation also shrinks the
    // value storage.
    if (!FinishTargets(set, *targets, targets->transformTargetCount, nodes.data(), avatar, controller, false,
                       allocator))
    {
        DestroyAnimationSetTargets(targets, allocator);
        return nullptr;
    }
    return targets;
}

AnimationSetTargets* CreateAnimationSetTargetsOptimized(const ClipSetBindings& set, Transform& root,
                                                        const AvatarConstant* avatar,
                                                        const ControllerConstant* controller,
                                                        const SkeletonTransformBinding& skeletonBinding, bool optimise,
                                                        memory::Allocator& allocator)
{
    // Used only to find transforms for floats and references; the transform bindings of this mode
    // resolve to skeleton nodes.
    dynamic_array<CollectedTransform> collected(kMemTempAlloc);
    CollectHierarchyTransforms(root, kRootHashState, collected, avatar, false);
    const Skeleton* skeleton = SkeletonOf(avatar);
    auto nodeOfPath = [&](uint32_t path) { return skeleton ? FindSkeletonNodeByID(*skeleton, path) : -1; };

    const uint64_t transformCount = set.transformBindingCount;
    dynamic_array<int32_t> nodes(transformCount, -1, kMemTempAlloc);
    for (uint64_t i = 0; i < transformCount; ++i)
        nodes[i] = nodeOfPath(set.transformBindings[i].path);
    TransformValueSource source;
    source.nodes = nodes.data();
    // Without an avatar no constant can be compared, so with optimise set only the varying
    // bindings count as written.
    source.pose = avatar ? avatar->m_AvatarSkeletonPose.Get() : nullptr;
    const uint64_t written = optimise ? CountWrittenTransformBindings(set, source) : transformCount;

    AnimationSetTargets* targets = NewTargets(set, allocator);
    if (!targets)
        return nullptr;
    if (skeletonBinding.rendererCount)
    {
        // Flags each renderer whose path node is scaled by the clips, either directly or through a
        // parent.
        targets->rendererScaleFlags = NewBlobArray<uint8_t>(uint32_t(skeletonBinding.rendererCount), allocator);
        const uint32_t nodeCount = skeleton ? skeleton->m_Count : 0;
        dynamic_array<uint8_t> scaled(nodeCount, 0, kMemTempAlloc);
        // Looks at all transform bindings, not just the written ones, so an unwritten constant
        // scale still marks its node.
        for (uint64_t i = 0; i < transformCount; ++i)
            if (set.transformBindings[i].channel == 3 && nodes[i] >= 0)
                scaled[size_t(nodes[i])] = 1;
        // A single forward pass is enough because a parent is accepted only with a smaller index,
        // and its flag is then final. In a chain 0, 1, 2 with a scale curve on node 1, the flags
        // end as 0, 1, 1.
        for (uint32_t n = 1; n < nodeCount; ++n)
        {
            const int32_t parent = skeleton->m_Node[n].m_ParentId;
            // A human bone loses its flag even if it has a scale curve of its own, and so passes
            // none on to its children.
            if (IsHumanBone(avatar, int32_t(n)))
                scaled[n] = 0;
            else if (parent >= 0 && uint32_t(parent) < n && scaled[size_t(parent)])
                scaled[n] = 1;
        }
        for (uint64_t j = 0; targets->rendererScaleFlags && j < skeletonBinding.rendererCount; ++j)
        {
            // A renderer without a node, or with one outside the skeleton, gets flag 0.
            const int32_t node = skeletonBinding.renderers[j].pathNode;
            targets->rendererScaleFlags[j] = node >= 0 && uint32_t(node) < nodeCount ? scaled[size_t(node)] : 0;
        }
    }
    targets->writesOnlyVarying = optimise && written == set.varyingTransformCount ? 1 : 0;

    // A path that names no skeleton node binds nothing: every other step of this mode takes
    // animated paths to be nodes.
    BindFloatAndReferenceTargets(set, *targets, [&](const GenericBinding& binding) -> Transform* {
        // The path must name a node and that node must also have a transform in the collected
        // hierarchy; otherwise the binding stays unbound.
        const int32_t node = nodeOfPath(binding.path);
        if (node < 0)
            return nullptr;
        for (const CollectedTransform& entry : collected)
            if (entry.node == node)
                return entry.transform;
        return nullptr;
    });
    // Starting values come from the avatar's default pose here, since this mode has no transform
    // targets to read.
    if (!FinishTargets(set, *targets, written, nodes.data(), avatar, controller, true, allocator))
    {
        DestroyAnimationSetTargets(targets, allocator);
        return nullptr;
    }
    return targets;
}

void DestroyAnimationSetTargets(AnimationSetTargets* targets, memory::Allocator& allocator)
{
    if (!targets)
        return;
    // Has to come first: the callbacks carry this record's address, and an object destroyed later
    // would otherwise call into freed memory. Walking the targets also needs their arrays, which
    // are freed below.
    ForEachTargetObject(*targets, [&](Object& object) { object.RemoveEvent(&OnTargetDestroyed, targets); });
    DestroyPoseBinding(targets->poseBinding, allocator);
    FreeBlobPiece(targets->transformTargets, allocator);
    FreeBlobPiece(targets->floatTargets, allocator);
    FreeBlobPiece(targets->referenceTargets, allocator);
    FreeBlobPiece(targets->rendererScaleFlags, allocator);
    allocator.Deallocate(targets);
}

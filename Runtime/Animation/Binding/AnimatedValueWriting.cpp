/*
 * Copies evaluated curve values into live objects. Floats and object references are matched to
 * targets by index in one shared walk, which tells an object of its changes when the walk moves on
 * to another. Transform values are matched by kind: the target list is walked once and a channel
 * takes the next slot of its own value array. Those stores leave pending bits, so
 * WriteRootTransformValues or SendPendingTransformChanges has to follow before the changes are
 * reported.
 */
#include "Runtime/Animation/Binding/AnimatedValueWriting.h"

#include "Runtime/Animation/Binding/AnimatedTransformStores.h"
#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Objects/RectTransform.h"

using namespace kinevo;

namespace
{
/// Walks the bound targets in order and notifies each object once per run of changed
/// targets on it, after the last field of the run; started(object) is called when a run
/// starts.
template <class Set, class Started>
void WriteTargetRuns(const CurveTarget* targets, uint64_t count, Set set, Started started)
{
    // Runs are found by comparing neighbours: changed targets on A, A, B, A notify A, B, A. An
    // unchanged target in between does not end a run.
    Object* current = nullptr;
    for (uint64_t i = 0; i < count; ++i)
    {
        const CurveTarget& target = targets[i];
        // Unbound targets are skipped before set is called, while i still advances, so later
        // targets keep their own values.
        if (target.kind == kUnbound || !set(target, i))
            continue;
        if (target.targetObject != current)
        {
            if (current)
                NotifyAnimatedObjectChanged(*current);
            current = target.targetObject;
            started(current);
        }
    }
    if (current)
        NotifyAnimatedObjectChanged(*current);
}

const float4* SlotOf(const OffsetPtr<float4>& values, uint32_t count, int32_t slot)
{
    // -1 means the channel is absent. With count 3, slot 2 gives the third value and slot 3 gives
    // null.
    return slot >= 0 && uint32_t(slot) < count ? &values[uint32_t(slot)] : nullptr;
}
} // namespace

void WriteFloatValues(const AnimationSetTargets& targets, const ValueArray& values)
{
    // The shorter side bounds the walk: 10 targets with 8 values write the first 8 and leave the
    // last two fields as they were.
    const uint64_t count = targets.floatTargetCount < values.m_FloatCount ? targets.floatTargetCount : values.m_FloatCount;
    const float* floats = values.m_FloatValues.Get();
    // A RectTransform's animated fields move it: its layout is redone from the position bit,
    // raised once per run of changed fields. Runs mostly meet one class after another, so
    // the class is looked up only when it differs from the last run's.
    ClassIDType lastClass = ClassIDType(-1);
    bool lastIsRect = false;
    // Setters of custom targets and of GameObject activity answer false, so those are written here
    // without starting a run: they bring neither a notification nor a position bit.
    WriteTargetRuns(
        targets.floatTargets, count, [&](const CurveTarget& target, uint64_t i) { return SetCurveTargetFloat(target, floats[i]); },
        [&](Object* object) {
            if (!object)
                return;
            if (object->GetCachedClassID() != lastClass)
            {
                lastClass = object->GetCachedClassID();
                lastIsRect = object->IsDerivedFrom(ClassID(RectTransform));
            }
            if (lastIsRect)
                static_cast<Transform*>(object)->AddPendingChanges(kPositionChanged);
        });
}

void WriteObjectReferenceValues(const AnimationSetTargets& targets, const ValueArray& values)
{
    const uint64_t count =
        targets.referenceTargetCount < values.m_IntCount ? targets.referenceTargetCount : values.m_IntCount;
    const int32_t* ints = values.m_IntValues.Get();
    WriteTargetRuns(
        targets.referenceTargets, count,
        [&](const CurveTarget& target, uint64_t i) { return SetCurveTargetReference(target, ints[i]); },
        [](Object*) {});
}

namespace
{
void PrefetchTargetTransform(const CurveTarget& target)
{
    if (target.targetObject)
        static_cast<const Transform*>(target.targetObject)->PrefetchForPendingChanges();
}

template <bool kCheckChanges>
void WriteTransformTargets(const AnimationSetTargets& targets, const ValueArray& values, const Transform* excluded)
{
    // Locals, not members: the stores' change bytes could alias the records and force reloads.
    const float4* positions = values.m_PositionValues.Get();
    const float4* rotations = values.m_QuaternionValues.Get();
    const float4* scales = values.m_ScaleValues.Get();
    const uint32_t positionCount = values.m_PositionCount, rotationCount = values.m_QuaternionCount;
    const uint32_t scaleCount = values.m_ScaleCount;
    const CurveTarget* list = targets.transformTargets;
    const uint64_t count = targets.transformTargetCount;
    // One counter per value array. Target kinds 1, 2, 1, 3 take positions[0], rotations[0],
    // positions[1] and scales[0].
    uint32_t position = 0, rotation = 0, scale = 0;
    // The targets lie apart in memory: fetching ahead overlaps their misses.
    constexpr uint64_t kAhead = 6;
    // With 10 targets, indices 0 to 5 are fetched here and 6 to 9 during the first four steps of
    // the main loop.
    for (uint64_t i = 0; i < count && i < kAhead; ++i)
        PrefetchTargetTransform(list[i]);
    for (uint64_t i = 0; i < count; ++i)
    {
        if (i + kAhead < count)
            PrefetchTargetTransform(list[i + kAhead]);
        const CurveTarget& target = list[i];
        Transform* transform = static_cast<Transform*>(target.targetObject);
        // A missing or excluded Transform still uses up its slot. If the counter stood still, each
        // later target of that kind would get its predecessor's value.
        const bool write = transform && transform != excluded;
        switch (target.kind)
        {
        case 1:
            if (write && position < positionCount)
                StoreAnimatedPosition(*transform, positions[position], kCheckChanges);
            ++position;
            break;
        // Kinds 2 and 4 share the quaternion array and its counter, so 2, 4, 2 take rotations 0, 1
        // and 2.
        case 2:
        case 4:
            if (write && rotation < rotationCount)
                StoreAnimatedRotation(*transform, rotations[rotation], kCheckChanges);
            ++rotation;
            break;
        case 3:
            if (write && scale < scaleCount)
                StoreAnimatedScale(*transform, scales[scale], kCheckChanges);
            ++scale;
            break;
        default: break;
        }
    }
}
} // namespace

void WriteTransformValues(const AnimationSetTargets& targets, const ValueArray& values, const Transform* excluded)
{
    if (targets.useChangeChecks)
        WriteTransformTargets<true>(targets, values, excluded);
    else
        WriteTransformTargets<false>(targets, values, excluded);
}

void WriteRootTransformValues(const AnimationSetTargets& targets, const ValueArray& values, Transform& root,
                              bool skipPositionAndRotation)
{
    const bool checkChanges = targets.useChangeChecks != 0;
    if (!skipPositionAndRotation)
    {
        if (const float4* p = SlotOf(values.m_PositionValues, values.m_PositionCount, targets.rootPositionSlot))
            StoreAnimatedPosition(root, *p, checkChanges);
        if (const float4* q = SlotOf(values.m_QuaternionValues, values.m_QuaternionCount, targets.rootRotationSlot))
            StoreAnimatedRotation(root, *q, checkChanges);
    }
    if (const float4* s = SlotOf(values.m_ScaleValues, values.m_ScaleCount, targets.rootScaleSlot))
        StoreAnimatedScale(root, *s, checkChanges);
    // Comes after the last store so that one call covers all three channels, and runs even if no
    // slot was written.
    root.SendPendingChanges();
}

bool RootHasTransformValues(const AnimationSetTargets& targets, bool skipPositionAndRotation)
{
    // Skipped position and rotation count as absent: with a position slot of 3, no scale slot and
    // the skip set, the answer is false.
    if (skipPositionAndRotation || (targets.rootPositionSlot == -1 && targets.rootRotationSlot == -1))
        return targets.rootScaleSlot != -1;
    return true;
}

void SendPendingTransformChanges(Transform& root)
{
    root.SendPendingChanges();
}

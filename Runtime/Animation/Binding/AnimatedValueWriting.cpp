#include "Runtime/Animation/Binding/AnimatedValueWriting.h"

#include "Runtime/Animation/Binding/AnimatedTransformStores.h"
#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Objects/RectTransform.h"

using namespace kinevo;

namespace
{
/// Walks the bound targets in order and notifies each object once per run of changed
/// targets on it, after the last field of the run.
template <class Set>
void WriteTargetRun(const CurveTarget* targets, uint64_t count, Set set)
{
    Object* current = nullptr;
    for (uint64_t i = 0; i < count; ++i)
    {
        const CurveTarget& target = targets[i];
        if (target.kind == kUnbound || !set(target, i))
            continue;
        if (target.targetObject != current)
        {
            if (current)
                NotifyAnimatedObjectChanged(*current);
            current = target.targetObject;
        }
    }
    if (current)
        NotifyAnimatedObjectChanged(*current);
}

const float4* SlotOf(const OffsetPtr<float4>& values, uint32_t count, int32_t slot)
{
    return slot >= 0 && uint32_t(slot) < count ? &values[uint32_t(slot)] : nullptr;
}
} // namespace

void WriteFloatValues(const AnimationSetTargets& targets, const ValueArray& values)
{
    const uint64_t count = targets.floatTargetCount < values.m_FloatCount ? targets.floatTargetCount : values.m_FloatCount;
    const float* floats = values.m_FloatValues.Get();
    WriteTargetRun(targets.floatTargets, count, [&](const CurveTarget& target, uint64_t i) {
        if (!SetCurveTargetFloat(target, floats[i]))
            return false;
        Object* object = target.targetObject;
        // A RectTransform's animated fields move it: its layout is redone from the position bit.
        if (object && object->IsDerivedFrom(ClassID(RectTransform)))
            static_cast<Transform*>(object)->AddPendingChanges(kPositionChanged);
        return true;
    });
}

void WriteObjectReferenceValues(const AnimationSetTargets& targets, const ValueArray& values)
{
    const uint64_t count =
        targets.referenceTargetCount < values.m_IntCount ? targets.referenceTargetCount : values.m_IntCount;
    const int32_t* ints = values.m_IntValues.Get();
    WriteTargetRun(targets.referenceTargets, count,
                   [&](const CurveTarget& target, uint64_t i) { return SetCurveTargetReference(target, ints[i]); });
}

void WriteTransformValues(const AnimationSetTargets& targets, const ValueArray& values, const Transform* excluded)
{
    const bool checkChanges = targets.useChangeChecks != 0;
    int32_t position = 0, rotation = 0, scale = 0;
    for (uint64_t i = 0; i < targets.transformTargetCount; ++i)
    {
        const CurveTarget& target = targets.transformTargets[i];
        Transform* transform = static_cast<Transform*>(target.targetObject);
        const bool write = transform && transform != excluded;
        switch (target.kind)
        {
        case 1:
            if (const float4* p = SlotOf(values.m_PositionValues, values.m_PositionCount, position++); p && write)
                StoreAnimatedPosition(*transform, *p, checkChanges);
            break;
        case 2:
        case 4:
            if (const float4* q = SlotOf(values.m_QuaternionValues, values.m_QuaternionCount, rotation++); q && write)
                StoreAnimatedRotation(*transform, *q, checkChanges);
            break;
        case 3:
            if (const float4* s = SlotOf(values.m_ScaleValues, values.m_ScaleCount, scale++); s && write)
                StoreAnimatedScale(*transform, *s, checkChanges);
            break;
        default: break;
        }
    }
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
    root.SendPendingChanges();
}

bool RootHasTransformValues(const AnimationSetTargets& targets, bool skipPositionAndRotation)
{
    if (skipPositionAndRotation || (targets.rootPositionSlot == -1 && targets.rootRotationSlot == -1))
        return targets.rootScaleSlot != -1;
    return true;
}

void SendPendingTransformChanges(Transform& root)
{
    root.SendPendingChanges();
}

#pragma once
// A test clip baked from Animator curves that each run linearly over [0, 1], named by their
// human curve slots, with a cursor to evaluate it.
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animation/Kinevo/HumanCurveNames.h"
#include "Runtime/Animation/Kinevo/RootMotion.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tools/AnimatorBuilder/ClipBuilder.h"

/// A looping clip over [0, 1] baked from Animator curves that each run linearly from a start to
/// a stop value, each named by its human curve slot.
struct LinearClip
{
    struct Curve
    {
        int slot;
        float start, stop;
    };

    AnimationClip* source = nullptr;
    kinevo::ClipMuscleConstant* constant = nullptr;
    kinevo::memory::ChainedAllocator allocator;
    kinevo::ClipMemory* memory = nullptr;

    explicit LinearClip(const std::vector<Curve>& curves)
    {
        if (!Object::GetClassRTTI(ClassID(AnimationClip)))
        {
            RegisterClass_AnimationClip();
            Object::BuildDerivationTable();
        }
        InitializeClass_AnimationClip();
        AnimationBindingRegistry::Create();
        source = static_cast<AnimationClip*>(
            Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
        for (const Curve& c : curves)
        {
            FloatCurve curve;
            curve.attribute = kinevo::GetHumanCurveName(c.slot);
            curve.classID = 95;
            for (const float t : {0.0f, 1.0f})
            {
                KeyframeTpl<float> key(t, t == 0 ? c.start : c.stop);
                key.inSlope = key.outSlope = c.stop - c.start;
                curve.curve.AddKey(key);
            }
            source->m_FloatCurves.push_back(curve);
        }
        animatorbuilder::BuildMuscleClip(*source, true);
        constant = source->GetMuscleClipConstant();
        constant->m_KeepOriginalPositionY = false;
        memory = kinevo::CreateClipMemory(*constant->m_Clip, kinevo::GetClipCurveCount(*constant), allocator);
    }
    ~LinearClip() { DestroyObjectImmediate(source); }
    LinearClip(const LinearClip&) = delete;
    LinearClip& operator=(const LinearClip&) = delete;

    kinevo::MotionOutput Run(float previous, float time, float speed = 1)
    {
        kinevo::ClipMuscleInput input;
        input.m_PreviousTime = previous;
        input.m_Time = time;
        input.m_Speed = speed;
        kinevo::MotionOutput output;
        kinevo::ComputeGenericRootMotion(*constant, input, output, *memory);
        return output;
    }
};


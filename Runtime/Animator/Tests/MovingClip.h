#pragma once
// The clip and controller shape the Animator's frame tests share with the root-motion tests of
// the physics bodies that take it.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animator/Animator.h"
#include "Tools/AnimatorBuilder/AnimatorBuilder.h"
#include "Tools/AnimatorBuilder/ClipBuilder.h"

/// "Child" from x 0 to x 1 over a second, looping, both keys at the line's slope; with root
/// motion also the root's own z and its motion curve MotionT.z from 0 to 10. The motion curve
/// is bound by name: the animation binding registry must exist.
inline void BakeMovingClip(AnimationClip& clip, bool rootMotion)
{
    auto line = [](AnimationCurveTpl<Vector3f>& curve, const Vector3f& end) {
        for (float t : {0.0f, 1.0f})
        {
            KeyframeTpl<Vector3f> key(t, end * t);
            key.inSlope = key.outSlope = end;
            curve.AddKey(key);
        }
    };
    clip.m_PositionCurves.resize(rootMotion ? 2 : 1);
    clip.m_PositionCurves[0].path = "Child";
    line(clip.m_PositionCurves[0].curve, Vector3f(1, 0, 0));
    if (rootMotion)
    {
        clip.m_PositionCurves[1].path = "";
        line(clip.m_PositionCurves[1].curve, Vector3f(0, 0, 10));
        clip.m_FloatCurves.resize(1);
        clip.m_FloatCurves[0].attribute = "MotionT.z";
        clip.m_FloatCurves[0].classID = ClassID(Animator);
        for (float t : {0.0f, 1.0f})
        {
            Keyframe key(t, 10 * t);
            key.inSlope = key.outSlope = 10;
            clip.m_FloatCurves[0].curve.AddKey(key);
        }
    }
    animatorbuilder::BuildMuscleClip(clip, true);
}

/// One layer playing clip 0 in its one state, Idle.
inline animatorbuilder::ControllerDesc OneClipController()
{
    animatorbuilder::ControllerDesc d;
    animatorbuilder::LayerDesc base;
    base.name = "Base Layer";
    animatorbuilder::StateDesc idle;
    idle.name = "Idle";
    idle.motion.clip = 0;
    base.states = {idle};
    d.layers = {base};
    return d;
}

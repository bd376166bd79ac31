#pragma once
// AnimatorProbe: sits on the Animated Rig beside its Animator. Each began touch flips the
// controller's "Moving" bool; every LateUpdate logs the frame, its delta time and the child
// Body's local x, frames counted from 0. StateLogger, on both states of MoverController, logs
// the states entered and left against the probe's frame.
#include <cstdint>

#include "Managed/OrvexEngine/Animator.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/StateMachineBehaviour.h"
#include "Managed/OrvexEngine/Transform.h"

struct AnimatorProbe : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Animator* m_Animator;
    OrvexEngine::Transform* m_Body;
    bool m_Moving;
};

struct StateLogger : OrvexEngine::StateMachineBehaviour
{
};

/// The frame the probe logs next: the LateUpdates it has run.
int32_t GetAnimatorProbeFrame();

void DeclareAnimatorProbe(QuarnImage* image);
void DeclareStateLogger(QuarnImage* image);

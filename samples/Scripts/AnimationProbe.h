#pragma once
// AnimationProbe: sits on the Animated Lamp beside its Animation component. Each Update it
// logs the lamp's height, its arm's turn about y, the Bob and Swing states' times, whether the
// component plays and the Culled Lamp's height; at the first touch it cross-fades to Swing.
// The Swing clip's events reach it by name; OnSwingLate logs the event's own time.
#include "Managed/OrvexEngine/Animation.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Transform.h"

struct AnimationProbe : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Animation* m_Animation;
    OrvexEngine::Transform* m_Arm;
    OrvexEngine::Transform* m_CulledLamp;
    bool m_CrossFaded;
};

void DeclareAnimationProbe(QuarnImage* image);

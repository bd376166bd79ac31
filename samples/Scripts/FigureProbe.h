#pragma once
// FigureProbe: sits on a humanoid figure beside its Animator. Every LateUpdate logs its frame
// (counted from 0 for each figure), the delta time, the figure's world z and its right hand's
// world height; every OnAnimatorIK logs the layer it is called for.
#include <cstdint>

#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Transform.h"

struct FigureProbe : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Transform* m_Hand;
    int32_t m_Frame;
};

void DeclareFigureProbe(QuarnImage* image);

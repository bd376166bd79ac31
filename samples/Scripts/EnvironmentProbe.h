#pragma once
// EnvironmentProbe: watches the first level's environment, in LateUpdate. Each frame it logs the
// rig camera's and the water's heights, the render settings' fog (on or off, colour, density),
// the water's angles, the sky material's "_Tint", the buoy lamp's local yaw and the frame time. After
// frame 0 it raises the water 1 above the camera, after frame 1 to the camera's height exactly,
// after frame 2 back to where it stood, so that the next frames' UnderwaterFog sees the camera
// below the water, at its height and above it.
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"

struct EnvironmentProbe : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Transform* m_Camera;
    OrvexEngine::Transform* m_Water;
    OrvexEngine::Transform* m_Lamp;
    OrvexEngine::Vector3 m_WaterStart;
    int32_t m_Frames;
};

void DeclareEnvironmentProbe(QuarnImage* image);

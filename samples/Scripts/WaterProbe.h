#pragma once
// WaterProbe: watches the water's rendering in the game's water runs. With logFrames, its
// LateUpdate logs "WaterProbe: frame N" (counted from 0), so that the lines after it belong to
// frame N's rendering, and at lastFrame the refract keyword's state and "WaterProbe: done", the
// event a run ends on. On a camera its OnPreRender logs "WaterProbe: NAME renders"; on a
// renderer its OnWillRenderObject logs "WaterProbe: NAME drawn by CAMERA".
#include <cstdint>

#include "Managed/OrvexEngine/MonoBehaviour.h"

struct WaterProbe : OrvexEngine::MonoBehaviour
{
    bool logFrames;
    int32_t lastFrame;
    int32_t m_Frames;
};

void DeclareWaterProbe(QuarnImage* image);

#pragma once
// FogAndWaveScroller: on a camera, turns the scene's fog to its own enabled state while that
// camera renders and back afterwards; on a water renderer, scrolls the material's wave offset,
// each component wrapped into [0, 1).
#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace Game
{
struct FogAndWaveScroller : OrvexEngine::MonoBehaviour
{
    bool savedFog;
};

void FogAndWaveScroller_OnPreRender(FogAndWaveScroller* self);
void FogAndWaveScroller_OnPostRender(FogAndWaveScroller* self);
void FogAndWaveScroller_Update(FogAndWaveScroller* self);
/// One component's offset: product x t wrapped into [0, 1).
float FogAndWaveScroller_WaveOffset(float product, float t);
void DeclareFogAndWaveScroller(QuarnImage* image);
} // namespace Game

#pragma once
// WaterTileHook: on each tile of a tiled water object; tells its host's mirror and material
// quality components that a camera is about to draw the tile.
#include "Managed/Game/World/SurfaceReflection.h"
#include "Managed/Game/World/WaterMaterialQuality.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace Game
{
struct WaterTileHook : OrvexEngine::MonoBehaviour
{
    SurfaceReflection* surfaceReflection;
    WaterMaterialQuality* materialQuality;
};

void WaterTileHook_Start(WaterTileHook* self);
void WaterTileHook_OnWillRenderObject(WaterTileHook* self);
void DeclareWaterTileHook(QuarnImage* image);
} // namespace Game

#pragma once
// WaterMaterialQuality: on a tiled water object; each frame sets its surface shader's level of
// detail by the chosen detail and switches the soft-edge keywords, soft edges needing a depth
// texture of the main camera and of every camera that draws a tile.
#include <cstdint>

#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Transform.h"

namespace Game
{
enum class WaterDetail : int32_t
{
    Low = 0,
    Medium = 1,
    High = 2,
};

struct WaterMaterialQuality : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Material* surfaceMaterial;
    WaterDetail detail;
    bool softEdges;
};

void WaterMaterialQuality_Update(WaterMaterialQuality* self);
void WaterMaterialQuality_RefreshShader(WaterMaterialQuality* self);
void WaterMaterialQuality_OnTileRendering(WaterMaterialQuality* self, OrvexEngine::Transform* tile,
                                          OrvexEngine::Camera* camera);
/// The shader level of detail of a detail value: above Medium counts as High, at or below
/// Low as Low.
int32_t WaterMaterialQuality_LevelOfDetail(WaterDetail detail);
void DeclareWaterMaterialQuality(QuarnImage* image);
} // namespace Game

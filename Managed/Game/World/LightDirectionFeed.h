#pragma once
// LightDirectionFeed: on a tiled water object; each frame gives the surface material the
// light's forward direction for its highlight.
#include "Managed/Game/World/WaterMaterialQuality.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Transform.h"

namespace Game
{
struct LightDirectionFeed : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Transform* lightSource;
    WaterMaterialQuality* materialQuality;
};

void LightDirectionFeed_Start(LightDirectionFeed* self);
void LightDirectionFeed_Update(LightDirectionFeed* self);
void DeclareLightDirectionFeed(QuarnImage* image);
} // namespace Game

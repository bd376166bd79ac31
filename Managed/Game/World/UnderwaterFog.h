#pragma once
// UnderwaterFog: on the camera; below the water plane's height the fog turns to the water's,
// the plane turns over and the skybox takes the under tint; at or above it all goes back.
#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"

namespace Game
{
struct UnderwaterFog : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Transform* waterPlane;
    OrvexEngine::Color aboveFogColour;
    float aboveFogDensity;
    OrvexEngine::Color underFogColour;
    float underFogDensity;
    OrvexEngine::Color aboveSkyTint;
    OrvexEngine::Color underSkyTint;
    OrvexEngine::Vector3 aboveWaterAngles;
    OrvexEngine::Vector3 underWaterAngles;
};

void UnderwaterFog_Start(UnderwaterFog* self);
void UnderwaterFog_Update(UnderwaterFog* self);
void DeclareUnderwaterFog(QuarnImage* image);
} // namespace Game

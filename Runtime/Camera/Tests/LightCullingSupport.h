#pragma once
// Light culling of one camera as its cull drives it, for callers without the camera's cull.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullScene.h"
#include "Runtime/Camera/Lighting/ShadowCulling.h"

/// The camera's scene-culling parameters and shadow record, then CullLightsAndShadows.
inline void CullCameraLights(Camera& camera, CullResults& results)
{
    CameraCullingParameters parameters;
    parameters.camera = &camera;
    parameters.cullingFlags = kCullLightsAndShadows;
    camera.PrepareSceneCullingParameters(parameters, 1, results);
    results.shadowCullData = ORVEX_NEW(ShadowCullData, kMemTempAlloc)();
    SetupShadowCullData(camera, camera.GetPosition(), results.replacement, results.sceneCullingParameters,
                        *results.shadowCullData);
    CullLightsAndShadows(results.sceneCullingParameters, results);
}

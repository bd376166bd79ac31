#pragma once
// ReflectiveWater: on a water surface; whenever a camera is about to draw it, renders the scene
// mirrored in the water plane and, in the fullest mode, the scene behind it into textures of
// its material, each with an oblique near plane on the water, and selects the global keyword
// of the mode it ran. Each frame it scrolls the material's wave offsets.
#include <cstdint>

#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/LayerMask.h"
#include "Managed/OrvexEngine/Matrix4x4.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/RenderTexture.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Managed/OrvexEngine/Vector4.h"
#include "Platform/Quarn/QuarnDictionary.h"

namespace Game
{
enum class WaterRenderMode : int32_t
{
    Basic = 0,
    Reflect = 1,
    ReflectRefract = 2,
};

struct ReflectiveWater : OrvexEngine::MonoBehaviour
{
    WaterRenderMode requestedMode;
    bool dropPixelLights;
    int32_t targetSize;
    float planeOffset;
    OrvexEngine::LayerMask mirrorLayers;
    OrvexEngine::LayerMask seeThroughLayers;
    QuarnDictionary* mirrorCameras;     ///< Camera -> Camera
    QuarnDictionary* seeThroughCameras; ///< Camera -> Camera
    OrvexEngine::RenderTexture* mirrorTexture;
    OrvexEngine::RenderTexture* seeThroughTexture;
    WaterRenderMode supportedMode;
    int32_t mirrorTextureSize;
    int32_t seeThroughTextureSize;
};

struct ReflectiveWaterStatics
{
    /// Set while any water renders its auxiliary cameras: no water starts another inside.
    bool renderingWater;
};
ReflectiveWaterStatics* ReflectiveWater_Statics();

WaterRenderMode ReflectiveWater_DetectSupport(ReflectiveWater* self);
WaterRenderMode ReflectiveWater_EffectiveMode(ReflectiveWater* self);
void ReflectiveWater_EnsureCamerasAndTextures(ReflectiveWater* self, OrvexEngine::Camera* source,
                                              OrvexEngine::Camera** mirror, OrvexEngine::Camera** seeThrough);
void ReflectiveWater_CopyCameraSettings(OrvexEngine::Camera* source, OrvexEngine::Camera* destination);
/// The mirror in the plane (a, b, c, d) with unit normal (a, b, c).
OrvexEngine::Matrix4x4 ReflectiveWater_ReflectionMatrix(OrvexEngine::Vector4 plane);
/// The plane through point + normal x offset, in the camera's space, facing by side's sign.
OrvexEngine::Vector4 ReflectiveWater_ClipPlaneInCameraSpace(OrvexEngine::Camera* camera, OrvexEngine::Vector3 point,
                                                            OrvexEngine::Vector3 normal, float side, float offset);
void ReflectiveWater_OnWillRenderObject(ReflectiveWater* self);
void ReflectiveWater_Update(ReflectiveWater* self);
void ReflectiveWater_OnDisable(ReflectiveWater* self);
/// The wave offset of one component: the IEEE remainder of product x t by 1 (halves to even).
float ReflectiveWater_WaveOffset(float product, double t);
void DeclareReflectiveWater(QuarnImage* image);
} // namespace Game

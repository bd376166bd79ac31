#pragma once
// SurfaceReflection: the planar mirror of a tiled water object. The first tile a camera draws
// in a frame renders the scene mirrored in the water plane through the component's one mirror
// camera, into its one half-size texture (sized by the first camera), and hands the image to
// the surface material; further tiles and cameras in that frame reuse it until LateUpdate.
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/LayerMask.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Matrix4x4.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/RenderTexture.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Managed/OrvexEngine/Vector4.h"
#include "Platform/Quarn/QuarnDictionary.h"

namespace Game
{
struct SurfaceReflection : OrvexEngine::MonoBehaviour
{
    OrvexEngine::LayerMask mirrorLayers;
    bool mirrorSkybox;
    OrvexEngine::Color mirrorBackground;
    QuarnString* textureProperty;
    float planeOffset;
    OrvexEngine::Vector3 lastCameraPosition;
    OrvexEngine::Camera* mirrorCamera;
    OrvexEngine::Material* waterMaterial;
    QuarnDictionary* renderedCameras; ///< Camera -> bool
};

void SurfaceReflection_Start(SurfaceReflection* self);
void SurfaceReflection_OnEnable(SurfaceReflection* self);
void SurfaceReflection_OnDisable(SurfaceReflection* self);
void SurfaceReflection_LateUpdate(SurfaceReflection* self);
void SurfaceReflection_OnTileRendering(SurfaceReflection* self, OrvexEngine::Transform* tile,
                                       OrvexEngine::Camera* camera);
OrvexEngine::Camera* SurfaceReflection_MakeMirrorCamera(SurfaceReflection* self, OrvexEngine::Camera* source);
/// Half the camera's pixel size, rounded down, with a 24-bit depth buffer.
OrvexEngine::RenderTexture* SurfaceReflection_MakeHalfSizeTarget(OrvexEngine::Camera* camera);
void SurfaceReflection_RenderMirror(SurfaceReflection* self, OrvexEngine::Camera* source, OrvexEngine::Camera* mirror);
/// The projection with its near plane replaced by the camera-space plane.
OrvexEngine::Matrix4x4 SurfaceReflection_ObliqueProjection(OrvexEngine::Matrix4x4 projection,
                                                           OrvexEngine::Vector4 plane);
float SurfaceReflection_Sign(float value);
void DeclareSurfaceReflection(QuarnImage* image);
} // namespace Game

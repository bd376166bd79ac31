/*
 * Declares the Camera type, its class-wide callback fields and the free functions that act as its
 * methods. Instance members take the camera as their first parameter, while static ones such as
 * the main-camera getter take none. Structs are passed and returned by value here, and the
 * implementation turns them into addresses for the internal calls. Enum-valued properties appear
 * as int32_t.
 */
#pragma once
// OrvexEngine.Camera: thin bindings over the native camera, and the three render callbacks
// the native camera fires through FireOnPreCull, FireOnPreRender and FireOnPostRender.
#include <cstdint>

#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/EngineCallback.h"
#include "Managed/OrvexEngine/Matrix4x4.h"
#include "Managed/OrvexEngine/Ray.h"
#include "Managed/OrvexEngine/Rect.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Managed/OrvexEngine/Vector4.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
// Forward declarations are enough, because this header uses these two types only through pointers.
struct GameObject;
struct RenderTexture;

// Adds no fields to Behaviour: camera properties are fetched through calls and not stored in this
// struct.
struct Camera : Behaviour
{
};

// Never defined in this header. It serves as a template argument that keeps CameraCallback
// distinct from another EngineCallback that also takes a Camera*.
struct CameraCallbackTag;
/// Camera.CameraCallback (Camera).
using CameraCallback = EngineCallback<CameraCallbackTag, Camera*>;

// One set of callbacks serves the whole class, so a handler learns which camera is involved from
// its argument.
struct CameraStatics
{
    CameraCallback* onPreCull;
    CameraCallback* onPreRender;
    CameraCallback* onPostRender;
};
CameraStatics* Camera_Statics();

void Camera_FireOnPreCull(Camera* camera);
void Camera_FireOnPreRender(Camera* camera);
void Camera_FireOnPostRender(Camera* camera);
/// The marshalling stub of CameraCallback: always raises not-supported.
void CameraCallback_MarshalToNative(CameraCallback* callback);

float Camera_get_fieldOfView(Camera* self);
void Camera_set_fieldOfView(Camera* self, float value);
float Camera_get_nearClipPlane(Camera* self);
void Camera_set_nearClipPlane(Camera* self, float value);
float Camera_get_farClipPlane(Camera* self);
void Camera_set_farClipPlane(Camera* self, float value);
// Write-only here, with no getter declared.
void Camera_set_renderingPath(Camera* self, int32_t value);
float Camera_get_orthographicSize(Camera* self);
void Camera_set_orthographicSize(Camera* self, float value);
bool Camera_get_orthographic(Camera* self);
void Camera_set_orthographic(Camera* self, bool value);
float Camera_get_depth(Camera* self);
float Camera_get_aspect(Camera* self);
void Camera_set_aspect(Camera* self, float value);
int32_t Camera_get_cullingMask(Camera* self);
void Camera_set_cullingMask(Camera* self, int32_t value);
int32_t Camera_get_eventMask(Camera* self);
Color Camera_get_backgroundColor(Camera* self);
void Camera_set_backgroundColor(Camera* self, Color value);
// A snapshot by value, with no setter declared.
Rect Camera_get_pixelRect(Camera* self);
RenderTexture* Camera_get_targetTexture(Camera* self);
void Camera_set_targetTexture(Camera* self, RenderTexture* value);
int32_t Camera_get_pixelWidth(Camera* self);
int32_t Camera_get_pixelHeight(Camera* self);
// Returns a copy, so changes must go back through the setter.
Matrix4x4 Camera_get_worldToCameraMatrix(Camera* self);
void Camera_set_worldToCameraMatrix(Camera* self, Matrix4x4 value);
Matrix4x4 Camera_get_projectionMatrix(Camera* self);
void Camera_set_projectionMatrix(Camera* self, Matrix4x4 value);
int32_t Camera_get_clearFlags(Camera* self);
void Camera_set_clearFlags(Camera* self, int32_t value);
int32_t Camera_get_depthTextureMode(Camera* self);
void Camera_set_depthTextureMode(Camera* self, int32_t value);
Vector3 Camera_ScreenToViewportPoint(Camera* self, Vector3 position);
Ray Camera_ViewportPointToRay(Camera* self, Vector3 position);
Ray Camera_ScreenPointToRay(Camera* self, Vector3 position);
void Camera_Render(Camera* self);
Matrix4x4 Camera_CalculateObliqueMatrix(Camera* self, Vector4 clipPlane);
// The ray is taken by value, so the caller's ray stays as it was.
GameObject* Camera_RaycastTry(Camera* self, Ray ray, float distance, int32_t layerMask);
GameObject* Camera_RaycastTry2D(Camera* self, Ray ray, float distance, int32_t layerMask);
Camera* Camera_get_main();
Camera* Camera_get_current();
int32_t Camera_get_allCamerasCount();
// Takes an array supplied by the caller and returns an integer from the internal call.
int32_t Camera_GetAllCameras(QuarnArray* cameras);

void DeclareCamera(QuarnImage* image);
} // namespace OrvexEngine

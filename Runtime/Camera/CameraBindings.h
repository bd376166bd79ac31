#pragma once
// The internal calls of OrvexEngine.Camera. Each resolves the camera it is called on (the
// empty NullReferenceException for a null or destroyed one); values cross by address.
// Main thread only.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptingTypes.h"

float Camera_Get_Custom_PropFieldOfView(ScriptingObjectPtr self);
void Camera_Set_Custom_PropFieldOfView(ScriptingObjectPtr self, float value);
float Camera_Get_Custom_PropNearClipPlane(ScriptingObjectPtr self);
void Camera_Set_Custom_PropNearClipPlane(ScriptingObjectPtr self, float value);
float Camera_Get_Custom_PropFarClipPlane(ScriptingObjectPtr self);
void Camera_Set_Custom_PropFarClipPlane(ScriptingObjectPtr self, float value);
void Camera_Set_Custom_PropRenderingPath(ScriptingObjectPtr self, int32_t value);
float Camera_Get_Custom_PropOrthographicSize(ScriptingObjectPtr self);
void Camera_Set_Custom_PropOrthographicSize(ScriptingObjectPtr self, float value);
bool Camera_Get_Custom_PropOrthographic(ScriptingObjectPtr self);
void Camera_Set_Custom_PropOrthographic(ScriptingObjectPtr self, bool value);
float Camera_Get_Custom_PropDepth(ScriptingObjectPtr self);
float Camera_Get_Custom_PropAspect(ScriptingObjectPtr self);
void Camera_Set_Custom_PropAspect(ScriptingObjectPtr self, float value);
int32_t Camera_Get_Custom_PropCullingMask(ScriptingObjectPtr self);
void Camera_Set_Custom_PropCullingMask(ScriptingObjectPtr self, int32_t value);
int32_t Camera_Get_Custom_PropEventMask(ScriptingObjectPtr self);
void Camera_CUSTOM_INTERNAL_get_backgroundColor(ScriptingObjectPtr self, ColorRGBAf* out);
void Camera_CUSTOM_INTERNAL_set_backgroundColor(ScriptingObjectPtr self, const ColorRGBAf* value);
int32_t Camera_Get_Custom_PropClearFlags(ScriptingObjectPtr self);
void Camera_Set_Custom_PropClearFlags(ScriptingObjectPtr self, int32_t value);
int32_t Camera_Get_Custom_PropDepthTextureMode(ScriptingObjectPtr self);
void Camera_Set_Custom_PropDepthTextureMode(ScriptingObjectPtr self, int32_t value);
void Camera_CUSTOM_INTERNAL_get_pixelRect(ScriptingObjectPtr self, Rectf* out);
int32_t Camera_Get_Custom_PropPixelWidth(ScriptingObjectPtr self);
int32_t Camera_Get_Custom_PropPixelHeight(ScriptingObjectPtr self);
ScriptingObjectPtr Camera_Get_Custom_PropTargetTexture(ScriptingObjectPtr self);
/// A null or destroyed texture wrapper renders to the back buffer.
void Camera_Set_Custom_PropTargetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture);
void Camera_CUSTOM_INTERNAL_get_worldToCameraMatrix(ScriptingObjectPtr self, Matrix4x4f* out);
void Camera_CUSTOM_INTERNAL_set_worldToCameraMatrix(ScriptingObjectPtr self, const Matrix4x4f* value);
void Camera_CUSTOM_INTERNAL_get_projectionMatrix(ScriptingObjectPtr self, Matrix4x4f* out);
void Camera_CUSTOM_INTERNAL_set_projectionMatrix(ScriptingObjectPtr self, const Matrix4x4f* value);
void Camera_CUSTOM_INTERNAL_CALL_ScreenToViewportPoint(ScriptingObjectPtr self, const Vector3f* position,
                                                       Vector3f* out);
void Camera_CUSTOM_INTERNAL_CALL_ViewportPointToRay(ScriptingObjectPtr self, const Vector3f* position, Ray* out);
void Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay(ScriptingObjectPtr self, const Vector3f* position, Ray* out);
ScriptingObjectPtr Camera_Get_Custom_PropMain();
ScriptingObjectPtr Camera_Get_Custom_PropCurrent();
int32_t Camera_Get_Custom_PropAllCamerasCount();
/// On-screen cameras from 0, then off-screen ones from the on-screen count; raises for a
/// null array or one too short, writing nothing.
int32_t Camera_CUSTOM_GetAllCameras(ScriptingArrayPtr cameras);
void Camera_CUSTOM_Render(ScriptingObjectPtr self);
/// The first hit's GameObject under the camera's culling and event masks less layer 2; the
/// mask argument is not used.
ScriptingObjectPtr Camera_CUSTOM_INTERNAL_CALL_RaycastTry(ScriptingObjectPtr self, const Ray* ray, float distance,
                                                         int32_t layerMask, int32_t queryTriggerInteraction);
ScriptingObjectPtr Camera_CUSTOM_INTERNAL_CALL_RaycastTry2D(ScriptingObjectPtr self, const Ray* ray, float distance,
                                                           int32_t layerMask);
void Camera_CUSTOM_INTERNAL_CALL_CalculateObliqueMatrix(ScriptingObjectPtr self, const Vector4f* clipPlane,
                                                        Matrix4x4f* out);

/// The projection with its third row replaced so that the near plane is the clip plane.
Matrix4x4f CalculateObliqueMatrix(const Matrix4x4f& projection, const Vector4f& clipPlane);

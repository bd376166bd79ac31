/*
 * Passes script calls on cameras through to the native Camera and RenderManager, converting
 * wrappers, masks and arrays on the way. Most entry points resolve the wrapper and forward a
 * single value, and nothing is kept here between calls. The camera listing counts and fills from
 * the same two RenderManager lists, so the size check and the contents agree. The two mouse
 * raycasts share the ray and mask helpers and differ in the physics service they ask. The oblique
 * projection is worked out by a free function on plain matrices, which its binding feeds with the
 * camera's current projection.
 */
#include "Runtime/Camera/CameraBindings.h"

#include <cmath>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/RaycastHit.h"

namespace
{
// The result is dereferenced without a check because a null or destroyed wrapper raises during the
// resolve, so callers can use the reference at once.
Camera& Resolve(ScriptingObjectPtr self)
{
    return *ResolveScriptingWrapper<Camera>(self);
}

// Counts the same two lists that Camera_CUSTOM_GetAllCameras writes out; the two must keep using
// the same lists or its length check stops matching what it stores.
int32_t CameraCount()
{
    const RenderManager& manager = GetRenderManager();
    return int32_t(manager.GetOnscreenCameras().size() + manager.GetOffscreenCameras().size());
}

/// The wrappers of the list from index first, then null to the end of the array.
void WriteCameras(ScriptingArrayPtr array, int32_t first, const RenderManager::CameraList& cameras)
{
    const int32_t length = GetScriptingArrayLength(array);
    // Clearing the tail lets calls be chained in ascending order. With length 5, two on-screen
    // cameras and one off-screen, the first call fills 0 and 1 and nulls 2 to 4, then the second,
    // starting at 2, fills 2 and nulls 3 and 4. In the reverse order the on-screen call would wipe
    // the off-screen entries.
    int32_t index = first;
    for (const PPtr<Camera>& camera : cameras)
        if (index < length)
            SetScriptingArrayElement(array, index++, GetOrCreateScriptingWrapper(static_cast<Camera*>(camera)));
    for (; index < length; ++index)
        SetScriptingArrayElement(array, index, nullptr);
}

/// The mask mouse events are sent under: what the camera both draws and reports, never the
/// ignore-raycast layer.
int32_t MouseEventMask(const Camera& camera)
{
    // A layer needs its bit in both masks. With culling mask 15 and event mask 6 the intersection
    // is 6, and clearing bit 2 (value 4) leaves 2, so layer 1 alone can be hit.
    return int32_t(camera.GetCullingMask() & camera.GetEventMask() & ~4u);
}

/// False for a distance or direction too short to cast; the direction comes back normalised.
bool PrepareMouseRay(const Ray& in, float distance, Ray& out)
{
    // Both tests are written as negated comparisons so that NaN, which fails every ordered
    // comparison, is rejected along with short values. On a false return out is left untouched.
    if (!(distance >= std::numeric_limits<float>::epsilon()))
        return false;
    const float length = Magnitude(in.direction);
    if (!(length > 1e-5f))
        return false;
    // With a unit direction, the distance handed to the physics query is measured in world units
    // whatever length the script's ray had.
    out = Ray(in.origin, in.direction / length);
    return true;
}

// Zero stays zero, unlike a two-way sign; CalculateObliqueMatrix then takes the middle of the clip
// volume on that axis instead of a side.
float Sign(float value)
{
    return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f);
}
} // namespace

float Camera_Get_Custom_PropFieldOfView(ScriptingObjectPtr self) { return Resolve(self).GetFov(); }
void Camera_Set_Custom_PropFieldOfView(ScriptingObjectPtr self, float value) { Resolve(self).SetFov(value); }
float Camera_Get_Custom_PropNearClipPlane(ScriptingObjectPtr self) { return Resolve(self).GetNear(); }
void Camera_Set_Custom_PropNearClipPlane(ScriptingObjectPtr self, float value) { Resolve(self).SetNear(value); }
float Camera_Get_Custom_PropFarClipPlane(ScriptingObjectPtr self) { return Resolve(self).GetFar(); }
void Camera_Set_Custom_PropFarClipPlane(ScriptingObjectPtr self, float value) { Resolve(self).SetFar(value); }
void Camera_Set_Custom_PropRenderingPath(ScriptingObjectPtr self, int32_t value)
{
    Resolve(self).SetRenderingPath(value);
}
float Camera_Get_Custom_PropOrthographicSize(ScriptingObjectPtr self) { return Resolve(self).GetOrthographicSize(); }
void Camera_Set_Custom_PropOrthographicSize(ScriptingObjectPtr self, float value)
{
    Resolve(self).SetOrthographicSize(value);
}
bool Camera_Get_Custom_PropOrthographic(ScriptingObjectPtr self) { return Resolve(self).GetOrthographic(); }
void Camera_Set_Custom_PropOrthographic(ScriptingObjectPtr self, bool value) { Resolve(self).SetOrthographic(value); }
float Camera_Get_Custom_PropDepth(ScriptingObjectPtr self) { return Resolve(self).GetDepth(); }
float Camera_Get_Custom_PropAspect(ScriptingObjectPtr self) { return Resolve(self).GetAspect(); }
void Camera_Set_Custom_PropAspect(ScriptingObjectPtr self, float value) { Resolve(self).SetAspect(value); }
// Masks cross as signed integers with their bits kept: a mask with all 32 layers set reads as -1
// in script, and setting -1 sets all of them again.
int32_t Camera_Get_Custom_PropCullingMask(ScriptingObjectPtr self) { return int32_t(Resolve(self).GetCullingMask()); }
void Camera_Set_Custom_PropCullingMask(ScriptingObjectPtr self, int32_t value)
{
    Resolve(self).SetCullingMask(uint32_t(value));
}
int32_t Camera_Get_Custom_PropEventMask(ScriptingObjectPtr self) { return int32_t(Resolve(self).GetEventMask()); }
void Camera_CUSTOM_INTERNAL_get_backgroundColor(ScriptingObjectPtr self, ColorRGBAf* out)
{
    *out = Resolve(self).GetBackgroundColor();
}
void Camera_CUSTOM_INTERNAL_set_backgroundColor(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    Resolve(self).SetBackgroundColor(*value);
}
int32_t Camera_Get_Custom_PropClearFlags(ScriptingObjectPtr self) { return int32_t(Resolve(self).GetClearFlags()); }
void Camera_Set_Custom_PropClearFlags(ScriptingObjectPtr self, int32_t value)
{
    Resolve(self).SetClearFlags(uint32_t(value));
}
int32_t Camera_Get_Custom_PropDepthTextureMode(ScriptingObjectPtr self)
{
    return int32_t(Resolve(self).GetDepthTextureMode());
}
void Camera_Set_Custom_PropDepthTextureMode(ScriptingObjectPtr self, int32_t value)
{
    Resolve(self).SetDepthTextureMode(uint32_t(value));
}
void Camera_CUSTOM_INTERNAL_get_pixelRect(ScriptingObjectPtr self, Rectf* out)
{
    *out = Resolve(self).GetScreenViewportRect();
}
// Width and height come from the integer viewport rectangle, while pixelRect returns the
// floating-point one, so the values can differ by rounding.
int32_t Camera_Get_Custom_PropPixelWidth(ScriptingObjectPtr self)
{
    return Resolve(self).GetScreenViewportRectInt().width;
}
int32_t Camera_Get_Custom_PropPixelHeight(ScriptingObjectPtr self)
{
    return Resolve(self).GetScreenViewportRectInt().height;
}
ScriptingObjectPtr Camera_Get_Custom_PropTargetTexture(ScriptingObjectPtr self)
{
    return GetOrCreateScriptingWrapper(Resolve(self).GetTargetTexture());
}
void Camera_Set_Custom_PropTargetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    Camera& camera = Resolve(self);
    // The texture is fetched without the raising resolve used for the camera, since having no
    // texture is a valid setting here.
    camera.SetTargetTexture(static_cast<RenderTexture*>(GetCachedPtrFromScriptingObject(texture)));
}
void Camera_CUSTOM_INTERNAL_get_worldToCameraMatrix(ScriptingObjectPtr self, Matrix4x4f* out)
{
    *out = Resolve(self).GetWorldToCameraMatrix();
}
void Camera_CUSTOM_INTERNAL_set_worldToCameraMatrix(ScriptingObjectPtr self, const Matrix4x4f* value)
{
    Resolve(self).SetWorldToCameraMatrix(*value);
}
void Camera_CUSTOM_INTERNAL_get_projectionMatrix(ScriptingObjectPtr self, Matrix4x4f* out)
{
    *out = Resolve(self).GetProjectionMatrix();
}
void Camera_CUSTOM_INTERNAL_set_projectionMatrix(ScriptingObjectPtr self, const Matrix4x4f* value)
{
    Resolve(self).SetProjectionMatrix(*value);
}
void Camera_CUSTOM_INTERNAL_CALL_ScreenToViewportPoint(ScriptingObjectPtr self, const Vector3f* position,
                                                       Vector3f* out)
{
    *out = Resolve(self).ScreenToViewportPoint(*position);
}
// The z of the position is dropped; only x and y choose the ray.
void Camera_CUSTOM_INTERNAL_CALL_ViewportPointToRay(ScriptingObjectPtr self, const Vector3f* position, Ray* out)
{
    *out = Resolve(self).ViewportPointToRay(Vector2f(position->x, position->y));
}
void Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay(ScriptingObjectPtr self, const Vector3f* position, Ray* out)
{
    *out = Resolve(self).ScreenPointToRay(Vector2f(position->x, position->y));
}

ScriptingObjectPtr Camera_Get_Custom_PropMain()
{
    return GetOrCreateScriptingWrapper(FindMainCamera());
}
ScriptingObjectPtr Camera_Get_Custom_PropCurrent()
{
    return GetOrCreateScriptingWrapper(GetRenderManager().GetCurrentCamera());
}
int32_t Camera_Get_Custom_PropAllCamerasCount()
{
    return CameraCount();
}
int32_t Camera_CUSTOM_GetAllCameras(ScriptingArrayPtr cameras)
{
    // The null check has to precede the length read, and both checks precede the first write, so a
    // rejected array keeps its contents.
    RequireScriptingArgument(cameras);
    const int32_t count = CameraCount();
    if (GetScriptingArrayLength(cameras) < count)
        RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. Use "
                               "Camera.allCamerasCount to get the needed size.");
    const RenderManager& manager = GetRenderManager();
    WriteCameras(cameras, 0, manager.GetOnscreenCameras());
    WriteCameras(cameras, int32_t(manager.GetOnscreenCameras().size()), manager.GetOffscreenCameras());
    // This is the number of cameras, not the array length; a longer array has nulls from this
    // index on.
    return count;
}
void Camera_CUSTOM_Render(ScriptingObjectPtr self)
{
    Resolve(self).StandaloneRender(2, nullptr, "");
}

ScriptingObjectPtr Camera_CUSTOM_INTERNAL_CALL_RaycastTry(ScriptingObjectPtr self, const Ray* ray, float distance,
                                                         int32_t, int32_t queryTriggerInteraction)
{
    // Resolving first makes a destroyed camera raise even when the physics service is absent or
    // the ray is too short, cases which otherwise return null.
    Camera& camera = Resolve(self);
    IRaycast* raycast = GetIRaycast();
    Ray cast;
    if (!raycast || !PrepareMouseRay(*ray, distance, cast))
        return nullptr;
    RaycastHit hit;
    if (!raycast->Raycast(cast, MouseEventMask(camera), queryTriggerInteraction, hit, distance))
        return nullptr;
    return GetOrCreateScriptingWrapper(raycast->GetHitGameObject(hit));
}
// Works as the other raycast does, except that the 2D service returns the GameObject directly,
// with no hit record to look up.
ScriptingObjectPtr Camera_CUSTOM_INTERNAL_CALL_RaycastTry2D(ScriptingObjectPtr self, const Ray* ray, float distance,
                                                           int32_t)
{
    Camera& camera = Resolve(self);
    IPhysics2D* physics = GetIPhysics2D();
    Ray cast;
    if (!physics || !PrepareMouseRay(*ray, distance, cast))
        return nullptr;
    return GetOrCreateScriptingWrapper(physics->RaycastFirstGameObject(cast, distance, MouseEventMask(camera)));
}

// The plane must be given in the space the projection maps from, camera space for a camera's
// projection, because it is combined with points taken back through the inverse. The first, second
// and fourth rows are kept, so x, y and w of a projected point do not change.
Matrix4x4f CalculateObliqueMatrix(const Matrix4x4f& projection, const Vector4f& clipPlane)
{
    Matrix4x4f inverse;
    if (!InvertGeneralMatrix4x4(projection, inverse))
        for (float& value : inverse.m_Data)
            value = 0.0f;
    // This is the far corner of the clip volume on the side the plane's normal points to, and q is
    // that corner before projection.
    const float corner[4] = {Sign(clipPlane.x), Sign(clipPlane.y), 1.0f, 1.0f};
    float q[4];
    for (int row = 0; row < 4; ++row)
    {
        q[row] = 0.0f;
        for (int column = 0; column < 4; ++column)
            q[row] += inverse.Get(row, column) * corner[column];
    }
    const float c[4] = {clipPlane.x, clipPlane.y, clipPlane.z, clipPlane.w};
    // The scale makes the new far plane pass through q, while subtracting the fourth row puts clip
    // z = -w on the clip plane. For an identity projection and plane (0, 0, 1, 0), q is (0, 0, 1,
    // 1), the scale is 2 and the third row becomes (0, 0, 2, -1): z = 0 maps to -1 and z = 1 to 1.
    const float scale = 2.0f / (c[0] * q[0] + c[1] * q[1] + c[2] * q[2] + c[3] * q[3]);
    Matrix4x4f result = projection;
    for (int column = 0; column < 4; ++column)
        result.Get(2, column) = c[column] * scale - projection.Get(3, column);
    return result;
}

// Only returns the matrix; the camera keeps its projection until a script assigns the result.
void Camera_CUSTOM_INTERNAL_CALL_CalculateObliqueMatrix(ScriptingObjectPtr self, const Vector4f* clipPlane,
                                                        Matrix4x4f* out)
{
    *out = CalculateObliqueMatrix(Resolve(self).GetProjectionMatrix(), *clipPlane);
}

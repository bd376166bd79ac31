/*
 * Forwards managed Camera operations to internal calls and registers them with a Quarn image. One
 * macro table lists each call's slot name, signature text and C++ function type, and expanding it
 * yields an accessor per row. Public wrappers call those accessors directly for scalars and object
 * pointers. Structs such as colors, rectangles, matrices and rays go by address through the
 * INTERNAL_ functions, with results landing in a zeroed local. In the other direction, the Fire
 * functions hand a camera to the callback held in the class statics.
 */
#include "Managed/OrvexEngine/Camera.h"

#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/ByAddress.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/RenderTexture.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_CAMERA_INTERNAL_CALLS(X)                                                                       \
    X(GetFieldOfView, "OrvexEngine.Camera::get_fieldOfView()", float (*)(Camera*))                           \
    X(SetFieldOfView, "OrvexEngine.Camera::set_fieldOfView(System.Single)", void (*)(Camera*, float))        \
    X(GetNearClipPlane, "OrvexEngine.Camera::get_nearClipPlane()", float (*)(Camera*))                       \
    X(SetNearClipPlane, "OrvexEngine.Camera::set_nearClipPlane(System.Single)", void (*)(Camera*, float))    \
    X(GetFarClipPlane, "OrvexEngine.Camera::get_farClipPlane()", float (*)(Camera*))                         \
    X(SetFarClipPlane, "OrvexEngine.Camera::set_farClipPlane(System.Single)", void (*)(Camera*, float))      \
    X(SetRenderingPath, "OrvexEngine.Camera::set_renderingPath(OrvexEngine.RenderingPath)",                  \
      void (*)(Camera*, int32_t))                                                                            \
    X(GetOrthographicSize, "OrvexEngine.Camera::get_orthographicSize()", float (*)(Camera*))                 \
    X(SetOrthographicSize, "OrvexEngine.Camera::set_orthographicSize(System.Single)",                        \
      void (*)(Camera*, float))                                                                              \
    X(GetOrthographic, "OrvexEngine.Camera::get_orthographic()", bool (*)(Camera*))                          \
    X(SetOrthographic, "OrvexEngine.Camera::set_orthographic(System.Boolean)", void (*)(Camera*, bool))      \
    X(GetDepth, "OrvexEngine.Camera::get_depth()", float (*)(Camera*))                                       \
    X(GetAspect, "OrvexEngine.Camera::get_aspect()", float (*)(Camera*))                                     \
    X(SetAspect, "OrvexEngine.Camera::set_aspect(System.Single)", void (*)(Camera*, float))                  \
    X(GetCullingMask, "OrvexEngine.Camera::get_cullingMask()", int32_t (*)(Camera*))                         \
    X(SetCullingMask, "OrvexEngine.Camera::set_cullingMask(System.Int32)", void (*)(Camera*, int32_t))       \
    X(GetEventMask, "OrvexEngine.Camera::get_eventMask()", int32_t (*)(Camera*))                             \
    X(InternalGetBackgroundColor, "OrvexEngine.Camera::INTERNAL_get_backgroundColor(OrvexEngine.Color&)",    \
      void (*)(Camera*, Color*))                                                                             \
    X(InternalSetBackgroundColor, "OrvexEngine.Camera::INTERNAL_set_backgroundColor(OrvexEngine.Color&)",    \
      void (*)(Camera*, Color*))                                                                             \
    X(InternalGetPixelRect, "OrvexEngine.Camera::INTERNAL_get_pixelRect(OrvexEngine.Rect&)",                 \
      void (*)(Camera*, Rect*))                                                                              \
    X(GetTargetTexture, "OrvexEngine.Camera::get_targetTexture()", RenderTexture* (*)(Camera*))              \
    X(SetTargetTexture, "OrvexEngine.Camera::set_targetTexture(OrvexEngine.RenderTexture)",                  \
      void (*)(Camera*, RenderTexture*))                                                                     \
    X(GetPixelWidth, "OrvexEngine.Camera::get_pixelWidth()", int32_t (*)(Camera*))                           \
    X(GetPixelHeight, "OrvexEngine.Camera::get_pixelHeight()", int32_t (*)(Camera*))                         \
    X(InternalGetWorldToCameraMatrix,                                                                        \
      "OrvexEngine.Camera::INTERNAL_get_worldToCameraMatrix(OrvexEngine.Matrix4x4&)",                        \
      void (*)(Camera*, Matrix4x4*))                                                                         \
    X(InternalSetWorldToCameraMatrix,                                                                        \
      "OrvexEngine.Camera::INTERNAL_set_worldToCameraMatrix(OrvexEngine.Matrix4x4&)",                        \
      void (*)(Camera*, Matrix4x4*))                                                                         \
    X(InternalGetProjectionMatrix, "OrvexEngine.Camera::INTERNAL_get_projectionMatrix(OrvexEngine.Matrix4x4&)", \
      void (*)(Camera*, Matrix4x4*))                                                                         \
    X(InternalSetProjectionMatrix, "OrvexEngine.Camera::INTERNAL_set_projectionMatrix(OrvexEngine.Matrix4x4&)", \
      void (*)(Camera*, Matrix4x4*))                                                                         \
    X(GetClearFlags, "OrvexEngine.Camera::get_clearFlags()", int32_t (*)(Camera*))                           \
    X(SetClearFlags, "OrvexEngine.Camera::set_clearFlags(OrvexEngine.CameraClearFlags)",                     \
      void (*)(Camera*, int32_t))                                                                            \
    X(GetDepthTextureMode, "OrvexEngine.Camera::get_depthTextureMode()", int32_t (*)(Camera*))               \
    X(SetDepthTextureMode, "OrvexEngine.Camera::set_depthTextureMode(OrvexEngine.DepthTextureMode)",         \
      void (*)(Camera*, int32_t))                                                                            \
    X(InternalCallScreenToViewportPoint,                                                                     \
      "OrvexEngine.Camera::INTERNAL_CALL_ScreenToViewportPoint(OrvexEngine.Camera,OrvexEngine.Vector3&,"     \
      "OrvexEngine.Vector3&)",                                                                               \
      void (*)(Camera*, Vector3*, Vector3*))                                                                 \
    X(InternalCallViewportPointToRay,                                                                        \
      "OrvexEngine.Camera::INTERNAL_CALL_ViewportPointToRay(OrvexEngine.Camera,OrvexEngine.Vector3&,"        \
      "OrvexEngine.Ray&)",                                                                                   \
      void (*)(Camera*, Vector3*, Ray*))                                                                     \
    X(InternalCallScreenPointToRay,                                                                          \
      "OrvexEngine.Camera::INTERNAL_CALL_ScreenPointToRay(OrvexEngine.Camera,OrvexEngine.Vector3&,"          \
      "OrvexEngine.Ray&)",                                                                                   \
      void (*)(Camera*, Vector3*, Ray*))                                                                     \
    X(RenderNow, "OrvexEngine.Camera::Render()", void (*)(Camera*))                                          \
    X(InternalCallCalculateObliqueMatrix,                                                                    \
      "OrvexEngine.Camera::INTERNAL_CALL_CalculateObliqueMatrix(OrvexEngine.Camera,OrvexEngine.Vector4&,"    \
      "OrvexEngine.Matrix4x4&)",                                                                             \
      void (*)(Camera*, Vector4*, Matrix4x4*))                                                               \
    X(InternalCallRaycastTry,                                                                                \
      "OrvexEngine.Camera::INTERNAL_CALL_RaycastTry(OrvexEngine.Camera,OrvexEngine.Ray&,System.Single,"      \
      "System.Int32,OrvexEngine.QueryTriggerInteraction)",                                                   \
      GameObject* (*)(Camera*, Ray*, float, int32_t, int32_t))                                               \
    X(InternalCallRaycastTry2D,                                                                              \
      "OrvexEngine.Camera::INTERNAL_CALL_RaycastTry2D(OrvexEngine.Camera,OrvexEngine.Ray&,System.Single,"    \
      "System.Int32)",                                                                                       \
      GameObject* (*)(Camera*, Ray*, float, int32_t))                                                        \
    X(GetMain, "OrvexEngine.Camera::get_main()", Camera* (*)())                                              \
    X(GetCurrent, "OrvexEngine.Camera::get_current()", Camera* (*)())                                        \
    X(GetAllCamerasCount, "OrvexEngine.Camera::get_allCamerasCount()", int32_t (*)())                        \
    X(GetAllCamerasInto, "OrvexEngine.Camera::GetAllCameras(OrvexEngine.Camera[])", int32_t (*)(QuarnArray*))

namespace
{
// Expands every table row into an accessor named by its first column. Calling the accessor yields
// the function pointer, hence the double parentheses further down: GetFieldOfView() fetches it and
// the following (self) invokes it. The third column has to match the signature text in the second,
// because a mismatch would compile and then pass arguments wrongly. Instance rows such as
// get_fieldOfView() leave the camera out of the text, yet their C++ type still begins with
// Camera*.
ORVEX_CAMERA_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

// The private INTERNAL_ twins: the same slots, called as the internal call is.
void INTERNAL_get_backgroundColor(Camera* self, Color* value) { InternalGetBackgroundColor()(self, value); }
// Setters take their struct by address too. Camera_set_backgroundColor passes the address of its
// own by-value parameter, which is valid only until that function returns.
void INTERNAL_set_backgroundColor(Camera* self, Color* value) { InternalSetBackgroundColor()(self, value); }
// The rectangle has a getter row in the table and no setter row, so it can be read but not
// assigned through these bindings.
void INTERNAL_get_pixelRect(Camera* self, Rect* value) { InternalGetPixelRect()(self, value); }
// The result is written through value, which must point at a whole Matrix4x4. The public getter
// meets this by way of ReadByAddress, which supplies a zeroed local.
void INTERNAL_get_worldToCameraMatrix(Camera* self, Matrix4x4* value) { InternalGetWorldToCameraMatrix()(self, value); }
// The matrix is handed over by pointer, so the call itself copies none of its elements.
void INTERNAL_set_worldToCameraMatrix(Camera* self, Matrix4x4* value) { InternalSetWorldToCameraMatrix()(self, value); }
// Has the same (camera, result pointer) shape as the other INTERNAL_ getters, and ReadByAddress
// depends on that shape to deduce its types.
void INTERNAL_get_projectionMatrix(Camera* self, Matrix4x4* value) { InternalGetProjectionMatrix()(self, value); }
// Counterpart of the getter above, with the pointer now carrying input instead of receiving a
// result.
void INTERNAL_set_projectionMatrix(Camera* self, Matrix4x4* value) { InternalSetProjectionMatrix()(self, value); }
// Position is the input and value the output. They share the type Vector3*, so the compiler would
// not notice if the two were swapped.
void INTERNAL_CALL_ScreenToViewportPoint(Camera* self, Vector3* position, Vector3* value)
{
    InternalCallScreenToViewportPoint()(self, position, value);
}
// The point goes in and a Ray comes out, both by address, while the camera is passed as an
// ordinary pointer.
void INTERNAL_CALL_ViewportPointToRay(Camera* self, Vector3* position, Ray* value)
{
    InternalCallViewportPointToRay()(self, position, value);
}
// Differs from the viewport version only in the slot it calls. The argument types are identical,
// so picking the wrong slot would compile and read the point in the wrong space.
void INTERNAL_CALL_ScreenPointToRay(Camera* self, Vector3* position, Ray* value)
{
    InternalCallScreenPointToRay()(self, position, value);
}
// The plane is a Vector4 read through its pointer, and the resulting matrix is written through the
// last argument.
void INTERNAL_CALL_CalculateObliqueMatrix(Camera* self, Vector4* clipPlane, Matrix4x4* value)
{
    InternalCallCalculateObliqueMatrix()(self, clipPlane, value);
}
// The final integer stands for the QueryTriggerInteraction enum in the signature text. It sits
// next to layerMask and has the same C++ type, so the order of these two needs care.
GameObject* INTERNAL_CALL_RaycastTry(Camera* self, Ray* ray, float distance, int32_t layerMask, int32_t triggers)
{
    return InternalCallRaycastTry()(self, ray, distance, layerMask, triggers);
}
// The 2D call has no trigger argument, so its function type is one parameter shorter than that of
// INTERNAL_CALL_RaycastTry.
GameObject* INTERNAL_CALL_RaycastTry2D(Camera* self, Ray* ray, float distance, int32_t layerMask)
{
    return InternalCallRaycastTry2D()(self, ray, distance, layerMask);
}
} // namespace

// Gives access to the static fields of Camera. The Fire functions go through it each time they
// run, so a callback assigned between two firings is picked up by the next one.
CameraStatics* Camera_Statics()
{
    return ReadyStatics<CameraStatics, Camera>();
}

// Reads the field at the moment of firing and passes it on as it stands, with no null test here.
// The camera argument is the one the callback will be told about.
void Camera_FireOnPreCull(Camera* camera)
{
    FireEngineCallback(Camera_Statics()->onPreCull, camera);
}
// Works like Camera_FireOnPreCull on a separate field, so handlers of one stage are not run by
// another.
void Camera_FireOnPreRender(Camera* camera)
{
    FireEngineCallback(Camera_Statics()->onPreRender, camera);
}
// Uses the third field, onPostRender. The order of the stages is set by whoever calls these
// functions, since nothing here tracks which one ran last.
void Camera_FireOnPostRender(Camera* camera)
{
    FireEngineCallback(Camera_Statics()->onPostRender, camera);
}

// The parameter is unnamed because its value plays no part: the outcome is the same for any
// callback, null included.
void CameraCallback_MarshalToNative(CameraCallback*)
{
    RaiseCannotMarshal("OrvexEngine.Camera");
}

// The scalar wrappers from here on share one pattern: fetch the pointer from the accessor, then
// call it with the camera and any value. They do not check self or keep a copy of the property, so
// each read is a fresh internal call.
float Camera_get_fieldOfView(Camera* self) { return GetFieldOfView()(self); }
// The value is forwarded unchanged, and any limit on it has to come from the callee or the caller.
void Camera_set_fieldOfView(Camera* self, float value) { SetFieldOfView()(self, value); }
float Camera_get_nearClipPlane(Camera* self) { return GetNearClipPlane()(self); }
// The near and far distances are set by independent calls, and neither wrapper compares its value
// with the other distance.
void Camera_set_nearClipPlane(Camera* self, float value) { SetNearClipPlane()(self, value); }
float Camera_get_farClipPlane(Camera* self) { return GetFarClipPlane()(self); }
void Camera_set_farClipPlane(Camera* self, float value) { SetFarClipPlane()(self, value); }
// The enum travels as its 32-bit integer value. The table has no matching getter, so a caller that
// needs the path later must remember it.
void Camera_set_renderingPath(Camera* self, int32_t value) { SetRenderingPath()(self, value); }
float Camera_get_orthographicSize(Camera* self) { return GetOrthographicSize()(self); }
// Sets the size only. Switching the projection mode is a separate call, Camera_set_orthographic.
void Camera_set_orthographicSize(Camera* self, float value) { SetOrthographicSize()(self, value); }
// The C++ bool stands for System.Boolean in the signature text, and the function type must keep it
// rather than widen it to int32_t.
bool Camera_get_orthographic(Camera* self) { return GetOrthographic()(self); }
void Camera_set_orthographic(Camera* self, bool value) { SetOrthographic()(self, value); }
// Depth is read-only in these bindings, with no setter in the table.
float Camera_get_depth(Camera* self) { return GetDepth()(self); }
float Camera_get_aspect(Camera* self) { return GetAspect()(self); }
// Passes the ratio on as given, without relating it to the pixel width and height that other
// wrappers report.
void Camera_set_aspect(Camera* self, float value) { SetAspect()(self, value); }
// The mask is a signed 32-bit value, so one with all bits set reads as -1 and one with bit 31 set
// is negative. Test bits with & and not with a greater-than comparison.
int32_t Camera_get_cullingMask(Camera* self) { return GetCullingMask()(self); }
// Replaces the whole mask. To change one bit, read the mask, modify it and write it back: 5 with
// bit 1 added is 5 | 2 = 7.
void Camera_set_cullingMask(Camera* self, int32_t value) { SetCullingMask()(self, value); }
// The event mask is a separate value from the culling mask and has only a getter here.
int32_t Camera_get_eventMask(Camera* self) { return GetEventMask()(self); }

// ReadByAddress deduces Color and Camera from the function's parameter types, which is why the
// INTERNAL_ getter is passed as a pointer instead of being called here.
Color Camera_get_backgroundColor(Camera* self) { return ReadByAddress(&INTERNAL_get_backgroundColor, self); }
// The address taken is that of the local parameter, so the caller's color is never exposed to the
// internal call.
void Camera_set_backgroundColor(Camera* self, Color value) { INTERNAL_set_backgroundColor(self, &value); }
// The Rect is returned by value, so editing it does not move the camera's rectangle.
Rect Camera_get_pixelRect(Camera* self) { return ReadByAddress(&INTERNAL_get_pixelRect, self); }
RenderTexture* Camera_get_targetTexture(Camera* self) { return GetTargetTexture()(self); }
// The pointer is forwarded without a test, null included.
void Camera_set_targetTexture(Camera* self, RenderTexture* value) { SetTargetTexture()(self, value); }
int32_t Camera_get_pixelWidth(Camera* self) { return GetPixelWidth()(self); }
int32_t Camera_get_pixelHeight(Camera* self) { return GetPixelHeight()(self); }
// Yields a copy of the matrix. A change to it takes effect only when passed back through
// Camera_set_worldToCameraMatrix.
Matrix4x4 Camera_get_worldToCameraMatrix(Camera* self) { return ReadByAddress(&INTERNAL_get_worldToCameraMatrix, self); }
void Camera_set_worldToCameraMatrix(Camera* self, Matrix4x4 value) { INTERNAL_set_worldToCameraMatrix(self, &value); }
// Follows the same copy-out route as the world-to-camera matrix, through its own slot.
Matrix4x4 Camera_get_projectionMatrix(Camera* self) { return ReadByAddress(&INTERNAL_get_projectionMatrix, self); }
void Camera_set_projectionMatrix(Camera* self, Matrix4x4 value) { INTERNAL_set_projectionMatrix(self, &value); }
int32_t Camera_get_clearFlags(Camera* self) { return GetClearFlags()(self); }
// CameraClearFlags is carried as int32_t, matching the table's function type. The integer is not
// checked against the enum's members.
void Camera_set_clearFlags(Camera* self, int32_t value) { SetClearFlags()(self, value); }
int32_t Camera_get_depthTextureMode(Camera* self) { return GetDepthTextureMode()(self); }
// Overwrites the whole value, so a caller that wants to add to the current mode has to read it
// first and combine the two.
void Camera_set_depthTextureMode(Camera* self, int32_t value) { SetDepthTextureMode()(self, value); }

Vector3 Camera_ScreenToViewportPoint(Camera* self, Vector3 position)
{
    // ReadByAddress fits only functions taking a camera and a result pointer. This one has an
    // input vector as well, so the zeroed local is written out by hand.
    Vector3 value{};
    INTERNAL_CALL_ScreenToViewportPoint(self, &position, &value);
    return value;
}
Ray Camera_ViewportPointToRay(Camera* self, Vector3 position)
{
    Ray value{};
    // The address of position refers to this function's own copy, which lives until the return,
    // long enough for the call.
    INTERNAL_CALL_ViewportPointToRay(self, &position, &value);
    return value;
}
Ray Camera_ScreenPointToRay(Camera* self, Vector3 position)
{
    Ray value{};
    // Must stay paired with the screen-space twin, since the viewport twin accepts exactly the
    // same arguments.
    INTERNAL_CALL_ScreenPointToRay(self, &position, &value);
    return value;
}
// The slot is called RenderNow, but it is bound to the managed Camera::Render().
void Camera_Render(Camera* self) { RenderNow()(self); }
Matrix4x4 Camera_CalculateObliqueMatrix(Camera* self, Vector4 clipPlane)
{
    Matrix4x4 value{};
    // The plane goes in by address from the local parameter, and the matrix is returned instead of
    // being applied. Using it as the projection takes a separate call to
    // Camera_set_projectionMatrix.
    INTERNAL_CALL_CalculateObliqueMatrix(self, &clipPlane, &value);
    return value;
}
GameObject* Camera_RaycastTry(Camera* self, Ray ray, float distance, int32_t layerMask)
{
    // Camera hit tests never report triggers' own option: 0 leaves it to the physics default.
    return INTERNAL_CALL_RaycastTry(self, &ray, distance, layerMask, 0);
}
GameObject* Camera_RaycastTry2D(Camera* self, Ray ray, float distance, int32_t layerMask)
{
    // There is no trigger option to fill in, so the arguments map one to one. The ray is a local
    // copy whose address is passed.
    return INTERNAL_CALL_RaycastTry2D(self, &ray, distance, layerMask);
}
// For static members the function type has no camera parameter: the first pair of parentheses
// fetches the pointer and the second calls it with no arguments.
Camera* Camera_get_main() { return GetMain()(); }
Camera* Camera_get_current() { return GetCurrent()(); }
int32_t Camera_get_allCamerasCount() { return GetAllCamerasCount()(); }
// The caller provides the array, and this wrapper neither allocates nor measures it. The count
// comes from a different internal call, Camera_get_allCamerasCount, so a count read earlier may be
// out of date by now.
int32_t Camera_GetAllCameras(QuarnArray* cameras) { return GetAllCamerasInto()(cameras); }

void DeclareCamera(QuarnImage* image)
{
    // The builder is kept in a local because the callback declaration below needs it as an
    // argument before the member chain starts.
    QuarnClassBuilder camera = QuarnDeclareClass<Camera>(image, "OrvexEngine", "Camera");
    camera.Parent(QuarnClassOf<Behaviour>);
    // Declares the callback type with Camera's builder, ahead of the three static fields that hold
    // callbacks of that type.
    DeclareEngineCallback<CameraCallbackTag, Camera*>(image, camera, "OrvexEngine", "CameraCallback");
    // Each managed name is paired by hand with a function, and names that differ only in get/set
    // or pre/post are easy to cross without a compile error. INTERNAL_ functions are registered as
    // private statics taking the camera as an explicit first argument. The two RaycastTry methods
    // get assembly access, and the remaining methods pass no access flag. A new binding needs a
    // table row, a wrapper, a declaration in the header if public, and an entry here.
    camera.StaticField("onPreCull", &CameraStatics::onPreCull)
        .StaticField("onPreRender", &CameraStatics::onPreRender)
        .StaticField("onPostRender", &CameraStatics::onPostRender)
        .StaticMethod("FireOnPostRender", &Camera_FireOnPostRender)
        .StaticMethod("FireOnPreCull", &Camera_FireOnPreCull)
        .StaticMethod("FireOnPreRender", &Camera_FireOnPreRender)
        .Method("get_fieldOfView", &Camera_get_fieldOfView)
        .Method("set_fieldOfView", &Camera_set_fieldOfView)
        .Method("get_nearClipPlane", &Camera_get_nearClipPlane)
        .Method("set_nearClipPlane", &Camera_set_nearClipPlane)
        .Method("get_farClipPlane", &Camera_get_farClipPlane)
        .Method("set_farClipPlane", &Camera_set_farClipPlane)
        .Method("set_renderingPath", &Camera_set_renderingPath)
        .Method("get_orthographicSize", &Camera_get_orthographicSize)
        .Method("set_orthographicSize", &Camera_set_orthographicSize)
        .Method("get_orthographic", &Camera_get_orthographic)
        .Method("set_orthographic", &Camera_set_orthographic)
        .Method("get_depth", &Camera_get_depth)
        .Method("get_aspect", &Camera_get_aspect)
        .Method("set_aspect", &Camera_set_aspect)
        .Method("get_cullingMask", &Camera_get_cullingMask)
        .Method("set_cullingMask", &Camera_set_cullingMask)
        .Method("get_eventMask", &Camera_get_eventMask)
        .Method("get_backgroundColor", &Camera_get_backgroundColor)
        .Method("set_backgroundColor", &Camera_set_backgroundColor)
        .StaticMethod("INTERNAL_get_backgroundColor", &INTERNAL_get_backgroundColor, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_set_backgroundColor", &INTERNAL_set_backgroundColor, kQuarnMethodPrivate)
        .Method("get_pixelRect", &Camera_get_pixelRect)
        .StaticMethod("INTERNAL_get_pixelRect", &INTERNAL_get_pixelRect, kQuarnMethodPrivate)
        .Method("get_targetTexture", &Camera_get_targetTexture)
        .Method("set_targetTexture", &Camera_set_targetTexture)
        .Method("get_pixelWidth", &Camera_get_pixelWidth)
        .Method("get_pixelHeight", &Camera_get_pixelHeight)
        .Method("get_worldToCameraMatrix", &Camera_get_worldToCameraMatrix)
        .Method("set_worldToCameraMatrix", &Camera_set_worldToCameraMatrix)
        .StaticMethod("INTERNAL_get_worldToCameraMatrix", &INTERNAL_get_worldToCameraMatrix, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_set_worldToCameraMatrix", &INTERNAL_set_worldToCameraMatrix, kQuarnMethodPrivate)
        .Method("get_projectionMatrix", &Camera_get_projectionMatrix)
        .Method("set_projectionMatrix", &Camera_set_projectionMatrix)
        .StaticMethod("INTERNAL_get_projectionMatrix", &INTERNAL_get_projectionMatrix, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_set_projectionMatrix", &INTERNAL_set_projectionMatrix, kQuarnMethodPrivate)
        .Method("get_clearFlags", &Camera_get_clearFlags)
        .Method("set_clearFlags", &Camera_set_clearFlags)
        .Method("get_depthTextureMode", &Camera_get_depthTextureMode)
        .Method("set_depthTextureMode", &Camera_set_depthTextureMode)
        .Method("ScreenToViewportPoint", &Camera_ScreenToViewportPoint)
        .StaticMethod("INTERNAL_CALL_ScreenToViewportPoint", &INTERNAL_CALL_ScreenToViewportPoint, kQuarnMethodPrivate)
        .Method("ViewportPointToRay", &Camera_ViewportPointToRay)
        .StaticMethod("INTERNAL_CALL_ViewportPointToRay", &INTERNAL_CALL_ViewportPointToRay, kQuarnMethodPrivate)
        .Method("ScreenPointToRay", &Camera_ScreenPointToRay)
        .StaticMethod("INTERNAL_CALL_ScreenPointToRay", &INTERNAL_CALL_ScreenPointToRay, kQuarnMethodPrivate)
        .Method("Render", &Camera_Render)
        .Method("CalculateObliqueMatrix", &Camera_CalculateObliqueMatrix)
        .StaticMethod("INTERNAL_CALL_CalculateObliqueMatrix", &INTERNAL_CALL_CalculateObliqueMatrix,
                      kQuarnMethodPrivate)
        .Method("RaycastTry", &Camera_RaycastTry, kQuarnMethodAssembly)
        .StaticMethod("INTERNAL_CALL_RaycastTry", &INTERNAL_CALL_RaycastTry, kQuarnMethodPrivate)
        .Method("RaycastTry2D", &Camera_RaycastTry2D, kQuarnMethodAssembly)
        .StaticMethod("INTERNAL_CALL_RaycastTry2D", &INTERNAL_CALL_RaycastTry2D, kQuarnMethodPrivate)
        .StaticMethod("get_main", &Camera_get_main)
        .StaticMethod("get_current", &Camera_get_current)
        .StaticMethod("get_allCamerasCount", &Camera_get_allCamerasCount)
        .StaticMethod("GetAllCameras", &Camera_GetAllCameras);
}
} // namespace OrvexEngine

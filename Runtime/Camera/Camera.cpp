/*
 * Holds a camera's lens, viewport and target settings, derives its matrices on demand and converts
 * points between world, viewport and screen. Setters and transform messages only set stale marks;
 * the matrix getters recompute on the next read, unless an explicit matrix has replaced the
 * derived one. The pixel viewport depends on the target, so changing either refreshes a derived
 * aspect, and a new target also registers the camera again. Render textures are reached through a
 * hook table whose entries may be empty. InitializeClass_Camera connects the class to messages,
 * keywords and the render loop, and CleanupClass_Camera takes the hooks out again.
 */
#include "Runtime/Camera/Camera.h"

#include "Runtime/Camera/CameraRenderLoopHooks.h"
#include "Runtime/Camera/CubemapRendering.h"
#include "Runtime/Camera/Lighting/ShadowMaps.h"

#include <cmath>

#include "Runtime/Camera/CameraSeams.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/DisplayQueries.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/DeferredRenderLoops.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Serialize/FieldRenameTable.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Camera, Behaviour)
ORVEX_IMPLEMENT_SERIALIZE_WITH(Camera)

namespace
{
const ColorRGBAf kDefaultBackground(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f);

// Both stay -1 until InitializeClass_Camera looks them up, and return to -1 in
// CleanupClass_Camera.
int s_HDRKeyword = -1;
int s_ColorSpaceGammaKeyword = -1;

// The rotation and translation of the Transform only, looking down its +Z while camera
// space looks down -Z.
Matrix4x4f ViewFromTransform(const Transform* transform)
{
    Matrix4x4f view;
    // The flip turns a point 5 units ahead of the Transform, at local z 5, into camera z -5.
    // Without a Transform the view is this flip alone.
    view.SetScaling(Vector3f(1.0f, 1.0f, -1.0f));
    if (transform)
        view *= transform->GetWorldToLocalMatrixNoScale();
    return view;
}

// A skewed or off-centre projection: its planes cannot be read back, the camera's are used.
bool HasOffDiagonal3x3(const Matrix4x4f& m)
{
    return m.Get(0, 1) != 0.0f || m.Get(0, 2) != 0.0f || m.Get(1, 0) != 0.0f || m.Get(1, 2) != 0.0f ||
           m.Get(2, 0) != 0.0f || m.Get(2, 1) != 0.0f;
}

// One component of m times the column vector v. Row 3 gives the w that the callers test before
// they divide by it.
float RowDot(const Matrix4x4f& m, int row, const Vector4f& v)
{
    return m.Get(row, 0) * v.x + m.Get(row, 1) * v.y + m.Get(row, 2) * v.z + m.Get(row, 3) * v.w;
}
} // namespace

// The table is made on first use and shared by all cameras. Callers test an entry before calling
// it, so a camera also works while the render texture code has not filled it.
CameraServiceHooks& GetCameraServiceHooks()
{
    static CameraServiceHooks s_Hooks;
    return s_Hooks;
}

Camera::Camera(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_FieldOfView(60.0f), m_ClearFlags(kSkybox), m_BackGroundColor(kDefaultBackground),
      m_NormalizedViewPortRect(0.0f, 0.0f, 1.0f, 1.0f), m_Depth(0.0f), m_OrthographicSize(5.0f),
      m_NearClipPlane(0.3f), m_FarClipPlane(1000.0f), m_RenderingPath(-1), m_Aspect(1.0f), m_Orthographic(false),
      m_HDR(false)
{
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
    // The render loop, the event command buffers and the shadow map cache belong to this camera
    // and are given back in the destructor.
    m_RenderLoop = CreateRenderLoop(*this);
    m_EventCommandBuffers = ORVEX_NEW(RenderEventCommandBuffers, label)(kCameraEventCount);
    m_ShadowMaps = ShadowMapCache::Create();
}

Camera::~Camera()
{
    ShadowMapCache::Destroy(m_ShadowMaps);
    DeleteRenderLoop(m_RenderLoop);
    ORVEX_DELETE(m_EventCommandBuffers, GetMemoryLabel());
}

int Camera::GetHDRKeywordIndex() { return s_HDRKeyword; }
int Camera::GetColorSpaceGammaKeywordIndex() { return s_ColorSpaceGammaKeyword; }

// ---- life cycle ----

void Camera::Reset()
{
    Super::Reset();
    m_ClearFlags = kSkybox;
    m_BackGroundColor = kDefaultBackground;
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_Depth = 0.0f;
    m_NearClipPlane = 0.3f;
    m_FarClipPlane = 1000.0f;
    m_FieldOfView = 60.0f;
    m_OrthographicSize = 5.0f;
    m_Aspect = 1.0f;
    m_RenderingPath = -1;
    m_Orthographic = false;
    m_HDR = false;
    m_OpaqueSortMode = 0;
    m_TransparentSortMode = 0;
    m_TargetDisplay = 0;
    m_TargetEye = 3;
    // The fields above are written without their setters, so the marks are set here. The derived
    // flags are left alone: a matrix that was set explicitly stays in use after a reset.
    m_WorldToCameraStale = m_ProjectionStale = m_WorldToClipStale = true;
}

void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_RenderingPath < -1)
        m_RenderingPath = -1;
    if (m_RenderingPath > 3)
        m_RenderingPath = 3;
    // The near plane is corrected first because the far plane is measured from it: a perspective
    // camera with 0 and 0 ends at 0.01 and 0.02. An orthographic camera may keep a near plane at
    // or behind its position.
    if (!m_Orthographic && m_NearClipPlane < 0.01f)
        m_NearClipPlane = 0.01f;
    if (m_FarClipPlane < m_NearClipPlane + 0.01f)
        m_FarClipPlane = m_NearClipPlane + 0.01f;
}

void Camera::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // With the lowest bit of the mode clear, a registered camera is taken out of the manager and
    // added again, so that the manager sees the loaded values.
    if ((awakeMode & 1) == 0)
        ReRegister();
    // Loading writes the fields directly, so nothing has marked the matrices yet. The derived
    // aspect is then worked out from the loaded viewport and target.
    MarkAllDirty();
    ResetAspectIfDerived();
}

void Camera::AddToManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->AddCamera(*this);
    ResetAspectIfDerived();
    // Starting from the current position keeps the first measured velocity from containing a jump
    // from wherever the camera was last rendered.
    m_PositionAtLastRender = GetPosition();
    m_MeasuredVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    // Display indices start at 0: with one display connected, a camera for display 0 stays on and
    // one for display 1 switches itself off.
    if (m_TargetDisplay >= GetDisplayCount())
        SetEnabled(false);
}

void Camera::RemoveFromManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(*this);
}

void Camera::CleanupBeforeDestroy()
{
    // The base class cleanup comes last, so the buffers, the LOD manager's record and the target
    // texture are dealt with while the camera is still intact.
    m_EventCommandBuffers->RemoveAll();
    if (LODGroupManager* lods = GetLODGroupManager())
        lods->RemoveCamera(this);
    if (RenderTexture* texture = GetTargetTexture())
        if (const auto release = GetCameraServiceHooks().releaseRenderTexture)
            release(*texture);
    EndOfRenderCleanup(nullptr);
    Super::CleanupBeforeDestroy();
}

void Camera::ReRegister()
{
    // A camera outside the manager is left outside, so changing the target of a disabled camera
    // does not register it.
    if (!IsAddedToManager())
        return;
    RenderManager* manager = GetRenderManagerPtr();
    if (!manager)
        return;
    manager->RemoveCamera(*this);
    manager->AddCamera(*this);
}

void Camera::MarkAllDirty()
{
    m_WorldToCameraStale = m_ProjectionStale = m_WorldToClipStale = true;
}

// Reached through the kTransformChanged message. The projection does not depend on the Transform
// and keeps its cached value.
void Camera::OnTransformChanged()
{
    m_WorldToCameraStale = true;
    m_WorldToClipStale = true;
}

// ---- matrices ----

const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    // Both flags are needed: the mark alone may be set by a moving Transform while an explicit
    // matrix is in use, and that matrix must not be overwritten. The cache is filled inside a
    // const getter, so even a read can write to the camera.
    if (m_WorldToCameraStale && m_WorldToCameraIsDerived)
    {
        const GameObject* gameObject = GetGameObjectPtr();
        m_WorldToCameraMatrix = ViewFromTransform(gameObject ? gameObject->GetTransformPtr() : nullptr);
        m_WorldToCameraStale = false;
    }
    return m_WorldToCameraMatrix;
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCameraIsDerived = false;
    m_WorldToCameraMatrix = matrix;
    // Only the combined matrix needs a mark; the view's own mark is ignored while the matrix is
    // not derived.
    m_WorldToClipStale = true;
}

void Camera::ResetWorldToCameraMatrix()
{
    // The old explicit matrix stays in the cache until the next read replaces it, which the marks
    // make sure of.
    m_WorldToCameraIsDerived = true;
    m_WorldToCameraStale = m_WorldToClipStale = true;
}

void Camera::BuildDerivedProjection(Matrix4x4f& out, float zNear, float zFar) const
{
    // The orthographic size is half the visible height: size 5 with aspect 2 spans -10 to 10
    // across and -5 to 5 up.
    if (m_Orthographic)
        out.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize,
                     m_OrthographicSize, zNear, zFar);
    else
        out.SetPerspective(GetFov(), GetAspect(), zNear, zFar);
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_ProjectionStale && m_ProjectionIsDerived)
    {
        BuildDerivedProjection(m_ProjectionMatrix, m_NearClipPlane, m_FarClipPlane);
        m_ProjectionStale = false;
    }
    return m_ProjectionMatrix;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionIsDerived = false;
    m_ProjectionMatrix = matrix;
    m_WorldToClipStale = true;
    // Zeros in the x and y entries of the third row mean that the depth planes are not tilted, so
    // the matrix also serves as the non-oblique one. A tilted matrix leaves the earlier
    // non-oblique projection in place for the callers that need it.
    if (matrix.Get(2, 0) == 0.0f && matrix.Get(2, 1) == 0.0f)
    {
        m_NonObliqueProjectionMatrix = matrix;
        m_NonObliqueIsDerived = false;
    }
}

void Camera::ResetProjectionMatrix()
{
    m_ProjectionIsDerived = m_NonObliqueIsDerived = true;
    m_ProjectionStale = m_NonObliqueStale = m_WorldToClipStale = true;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    if (m_WorldToClipStale)
    {
        // The view stands on the right because points are column vectors: it is applied first,
        // then the projection. The two getters bring their own caches up to date on the way.
        m_WorldToClipMatrix = GetProjectionMatrix() * GetWorldToCameraMatrix();
        m_WorldToClipStale = false;
    }
    return m_WorldToClipMatrix;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f out;
    // Inverts the view in use, so an explicit view matrix is respected as well. The result is not
    // cached, and each call pays for the inversion.
    InvertGeneralMatrix4x4(GetWorldToCameraMatrix(), out);
    return out;
}

// Always built from the lens settings and the given planes, even while an explicit projection is
// set.
void Camera::CalculateProjectionMatrix(Matrix4x4f& out, float zNear, float zFar) const
{
    BuildDerivedProjection(out, zNear, zFar);
}

const Matrix4x4f& Camera::GetNonObliqueProjectionMatrix() const
{
    if (m_NonObliqueIsDerived && m_NonObliqueStale)
    {
        BuildDerivedProjection(m_NonObliqueProjectionMatrix, m_NearClipPlane, m_FarClipPlane);
        m_NonObliqueStale = false;
    }
    return m_NonObliqueProjectionMatrix;
}

void Camera::GetNonObliqueProjectionMatrix(Matrix4x4f& out, float zNear) const
{
    if (m_NonObliqueIsDerived)
    {
        // Called to bring the cached matrix up to date; its result is not used, since the
        // requested near plane differs.
        GetNonObliqueProjectionMatrix();
        BuildDerivedProjection(out, zNear, m_FarClipPlane);
        return;
    }
    // Recover the explicit frustum at the camera's near plane, then move it to the new one.
    const Matrix4x4f& m = m_NonObliqueProjectionMatrix;
    const float n = m_NearClipPlane;
    // Undoes the frustum formula, in which entry (0,0) is 2n / width and (0,2) is (right + left) /
    // width. With n = 1 and entries 1 and 0.5 the width is 2, right is 1.5 and left is -0.5.
    const float width = 2.0f * n / m.Get(0, 0);
    const float height = 2.0f * n / m.Get(1, 1);
    const float right = width * (m.Get(0, 2) + 1.0f) * 0.5f;
    const float left = right - width;
    const float top = height * (m.Get(1, 2) + 1.0f) * 0.5f;
    const float bottom = top - height;
    // The sides of a frustum grow in proportion to the distance, so moving the near plane from 1
    // to 2 doubles all four.
    const float s = zNear / n;
    out.SetFrustum(left * s, right * s, top * s, bottom * s, zNear, m_FarClipPlane);
}

float Camera::GetProjectionNear() const
{
    if (m_ProjectionIsDerived)
        return m_NearClipPlane;
    const Matrix4x4f& m = m_ProjectionMatrix;
    if (HasOffDiagonal3x3(m))
        return m_NearClipPlane;
    // The near plane is the sum of the last two rows, and its offset divided by the normal's
    // length is the distance. For near 1 and far 3 the rows hold (-2, -3) and (-1, 0) in z and w:
    // the sum is (-3, -3), which gives 1.
    const Vector3f normal(m.Get(3, 0) + m.Get(2, 0), m.Get(3, 1) + m.Get(2, 1), m.Get(3, 2) + m.Get(2, 2));
    return -(m.Get(3, 3) + m.Get(2, 3)) / Magnitude(normal);
}

float Camera::GetProjectionFar() const
{
    if (m_ProjectionIsDerived)
        return m_FarClipPlane;
    const Matrix4x4f& m = m_ProjectionMatrix;
    if (HasOffDiagonal3x3(m))
        return m_FarClipPlane;
    // The far plane is the difference of the same rows: (-1, 0) minus (-2, -3) is (1, 3), which
    // gives 3.
    const Vector3f normal(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2));
    return (m.Get(3, 3) - m.Get(2, 3)) / Magnitude(normal);
}

void Camera::SaveMatrices(MatrixState& out) const
{
    // Copies the caches as they are, without bringing them up to date. A derived matrix may
    // therefore be saved stale, which RestoreMatrices makes good.
    out.worldToCamera = m_WorldToCameraMatrix;
    out.projection = m_ProjectionMatrix;
    out.nonOblique = m_NonObliqueProjectionMatrix;
    out.worldToCameraIsDerived = m_WorldToCameraIsDerived;
    out.projectionIsDerived = m_ProjectionIsDerived;
    out.nonObliqueIsDerived = m_NonObliqueIsDerived;
}

void Camera::RestoreMatrices(const MatrixState& in)
{
    m_WorldToCameraMatrix = in.worldToCamera;
    m_ProjectionMatrix = in.projection;
    m_NonObliqueProjectionMatrix = in.nonOblique;
    m_WorldToCameraIsDerived = in.worldToCameraIsDerived;
    m_ProjectionIsDerived = in.projectionIsDerived;
    m_NonObliqueIsDerived = in.nonObliqueIsDerived;
    // Marks everything, because the state does not say which matrices were current. Derived ones
    // are computed again on the next read, while explicit ones ignore their marks and keep the
    // restored values.
    m_WorldToCameraStale = m_ProjectionStale = m_WorldToClipStale = m_NonObliqueStale = true;
}

void Camera::SetFov(float fov)
{
    m_FieldOfView = fov;
    m_FovIsDerived = false;
    m_ProjectionStale = m_WorldToClipStale = true;
}

void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    // From here on a change of viewport or target no longer touches the aspect, until ResetAspect
    // makes it derived again.
    m_AspectIsDerived = false;
    m_ProjectionStale = m_WorldToClipStale = true;
}

void Camera::ResetAspect()
{
    const Rectf r = GetScreenViewportRect();
    // A viewport of 800 by 400 gives 2. One without height gives 1 instead of a division by zero.
    m_Aspect = r.height == 0.0f ? 1.0f : r.width / r.height;
    m_AspectIsDerived = true;
    m_ProjectionStale = m_WorldToClipStale = true;
}

void Camera::ResetAspectIfDerived()
{
    if (m_AspectIsDerived)
        ResetAspect();
}

void Camera::SetNear(float value)
{
    m_NearClipPlane = value;
    m_ProjectionStale = m_WorldToClipStale = true;
}

void Camera::SetFar(float value)
{
    m_FarClipPlane = value;
    m_ProjectionStale = m_WorldToClipStale = true;
}

void Camera::SetOrthographicSize(float value)
{
    m_OrthographicSize = value;
    m_ProjectionStale = m_WorldToClipStale = true;
}

void Camera::SetOrthographic(bool value)
{
    m_Orthographic = value;
    m_ProjectionStale = m_WorldToClipStale = true;
}

float Camera::GetShadowDistance() const
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Shadows never reach past the far plane; without quality settings the far plane alone is the
    // limit.
    return quality ? std::fmin(m_FarClipPlane, quality->GetShadowDistance()) : m_FarClipPlane;
}

void Camera::ClearIntermediateRenderers()
{
    m_CameraDrawQueue.Clear(0);
}

// ---- rectangles ----

void Camera::TargetSize(float& width, float& height) const
{
    const CameraServiceHooks& hooks = GetCameraServiceHooks();
    // The sources are tried from the most specific to the most general: the target texture, a
    // surface set directly, another display, then the screen. The first one that has a size ends
    // the search.
    if (const RenderTexture* texture = GetTargetTexture(); texture && hooks.renderTextureSize)
    {
        int w = 0, h = 0;
        hooks.renderTextureSize(*texture, w, h);
        width = float(w);
        height = float(h);
        return;
    }
    // A back buffer surface is passed over, so its size comes from the display or screen queries
    // below.
    if (const RenderSurfaceBase* surface = m_TargetSurfaces[0]; surface && !surface->backBuffer)
    {
        width = float(surface->width);
        height = float(surface->height);
        return;
    }
    int w = 0, h = 0;
    // Display 0 is left to the screen manager, and so is another display whose size cannot be
    // read.
    if (m_TargetDisplay != 0 && GetDisplayRenderingSize(m_TargetDisplay, w, h))
    {
        width = float(w);
        height = float(h);
        return;
    }
    const ScreenManager* screen = GetScreenManagerPtr();
    width = screen ? float(screen->GetWidth()) : 0.0f;
    height = screen ? float(screen->GetHeight()) : 0.0f;
}

Rectf Camera::GetScreenViewportRect() const
{
    float width = 0.0f, height = 0.0f;
    TargetSize(width, height);
    const Rectf& v = m_NormalizedViewPortRect;
    const Rectf r(v.x * width, v.y * height, v.width * width, v.height * height);
    Rectf out;
    // The rectangle is cut to the target. On an 800 wide target, x = -0.25 with width 1 runs from
    // -200 to 600, so x becomes 0 and the width 600. A viewport wholly outside ends with a size of
    // 0, not a negative one.
    out.x = std::fmax(r.x, 0.0f);
    out.y = std::fmax(r.y, 0.0f);
    out.width = std::fmax(0.0f, std::fmin(r.x + r.width, width) - out.x);
    out.height = std::fmax(0.0f, std::fmin(r.y + r.height, height) - out.y);
    return out;
}

RectInt Camera::GetScreenViewportRectInt() const
{
    return RectfToRectInt(GetScreenViewportRect());
}

int Camera::GetPixelWidth() const { return GetScreenViewportRectInt().width; }
int Camera::GetPixelHeight() const { return GetScreenViewportRectInt().height; }

Rectf Camera::GetRenderRectangle() const
{
    const CameraServiceHooks& hooks = GetCameraServiceHooks();
    // While the camera draws into a texture other than its own target, the whole of that texture
    // is used, starting at 0, and the viewport plays no part.
    if (m_ActiveTarget && m_ActiveTarget != GetTargetTexture() && hooks.renderTextureSize)
    {
        int w = 0, h = 0;
        hooks.renderTextureSize(*m_ActiveTarget, w, h);
        return Rectf(0.0f, 0.0f, float(w), float(h));
    }
    return GetScreenViewportRect();
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    // The pixel rectangle has changed its shape, so a derived aspect must follow; one set by
    // SetAspect stays.
    ResetAspectIfDerived();
}

bool Camera::IsValidToRender() const
{
    // Written so that a NaN anywhere fails a comparison and the camera is left out.
    const Rectf& v = m_NormalizedViewPortRect;
    if (!(v.width > 1e-5f) || !(v.height > 1e-5f))
        return false;
    // The viewport has to overlap the unit square: x = -0.5 with width 1 passes, x = -1 with width
    // 1 does not.
    if (!(v.x < 1.0f) || !(v.x + v.width > 0.0f) || !(v.y < 1.0f) || !(v.y + v.height > 0.0f))
        return false;
    if (!(m_FarClipPlane > m_NearClipPlane) || !std::isfinite(m_NearClipPlane) || !std::isfinite(m_FarClipPlane))
        return false;
    // An orthographic camera may have a near plane of 0 or less. A perspective one needs a
    // positive near plane and a field of view that is not zero; negative sizes and angles pass,
    // since only their magnitude is tested.
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 1e-6f && std::isfinite(m_OrthographicSize);
    return m_NearClipPlane > 0.0f && std::fabs(m_FieldOfView) >= 1e-6f && std::isfinite(m_FieldOfView);
}

// ---- conversions ----

Vector3f Camera::GetPosition() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject ? gameObject->GetTransformPtr() : nullptr;
    return transform ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

bool Camera::ProjectWorldToScreen(const Vector3f& p, Vector3f& screen) const
{
    const RectInt r = GetScreenViewportRectInt();
    const Matrix4x4f& m = GetWorldToClipMatrix();
    const Vector4f p4(p.x, p.y, p.z, 1.0f);
    const float w = RowDot(m, 3, p4);
    // A point in the plane through the eye has a w of 0 and no place on the screen, so the
    // division is avoided and the caller gets zeros.
    if (std::fabs(w) <= 1e-7f)
    {
        screen = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    const Matrix4x4f c = GetCameraToWorldMatrix();
    const Vector3f position = c.GetPosition();
    const Vector3f forward = -c.GetAxisZ();
    // Maps -1..1 onto the viewport: in one 800 pixels wide and starting at 100, a value of 0 lands
    // on 100 + 400 = 500.
    screen.x = float(r.x) + (RowDot(m, 0, p4) / w + 1.0f) * float(r.width) * 0.5f;
    screen.y = float(r.y) + (RowDot(m, 1, p4) / w + 1.0f) * float(r.height) * 0.5f;
    // The z of a screen point is the distance along the viewing direction in world units, not a
    // depth buffer value. It is negative behind the camera, and UnprojectScreenToWorld expects the
    // same measure.
    screen.z = Dot(p - position, forward);
    return true;
}

Vector3f Camera::WorldToScreenPoint(const Vector3f& world) const
{
    Vector3f screen;
    // The result flag is dropped: a point that cannot be projected comes back as zeros.
    ProjectWorldToScreen(world, screen);
    return screen;
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& world) const
{
    return ScreenToViewportPoint(WorldToScreenPoint(world));
}

bool Camera::UnprojectScreenToWorld(const Vector3f& s, Vector3f& world) const
{
    // Set first, so that each failing return leaves zeros behind for callers that ignore the
    // result.
    world = Vector3f(0.0f, 0.0f, 0.0f);
    const RectInt r = GetScreenViewportRectInt();
    Matrix4x4f inverse;
    InvertGeneralMatrix4x4(GetWorldToClipMatrix(), inverse);
    // The depth of 0.95 is only a helper that yields some point p on the line through the pixel.
    // The requested distance s.z is applied at the end.
    const Vector4f ndc((s.x - float(r.x)) * 2.0f / float(r.width) - 1.0f,
                       (s.y - float(r.y)) * 2.0f / float(r.height) - 1.0f, 0.95f, 1.0f);
    const float qw = RowDot(inverse, 3, ndc);
    // Written with a negated comparison so that a NaN, as from a viewport of zero width, also
    // counts as a failure.
    if (!(std::fabs(qw) > 1e-7f))
        return false;
    const Vector3f p(RowDot(inverse, 0, ndc) / qw, RowDot(inverse, 1, ndc) / qw, RowDot(inverse, 2, ndc) / qw);
    const Matrix4x4f c = GetCameraToWorldMatrix();
    const Vector3f position = c.GetPosition();
    const Vector3f forward = -c.GetAxisZ();
    const float d = Dot(p - position, forward);
    if (!(std::fabs(d) >= 1e-6f))
        return false;
    // An inverse with the last row 0, 0, 0, 1 does not divide by depth, which marks a parallel
    // projection. The matrix is asked instead of m_Orthographic because an explicit projection may
    // disagree with that setting.
    const bool orthographic = inverse.Get(3, 0) == 0.0f && inverse.Get(3, 1) == 0.0f && inverse.Get(3, 2) == 0.0f &&
                              inverse.Get(3, 3) == 1.0f;
    // In a parallel view p slides along the viewing direction. In a perspective view it moves on
    // the line from the eye: with d = 10 and s.z = 5 the result is halfway to p.
    world = orthographic ? p - forward * (d - s.z) : position + (p - position) * (s.z / d);
    return true;
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& screen) const
{
    Vector3f world;
    UnprojectScreenToWorld(screen, world);
    return world;
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& v) const
{
    return ScreenToWorldPoint(ViewportToScreenPoint(v));
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& s) const
{
    const Rectf r = GetScreenViewportRect();
    return Vector3f((s.x - r.x) / r.width, (s.y - r.y) / r.height, s.z);
}

Vector3f Camera::ViewportToScreenPoint(const Vector3f& v) const
{
    const Rectf r = GetScreenViewportRect();
    return Vector3f(r.x + v.x * r.width, r.y + v.y * r.height, v.z);
}

Ray Camera::ScreenPointToRay(const Vector2f& s) const
{
    // When the pixel cannot be turned into a point, the ray starts at the camera and points along
    // world +Z, so callers still get a direction of length 1.
    const Ray failed(GetPosition(), Vector3f(0.0f, 0.0f, 1.0f));
    Vector3f p0;
    if (!UnprojectScreenToWorld(Vector3f(s.x, s.y, m_NearClipPlane), p0))
        return failed;
    // Parallel rays share the viewing direction, so one point on the near plane is enough.
    if (m_Orthographic)
        return Ray(p0, Normalize(-GetCameraToWorldMatrix().GetAxisZ()));
    Vector3f p1;
    // A second point 1000 units deeper on the same pixel gives the direction. The ray itself
    // starts on the near plane, not at the eye.
    if (!UnprojectScreenToWorld(Vector3f(s.x, s.y, m_NearClipPlane + 1000.0f), p1))
        return failed;
    return Ray(p0, Normalize(p1 - p0));
}

Ray Camera::ViewportPointToRay(const Vector2f& v) const
{
    const Vector3f s = ViewportToScreenPoint(Vector3f(v.x, v.y, 0.0f));
    return ScreenPointToRay(Vector2f(s.x, s.y));
}

Vector3f Camera::ViewportToCameraXY(const Vector3f& v) const
{
    const Vector4f clip(2.0f * v.x - 1.0f, 2.0f * v.y - 1.0f, 2.0f * (v.z - m_NearClipPlane) / m_FarClipPlane - 1.0f,
                        1.0f);
    Matrix4x4f inverse;
    InvertGeneralMatrix4x4(GetProjectionMatrix(), inverse);
    const float e = RowDot(inverse, 3, clip);
    // Without a usable divisor the point is placed on the camera's axis, and the given depth is
    // returned as it came.
    if (!(std::fabs(e) > 1e-7f))
        return Vector3f(0.0f, 0.0f, v.z);
    return Vector3f(RowDot(inverse, 0, clip) / e, RowDot(inverse, 1, clip) / e, v.z);
}

float Camera::GetFarPlaneWorldWidth() const
{
    const Rectf r = GetScreenViewportRect();
    // The two lower corners of the viewport are placed at the far distance and their gap is
    // measured, so the result follows the projection in use.
    const Vector3f a = ScreenToWorldPoint(Vector3f(r.x, r.y, m_FarClipPlane));
    const Vector3f b = ScreenToWorldPoint(Vector3f(r.x + r.width, r.y, m_FarClipPlane));
    return Magnitude(a - b);
}

// ---- render targets ----

RenderTexture* Camera::GetTargetTexture() const
{
    const auto resolve = GetCameraServiceHooks().renderTextureFromInstanceID;
    // The target is stored as an instance ID and looked up on each call. An ID of 0 or an unset
    // hook means that there is no target texture.
    return m_TargetTexture.instanceID && resolve ? resolve(m_TargetTexture.instanceID) : nullptr;
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    const CameraServiceHooks& hooks = GetCameraServiceHooks();
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    if (texture)
    {
        color = hooks.renderTextureColorSurface ? hooks.renderTextureColorSurface(*texture) : nullptr;
        depth = hooks.renderTextureDepthSurface ? hooks.renderTextureDepthSurface(*texture) : nullptr;
    }
    else if (GfxDevice* device = GetGfxDeviceUnchecked())
    {
        // Without a texture the camera draws to the back buffer. With no device either, both
        // surfaces stay null and the call still goes through with a count of 1.
        color = device->GetBackBufferColorSurface();
        depth = device->GetBackBufferDepthSurface();
    }
    RenderTexture* owner = texture;
    // color and owner are single locals passed as arrays of one, which works because the callee
    // copies the entries.
    SetTargetSurfaces(texture, 1, &color, depth, &owner);
}

void Camera::SetTargetSurfaces(RenderTexture* texture, int count, RenderSurfaceBase* const* colorSurfaces,
                               RenderSurfaceBase* depthSurface, RenderTexture* const* owners)
{
    if (count < 0)
        count = 0;
    if (count > kMaxTargetSurfaces)
        count = kMaxTargetSurfaces;
    // Setting the same texture again is ignored. When there is none before and after, the surfaces
    // still have to be compared, since two targets without a texture can differ in them alone.
    if (texture == GetTargetTexture())
    {
        if (texture)
            return;
        bool same = count == m_TargetSurfaceCount && depthSurface == m_TargetDepth;
        for (int i = 0; same && i < count; i++)
            same = colorSurfaces[i] == m_TargetSurfaces[i];
        if (same)
            return;
    }
    const auto instanceID = GetCameraServiceHooks().renderTextureInstanceID;
    m_TargetTexture.instanceID = texture && instanceID ? instanceID(*texture) : 0;
    for (int i = 0; i < kMaxTargetSurfaces; i++)
    {
        // Slots past the count are cleared, so no pointer of an earlier, larger set remains.
        m_TargetSurfaces[i] = i < count ? colorSurfaces[i] : nullptr;
        m_TargetSurfaceOwners[i] = i < count && owners ? owners[i] : nullptr;
    }
    m_TargetSurfaceCount = count;
    m_TargetDepth = depthSurface;
    // Must follow the assignments above, because the aspect comes from the size of the new target.
    ResetAspectIfDerived();
    ReRegister();
}

void Camera::OnRenderTextureReleased(RenderSurfaceBase* surface, RenderTexture* texture)
{
    const RenderTexture* target = GetTargetTexture();
    const bool isTarget = texture && texture == target;
    const auto persistent = GetCameraServiceHooks().renderTextureIsPersistent;
    if (isTarget && persistent && persistent(*texture))
    {
        // An asset keeps being the target; only its surfaces are gone until it is made again.
        m_TargetSurfaces[0] = nullptr;
        m_TargetDepth = nullptr;
        m_TargetSurfaceCount = 1;
        return;
    }
    // Reached for a texture that is not persistent, or for a surface in use that was set directly.
    // The camera falls back to the back buffer, so it holds no pointer to what is being released,
    // and the error names the camera.
    if (isTarget || (surface && (surface == m_TargetSurfaces[0] || surface == m_TargetDepth)))
    {
        SetTargetTexture(nullptr);
        ErrorStringObject("Releasing render texture that is set as Camera.targetTexture!", this);
    }
}

// ---- registration ----

namespace
{
void CameraTransformChanged(Object* receiver, int, MessageData&)
{
    // The cast relies on the handler being registered for the Camera class only.
    static_cast<Camera*>(receiver)->OnTransformChanged();
}

// The property names the camera's textures are bound under; queued until the name table
// starts when the class initialises first.
FastPropertyName s_CameraPropertyNames[5];
} // namespace

void SetRenderLoopCameraHooks(bool set)
{
    RenderLoopCameraHooks& hooks = GetRenderLoopCameraHooks();
    // The plus sign turns the lambda into a plain function pointer, which gives both sides of the
    // conditional a common type. Setting and clearing share these lines, so an entry added here is
    // also cleared at cleanup.
    hooks.applyToDevice =
        set ? +[](Camera& c, uint32_t flags) { c.ApplyToDevice(GetSharedPassContext(), flags); } : nullptr;
    hooks.clearTarget = set ? +[](Camera& c, bool colorOnly) { c.ClearTarget(colorOnly); } : nullptr;
    hooks.drawSkyboxIfNeeded = set ? +[](Camera& c) { c.DrawSkyboxIfNeeded(); } : nullptr;
    hooks.needsIntermediateRenderTarget =
        set ? +[](const Camera& c) { return c.NeedsIntermediateRenderTarget(); } : nullptr;
    hooks.rendersDirectlyToTarget =
        set ? +[](const Camera& c, bool needsIntermediate) { return c.RendersDirectlyToTarget(needsIntermediate); }
            : nullptr;
}

void InitializeClass_Camera()
{
    RegisterMessageHandler(ClassID(Camera), kTransformChanged, CameraTransformChanged, 0);
    // Lets data saved under the old field name load into the present one.
    RegisterFieldRename("Camera", "is ortho graphic", "orthographic");
    // The keyword table has to be ready before the first index is looked up.
    InitializeShaderKeywords();
    GetShaderKeywordIndex("SOFTPARTICLES_ON");
    s_HDRKeyword = GetShaderKeywordIndex("ORVEX_HDR_ON");
    s_ColorSpaceGammaKeyword = GetShaderKeywordIndex("ORVEX_COLORSPACE_GAMMA");
    static const char* const kNames[] = {"_CameraDepthTexture", "_CameraDepthNormalsTexture",
                                         "_LastCameraDepthTexture", "_LastCameraDepthNormalsTexture", "_Reflection"};
    // The order of kNames fixes the index of each name in s_CameraPropertyNames, so both lists
    // have to keep the same length and order.
    for (int i = 0; i < 5; ++i)
        s_CameraPropertyNames[i].Init(kNames[i]);
    SetRenderLoopCameraHooks(true);
    MonoBehaviourModuleHooks& behaviours = GetMonoBehaviourModuleHooks();
    // These hooks let the script module add filters without knowing the Camera class. The casts
    // hold only if the component passed in is a camera.
    behaviours.addImageFilter = [](Component& camera, const ImageFilter& filter) {
        static_cast<Camera&>(camera).AddImageFilter(filter);
    };
    behaviours.removeImageFilter = [](Component& camera, const ImageFilter& filter) {
        static_cast<Camera&>(camera).RemoveImageFilter(filter);
    };
}

void CleanupClass_Camera()
{
    // Clears the hooks first, so that neither the render loop nor the scripts can call into the
    // class after it has been taken down.
    SetRenderLoopCameraHooks(false);
    GetMonoBehaviourModuleHooks().addImageFilter = nullptr;
    GetMonoBehaviourModuleHooks().removeImageFilter = nullptr;
    ImageFilters::ForgetBlitCopyMaterial();
    ForgetCubeFilterMaterials();
    ForgetDeferredLoopMaterials();
    s_HDRKeyword = s_ColorSpaceGammaKeyword = -1;
}

#pragma once
// Camera: the component through which the game sees its world. It keeps the view settings
// saved with a level, derives the matrices and the pixel rectangle that culling and drawing
// use, converts points between screen, viewport and world space, and registers with the
// render manager while it is enabled and active.
//
// Index of this file
//   1. Serialized value helpers (BitField, the render-texture reference)
//   2. Rendering records (render flags, rendering params, the saved surrounding state)
//   3. Camera
//   4. Registration
#include <cstdint>

#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/RenderEventCommandBuffers.h"
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SerializeTypeName.h"

class RenderTexture;
class ShadowMapCache;
class Plane;
struct CameraCullingParameters;
struct CullResults;
struct SceneCullingParameters;
class RenderLoop;
class Shader;
class Camera;
struct ShaderPassContext;
struct ImageFilter;
namespace Orvex
{
class Material;
}
using Orvex::Material;
class Texture;
class AABB;
struct SceneNode;
struct IndexList;
/// Filters a culling block's visible list further in place (CullingParameters.h).
typedef void (*CustomCullCallback)(const SceneNode* nodes, const AABB* bounds, IndexList& list, void* userData);

// ---------------------------------------------------------------------------------------
// 1. Serialized value helpers

/// A layer mask: "BitField" version 2 with one "m_Bits". Data of version 1 that has bit 5
/// set gets bits 16 to 31 as well (layers added since).
struct BitField
{
    uint32_t m_Bits = 0;

    static const char* GetTypeString() { return "BitField"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

/// "Rectf" version 2: "x", "y", "width", "height".
template <>
struct SerializeTraits<Rectf>
{
    template <class TransferFunction> static void Transfer(Rectf& r, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(r.x, "x");
        transfer.Transfer(r.y, "y");
        transfer.Transfer(r.width, "width");
        transfer.Transfer(r.height, "height");
    }
};

template <> struct SerializeTypeName<Rectf> { static const char* Get() { return "Rectf"; } };

/// "PPtr<RenderTexture>" by instance ID.
struct RenderTextureReference
{
    int instanceID = 0;
    static const char* GetTypeString() { return "PPtr<RenderTexture>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// ---------------------------------------------------------------------------------------
// 2. Rendering records

/// Bits of the flags handed to Camera::Render, ApplyToDevice and RunRenderLoop.
enum CameraRenderFlags : uint32_t
{
    kRenderFlagEvenWhenDisabled = 0x01,    ///< flares, callbacks, filters, GUI and event 20 of a disabled camera
    kRenderFlagSetTarget = 0x02,           ///< target and viewport too, not only matrices and values
    kRenderFlagPrepareImageFilters = 0x04, ///< Render always adds it
    kRenderFlagStandalone = 0x08,          ///< no save and restore of the surrounding state
    kRenderFlagFinalTarget = 0x10,         ///< the filter chain's final target, not its first intermediate
    kRenderFlagNoScriptCallbacks = 0x20,   ///< no OnPreRender, OnPostRender or GUI layer (replacement)
    kRenderFlagKeepIntermediates = 0x40,   ///< first eye of a stereo pair
    kRenderFlagDontCopyTarget = 0x80,      ///< no target copy into the intermediate for clear flags 3 and 4
};

struct CameraRenderingParams
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f position;
};

/// A custom render in place of the render loop's own (tests, special renders).
typedef void (*CameraRenderFunction)(Camera& camera, RenderLoop& loop, CullResults& results, uint32_t flags);

/// What a standalone render changes around it: viewport, current camera, active texture,
/// sRGB writes, the device matrices and the two camera-texture bindings of the context.
struct CameraRenderOldState
{
    RectInt viewport;
    int cameraInstanceID = 0;
    int activeTextureInstanceID = 0;
    bool sRGBWrite = false;
    Matrix4x4f world, view, projection;
    struct Binding
    {
        bool present = false;
        int32_t textureID = 0;
        int32_t dimension = 0;
    };
    Binding depthTexture, depthNormalsTexture;

    void Save(ShaderPassContext& context);
    void Restore(ShaderPassContext& context);
};

// ---------------------------------------------------------------------------------------
// 3. Camera

class Camera : public Behaviour
{
    ORVEX_DECLARE_OBJECT_CLASS(Camera, Behaviour)

    enum
    {
        kCameraEventCount = 23,
        kMaxTargetSurfaces = kMaxSupportedRenderTargets,
    };
    enum ClearFlags : uint32_t
    {
        kSkybox = 1,
        kSolidColor = 2,
        kDepthOnly = 3,
        kDontClear = 4,
    };

    Camera(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Camera() override;

    // ---- Object and Behaviour slots ----
    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    // ---- matrices ----
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    const Matrix4x4f& GetProjectionMatrix() const;
    /// Explicit from now on; a matrix without an oblique near plane (m20 = m21 = 0) also
    /// becomes the non-oblique projection.
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    const Matrix4x4f& GetWorldToClipMatrix() const;
    Matrix4x4f GetCameraToWorldMatrix() const;
    float GetProjectionNear() const;
    float GetProjectionFar() const;
    /// The derived form for other planes (shadow code).
    void CalculateProjectionMatrix(Matrix4x4f& out, float zNear, float zFar) const;
    /// The non-oblique projection rebuilt with another near plane.
    void GetNonObliqueProjectionMatrix(Matrix4x4f& out, float zNear) const;
    const Matrix4x4f& GetNonObliqueProjectionMatrix() const;

    struct MatrixState
    {
        Matrix4x4f worldToCamera, projection, nonOblique;
        bool worldToCameraIsDerived, projectionIsDerived, nonObliqueIsDerived;
    };
    void SaveMatrices(MatrixState& out) const;
    void RestoreMatrices(const MatrixState& in);

    float GetFov() const { return m_FieldOfView; }
    void SetFov(float fov);
    float GetAspect() const { return m_Aspect; }
    void SetAspect(float aspect);
    /// Width / height of the unrounded pixel rectangle (1 for height 0); aspect is derived again.
    void ResetAspect();

    // ---- rectangles ----
    Rectf GetScreenViewportRect() const;
    RectInt GetScreenViewportRectInt() const;
    int GetPixelWidth() const;
    int GetPixelHeight() const;
    Rectf GetRenderRectangle() const;
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    bool IsValidToRender() const;

    // ---- conversions; false on a degenerate point, the result then (0, 0, 0) ----
    bool ProjectWorldToScreen(const Vector3f& world, Vector3f& screen) const;
    Vector3f WorldToScreenPoint(const Vector3f& world) const;
    Vector3f WorldToViewportPoint(const Vector3f& world) const;
    bool UnprojectScreenToWorld(const Vector3f& screen, Vector3f& world) const;
    Vector3f ScreenToWorldPoint(const Vector3f& screen) const;
    Vector3f ViewportToWorldPoint(const Vector3f& viewport) const;
    Vector3f ScreenToViewportPoint(const Vector3f& screen) const;
    Vector3f ViewportToScreenPoint(const Vector3f& viewport) const;
    Ray ScreenPointToRay(const Vector2f& screen) const;
    Ray ViewportPointToRay(const Vector2f& viewport) const;
    Vector3f ViewportToCameraXY(const Vector3f& viewport) const;
    float GetFarPlaneWorldWidth() const;
    /// World units per second the camera moved between its last two renders.
    const Vector3f& GetVelocity() const { return m_MeasuredVelocity; }
    Vector3f GetPosition() const;

    // ---- setters ----
    float GetNear() const { return m_NearClipPlane; }
    void SetNear(float value);
    float GetFar() const { return m_FarClipPlane; }
    void SetFar(float value);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float value);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool value);
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    void SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    float GetDepth() const { return m_Depth; }
    int GetRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    uint32_t GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(uint32_t mode) { m_DepthTextureMode = mode; }
    int GetTargetDisplay() const { return m_TargetDisplay; }
    int GetTargetEye() const { return m_TargetEye; }
    bool GetHDR() const { return m_HDR; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    void SetOcclusionCulling(bool value) { m_OcclusionCulling = value; }
    float GetStereoSeparation() const { return m_StereoSeparation; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    bool GetStereoMirrorMode() const { return m_StereoMirrorMode; }
    /// min(far plane, the quality level's shadow distance); the far plane without settings.
    float GetShadowDistance() const;
    /// Centre and type (1 stable fit, 0 close fit) of the shadow culling sphere, its radius and
    /// the shadow distance; answers whether the fit is stable.
    bool GetShadowCullingSphere(Vector4f& sphere, float& shadowDistance, float& radius) const;
    /// Empties the draw submissions queued for this camera only.
    void ClearIntermediateRenderers();
    IntermediateRenderers& GetIntermediateRenderers() { return m_CameraDrawQueue; }
    bool IsCurrentlyRendering() const { return m_RenderInProgress; }
    // ---- read by the render loops ----
    int GetOpaqueSortMode() const { return m_OpaqueSortMode; }
    void SetOpaqueSortMode(int mode) { m_OpaqueSortMode = mode; }
    /// 0 default (orthographic cameras sort orthographically), 1 perspective, 2 orthographic.
    int GetTransparentSortMode() const { return m_TransparentSortMode; }
    void SetTransparentSortMode(int mode) { m_TransparentSortMode = mode; }
    bool GetHDRActive() const { return m_HDRActive; }

    // ---- render targets ----
    /// The resolved target texture; null for the back buffer.
    RenderTexture* GetTargetTexture() const;
    int GetTargetTextureInstanceID() const { return m_TargetTexture.instanceID; }
    void SetTargetTexture(RenderTexture* texture);
    void SetTargetSurfaces(RenderTexture* texture, int count, RenderSurfaceBase* const* colorSurfaces,
                           RenderSurfaceBase* depthSurface, RenderTexture* const* owners);
    RenderSurfaceBase* GetTargetColorSurface(int index) const { return m_TargetSurfaces[index]; }
    RenderSurfaceBase* GetTargetDepthSurface() const { return m_TargetDepth; }
    int GetTargetSurfaceCount() const { return m_TargetSurfaceCount; }
    void OnRenderTextureReleased(RenderSurfaceBase* surface, RenderTexture* texture);
    RenderTexture* GetActiveTarget() const { return m_ActiveTarget; }
    /// True while the camera renders straight to the back buffer.
    bool IsRenderingToBackBuffer() const { return !m_ActiveTarget && !GetTargetTexture(); }
    void SetActiveTarget(RenderTexture* texture) { m_ActiveTarget = texture; }

    RenderEventCommandBuffers& GetEventCommandBuffers() { return *m_EventCommandBuffers; }
    /// The behaviour's filter into the render loop's lists, in component order.
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(const ImageFilter& filter);
    /// Built-in keyword indices kept at registration (-1 without a keyword table).
    static int GetHDRKeywordIndex();
    static int GetColorSpaceGammaKeywordIndex();

    // ---- culling (CameraCulling.cpp) ----
    /// Occlusion set-up, the camera's values and the output wiring of one cull.
    void PrepareSceneCullingParameters(const CameraCullingParameters& parameters, int renderingPath,
                                       CullResults& results) const;
    void FillSceneCullingParameters(SceneCullingParameters& parameters) const;
    /// The six planes of worldToClip; unless the world-to-camera matrix was set explicitly (or
    /// force), near and far are rebuilt along the view direction. forwardOffset: the camera
    /// position along the view direction.
    void CalculateCullingPlanes(Plane planes[6], const Matrix4x4f& worldToClip, float& forwardOffset, bool force,
                                float farDistance) const;
    void SetupCullingParameters(SceneCullingParameters& parameters, const Plane* planes, int count) const;
    void GatherRendererLists(const CameraCullingParameters& parameters, CullResults& results);
    void ComputeLODData(CullResults& results);
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    /// 0 for a layer means the far plane (planar) or no limit (spherical).
    void SetLayerCullDistances(const float distances[32]);
    bool GetLayerCullSpherical() const { return m_SphericalLayerCulling; }
    void SetLayerCullSpherical(bool spherical) { m_SphericalLayerCulling = spherical; }

    void OnTransformChanged();
    /// ResetAspect when the aspect follows the viewport.
    void ResetAspectIfDerived();

    // ---- rendering (CameraRendering.cpp) ----
    CameraRenderingParams GetRenderingParams() const;
    /// Flags 5, or 7 with occlusion culling; an empty tag means none.
    void Cull(Shader* replacementShader, const char* replacementTag, CullResults& results);
    /// Flags 4, or 6 with occlusion culling.
    void CullForRenderManager(CullResults& results);
    void CustomCull(const CameraCullingParameters& parameters, CullResults& results);
    /// Null params are taken from the camera.
    void Render(CullResults& results, ShaderPassContext& context, const CameraRenderingParams* params,
                uint32_t renderFlags);
    void RenderWithFlags(CullResults& results, ShaderPassContext& context, uint32_t renderFlags)
    {
        Render(results, context, nullptr, renderFlags);
    }
    /// Null function: the render loop of the results' rendering path.
    void RunRenderLoop(CullResults& results, CameraRenderFunction function, uint32_t renderFlags);
    void ApplyToDevice(ShaderPassContext& context, const CameraRenderingParams& params, uint32_t renderFlags);
    void ApplyToDevice(ShaderPassContext& context, uint32_t renderFlags);
    /// True when the active colour surface is the back buffer.
    bool ActivateTarget();
    void PublishShaderValues(ShaderPassContext& context, const CameraRenderingParams& params) const;
    void ClearTarget(bool colorOnly);
    void DrawSkyboxIfNeeded();
    /// Null without a skybox material (the camera's Skybox component, else the render settings').
    Material* FindSkyboxMaterial() const;
    void PrepareDepthTextures(CullResults& results);
    void DrawDepthTexture(CullResults& results, ShaderPassContext& context);
    void DrawDepthNormalsTexture(CullResults& results, ShaderPassContext& context);
    void DrawFlaresAndObjectCallbacks();
    void DrawGUILayer();
    void EndOfRenderCleanup(CullResults* results);
    void ReturnDepthTextures();
    void StandaloneRender(uint32_t renderFlags, Shader* replacementShader, const char* replacementTag);
    /// Renders the faces of faceMask through 90-degree square frustums into a readable ARGB32 or
    /// RGB24 Cubemap or a cube render texture (CubemapRendering.cpp); false, with the error,
    /// for any other texture or when nothing could be rendered.
    bool RenderToCubemap(Texture* texture, int faceMask, CustomCullCallback callback = nullptr,
                         void* userData = nullptr);

    int CalculateRenderingPath() const;
    bool DecideHDR() const;
    bool NeedsIntermediateRenderTarget() const;
    int GetIntermediateAntiAliasing() const;
    bool RendersDirectlyToTarget(bool needsIntermediate) const;
    bool GetStereoEnabled() const;
    bool RendersEyesTogether() const;
    void RenderBothEyes(uint32_t renderFlags);
    RenderTexture* GetRenderTargetForCommandBuffer(int index) const;

    RenderLoop& GetRenderLoop() { return *m_RenderLoop; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    bool IsCurrentlyCulling() const { return m_CullInProgress; }
    const Vector3f& GetMeasuredVelocity() const { return m_MeasuredVelocity; }
    RenderTexture* GetDepthTextureThisFrame() const { return m_DepthTextureThisFrame; }
    RenderTexture* GetDepthNormalsTextureThisFrame() const { return m_DepthNormalsTextureThisFrame; }

private:
    void MarkAllDirty();
    void ReRegister();
    void BuildDerivedProjection(Matrix4x4f& out, float zNear, float zFar) const;
    void TargetSize(float& width, float& height) const;

    mutable Matrix4x4f m_WorldToCameraMatrix;
    mutable Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldToClipMatrix;
    mutable Matrix4x4f m_NonObliqueProjectionMatrix;
    float m_FieldOfView;
    Matrix4x4f m_StereoViewMatrices[2];
    Matrix4x4f m_StereoProjectionMatrices[2];
    RenderLoop* m_RenderLoop = nullptr;       ///< made by the constructor, deleted with the camera
    ShadowMapCache* m_ShadowMaps = nullptr;   ///< made by the shadow-map work
    RenderTextureReference m_TargetTexture;
    RenderSurfaceBase* m_TargetSurfaces[kMaxTargetSurfaces] = {};
    int32_t m_TargetSurfaceCount = 1;
    RenderSurfaceBase* m_TargetDepth = nullptr;
    RenderTexture* m_TargetSurfaceOwners[kMaxTargetSurfaces] = {};
    RenderTexture* m_DepthTextureThisFrame = nullptr;
    RenderTexture* m_DepthNormalsTextureThisFrame = nullptr;
    RenderTexture* m_ActiveTarget = nullptr;
    int32_t m_TargetDisplay = 0;
    int32_t m_TargetEye = 3;
    int m_DefaultReplacementShader = 0;
    EngineString m_DefaultReplacementTag;
    IntermediateRenderers m_CameraDrawQueue;
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    BitField m_CullingMask;
    uint32_t m_EventMask = 0xFFFFFFFFu;
    float m_Depth;
    Vector3f m_MeasuredVelocity;
    Vector3f m_PositionAtLastRender;
    float m_OrthographicSize;
    float m_NearClipPlane;
    float m_FarClipPlane;
    int32_t m_RenderingPath;
    float m_LayerCullDistances[32] = {};
    float m_Aspect;
    int32_t m_OpaqueSortMode = 0;
    int32_t m_TransparentSortMode = 0;
    uint32_t m_DepthTextureMode = 0;
    mutable bool m_WorldToCameraStale = true, m_ProjectionStale = true, m_WorldToClipStale = true,
                 m_NonObliqueStale = true;
    bool m_WorldToCameraIsDerived = true, m_ProjectionIsDerived = true, m_NonObliqueIsDerived = true;
    bool m_StereoViewIsDerived = true, m_StereoProjectionIsDerived = true;
    bool m_AspectIsDerived = true;
    bool m_FovIsDerived = true;
    bool m_Orthographic;
    bool m_OcclusionCulling = true;
    bool m_SphericalLayerCulling = false;
    bool m_HDR;
    bool m_HDRActive = false;
    bool m_RenderInProgress = false;
    bool m_StereoRenderInProgress = false;
    bool m_CullInProgress = false;
    float m_StereoSeparation = 0.022f;
    float m_StereoConvergence = 10.0f;
    int32_t m_StereoEyeSelector = 1;
    bool m_StereoMirrorMode = false;
    RenderEventCommandBuffers* m_EventCommandBuffers = nullptr;
};

template <class TransferFunction> void BitField::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Bits, "m_Bits", 0x400001);
    if (transfer.IsReading() && transfer.IsVersion(1) && (m_Bits & (1u << 5)))
        m_Bits |= 0xFFFF0000u;
}

template <class TransferFunction> void RenderTextureReference::Transfer(TransferFunction& transfer)
{
    TransferPPtr(instanceID, transfer);
}

template <class TransferFunction> void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags", 0x800);
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor", 0x800 | 0x200000);
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClipPlane, "near clip plane");
    transfer.Transfer(m_FarClipPlane, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", 0x800);
    transfer.Transfer(m_Orthographic, "orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
    transfer.Transfer(m_TargetEye, "m_TargetEye");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
    transfer.Transfer(m_StereoMirrorMode, "m_StereoMirrorMode");
}

// ---------------------------------------------------------------------------------------
// 4. Registration

void RegisterClass_Camera();
/// The "OnTransformChanged" handler, the "is ortho graphic" rename, the keywords and the
/// property names.
void InitializeClass_Camera();
void CleanupClass_Camera();

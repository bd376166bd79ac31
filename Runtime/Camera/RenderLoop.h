#pragma once
// The render loop: one per camera. It turns a culled camera's visible renderers into draw
// entries, splits them into an opaque and a transparent list by render queue, and runs the
// frame in its fixed order (the rendering path's loop over the opaque list, the skybox, the
// after-opaque image filters, the forward loop over the transparent list, the depth
// textures of the deferred paths). It also keeps the per-camera slots of the temporary
// textures the loops make, through which command buffers reach them by built-in type.
//
// Index: draw entries · camera seams · the render loop · orders of the deferred loops.
#include <cstdint>

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class RenderTexture;
class Shader;
class ShadowMapCache;
struct CullResults;
struct ShadowCullData;
struct VisibleNode;
namespace Orvex
{
class Material;
}

// ---------------------------------------------------------------------------------------
// Draw entries

/// One visible renderer and material slot.
struct RenderObjectData
{
    enum : uint16_t
    {
        kSubShaderNotChosen = 0x7FFF, ///< low 15 bits all ones: the forward loop chooses
        kSubShaderIndexMask = 0x7FFF,
        kOddNegativeScaleBit = 0x8000,
    };
    static constexpr uint16_t kNoLightmap = 0xFFFE; ///< a lightmap half at or above: none

    Orvex::Material* material = nullptr;
    int16_t queue = 0;
    uint16_t subsetIndex = 0;
    uint16_t subShaderIndex = kSubShaderNotChosen;
    uint16_t materialIndex = 0;
    uint32_t lightmapIndices = 0; ///< static index low half, realtime index high half
    int32_t staticBatchIndex = 0;
    float sortDistance = 0.0f;
    float viewDepth = 0.0f; ///< in front of the camera: positive
    const VisibleNode* visibleNode = nullptr;
    Shader* shader = nullptr;
    uint16_t secondarySortValue = 0;
    uint32_t layering = 0x80008000u;

    int GetSubShader() const { return subShaderIndex & kSubShaderIndexMask; }
    bool HasOddNegativeScale() const { return (subShaderIndex & kOddNegativeScaleBit) != 0; }
    bool IsLightmapped() const { return (lightmapIndices & 0xFFFFu) < kNoLightmap; }
};

// ---------------------------------------------------------------------------------------
// Camera seams: the camera operations of the camera-rendering work that the loops call. An
// empty entry does nothing and answers as a camera with no intermediate target that draws
// straight into its back buffer would.

struct RenderLoopCameraHooks
{
    /// `Camera::ApplyToDevice` with render flags (the overload that computes its params).
    void (*applyToDevice)(Camera& camera, uint32_t renderFlags) = nullptr;
    void (*clearTarget)(Camera& camera, bool colorOnly) = nullptr;
    void (*drawSkyboxIfNeeded)(Camera& camera) = nullptr;
    bool (*needsIntermediateRenderTarget)(const Camera& camera) = nullptr;
    bool (*rendersDirectlyToTarget)(const Camera& camera, bool needsIntermediate) = nullptr;
};
RenderLoopCameraHooks& GetRenderLoopCameraHooks();

class RenderLoop;
/// The depth pass over a list with the cull results' replacement data, and the replacement
/// pass with a shader and tag, both in the shared pass context.
void RenderLoopDepthPass(RenderLoop& loop, const dynamic_array<RenderObjectData>& list);
void RenderLoopReplacementPass(RenderLoop& loop, const dynamic_array<RenderObjectData>& list, Shader& shader,
                               const char* tag);
/// The passes the depth-textures step runs: the real ones by default; a test may stand in
/// recorders.
struct RenderLoopPassHooks
{
    void (*renderDepthPass)(RenderLoop& loop, const dynamic_array<RenderObjectData>& list) = &RenderLoopDepthPass;
    void (*renderReplacementPass)(RenderLoop& loop, const dynamic_array<RenderObjectData>& list, Shader& shader,
                                  const char* tag) = &RenderLoopReplacementPass;
};
RenderLoopPassHooks& GetRenderLoopPassHooks();

void CameraApplyToDevice(Camera& camera, uint32_t renderFlags);
void CameraClearTarget(Camera& camera, bool colorOnly);
void CameraDrawSkyboxIfNeeded(Camera& camera);
bool CameraNeedsIntermediateRenderTarget(const Camera& camera);
bool CameraRendersDirectlyToTarget(const Camera& camera, bool needsIntermediate);

// ---------------------------------------------------------------------------------------
// The render loop

class RenderLoop
{
public:
    static const int kTextureSlotCount = 15;
    static const int kOpaqueQueueEnd = 2501;
    static const int kTransparentQueueEnd = 5000;

    explicit RenderLoop(Camera& camera);
    ~RenderLoop();
    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;

    /// Renders one culled camera. `renderingPath`: 0 vertex-lit, 1 forward, 2 legacy
    /// deferred lighting, 3 deferred shading.
    void Render(int renderingPath, CullResults& results, ShadowMapCache* shadowMapCache, bool skipRenderables);
    /// One stage of image filters, between command-buffer events 12/13 (opaqueOnly) or 18/19.
    void RenderImageFilters(RenderTexture* targetTexture, bool opaqueOnly);
    ImageFilters& GetImageFilters() { return m_ImageFilters; }

    /// Slot `type` 0 to 14. Slot 1 reads the render texture owning the active colour
    /// surface 0 (null for the back buffer); slot 2 is answered by the camera.
    void SetTexture(int type, RenderTexture* texture);
    RenderTexture* GetTexture(int type) const;
    /// Gives every slot and the frame's grab-pass textures back to the temporary pool.
    void ReleaseTextures();

    Camera& GetCamera() const { return m_Camera; }

    /// Steps 2 and 3 of a render: the camera's values and both lists.
    void PrepareAndBuildLists(CullResults& results, bool skipRenderables);

    CullResults* GetCullResults() const { return m_CullResults; }
    ShadowCullData* GetShadowCullData() const { return m_ShadowCullData; }
    ShadowMapCache* GetShadowMapCache() const { return m_ShadowMapCache; }
    const Matrix4x4f& GetWorldToCameraMatrix() const { return m_WorldToCameraMatrix; }
    const Rectf& GetRenderRectangle() const { return m_RenderRectangle; }
    const Vector3f& GetCameraPosition() const { return m_CameraPosition; }
    bool GetSortOrthographic() const { return m_SortOrthographic; }
    bool GetSkipRenderables() const { return m_SkipRenderables; }
    int GetQueueRangeStart() const { return m_QueueRangeStart; }
    int GetQueueRangeEnd() const { return m_QueueRangeEnd; }
    void SetQueueRange(int start, int end)
    {
        m_QueueRangeStart = start;
        m_QueueRangeEnd = end;
    }
    RenderLoop& GetOwner() const { return *m_Owner; }
    dynamic_array<RenderObjectData>& GetOpaqueObjects() { return m_OpaqueObjects; }
    dynamic_array<RenderObjectData>& GetTransparentObjects() { return m_TransparentObjects; }

private:
    /// The left-over entries of a deferred path, then their depth-normals texture.
    void RenderLeftOvers(int renderingPath, dynamic_array<RenderObjectData>& leftOvers, RenderTexture* depth,
                         RenderTexture* depthNormals, bool ownDepth);
    void RenderDepthTextures(const dynamic_array<RenderObjectData>& list, RenderTexture* depth,
                             RenderTexture* depthNormals, bool ownDepth, bool skipDepth, bool leftOvers);

    Camera& m_Camera;
    CullResults* m_CullResults = nullptr;
    ShadowCullData* m_ShadowCullData = nullptr;
    ShadowMapCache* m_ShadowMapCache = nullptr;
    Matrix4x4f m_WorldToCameraMatrix;
    Rectf m_RenderRectangle;
    Vector3f m_CameraPosition;
    bool m_SortOrthographic = false;
    bool m_SkipRenderables = false;
    int32_t m_QueueRangeStart = 0;
    int32_t m_QueueRangeEnd = kOpaqueQueueEnd;
    RenderLoop* m_Owner;
    dynamic_array<RenderObjectData> m_OpaqueObjects{kMemDynamicArray};
    dynamic_array<RenderObjectData> m_TransparentObjects{kMemDynamicArray};
    ImageFilters m_ImageFilters;
    RenderTexture* m_Textures[kTextureSlotCount] = {};
};

/// Both lists empty, all texture slots null.
RenderLoop* CreateRenderLoop(Camera& camera);
/// Null is accepted.
void DeleteRenderLoop(RenderLoop* loop);

// ---------------------------------------------------------------------------------------
// Orders of the deferred loops: true when a goes before b.

bool DeferredShadingOrderLess(const RenderObjectData& a, const RenderObjectData& b, bool distanceOrdering);
bool LegacyDeferredOrderLess(const RenderObjectData& a, const RenderObjectData& b, bool distanceOrdering);
/// The top 8 bits of the float's bit pattern: the coarse distance bucket.
uint32_t SortDistanceBucket(float distance);

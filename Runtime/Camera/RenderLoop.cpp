/*
 * Turns the visible nodes of a culled camera into sorted-out opaque and transparent draw entries
 * and drives one frame over them. Render stores the cull results and shadow data in members,
 * builds the lists, then passes itself to the forward or deferred loops, which can read that state
 * back through the getters. Camera operations and depth passes go through replaceable function
 * tables. The two comparison functions at the end define the draw order for the deferred loops.
 * The temporary texture slots are cleared when the lists are built, so ReleaseTextures has to run
 * before the next frame is prepared.
 */
#include "Runtime/Camera/RenderLoop.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/RenderLoops/DeferredRenderLoops.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/ReplacementShader.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

// ---------------------------------------------------------------------------------------
// Camera seams

RenderLoopCameraHooks& GetRenderLoopCameraHooks()
{
    // One table shared by all cameras, created on first use. The wrappers below read it on each
    // call, so a changed entry takes effect at once.
    static RenderLoopCameraHooks s_Hooks;
    return s_Hooks;
}

RenderLoopPassHooks& GetRenderLoopPassHooks()
{
    static RenderLoopPassHooks s_Hooks;
    return s_Hooks;
}

void CameraApplyToDevice(Camera& camera, uint32_t renderFlags)
{
    if (auto apply = GetRenderLoopCameraHooks().applyToDevice)
        apply(camera, renderFlags);
}

void CameraClearTarget(Camera& camera, bool colorOnly)
{
    if (auto clear = GetRenderLoopCameraHooks().clearTarget)
        clear(camera, colorOnly);
}

void CameraDrawSkyboxIfNeeded(Camera& camera)
{
    if (auto draw = GetRenderLoopCameraHooks().drawSkyboxIfNeeded)
        draw(camera);
}

bool CameraNeedsIntermediateRenderTarget(const Camera& camera)
{
    auto needs = GetRenderLoopCameraHooks().needsIntermediateRenderTarget;
    return needs && needs(camera);
}

bool CameraRendersDirectlyToTarget(const Camera& camera, bool needsIntermediate)
{
    auto direct = GetRenderLoopCameraHooks().rendersDirectlyToTarget;
    // With no hook set, the camera counts as drawing directly exactly when it needs no
    // intermediate target.
    return direct ? direct(camera, needsIntermediate) : !needsIntermediate;
}

namespace
{
// The wireframe flag is the caller's: restored however the render ends.
class WireframeStateScope
{
public:
    WireframeStateScope() : m_Wireframe(GetGfxDevice().GetWireframe()) {}
    ~WireframeStateScope() { GetGfxDevice().SetWireframe(m_Wireframe); }

private:
    bool m_Wireframe;
};

// Looked up whenever the step runs: the shader may load later than the camera.
Shader* FindDepthNormalsShader()
{
    ScriptMapper* mapper = GetScriptMapper();
    return mapper ? mapper->FindShader("Hidden/Camera-DepthNormalTexture") : nullptr;
}

int QueueOf(const Material& material, const Lumeric::ParsedShader* replacement, int replacementSubShader)
{
    // The material's own custom queue wins. A negative value means unset: with custom -1, a
    // replacement sub-shader queue of -1 and a replacement shader queue of 2000, the answer is
    // 2000. The material's actual queue counts only when no replacement is in use.
    if (material.GetCustomRenderQueue() >= 0)
        return material.GetCustomRenderQueue();
    if (replacement)
    {
        const int queue = replacement->GetSubShaderQueue(replacementSubShader);
        return queue >= 0 ? queue : replacement->queue;
    }
    return material.GetActualRenderQueue();
}
} // namespace

// ---------------------------------------------------------------------------------------
// The render loop

RenderLoop::RenderLoop(Camera& camera) : m_Camera(camera), m_Owner(this) {}
RenderLoop::~RenderLoop() = default;

void RenderLoop::PrepareAndBuildLists(CullResults& results, bool skipRenderables)
{
    m_WorldToCameraMatrix = m_Camera.GetWorldToCameraMatrix();
    m_RenderRectangle = m_Camera.GetRenderRectangle();
    m_CameraPosition = m_Camera.GetPosition();
    const int sorting = m_Camera.GetTransparentSortMode();
    // Mode 2 forces sorting by view depth and mode 1 by distance from the camera; other modes
    // follow the camera's own projection.
    m_SortOrthographic = sorting == 2 ? true : sorting == 1 ? false : m_Camera.GetOrthographic();
    // Only stored here: both lists are built whatever its value.
    m_SkipRenderables = skipRenderables;
    m_OpaqueObjects.resize_uninitialized(0);
    m_TransparentObjects.resize_uninitialized(0);
    // The slots are nulled without returning their textures to the pool; ReleaseTextures does
    // that.
    for (RenderTexture*& slot : m_Textures)
        slot = nullptr;

    // A replacement shader without parsed data counts as no replacement, so the materials then
    // keep their own shaders.
    Lumeric::ParsedShader* replacement =
        results.replacement.shader ? results.replacement.shader->GetParsedShader() : nullptr;
    const int32_t tagID = results.replacement.tagID;
    Shader* replacementShader = replacement ? results.replacement.shader : nullptr;
    const Matrix4x4f& m = m_WorldToCameraMatrix;
    for (const VisibleNode& node : results.visibleNodes)
    {
        BaseRenderer* renderer = node.renderer;
        if (!renderer || renderer->m_CastShadows == 3)
            continue;
        const Vector3f centre = node.worldAABB.GetCenter();
        // This is the view-space z of the box centre, taken from the third row of the column-major
        // matrix. It is negative in front of the camera, hence the sign change for viewDepth
        // below.
        const float depth = m[2] * centre.x + m[6] * centre.y + m[10] * centre.z + m[14];
        const Vector3f toCamera = centre - m_CameraPosition;
        // Both forms get smaller with distance: a centre offset by (3, 0, 4) gives -25, and one 10
        // units ahead in orthographic sorting gives -10. A positive depth offset therefore sorts
        // the renderer as if it were farther away.
        float sortDistance = m_SortOrthographic ? depth : -Dot(toCamera, toCamera);
        sortDistance -= renderer->GetSortingDepthOffset();
        const uint16_t oddNegative =
            (node.transformType & kOddNegativeScaleTransform) ? RenderObjectData::kOddNegativeScaleBit : 0;
        // Static index 2 and realtime index 1 pack into 0x00010002.
        const uint32_t lightmapIndices =
            uint32_t(renderer->m_LightmapIndex) | (uint32_t(renderer->m_RealtimeLightmapIndex) << 16);

        const int slotCount = renderer->MaterialSlotCount();
        for (int i = 0; i < slotCount; ++i)
        {
            Material* material = renderer->MaterialInSlot(i);
            if (!material)
                material = Material::GetDefaultMaterial();
            if (!material)
                continue;
            Shader* shader = material->GetShader();
            uint16_t subShader = RenderObjectData::kSubShaderNotChosen;
            int replacementSubShader = -1;
            if (replacement)
            {
                // Under replacement, a slot whose shader has no parsed data or no matching
                // sub-shader is left out of both lists.
                Lumeric::ParsedShader* own = shader ? shader->GetParsedShader() : nullptr;
                if (!own)
                    continue;
                replacementSubShader =
                    FindReplacementSubShader(*own, replacement, tagID, material->GetTagOverride(tagID));
                if (replacementSubShader < 0)
                    continue;
                subShader = uint16_t(replacementSubShader);
            }
            const int queue = QueueOf(*material, replacement, replacementSubShader);
            // Queue 2500 is the last opaque one and 2501 the first transparent one. The split has
            // to agree with kOpaqueQueueEnd, which Render uses for the queue ranges.
            RenderObjectData& entry = queue > 2500 ? m_TransparentObjects.emplace_back() : m_OpaqueObjects.emplace_back();
            entry = RenderObjectData();
            entry.material = material;
            entry.queue = int16_t(queue);
            entry.subsetIndex = uint16_t(renderer->GetMeshSubset(i));
            // The sub-shader takes the low 15 bits and the mirrored-scale flag the top one:
            // sub-shader 2 with the flag is 0x8002. An unchosen sub-shader with the flag is 0xFFFF
            // and still reads as 0x7FFF through the mask.
            entry.subShaderIndex = uint16_t(subShader | oddNegative);
            entry.materialIndex = uint16_t(i);
            entry.lightmapIndices = lightmapIndices;
            entry.staticBatchIndex = renderer->StaticBatchSlot();
            entry.sortDistance = sortDistance;
            entry.viewDepth = -depth;
            // Points into the cull results' node array, so that array must stay alive and unmoved
            // for as long as the lists are used.
            entry.visibleNode = &node;
            entry.shader = replacement ? replacementShader : shader;
            entry.secondarySortValue = uint16_t(renderer->GetBatchSortingValue());
            entry.layering = renderer->m_GlobalLayeringData;
        }
    }
}

void RenderLoop::Render(int renderingPath, CullResults& results, ShadowMapCache* shadowMapCache, bool skipRenderables)
{
    // These pointers are borrowed for the length of this call. They are set before any loop runs,
    // as RenderLeftOvers reads the lights through them, and nulled at the end so that none
    // outlives its owner.
    m_CullResults = &results;
    m_ShadowCullData = results.shadowCullData;
    m_ShadowMapCache = shadowMapCache;
    const WireframeStateScope wireframe;

    PrepareAndBuildLists(results, skipRenderables);
    GetGfxDevice().SetSRGBWrite(GetProjectColorSpace() == kLinearColorSpace);
    SetQueueRange(0, kOpaqueQueueEnd);

    // The forward path leaves both textures null, which makes the RenderDepthTextures call at the
    // end return at once.
    RenderTexture* depth = nullptr;
    RenderTexture* depthNormals = nullptr;
    bool ownDepth = false;
    if (renderingPath == 2 || renderingPath == 3)
    {
        // Temporary list for the entries the deferred loop hands back; they are drawn forward
        // before the skybox.
        dynamic_array<RenderObjectData> leftOvers(kMemTempAlloc);
        if (renderingPath == 3)
            RenderDeferredShading(*this, m_OpaqueObjects, leftOvers, depth, depthNormals, results.activeLights,
                                  ownDepth);
        else
            RenderLegacyDeferredLighting(*this, m_OpaqueObjects, leftOvers, depth, depthNormals,
                                         results.activeLights, ownDepth);
        RenderLeftOvers(renderingPath, leftOvers, depth, depthNormals, ownDepth);
    }
    else
    {
        // Every path value other than 2 and 3 ends up here, so vertex-lit and forward share one
        // loop.
        RenderForwardLoop(*this, m_OpaqueObjects, true, false, results.activeLights, true, 0);
    }

    CameraDrawSkyboxIfNeeded(m_Camera);
    // Runs before the transparent loop, because this stage may switch the camera to another active
    // target that the transparent objects must then draw into.
    RenderImageFilters(m_Camera.GetTargetTexture(), true);

    SetQueueRange(kOpaqueQueueEnd, kTransparentQueueEnd);
    RenderForwardLoop(*this, m_TransparentObjects, false, false, results.activeLights, false, 0);
    RenderDepthTextures(m_TransparentObjects, depth, depthNormals, ownDepth, false, false);

    m_CullResults = nullptr;
    m_ShadowCullData = nullptr;
    m_ShadowMapCache = nullptr;
}

void RenderLoop::RenderLeftOvers(int renderingPath, dynamic_array<RenderObjectData>& leftOvers, RenderTexture* depth,
                                 RenderTexture* depthNormals, bool ownDepth)
{
    if (leftOvers.empty())
        return;
    // The deferred shading loop has fogged the picture already: its left-overs are drawn without.
    RenderSettings* settings = renderingPath == 3 ? GetRenderSettingsPtr() : nullptr;
    // On path 2 settings is null, so fog is false and the setting stays untouched. On path 3 it is
    // switched off only if it was on, and switched back right after the loop.
    const bool fog = settings && settings->GetUseFog();
    if (fog)
        settings->SetUseFog(false);
    RenderForwardLoop(*this, leftOvers, true, true, m_CullResults->activeLights, false, 128);
    if (fog)
        settings->SetUseFog(true);
    // The first true skips the depth texture, so only depth-normals can be drawn for these
    // entries.
    RenderDepthTextures(leftOvers, depth, depthNormals, ownDepth, true, true);
}

void RenderLoop::RenderDepthTextures(const dynamic_array<RenderObjectData>& list, RenderTexture* depth,
                                     RenderTexture* depthNormals, bool ownDepth, bool skipDepth, bool leftOvers)
{
    // Without a depth texture the depth-normals step is skipped as well.
    if (!depth || list.empty())
        return;
    const uint32_t renderFlags = leftOvers ? 2 : 18;
    const RenderLoopPassHooks& passes = GetRenderLoopPassHooks();
    RenderTexture* target = m_Camera.GetActiveTarget();
    // With no active render texture, the camera's own target supplies the depth surface.
    RenderSurfaceBase* targetDepth = target ? target->GetDepthSurface() : m_Camera.GetTargetDepthSurface();
    // Bit 1 of the mode asks for the depth texture, bit 2 for depth-normals; a mode of 3 runs both
    // steps.
    if (!skipDepth && GetGraphicsCaps().hasDepthTextures && (m_Camera.GetDepthTextureMode() & 1))
    {
        // An own depth texture is bound directly. Otherwise its colour surface is bound together
        // with the camera target's depth surface.
        if (ownDepth)
        {
            RenderTexture::SetActive(depth, 0, -1);
        }
        else
        {
            RenderSurfaceBase* color = depth->GetColorSurface();
            RenderTexture::SetActiveSurfaces(1, &color, targetDepth, &depth, 0, -1, 0);
        }
        if (passes.renderDepthPass)
            passes.renderDepthPass(*this, list);
        // The step has bound another target, so the camera is applied to the device again before
        // anything else draws.
        CameraApplyToDevice(m_Camera, renderFlags);
    }
    if (depthNormals && (m_Camera.GetDepthTextureMode() & 2))
    {
        Shader* shader = FindDepthNormalsShader();
        // Returning here needs no camera restore, as this step has not changed the target yet.
        if (!shader || !shader->IsSupported())
            return;
        RenderSurfaceBase* color = depthNormals->GetColorSurface();
        RenderTexture::SetActiveSurfaces(1, &color, targetDepth, &depthNormals, 0, -1, 0);
        if (passes.renderReplacementPass)
            passes.renderReplacementPass(*this, list, *shader, "RenderType");
        CameraApplyToDevice(m_Camera, renderFlags);
    }
}

void RenderLoop::RenderImageFilters(RenderTexture* targetTexture, bool opaqueOnly)
{
    RenderEventCommandBuffers& events = m_Camera.GetEventCommandBuffers();
    events.ExecuteEvent(opaqueOnly ? 12 : 18, &GetSharedPassContext());
    const bool needsIntermediate = CameraNeedsIntermediateRenderTarget(m_Camera);
    // When the camera draws straight into its target, the filters have no texture to read from, so
    // the picture has to be copied into one first.
    const bool grabbed = m_ImageFilters.HasFilters() && CameraRendersDirectlyToTarget(m_Camera, needsIntermediate);
    if (grabbed)
    {
        RenderTexture* into = nullptr;
        if (opaqueOnly)
            into = m_ImageFilters.HasAfterOpaqueFilters() ? m_ImageFilters.GetFirstTemporary() : nullptr;
        else
            into = m_ImageFilters.GetStageSource(needsIntermediate, true);
        if (into)
        {
            RectInt rect = RectfToRectInt(m_Camera.GetScreenViewportRect());
            // The copied area may not exceed the texture: a 1920x1080 viewport with a 1280x720
            // texture copies 1280x720, from the same x and y.
            rect.width = std::min(rect.width, into->GetDataWidth());
            rect.height = std::min(rect.height, into->GetDataHeight());
            into->GrabPixels(rect.x, rect.y, rect.width, rect.height);
            into->FixTexelSizeYSign(false);
        }
    }
    m_ImageFilters.Render(targetTexture, needsIntermediate, opaqueOnly, grabbed, m_Camera.GetHDRActive());
    // Without prepared intermediates there is no stage source: the camera keeps its target
    // rather than falling back to the back buffer.
    if (!grabbed && opaqueOnly)
        if (RenderTexture* source = m_ImageFilters.GetStageSource(needsIntermediate, false))
            m_Camera.SetActiveTarget(source);
    // Runs after the possible target switch above, so buffers of event 13 already see the new
    // active target.
    events.ExecuteEvent(opaqueOnly ? 13 : 19, &GetSharedPassContext());
}

void RenderLoop::SetTexture(int type, RenderTexture* texture)
{
    // Types 1 and 2 are ignored because GetTexture answers them from the current targets and never
    // from a slot.
    if (type >= 0 && type < kTextureSlotCount && type != 1 && type != 2)
        m_Textures[type] = texture;
}

RenderTexture* RenderLoop::GetTexture(int type) const
{
    if (type == 1)
        return RenderTexture::GetActive(0);
    if (type == 2)
        return m_Camera.GetActiveTarget();
    return type >= 0 && type < kTextureSlotCount ? m_Textures[type] : nullptr;
}

void RenderLoop::ReleaseTextures()
{
    // Without a pool the slots are still nulled and the grab-pass textures still released.
    RenderTexturePool* pool = GetRenderTexturePoolPtr();
    for (RenderTexture*& slot : m_Textures)
    {
        if (slot && pool)
            pool->ReleaseTempBuffer(slot);
        slot = nullptr;
    }
    Lumeric::ReleaseGrabPassTextures();
}

RenderLoop* CreateRenderLoop(Camera& camera) { return ORVEX_NEW(RenderLoop, kMemRenderer)(camera); }

void DeleteRenderLoop(RenderLoop* loop)
{
    // The label has to match the one CreateRenderLoop allocated with.
    if (loop)
        ORVEX_DELETE(loop, kMemRenderer);
}

// ---------------------------------------------------------------------------------------
// Orders of the deferred loops

uint32_t SortDistanceBucket(float distance)
{
    // Keeps the sign and the top seven exponent bits, so one bucket spans a factor of four: -8 and
    // -25 both give 0xC1, while -100 gives 0xC2. Among negative distances a nearer object thus has
    // the smaller or an equal bucket.
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof(bits));
    return bits >> 24;
}

namespace
{
// The keys both deferred orders share: layering, queue, the distance bucket, lightmaps and
// the static batch. Answers -1 (a first), 1 (b first) or 0 (tied so far).
int CompareDeferredCommon(const RenderObjectData& a, const RenderObjectData& b, bool distanceOrdering)
{
    if (a.layering != b.layering)
        return a.layering < b.layering ? -1 : 1;
    if (a.queue != b.queue)
        return a.queue < b.queue ? -1 : 1;
    if (distanceOrdering)
    {
        // Lower buckets go first, a rough front-to-back order that still lets the later keys group
        // entries lying at similar distances.
        const uint32_t da = SortDistanceBucket(a.sortDistance), db = SortDistanceBucket(b.sortDistance);
        if (da != db)
            return da < db ? -1 : 1;
    }
    if (a.lightmapIndices != b.lightmapIndices)
        return a.lightmapIndices < b.lightmapIndices ? -1 : 1;
    // Descending, unlike the keys above: the higher batch index goes first.
    if (a.staticBatchIndex != b.staticBatchIndex)
        return a.staticBatchIndex > b.staticBatchIndex ? -1 : 1;
    return 0;
}

// A missing material counts as ID 0, so entries without one can still be compared.
int MaterialID(const RenderObjectData& entry) { return entry.material ? entry.material->GetInstanceID() : 0; }
} // namespace

bool DeferredShadingOrderLess(const RenderObjectData& a, const RenderObjectData& b, bool distanceOrdering)
{
    // A non-zero answer settles the order; 0 falls through to the material, which keeps entries
    // sharing one together.
    if (const int common = CompareDeferredCommon(a, b, distanceOrdering))
        return common < 0;
    if (a.material != b.material)
        return MaterialID(a) < MaterialID(b);
    // The greater value is the nearer one, so -4 goes before -25. Equal entries give false both
    // ways, as a strict ordering needs.
    return a.sortDistance > b.sortDistance;
}

bool LegacyDeferredOrderLess(const RenderObjectData& a, const RenderObjectData& b, bool distanceOrdering)
{
    if (const int common = CompareDeferredCommon(a, b, distanceOrdering))
        return common < 0;
    if (a.material != b.material)
        return MaterialID(a) < MaterialID(b);
    // Unlike the deferred shading order, an exact distance tie goes on to the secondary value,
    // where the higher one goes first.
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance > b.sortDistance;
    return a.secondarySortValue > b.secondarySortValue;
}

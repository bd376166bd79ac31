/*
 * Lights a camera's opaque objects after their surfaces are stored, along two paths with one
 * skeleton. Each path sorts the objects in jobs, draws them through DrawGeometryEntries, which
 * marks stencil and grows the shadow receiver bounds, builds the light list from those bounds,
 * draws the lights and fills the camera target. Deferred shading works from four stored targets;
 * the legacy path stores normals and draws the objects a second time with the finished light
 * buffer. Objects without a sub-shader for the path go to the left-over list. Steps hand textures
 * on through global shader properties, so their order matters.
 */
#include "Runtime/Camera/RenderLoops/DeferredRenderLoops.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/ReflectionProbes.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/RendererProbeData.h"
#include "Runtime/Camera/Lighting/ShadowCulling.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/ObjectLightmaps.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/SortRenderObjects.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
constexpr int kRenderPathLegacyDeferred = 3; ///< a parsed shader's render-path index
constexpr int kRenderPathDeferredShading = 4;
// The pass types are compared with a pass's lightMode, so one sub-shader can hold passes for
// several steps and each step draws just its own.
constexpr int kPassTypePrePassBase = 6;
constexpr int kPassTypePrePassFinal = 7;
constexpr int kPassTypeDeferred = 10;
constexpr int kHideFlagsLoopMaterial = 61;

struct DeferredPropertyNames
{
    // Indices from FastPropertyName, for property sheets and materials. They are not
    // interchangeable with the built-in slots below, which go to SetVectorParam on the device's
    // built-in values.
    int lightBuffer, lightAsQuad, stencilNonBackground, cameraDepth, lastCameraDepth, cameraNormals, lastCameraNormals;
    int cameraReflections, gbuffer[4], srcBlend, dstBlend;
    int ambient, lightmapFade, shadowFadeCenter; ///< built-in slots
};

const DeferredPropertyNames& Names()
{
    // A function-local static: the lookups by string run on the first call only, and C++ makes
    // that first initialisation safe between threads.
    static const DeferredPropertyNames s_Names = [] {
        DeferredPropertyNames n;
        n.lightBuffer = FastPropertyName("_LightBuffer").index;
        n.lightAsQuad = FastPropertyName("_LightAsQuad").index;
        n.stencilNonBackground = FastPropertyName("_StencilNonBackground").index;
        n.cameraDepth = FastPropertyName("_CameraDepthTexture").index;
        n.lastCameraDepth = FastPropertyName("_LastCameraDepthTexture").index;
        n.cameraNormals = FastPropertyName("_CameraNormalsTexture").index;
        n.lastCameraNormals = FastPropertyName("_LastCameraNormalsTexture").index;
        n.cameraReflections = FastPropertyName("_CameraReflectionsTexture").index;
        const char* gbuffer[4] = {"_CameraGBufferTexture0", "_CameraGBufferTexture1", "_CameraGBufferTexture2",
                                  "_CameraGBufferTexture3"};
        for (int i = 0; i < 4; ++i)
            n.gbuffer[i] = FastPropertyName(gbuffer[i]).index;
        n.srcBlend = FastPropertyName("_SrcBlend").index;
        n.dstBlend = FastPropertyName("_DstBlend").index;
        n.ambient = BuiltinVectorIndex("orvex_Ambient");
        n.lightmapFade = BuiltinVectorIndex("orvex_LightmapFade");
        n.shadowFadeCenter = BuiltinVectorIndex("orvex_ShadowFadeCenterAndType");
        return n;
    }();
    return s_Names;
}

// The materials outlive a single camera's rendering and are reused by later calls. Each may be
// null or its object may be gone, so the loops go through Live before they use one.
Orvex::Material* s_DeferredMaterial = nullptr;
Orvex::Material* s_ReflectionsMaterial = nullptr;
Orvex::Material* s_LegacyMaterial = nullptr;
Orvex::Material* s_CombineMaterial = nullptr;

/// A material slot whose object is gone counts as empty.
Orvex::Material*& Live(Orvex::Material*& slot)
{
    if (slot && Object::IDToPointer(slot->GetInstanceID()) != slot)
        slot = nullptr;
    return slot;
}

// Null when the graphics settings do not exist; callers test for it and then go on with whatever
// material the slot already holds.
const BuiltinShaderSettings* SettingsOf(int kind)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings ? &settings->GetBuiltinShaderSettings(kind) : nullptr;
}

/// A temporary texture of the camera's size, point-filtered and named.
RenderTexture* TakeTemporary(const char* name, int width, int height, int depthFormat, int colorFormat,
                             uint32_t flags, int readWrite)
{
    RenderTexturePool* pool = GetRenderTexturePoolPtr();
    if (!pool)
        return nullptr;
    RenderTexture* texture = pool->GetTempBuffer(width, height, depthFormat, colorFormat, flags, readWrite, 1);
    if (!texture)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(0);
    // Created at once, because callers take the colour and depth surfaces right after this
    // returns. A null result means there was no pool or no buffer, and callers have to cope with
    // it.
    texture->Create();
    return texture;
}

void SetGlobalTexture(int id, const Texture* texture)
{
    // Properties in the shared pass context are seen by passes applied afterwards, so a texture
    // has to be set here before the ApplyPass, SetPass or Blit that samples it.
    GetSharedPassContext().properties.SetTextureWithScaleOffset(id, texture, Vector2f(1, 1), Vector2f(0, 0));
}

// Takes an ID instead of a texture, since the depth may be the depth part of the camera target or
// the colour part of a copy. The size and texel size come from `sizeOf` in both cases.
void SetGlobalDepthTexture(TextureID id, const RenderTexture& sizeOf)
{
    ShaderPropertySheet& global = GetSharedPassContext().properties;
    const DeferredPropertyNames& names = Names();
    for (int name : {names.cameraDepth, names.lastCameraDepth})
        global.SetTextureByID(name, id.m_ID, sizeOf.GetDataWidth(), sizeOf.GetDataHeight(), sizeOf.GetTexelSizeX(),
                              sizeOf.GetTexelSizeY());
}

/// The shadow culling sphere into the built-in vector and the fade parameters at strength 1;
/// the sphere's shadow distance and radius into the lights' pass.
void SetupShadowFade(Camera& camera, float fade[4], DeferredLightPassContext& pass)
{
    Vector4f sphere;
    float distance = 0.0f, radius = 0.0f;
    camera.GetShadowCullingSphere(sphere, distance, radius);
    // The lights need the same distance and radius that the fade values are computed from, so all
    // of them come from this one query of the camera.
    pass.shadowDistance = distance;
    pass.cullingRadius = radius;
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(Names().shadowFadeCenter, sphere);
    ComputeShadowFadeParams(camera, fade, 1.0f, distance, radius);
}

void SetupAmbient()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    // Without render settings the ambient is black with zero alpha, so the built-in slot never
    // keeps the value of an earlier camera.
    ColorRGBAf ambient = settings ? settings->GetAmbientSkyColorScaled() : ColorRGBAf(0, 0, 0, 0);
    // The colour is treated as gamma-encoded, so a linear project converts red, green and blue.
    // Alpha is not a colour channel and passes through unchanged.
    if (GetProjectColorSpace() == kLinearColorSpace)
    {
        ambient.r = GammaToLinearSpace(ambient.r);
        ambient.g = GammaToLinearSpace(ambient.g);
        ambient.b = GammaToLinearSpace(ambient.b);
    }
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(Names().ambient,
                                                          Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
}

/// The pass context's flag that lets passes set their own stencil state.
void SetPassStencilControl(bool passesControl) { GetSharedPassContext().fullStencilState = passesControl ? 1 : 0; }

// A sub-shader already chosen for the entry wins; otherwise the shader's table for the render path
// decides. The result is -1 without a parsed shader, and callers still check it against the number
// of sub-shaders before indexing.
int ResolveSubShader(const RenderObjectData& entry, int renderPath)
{
    const int own = entry.GetSubShader();
    if (own != RenderObjectData::kSubShaderNotChosen)
        return own;
    const Lumeric::ParsedShader* parsed = entry.shader ? entry.shader->GetParsedShader() : nullptr;
    return parsed ? parsed->renderPathSubShader[renderPath] : -1;
}

bool IsBeyondShadowDistance(const RenderObjectData& entry, const Matrix4x4f& worldToCamera, float shadowDistance)
{
    // Quick exit: if the centre is within the distance, the near side is too, and the matrix work
    // can be skipped.
    if (entry.viewDepth <= shadowDistance)
        return false;
    const Vector3f e = entry.visibleNode->worldAABB.GetExtent();
    // Elements 2, 6 and 10 form the row that gives view depth. Their absolute values times the box
    // extents give the half-length of the box along the view direction, whichever way the box is
    // turned to the camera.
    const float projected = std::fabs(worldToCamera[2]) * e.x + std::fabs(worldToCamera[6]) * e.y +
                            std::fabs(worldToCamera[10]) * e.z;
    // Only a box that lies wholly past the distance counts. With a distance of 50 and a centre
    // depth of 53, a half-length of 2 gives 51 and is beyond, while a half-length of 4 gives 49
    // and still receives shadows.
    return entry.viewDepth - projected > shadowDistance;
}

// The two opposite corners are enough to enclose an axis-aligned box. Growing by the same box
// twice changes nothing, so an object drawn in several passes does no harm.
void GrowBounds(MinMaxAABB& bounds, const AABB& box)
{
    bounds.Encapsulate(box.GetCenter() - box.GetExtent());
    bounds.Encapsulate(box.GetCenter() + box.GetExtent());
}

/// What the two geometry passes share.
struct GeometryPassSetup
{
    RenderLoop* loop;
    dynamic_array<RenderObjectData>* objects;
    dynamic_array<RenderObjectData>* leftOvers;
    const LightLayerStencilTable* layerTable;
    int renderPath;
    int passType;
    bool applyReflectionBlend;
    const DeviceStencilState* stencil;
    MinMaxAABB* receiverBounds;
    bool* leftOversReceiveShadows;
};

/// The loop over the sorted entries of the G-buffer or normals-spec pass.
void DrawGeometryEntries(const GeometryPassSetup& setup)
{
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = GetSharedPassContext();
    RenderLoop& loop = *setup.loop;
    // Without shadow data the distance is 0, so any object entirely in front of the camera counts
    // as beyond it: at depth 5 with half-length 1, 4 is greater than 0. Such objects add nothing
    // to the receiver bounds.
    const float shadowDistance = loop.GetShadowCullData() ? loop.GetShadowCullData()->shadowDistance : 0.0f;
    const Matrix4x4f& worldToCamera = loop.GetWorldToCameraMatrix();

    LightmapSetupData lightmapStorage;
    const LightmapSetupData* lightmaps = GetCurrentLightmapSetupData(lightmapStorage);
    SetLightmapDecodeValues(lightmaps, context);
    bool probesInterpolate = false, probePositions = false;
    if (const LightmapSettings* settings = GetLightmapSettings())
    {
        probesInterpolate = settings->HasLightProbeTetrahedra();
        probePositions = settings->HasLightProbePositions();
    }
    const RenderSettings* renderSettings = GetRenderSettingsPtr();
    SphericalHarmonicsL2 ambientProbe;
    if (renderSettings)
        ambientProbe = renderSettings->GetAmbientProbeInUse();

    BatchRenderer batch(kMemTempAlloc);
    SHConstantsCache shCache;
    shCache.Initialize(batch);
    LightmapSTCache lightmapST;
    // The lightmap and probe caches write their values through the batch renderer, so `batch` has
    // to outlive both of them.
    lightmapST.sheet = &batch;
    lightmapST.ApplyDefaults();
    ReflectionProbeBlendInfo appliedProbes, probes, defaultProbes;
    appliedProbes.Clear();
    defaultProbes.Clear();
    if (setup.applyReflectionBlend)
    {
        // Sending the cleared value first makes `appliedProbes` match what the batch holds from
        // the start. Otherwise a first object whose probes equal the cleared value would draw with
        // constants that were never set.
        SetReflectionProbeConstants(batch, appliedProbes);
        if (const ReflectionProbes* probeSystem = GetReflectionProbesPtr())
            defaultProbes = probeSystem->GetDefaultBlendInfo();
    }

    RenderObjectBatchKey lastKey;
    bool haveKey = false;
    int lastPass = -1;
    int lastReference = -1;
    const ShaderChannelBindings* channels = nullptr;
    // These device bits are the same for the whole loop. They are therefore added only when the
    // stencil state is set and left out of the comparison with the last reference.
    const uint32_t extraBits = device.GetExtraStencilRefBits();
    for (RenderObjectData& entry : *setup.objects)
    {
        const VisibleNode& node = *entry.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        const int sub = ResolveSubShader(entry, setup.renderPath);
        const bool beyond = IsBeyondShadowDistance(entry, worldToCamera, shadowDistance);
        const bool receives = !beyond && renderer.m_ReceiveShadows;
        const Lumeric::ParsedShader* parsed = entry.shader ? entry.shader->GetParsedShader() : nullptr;
        // This one test covers a missing shader, a shader without a sub-shader for this path and
        // an index out of range. Past it, `parsed` and the sub-shader can be used without further
        // checks.
        if (sub < 0 || !parsed || size_t(sub) >= parsed->subShaders.size())
        {
            // The left-over objects are not drawn here but can still receive shadows, so their
            // boxes must count in the bounds the shadow jobs get.
            if (receives)
            {
                GrowBounds(*setup.receiverBounds, node.worldAABB);
                *setup.leftOversReceiveShadows = true;
            }
            setup.leftOvers->push_back(entry);
            continue;
        }
        const RenderObjectBatchKey key = RenderObjectBatchKey::From(entry);
        if (!haveKey || key != lastKey)
        {
            // Objects already added rely on the state that was set for them, so they have to be
            // drawn before any of it changes.
            batch.Flush();
            lastKey = key;
            haveKey = true;
            SetLODFade(device, context, node.lodFade);
            SetWorldTransformSign(device, entry.HasOddNegativeScale());
        }
        else if (entry.shader->IsBatchingDisabled(node.lodFade))
        {
            // The key is the same, but this shader does not allow objects to be merged at this
            // fade. Flushing first keeps the entry out of the batch of the one before it.
            batch.Flush();
        }
        lightmapST.Apply(renderer, entry.staticBatchIndex);
        SphericalHarmonicsL2 sh;
        GetRendererLightProbeSH(renderer, node.worldAABB, ambientProbe, probesInterpolate || probePositions, sh);
        shCache.Apply(sh.sh);
        if (setup.applyReflectionBlend)
        {
            GetRendererReflectionProbes(renderer, node.worldAABB, defaultProbes, probes);
            // A bytewise comparison. A difference that has no visible effect costs one extra
            // flush, while equal bytes mean the constants already sent are still right.
            if (std::memcmp(&probes, &appliedProbes, sizeof(probes)) != 0)
            {
                batch.Flush();
                appliedProbes = probes;
                SetReflectionProbeConstants(batch, appliedProbes);
            }
        }

        // The reference gathers what the lights later test per pixel. An object without lightmap
        // or probes that lies beyond the shadow distance, on a layer whose value is 8, gets 0x80 +
        // 0x40 + 0x20 + 0x08 = 0xE8.
        uint32_t reference = kStencilDrawnInGBuffer;
        if (entry.IsLightmapped() == false && !RendererUsesLightProbes(renderer, probesInterpolate, probePositions))
            reference |= kStencilNoLightmapNoProbes;
        if (beyond)
            reference |= kStencilBeyondShadowDistance;
        // The table value is a ready-made mask, not a bit number. Layers without one give -1,
        // which has to be filtered out because as an unsigned value it would set every bit.
        const int32_t layerBit = setup.layerTable->GetLayerBit(int(renderer.RendererLayer()));
        if (layerBit > 0)
            reference |= uint32_t(layerBit);

        const Lumeric::SubShader& subShader = *parsed->subShaders[size_t(sub)];
        for (size_t p = 0; p < subShader.passes.size(); ++p)
        {
            Lumeric::Pass* pass = subShader.passes[p];
            if (pass->state.lightMode != setup.passType)
                continue;
            if (int(p) != lastPass || int(reference) != lastReference)
            {
                batch.Flush();
                lastPass = int(p);
                lastReference = int(reference);
                SetupObjectLightmaps(lightmaps, entry.lightmapIndices, context);
                channels = entry.material->ApplyPass(*pass, context, entry.shader, int(p));
                device.SetStencilState(setup.stencil, int(reference | extraBits));
            }
            if (receives)
                GrowBounds(*setup.receiverBounds, node.worldAABB);
            if (channels)
                batch.Add(renderer, node, entry.subsetIndex, channels);
        }
    }
    // The last batch is still pending when the loop ends; it must be drawn before the caller runs
    // its next camera event or changes targets.
    batch.Flush();
}

const DeviceStencilState* CreateGeometryStencilState(GfxDevice& device)
{
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.readMask = 0xFF;
    // All bits except 0x10, which is kStencilLightVolumeMark. That bit belongs to the lighting
    // pass, so the geometry draws leave it alone.
    stencil.writeMask = 0xEF;
    stencil.stencilFuncFront = stencil.stencilFuncBack = kFuncAlways;
    // Replace writes the whole reference, so a nearer object drawn later also removes the bits of
    // the one behind it. Pixels that fail the depth test keep their value, which leaves the
    // stencil describing the visible surface.
    stencil.stencilPassOpFront = stencil.stencilPassOpBack = kStencilOpReplace;
    stencil.stencilFailOpFront = stencil.stencilFailOpBack = kStencilOpKeep;
    stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = kStencilOpKeep;
    return device.CreateStencilState(stencil);
}

/// Index list 0..n-1 and the parallel sort of the list in place.
template <class Less>
void ScheduleSort(dynamic_array<RenderObjectData>& opaque, dynamic_array<int32_t>& indices, Less less,
                  JobGroupHandle& fence)
{
    indices.resize_uninitialized(opaque.size());
    for (size_t i = 0; i < opaque.size(); ++i)
        indices[i] = int32_t(i);
    // Returns while the jobs may still be running. Until the fence has been waited for, the caller
    // must not read, resize or free the list.
    SortRenderObjectsParallel(opaque.data(), opaque.size(), less, fence);
}

// Mode 1 always sorts by distance and mode 0 does so unless the device gains nothing from it. With
// any other mode the result is false.
bool DistanceOrdering(const Camera& camera)
{
    const int mode = camera.GetOpaqueSortMode();
    return mode == 1 || (mode == 0 && !DeviceSkipsOpaqueDistanceSort());
}

// The flag is fixed when the sort is scheduled and travels with the comparison object, so the jobs
// never have to ask the camera.
struct DeferredOrder
{
    bool distance;
    bool operator()(const RenderObjectData& a, const RenderObjectData& b) const
    {
        return DeferredShadingOrderLess(a, b, distance);
    }
};
struct LegacyOrder
{
    bool distance;
    bool operator()(const RenderObjectData& a, const RenderObjectData& b) const
    {
        return LegacyDeferredOrderLess(a, b, distance);
    }
};

void WidenBounds(MinMaxAABB& bounds)
{
    // Bounds without a single receiver stay invalid. Widening them could turn "no receivers" into
    // a box that looks real.
    if (!bounds.IsValid())
        return;
    // Gives flat receivers some thickness: a floor lying exactly at height 0 becomes a box from
    // -0.01 to 0.01 instead of one with no volume.
    bounds.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
    bounds.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
}

// Leaves the device with the camera's own view and normal culling for whatever draws after the
// loop, whichever step ran last.
void SetViewAndCullingDefaults(RenderLoop& loop)
{
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(loop.GetWorldToCameraMatrix());
    device.SetInvertCulling(false);
}

/// The deferred path's left-over depth step: the forward objects' depth before the lights.
bool WantsForwardDepth(const Camera& camera, const ActiveLights& lights)
{
    if (!GetGraphicsCaps().hasDepthTextures)
        return false;
    // Bit 0 of the mode is the camera's request for a depth texture, which has to contain the
    // forward objects as well, whatever the lights are.
    if (camera.GetDepthTextureMode() & 1)
        return true;
    // Record 0 is read as the main light, which holds only when `hasMainLight` is set. The other
    // tests guard against an empty list and a record without data.
    if (!lights.hasMainLight || lights.records.empty() || !lights.records[0].lightData)
        return false;
    const SharedLightData& main = *lights.records[0].lightData;
    // Without a depth request the extra draw is made just for a directional main light with
    // shadows. A main point light, or a main light with shadow type 0, skips it.
    return main.m_Type == kLightDirectional && main.m_Shadows.m_Type != 0;
}
} // namespace

// ---------------------------------------------------------------------------------------
// Built-in shader settings

void CheckCustomRenderPathShader(const BuiltinShaderSettings& settings, Orvex::Material*& slot, int minPasses)
{
    // On any failure the slot keeps the material it had, so a setting that is not a shader, or one
    // with too few passes, does not stop a loop that already has a working material.
    Object* object = settings.m_Shader.Resolve();
    Shader* shader = dynamic_cast<Shader*>(object);
    if (!shader)
        return;
    const Lumeric::ParsedShader* parsed = shader->GetParsedShader();
    if (!parsed || parsed->subShaders.empty() || shader->GetActiveSubShaderPassCount() < minPasses)
    {
        char message[96];
        std::snprintf(message, sizeof(message), "This custom render path shader needs to have at least %i passes.",
                      minPasses);
        ErrorStringObject(message, shader);
        return;
    }
    Live(slot);
    // An existing material is given the new shader instead of being replaced, so a changed setting
    // creates no second material and the pointer stays the same.
    if (!slot)
        slot = Orvex::Material::CreateMaterial(shader, kHideFlagsLoopMaterial);
    else if (slot->GetShader() != shader)
        slot->SetShader(shader);
}

// ---------------------------------------------------------------------------------------
// Batching key

RenderObjectBatchKey RenderObjectBatchKey::From(const RenderObjectData& entry)
{
    // Collects what objects must share to be drawn together. A property hash of 0 stands for a
    // renderer without properties of its own.
    RenderObjectBatchKey key;
    key.material = entry.material;
    key.shader = entry.shader;
    const ShaderPropertySheet* own = entry.visibleNode ? entry.visibleNode->renderer->GetCustomProperties() : nullptr;
    key.propertyHash = own ? uint32_t(own->GetHash()) : 0;
    key.subShaderWord = entry.subShaderIndex;
    key.lightmapIndices = entry.lightmapIndices;
    key.lodFade = entry.visibleNode ? entry.visibleNode->lodFade : 0.0f;
    return key;
}

bool RenderObjectBatchKey::operator==(const RenderObjectBatchKey& other) const
{
    // The fades go through LODFadesMatch instead of a plain comparison; everything else must be
    // exactly equal.
    return material == other.material && shader == other.shader && propertyHash == other.propertyHash &&
           subShaderWord == other.subShaderWord && lightmapIndices == other.lightmapIndices &&
           LODFadesMatch(lodFade, other.lodFade);
}

// ---------------------------------------------------------------------------------------
// The deferred shading loop

namespace
{
struct GBuffer
{
    // Index 3 receives the light. With HDR it is the camera's own target, which can be null when
    // the camera has no active render texture, so its users check before taking a surface.
    RenderTexture* targets[4] = {};
    bool hdr = false;
};

void RenderGBufferPass(RenderLoop& loop, dynamic_array<RenderObjectData>& opaque,
                       dynamic_array<RenderObjectData>& leftOvers, const LightLayerStencilTable& table,
                       bool reflectionsOn, GBuffer& gbuffer, MinMaxAABB& bounds, bool& leftOversReceiveShadows)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = loop.GetCamera();
    ShaderPassContext& context = GetSharedPassContext();
    RenderTexture* target = camera.GetActiveTarget();
    device.SetInvertCulling(false);
    const DeviceStencilState* stencil = CreateGeometryStencilState(device);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Format 8 is used for targets 2 and 3 where the device supports it; otherwise they fall back
    // to format 0 like the first two.
    const int wide = caps.SupportsRenderTextureFormat(8) ? 8 : 0;
    const int formats[4] = {0, 0, wide, wide};
    const int readWrite[4] = {0, 0, 1, 1};
    // With HDR the light goes straight into the camera target, so only three temporaries are
    // needed.
    const int count = gbuffer.hdr ? 3 : 4;
    for (int i = 0; i < count; ++i)
    {
        gbuffer.targets[i] = TakeTemporary("Deferred GBuffer", -1, -1, 0, formats[i], 0, readWrite[i]);
        // Slots 10 to 12 or 10 to 13 of the loop. The camera's own target never goes into one of
        // them: in the HDR case this loop stops before index 3.
        loop.SetTexture(10 + i, gbuffer.targets[i]);
    }
    if (gbuffer.hdr)
    {
        gbuffer.targets[3] = target;
        // The camera's background is put into its target before the other targets are cleared to
        // zero. The lights later add to this same surface, so it has to be there first.
        RenderTexture::SetActive(target, 0, -1, 0);
        CameraClearTarget(camera, true);
    }
    RenderSurfaceBase* colors[4] = {};
    RenderTexture* owners[4] = {};
    for (int i = 0; i < count; ++i)
    {
        colors[i] = gbuffer.targets[i] ? gbuffer.targets[i]->GetColorSurface() : nullptr;
        owners[i] = gbuffer.targets[i];
    }
    RenderSurfaceBase* depth = target ? target->GetDepthSurface() : camera.GetTargetDepthSurface();
    // With clear flags of 4 the existing depth stays: neither the load action below nor the clear
    // touches it, and the objects are tested against what was drawn before.
    const bool keepDepth = camera.GetClearFlags() == 4;
    // Discarded through the setup's load actions: discarding the bound surfaces themselves
    // would also drop them when the setup ends, and the lights read them after it.
    const uint32_t discard = RenderTexture::kFlagClearColor | (keepDepth ? 0u : uint32_t(RenderTexture::kFlagClearDepth));
    RenderTexture::SetActiveSurfaces(count, colors, depth, owners, 0, -1, discard);
    device.Clear(keepDepth ? kGfxClearColor : kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    if (gbuffer.hdr)
    {
        // The camera target joins only after the clear, and with no discard flags. If all four
        // were bound from the start, the zero clear would wipe out the background just drawn.
        colors[3] = target ? target->GetColorSurface() : nullptr;
        owners[3] = target;
        RenderTexture::SetActiveSurfaces(4, colors, depth, owners, 0, -1, 0);
    }
    device.SetViewMatrix(loop.GetWorldToCameraMatrix());
    camera.GetEventCommandBuffers().ExecuteEvent(4, &context);

    // Reflection probes are applied per object only when no separate reflections pass will run.
    // Doing both would count the reflections twice.
    GeometryPassSetup setup{&loop,  &opaque, &leftOvers,      &table, kRenderPathDeferredShading, kPassTypeDeferred,
                            !reflectionsOn, stencil, &bounds, &leftOversReceiveShadows};
    DrawGeometryEntries(setup);
    camera.GetEventCommandBuffers().ExecuteEvent(5, &context);
}

void RenderReflections(RenderLoop& loop, const GBuffer& gbuffer)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = loop.GetCamera();
    ShaderPassContext& context = GetSharedPassContext();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // HDR prefers format 2; if that is missing, or without HDR, format 8 is tried and format 0 is
    // the last resort.
    const int format = gbuffer.hdr && caps.SupportsRenderTextureFormat(2) ? 2
                       : caps.SupportsRenderTextureFormat(8)            ? 8
                                                                        : 0;
    RenderTexture* reflections = TakeTemporary("Deferred Reflections", -1, -1, 0, format, 0, 0);
    if (!reflections)
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Failed to create RenderTexture with format %d", format);
        WarningString(message);
        // The failure costs the reflections of this frame only; the caller goes on to the lights.
        return;
    }
    loop.SetTexture(14, reflections);
    RenderTexture* target = camera.GetActiveTarget();
    RenderSurfaceBase* color = reflections->GetColorSurface();
    RenderSurfaceBase* depth = target ? target->GetDepthSurface() : camera.GetTargetDepthSurface();
    RenderTexture::SetActiveSurfaces(1, &color, depth, &reflections, 0, -1, 0);
    device.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    camera.GetEventCommandBuffers().ExecuteEvent(21, &context);

    // Just past the near plane, so the rectangle is not clipped: a near distance of 0.3 gives
    // 0.3003. With the depth test set to always, the exact depth has no other effect.
    const float nearDistance = camera.GetProjectionNear() * 1.001f;
    GfxDepthState always;
    always.depthWrite = 0;
    always.depthFunc = kFuncAlways;
    GfxStencilState disabled;
    disabled.stencilEnable = 0;
    device.SetStencilState(device.CreateStencilState(disabled), 0);

    // The default reflection over every pixel; no reflection probe registers in this build,
    // so the probe volumes that would follow never exist.
    const DeferredPropertyNames& names = Names();
    SetDefaultReflectionGlobals(context.properties);
    context.properties.SetFloat(names.lightAsQuad, 0, 1.0f);
    // One and Zero overwrite the target, which suits the first draw because there is nothing below
    // it to blend with.
    s_ReflectionsMaterial->SetFloat(names.srcBlend, float(kBlendOne));
    s_ReflectionsMaterial->SetFloat(names.dstBlend, float(kBlendZero));
    const ShaderChannelBindings* channels = s_ReflectionsMaterial->SetPass(0, context);
    // Set after SetPass, so that this depth state is the one in force when the rectangle is drawn.
    // It covers every pixel and leaves the depth for the lights untouched.
    device.SetDepthState(device.CreateDepthState(always));
    if (channels)
        DrawDeferredQuad(loop, channels, 0, 1, 0, 1, nearDistance);
    device.SetStencilState(device.CreateStencilState(disabled), 0);
    camera.GetEventCommandBuffers().ExecuteEvent(22, &context);

    // The composite, only for a shader with a second pass.
    Shader* shader = s_ReflectionsMaterial->GetShader();
    const Lumeric::ParsedShader* parsed = shader ? shader->GetParsedShader() : nullptr;
    if (!parsed || parsed->subShaders.empty() || parsed->subShaders[0]->passes.size() <= 1)
        return;
    // HDR adds the reflections to the light, while without HDR the target is multiplied by them. A
    // source of 0.5 over 0.8 gives 1.3 in the first case and 0.4 in the second.
    s_ReflectionsMaterial->SetFloat(names.srcBlend, gbuffer.hdr ? float(kBlendOne) : float(kBlendDstColor));
    s_ReflectionsMaterial->SetFloat(names.dstBlend, gbuffer.hdr ? float(kBlendOne) : float(kBlendZero));
    SetGlobalTexture(names.cameraReflections, reflections);
    context.properties.SetFloat(names.lightAsQuad, 0, 1.0f);
    // The reflections texture is now read as a shader input, so drawing has to move to the light
    // target before the second pass runs.
    RenderTexture* light = gbuffer.targets[3];
    RenderSurfaceBase* lightColor = light ? light->GetColorSurface() : nullptr;
    RenderTexture::SetActiveSurfaces(1, &lightColor, depth, &light, 0, -1, 0);
    if (const ShaderChannelBindings* composite = s_ReflectionsMaterial->SetPass(1, context))
        DrawDeferredQuad(loop, composite, 0, 1, 0, 1, nearDistance);
}

void RenderFinalPass(RenderLoop& loop, const GBuffer& gbuffer)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = loop.GetCamera();
    ShaderPassContext& context = GetSharedPassContext();
    const DeferredPropertyNames& names = Names();
    device.SetInvertCulling(false);
    RenderTexture* target = camera.GetActiveTarget();
    RenderTexture::SetActive(target, 0, -1, 0);
    // In wireframe the full-screen rectangle would show only its edges instead of the image. The
    // setting is saved here and put back at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    // 128 is kStencilDrawnInGBuffer, the bit every object of the geometry pass writes. It tells
    // the material which pixels hold an object and which are background.
    context.properties.SetFloat(names.stencilNonBackground, 0, 128.0f);
    CameraClearTarget(camera, true);
    const Texture* light = gbuffer.targets[3];
    SetGlobalTexture(names.lightBuffer, light ? light : GetWhiteTexture());
    camera.GetEventCommandBuffers().ExecuteEvent(8, &context);
    // Uses pass 1 of the light material, which is why the loop asks for a shader with at least two
    // passes.
    ImageFilters::Blit(gbuffer.targets[3], target, s_DeferredMaterial, 1, false, -1, Vector2f(1, 1), Vector2f(0, 0));
    camera.GetEventCommandBuffers().ExecuteEvent(9, &context);
    device.SetWireframe(wireframe);
}
} // namespace

void CopyDeferredDepth(GfxDevice& device, RenderLoop& loop, int depthFormat, RenderTexture*& depthTexture,
                       TextureID& depthTextureID, bool& ownDepth)
{
    // Only the desktop OpenGL and OpenGL ES 3 devices make a copy, since OpenGL does not define
    // reading a texture that is also attached to the target being drawn. On other devices the
    // arguments stay as the caller set them.
    const GfxDeviceRenderer kind = device.GetRenderer();
    if (kind != kGfxRendererOpenGLES3x && kind != kGfxRendererOpenGLCore)
        return;
    RenderTexture* copy = TakeTemporary("Deferred Depth", -1, -1, depthFormat, 1, RenderTexturePool::kFlagPooledDepth,
                                        RenderTexturePool::kColorSpaceLinear);
    if (!copy)
        return;
    loop.SetTexture(5, copy);
    // Copies what is in the bound depth buffer at this moment, so the forward depth has to be
    // drawn before this call or it will be missing from the texture.
    device.ResolveDepthIntoTexture(copy->GetColorSurface(), copy->GetDepthSurface());
    depthTexture = copy;
    depthTextureID = copy->GetTextureID();
    ownDepth = true;
}

RenderTexture* CombineDepthNormals(RenderLoop& loop)
{
    // Created the first time a camera asks for it. If the shader cannot be found the result is
    // null, and the search is repeated on the next request.
    if (!Live(s_CombineMaterial))
    {
        ScriptMapper* mapper = GetScriptMapper();
        Shader* shader = mapper ? mapper->FindShader("Hidden/Internal-CombineDepthNormals") : nullptr;
        if (!shader)
            return nullptr;
        s_CombineMaterial = Orvex::Material::CreateMaterial(shader, kHideFlagsLoopMaterial);
    }
    RenderTexture* texture = TakeTemporary("Camera DepthNormals", -1, -1, 0, 0, 0, RenderTexturePool::kColorSpaceLinear);
    if (!texture)
        return nullptr;
    // This texture is still the active target on return, so both callers switch back to the
    // camera's target afterwards.
    RenderTexture::SetActive(texture, 0, -1, 0);
    GetGfxDevice().Clear(kGfxClearColor, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0);
    // There is no source texture: the material works from the depth and normals textures that the
    // loop has made global, so those must be set by now.
    ImageFilters::Blit(nullptr, texture, s_CombineMaterial, 0, false, -1, Vector2f(1, 1), Vector2f(0, 0));
    loop.SetTexture(4, texture);
    static const int s_DepthNormals = FastPropertyName("_CameraDepthNormalsTexture").index;
    static const int s_LastDepthNormals = FastPropertyName("_LastCameraDepthNormalsTexture").index;
    SetGlobalTexture(s_DepthNormals, texture);
    SetGlobalTexture(s_LastDepthNormals, texture);
    (void)loop;
    return texture;
}

void RenderDeferredShading(RenderLoop& loop, dynamic_array<RenderObjectData>& opaque,
                           dynamic_array<RenderObjectData>& leftOvers, RenderTexture*& depthTexture,
                           RenderTexture*& depthNormalsTexture, const ActiveLights& lights, bool& ownDepth)
{
    // The results are reset before anything can fail, so a caller that gets an early return sees
    // null textures and no depth of its own to handle.
    depthTexture = nullptr;
    depthNormalsTexture = nullptr;
    ownDepth = false;
    if (const BuiltinShaderSettings* settings = SettingsOf(GraphicsSettings::kDeferredShading))
        CheckCustomRenderPathShader(*settings, s_DeferredMaterial, 2);
    // Nothing has been scheduled or changed on the device yet, so leaving here needs no clean-up.
    if (!Live(s_DeferredMaterial))
        return;
    GfxDevice& device = GetGfxDevice();
    Camera& camera = loop.GetCamera();
    ShaderPassContext& context = GetSharedPassContext();

    dynamic_array<int32_t> indices(kMemTempAlloc);
    JobGroupHandle sortFence;
    // The sort runs while the settings below are prepared. Nothing up to the wait may touch
    // `opaque`.
    ScheduleSort(opaque, indices, DeferredOrder{DistanceOrdering(camera)}, sortFence);

    float fade[4];
    DeferredLightPassContext pass;
    SetupShadowFade(camera, fade, pass);
    SetupAmbient();
    RenderTexture* target = camera.GetActiveTarget();
    if (target)
        target->Create();
    LightLayerStencilTable table;
    BuildLightLayerStencilTable(table);
    const BuiltinShaderSettings* reflectionSettings = SettingsOf(GraphicsSettings::kDeferredReflections);
    if (reflectionSettings)
        CheckCustomRenderPathShader(*reflectionSettings, s_ReflectionsMaterial, 1);
    // A mode of 0 switches the separate pass off even if a material from an earlier frame is still
    // there.
    const bool reflectionsOn = reflectionSettings && reflectionSettings->m_Mode != 0 && Live(s_ReflectionsMaterial);
    // From here until the lights are done the loops set the stencil themselves. If passes applied
    // their own state, the marks the lights depend on would be lost.
    SetPassStencilControl(false);
    const DeferredPropertyNames& names = Names();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // The last two values stay at 1 while the geometry and reflections are drawn; the real fade
    // values follow just before the lights.
    values.SetVectorParam(names.lightmapFade, Vector4f(fade[0], fade[1], 1.0f, 1.0f));

    WaitForJobGroup(sortFence);
    GBuffer gbuffer;
    gbuffer.hdr = camera.GetHDRActive();
    MinMaxAABB bounds;
    bool leftOversReceiveShadows = false;
    RenderGBufferPass(loop, opaque, leftOvers, table, reflectionsOn, gbuffer, bounds, leftOversReceiveShadows);
    WidenBounds(bounds);
    // Only a default: CopyDeferredDepth replaces it when it makes a copy and then sets `ownDepth`,
    // which tells the caller which of the two it received.
    depthTexture = gbuffer.targets[0];

    DeferredLightList list;
    // Has to come after the geometry pass, which is what finds the receivers. `bounds` must not
    // change from here until the list is released.
    BuildDeferredLightList(list, lights, loop.GetCullResults(), loop.GetShadowMapCache(), bounds);

    RenderSurfaceBase* targetDepth = target ? target->GetDepthSurface() : camera.GetTargetDepthSurface();
    if (WantsForwardDepth(camera, lights))
    {
        RenderSurfaceBase* color0 = gbuffer.targets[0] ? gbuffer.targets[0]->GetColorSurface() : nullptr;
        AddForwardDepth(loop, leftOvers, color0, targetDepth, (camera.GetDepthTextureMode() & 1) != 0);
        // AddForwardDepth was given other surfaces, so the camera target is made active again.
        if (gbuffer.hdr)
            RenderTexture::SetActive(target, 0, -1, 0);
    }
    TextureID depthID = target ? target->GetDepthTextureID() : TextureID();
    CopyDeferredDepth(device, loop, target ? target->GetDepthFormat() : 2, depthTexture, depthID, ownDepth);
    // Needs the target for its size as well as its depth, so without a camera render texture the
    // global depth names stay as they were.
    if (GetGraphicsCaps().hasDepthTextures && target)
        SetGlobalDepthTexture(depthID, *target);
    for (int i = 0; i < 4; ++i)
        SetGlobalTexture(names.gbuffer[i], gbuffer.targets[i]);

    if (reflectionsOn)
        RenderReflections(loop, gbuffer);
    values.SetVectorParam(names.lightmapFade, Vector4f(fade[0], fade[1], fade[2], fade[3]));
    if (gbuffer.targets[2])
    {
        SetGlobalTexture(names.cameraNormals, gbuffer.targets[2]);
        SetGlobalTexture(names.lastCameraNormals, gbuffer.targets[2]);
    }
    pass.loop = &loop;
    pass.material = s_DeferredMaterial;
    pass.hdr = gbuffer.hdr;
    // `fade` and `table` are locals that the pass only points to. They have to stay alive until
    // the lights are drawn.
    pass.shadowFade = fade;
    pass.layerTable = &table;
    pass.leftOversReceiveShadows = leftOversReceiveShadows;
    pass.targetTexture = gbuffer.targets[3];
    pass.targetColor = gbuffer.targets[3] ? gbuffer.targets[3]->GetColorSurface() : nullptr;
    pass.targetDepth = targetDepth;
    RenderDeferredLights(pass, list);
    SetPassStencilControl(true);

    if (gbuffer.hdr)
    {
        // With HDR the lights already went into the camera target and there is nothing to copy.
        // The two events still run, so command buffers attached to them work the same in both
        // cases.
        camera.GetEventCommandBuffers().ExecuteEvent(8, &context);
        camera.GetEventCommandBuffers().ExecuteEvent(9, &context);
    }
    else
    {
        RenderFinalPass(loop, gbuffer);
    }
    if (camera.GetDepthTextureMode() & 2)
        depthNormalsTexture = CombineDepthNormals(loop);

    // The steps above may have left another target active, and code after the loop expects the
    // camera's.
    RenderTexture::SetActive(target, 0, -1, 0);
    SetViewAndCullingDefaults(loop);
    SetWorldTransformSign(device, false);
    ReleaseDeferredLightList(list);
}

// ---------------------------------------------------------------------------------------
// The legacy deferred lighting loop

namespace
{
RenderTexture* RenderNormalsSpecPass(RenderLoop& loop, dynamic_array<RenderObjectData>& opaque,
                                     dynamic_array<RenderObjectData>& leftOvers, const LightLayerStencilTable& table,
                                     MinMaxAABB& bounds, bool& leftOversReceiveShadows)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = loop.GetCamera();
    ShaderPassContext& context = GetSharedPassContext();
    device.SetInvertCulling(false);
    const DeviceStencilState* stencil = CreateGeometryStencilState(device);
    RenderTexture* normals =
        TakeTemporary("Deferred NormalsSpec", -1, -1, 0, 0, 0, RenderTexturePool::kColorSpaceLinear);
    loop.SetTexture(7, normals);
    RenderTexture* target = camera.GetActiveTarget();
    // The texture can be null if the pool had none; the pass then runs without a colour surface
    // but still fills depth, stencil and the left-over list.
    RenderSurfaceBase* color = normals ? normals->GetColorSurface() : nullptr;
    RenderSurfaceBase* depth = target ? target->GetDepthSurface() : camera.GetTargetDepthSurface();
    const bool keepDepth = camera.GetClearFlags() == 4;
    // Through the setup's load actions, as the G-buffer pass: the lights read both surfaces
    // after this setup ends.
    const uint32_t discard = RenderTexture::kFlagClearColor | (keepDepth ? 0u : uint32_t(RenderTexture::kFlagClearDepth));
    RenderTexture::SetActiveSurfaces(1, &color, depth, &normals, 0, -1, discard);
    device.Clear(keepDepth ? kGfxClearColor : kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device.SetViewMatrix(loop.GetWorldToCameraMatrix());
    camera.GetEventCommandBuffers().ExecuteEvent(4, &context);
    // The legacy path has no separate reflections pass, so probe blending is always on.
    GeometryPassSetup setup{&loop, &opaque, &leftOvers, &table, kRenderPathLegacyDeferred, kPassTypePrePassBase,
                            true,  stencil, &bounds,    &leftOversReceiveShadows};
    DrawGeometryEntries(setup);
    camera.GetEventCommandBuffers().ExecuteEvent(5, &context);
    return normals;
}

// Draws the geometry again into a depth texture of its own, which then takes the place of the
// camera target's depth as the lights' input. The main normals texture is not touched.
RenderTexture* RenderBasePassDepth(RenderLoop& loop, dynamic_array<RenderObjectData>& opaque)
{
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = GetSharedPassContext();
    RenderTexture* texture = TakeTemporary("Deferred BasePassDepth", -1, -1, 2, 1, 0, RenderTexturePool::kColorSpaceLinear);
    if (!texture)
        return nullptr;
    RenderTexture::SetActive(texture, 0, -1, 0);
    loop.SetTexture(6, texture);
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device.SetViewMatrix(loop.GetWorldToCameraMatrix());
    for (RenderObjectData& entry : opaque)
    {
        const Lumeric::ParsedShader* parsed = entry.shader ? entry.shader->GetParsedShader() : nullptr;
        const int sub = parsed ? parsed->renderPathSubShader[kRenderPathLegacyDeferred] : -1;
        // Objects without a legacy sub-shader are skipped here; their depth can still be added
        // later by AddForwardDepth, which is given this texture's surfaces.
        if (sub < 0 || size_t(sub) >= parsed->subShaders.size())
            continue;
        const VisibleNode& node = *entry.visibleNode;
        SetLODFade(device, context, node.lodFade);
        SetWorldTransformSign(device, entry.HasOddNegativeScale());
        const Lumeric::SubShader& subShader = *parsed->subShaders[size_t(sub)];
        for (size_t p = 0; p < subShader.passes.size(); ++p)
        {
            Lumeric::Pass* pass = subShader.passes[p];
            if (pass->state.lightMode != kPassTypePrePassBase)
                continue;
            const ShaderChannelBindings* channels = entry.material->ApplyPass(*pass, context, entry.shader, int(p));
            if (!channels)
                continue;
            device.SetWorldMatrixAndType(node.worldMatrix, TransformType(node.transformType));
            BatchRenderer single(kMemTempAlloc);
            // Each object is drawn alone and at once, so its fade, winding and world matrix can be
            // set directly without flushing earlier draws.
            single.RenderSingle(*node.renderer, node, entry.subsetIndex, channels);
        }
    }
    return texture;
}

// Carries what MakeLightBuffer needs through the `userData` pointer of the pass and brings the
// texture back. It is a local of RenderLightBuffer and valid only during that call.
struct LegacyLightBuffer
{
    RenderTexture* texture = nullptr;
    RenderSurfaceBase* depth = nullptr;
    bool hdr = false;
};

void ClearLightBuffer(bool hdr)
{
    // The value for "no light": 0 where light is added and 1 where it is multiplied in. A pixel
    // that no light reaches therefore stays neutral.
    const float v = hdr ? 0.0f : 1.0f;
    GetGfxDevice().Clear(kGfxClearColor, ColorRGBAf(v, v, v, v), 1.0f, 0);
}

void MakeLightBuffer(DeferredLightPassContext& pass)
{
    LegacyLightBuffer& buffer = *static_cast<LegacyLightBuffer*>(pass.userData);
    const int format = buffer.hdr ? GetGfxDevice().GetDefaultHDRRTFormat() : 0;
    buffer.texture = TakeTemporary("Light Buffer", -1, -1, 0, format, 0, RenderTexturePool::kColorSpaceLinear);
    // On failure the pass keeps its empty target and `texture` stays null, which makes
    // RenderLightBuffer fall back to the small cleared texture.
    if (!buffer.texture)
        return;
    RenderSurfaceBase* color = buffer.texture->GetColorSurface();
    RenderTexture::SetActiveSurfaces(1, &color, buffer.depth, &buffer.texture, 0, -1, RenderTexture::kFlagClearColor);
    ClearLightBuffer(buffer.hdr);
    // The light drawing code reads its target from the pass, so the new surface has to be entered
    // here before the first light is drawn.
    pass.targetTexture = buffer.texture;
    pass.targetColor = color;
}

RenderTexture* RenderLightBuffer(RenderLoop& loop, const DeferredLightList& list, TextureID depthID,
                                 RenderTexture* normals, DeferredLightPassContext& pass, const LightLayerStencilTable& table,
                                 bool leftOversReceiveShadows)
{
    // The legacy material uses one pass with HDR and another without, so the shader needs at least
    // two.
    if (const BuiltinShaderSettings* settings = SettingsOf(GraphicsSettings::kLegacyDeferredLighting))
        CheckCustomRenderPathShader(*settings, s_LegacyMaterial, 2);
    // A null result is allowed: the final pass then takes a plain texture that means no light.
    if (!Live(s_LegacyMaterial))
        return nullptr;
    Camera& camera = loop.GetCamera();
    RenderTexture* target = camera.GetActiveTarget();
    LoadLightVolumeMeshes();
    const DeferredPropertyNames& names = Names();
    if (GetGraphicsCaps().hasDepthTextures && target)
        SetGlobalDepthTexture(depthID, *target);
    SetGlobalTexture(names.cameraNormals, normals);
    SetGlobalTexture(names.lastCameraNormals, normals);

    LegacyLightBuffer buffer;
    buffer.hdr = camera.GetHDRActive();
    buffer.depth = target ? target->GetDepthSurface() : camera.GetTargetDepthSurface();
    pass.loop = &loop;
    pass.material = s_LegacyMaterial;
    pass.legacy = true;
    pass.hdr = buffer.hdr;
    pass.layerTable = &table;
    pass.leftOversReceiveShadows = leftOversReceiveShadows;
    pass.targetDepth = buffer.depth;
    // The buffer is made on demand, so a camera that no light reaches never pays for a full-size
    // texture.
    pass.beforeFirstLight = &MakeLightBuffer;
    pass.userData = &buffer;
    RenderDeferredLights(pass, list);

    // No light was drawn or the buffer could not be made. Every pixel would hold the same cleared
    // value, so 16 by 16 gives the same result as a full-size buffer.
    if (!buffer.texture)
    {
        buffer.texture =
            TakeTemporary("Fake Light Buffer", 16, 16, 0, 0, 0, RenderTexturePool::kColorSpaceLinear);
        if (buffer.texture)
        {
            RenderTexture::SetActive(buffer.texture, 0, -1, 0);
            ClearLightBuffer(buffer.hdr);
        }
    }
    loop.SetTexture(8, buffer.texture);
    return buffer.texture;
}

void RenderLegacyFinalPass(RenderLoop& loop, dynamic_array<RenderObjectData>& opaque, RenderTexture* lightBuffer,
                           bool hdr)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = loop.GetCamera();
    ShaderPassContext& context = GetSharedPassContext();
    device.SetInvertCulling(false);
    RenderTexture::SetActive(camera.GetActiveTarget(), 0, -1, 0);
    CameraClearTarget(camera, true);
    const Texture* light = lightBuffer;
    // Black with HDR and white without match the values ClearLightBuffer uses, so objects get no
    // light from this instead of a wrong amount.
    if (!light)
        light = hdr ? GetBlackTexture() : GetWhiteTexture();
    SetGlobalTexture(Names().lightBuffer, light);
    camera.GetEventCommandBuffers().ExecuteEvent(8, &context);
    device.SetViewMatrix(loop.GetWorldToCameraMatrix());

    LightmapSetupData lightmapStorage;
    const LightmapSetupData* lightmaps = GetCurrentLightmapSetupData(lightmapStorage);
    SetLightmapDecodeValues(lightmaps, context);
    bool probesAvailable = false;
    if (const LightmapSettings* settings = GetLightmapSettings())
        probesAvailable = settings->HasLightProbeTetrahedra() || settings->HasLightProbePositions();
    SphericalHarmonicsL2 ambientProbe;
    if (const RenderSettings* renderSettings = GetRenderSettingsPtr())
        ambientProbe = renderSettings->GetAmbientProbeInUse();

    BatchRenderer batch(kMemTempAlloc);
    SHConstantsCache shCache;
    shCache.Initialize(batch);
    LightmapSTCache lightmapST;
    lightmapST.sheet = &batch;
    lightmapST.ApplyDefaults();
    RenderObjectBatchKey lastKey;
    bool haveKey = false;
    int lastPass = -1;
    const ShaderChannelBindings* channels = nullptr;
    for (RenderObjectData& entry : opaque)
    {
        const int sub = ResolveSubShader(entry, kRenderPathLegacyDeferred);
        const Lumeric::ParsedShader* parsed = entry.shader ? entry.shader->GetParsedShader() : nullptr;
        // The geometry pass already put these entries on the left-over list. Adding them again
        // here would have them drawn twice.
        if (sub < 0 || !parsed || size_t(sub) >= parsed->subShaders.size())
            continue;
        const VisibleNode& node = *entry.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        const RenderObjectBatchKey key = RenderObjectBatchKey::From(entry);
        if (!haveKey || key != lastKey)
        {
            // Runs before the fade and winding change, since the pending objects were added under
            // the previous values.
            batch.Flush();
            lastKey = key;
            haveKey = true;
            SetLODFade(device, context, node.lodFade);
            SetWorldTransformSign(device, entry.HasOddNegativeScale());
        }
        lightmapST.Apply(renderer, entry.staticBatchIndex);
        SphericalHarmonicsL2 sh;
        GetRendererLightProbeSH(renderer, node.worldAABB, ambientProbe, probesAvailable, sh);
        shCache.Apply(sh.sh);
        const Lumeric::SubShader& subShader = *parsed->subShaders[size_t(sub)];
        for (size_t p = 0; p < subShader.passes.size(); ++p)
        {
            Lumeric::Pass* pass = subShader.passes[p];
            if (pass->state.lightMode != kPassTypePrePassFinal)
                continue;
            if (int(p) != lastPass)
            {
                batch.Flush();
                lastPass = int(p);
            }
            SetupObjectLightmaps(lightmaps, entry.lightmapIndices, context);
            // Applied for every entry. Within one key and pass this repeats the same state, and in
            // other cases the pending batch has been flushed by now.
            channels = entry.material->ApplyPass(*pass, context, entry.shader, int(p));
            if (channels)
                batch.Add(renderer, node, entry.subsetIndex, channels);
        }
    }
    // Event 9 stands for the end of this pass, so the remaining objects must be drawn before its
    // command buffers run.
    batch.Flush();
    camera.GetEventCommandBuffers().ExecuteEvent(9, &context);
}
} // namespace

void RenderLegacyDeferredLighting(RenderLoop& loop, dynamic_array<RenderObjectData>& opaque,
                                  dynamic_array<RenderObjectData>& leftOvers, RenderTexture*& depthTexture,
                                  RenderTexture*& depthNormalsTexture, const ActiveLights& lights, bool& ownDepth)
{
    depthTexture = nullptr;
    depthNormalsTexture = nullptr;
    ownDepth = false;
    GfxDevice& device = GetGfxDevice();
    Camera& camera = loop.GetCamera();

    dynamic_array<int32_t> indices(kMemTempAlloc);
    JobGroupHandle sortFence;
    ScheduleSort(opaque, indices, LegacyOrder{DistanceOrdering(camera)}, sortFence);

    float fade[4];
    DeferredLightPassContext pass;
    SetupShadowFade(camera, fade, pass);
    pass.shadowFade = fade;
    // Unlike deferred shading, this path sets all four fade values once, before the geometry, and
    // keeps them to the end.
    device.GetBuiltinParamValues().SetVectorParam(Names().lightmapFade, Vector4f(fade[0], fade[1], fade[2], fade[3]));
    SetupAmbient();
    RenderTexture* target = camera.GetActiveTarget();
    if (target)
        target->Create();
    LightLayerStencilTable table;
    BuildLightLayerStencilTable(table);
    SetPassStencilControl(false);

    WaitForJobGroup(sortFence);
    MinMaxAABB bounds;
    bool leftOversReceiveShadows = false;
    RenderTexture* normals = RenderNormalsSpecPass(loop, opaque, leftOvers, table, bounds, leftOversReceiveShadows);
    depthTexture = normals;
    WidenBounds(bounds);
    DeferredLightList list;
    BuildDeferredLightList(list, lights, loop.GetCullResults(), loop.GetShadowMapCache(), bounds);

    const bool gles2 = device.GetRenderer() == kGfxRendererOpenGLES20;
    TextureID depthID = target ? target->GetDepthTextureID() : TextureID();
    RenderTexture* basePassDepth = nullptr;
    if (gles2)
    {
        // Comes after the geometry pass and before the forward depth, so that the left-over
        // objects can be added to this texture.
        basePassDepth = RenderBasePassDepth(loop, opaque);
        if (basePassDepth)
        {
            depthTexture = basePassDepth;
            ownDepth = true;
            depthID = basePassDepth->GetTextureID();
        }
    }
    RenderSurfaceBase* targetDepth = target ? target->GetDepthSurface() : camera.GetTargetDepthSurface();
    if (WantsForwardDepth(camera, lights))
    {
        RenderSurfaceBase* color = normals ? normals->GetColorSurface() : nullptr;
        RenderSurfaceBase* depth = targetDepth;
        // The forward objects must go into the same depth the lights will read, which here is the
        // separate texture and not the camera's depth surface.
        if (gles2 && basePassDepth)
        {
            color = basePassDepth->GetColorSurface();
            depth = basePassDepth->GetDepthSurface();
        }
        AddForwardDepth(loop, leftOvers, color, depth, (camera.GetDepthTextureMode() & 1) != 0);
    }
    if (!gles2)
        CopyDeferredDepth(device, loop, target ? target->GetDepthFormat() : 2, depthTexture, depthID, ownDepth);

    RenderTexture* lightBuffer = RenderLightBuffer(loop, list, depthID, normals, pass, table, leftOversReceiveShadows);
    // The lights were the last step with stencil under the loop's control, so the final pass and
    // later code may use the state of their own passes again.
    SetPassStencilControl(true);
    RenderLegacyFinalPass(loop, opaque, lightBuffer, camera.GetHDRActive());
    if (lightBuffer)
    {
        device.SetRenderSurfaceHint(lightBuffer->GetColorSurface(), 0, -4);
        if (lightBuffer->GetDepthSurface())
            device.SetRenderSurfaceHint(lightBuffer->GetDepthSurface(), 0, -4);
    }
    if (camera.GetDepthTextureMode() & 2)
    {
        depthNormalsTexture = CombineDepthNormals(loop);
        // Needed only in this branch: without the combine step the final pass has already left the
        // camera's target active.
        RenderTexture::SetActive(target, 0, -1, 0);
    }
    SetViewAndCullingDefaults(loop);
    // Waits until all drawing is done, because the entries of the list are used up to the last
    // light and point to `bounds` and the light data of this call.
    ReleaseDeferredLightList(list);
}

// ---------------------------------------------------------------------------------------
// Clean-up

void ForgetDeferredLoopMaterials()
{
    // Drops the pointers without destroying the objects. The next frame makes new materials, so
    // this belongs where the old ones go away by other means.
    s_DeferredMaterial = nullptr;
    s_ReflectionsMaterial = nullptr;
    s_LegacyMaterial = nullptr;
    s_CombineMaterial = nullptr;
}

/*
 * Draws one shape per light into a color target, a mesh volume for local lights or a screen quad
 * otherwise, with stencil bits limiting the pixels touched. BuildDeferredLightList turns active
 * lights into entries and picks each one's shadow source, RenderDeferredLights draws them with the
 * main light last, and ReleaseDeferredLightList must come after that, as it frees the jobs and the
 * array. For each light, DrawOneLight sets properties, prepares shadows, rebinds the target, may
 * mark the volume in stencil, then draws. Separate helpers render depth for left-over objects and
 * set default reflection values.
 */
#include "Runtime/Camera/RenderLoops/DeferredLights.h"

#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/ReplacementPasses.h"

#include <cmath>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/ForwardLightsBlock.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/ReflectionProbes.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/ScreenSpaceShadows.h"
#include "Runtime/Camera/Lighting/ShadowKeywords.h"
#include "Runtime/Camera/Lighting/ShadowMaps.h"
#include "Runtime/Camera/RenderLoops/ShadowLights.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
// Holds two kinds of index that must not be mixed: the first nine address property sheets and
// materials, the last three address the device's built-in value block.
struct LightPropertyNames
{
    int lightPos, lightDir, lightColor, lightAsQuad, lightTexture0, lightTextureB0, shadowMapTexture;
    int srcBlend, dstBlend;
    int lightMatrix, lightmapFade, lightShadowData; ///< built-in slots
};

const LightPropertyNames& Names()
{
    // The names are looked up once, on the first call, and the same table is returned from then
    // on.
    static const LightPropertyNames s_Names = [] {
        LightPropertyNames n;
        n.lightPos = FastPropertyName("_LightPos").index;
        n.lightDir = FastPropertyName("_LightDir").index;
        n.lightColor = FastPropertyName("_LightColor").index;
        n.lightAsQuad = FastPropertyName("_LightAsQuad").index;
        n.lightTexture0 = FastPropertyName("_LightTexture0").index;
        n.lightTextureB0 = FastPropertyName("_LightTextureB0").index;
        n.shadowMapTexture = FastPropertyName("_ShadowMapTexture").index;
        n.srcBlend = FastPropertyName("_SrcBlend").index;
        n.dstBlend = FastPropertyName("_DstBlend").index;
        n.lightMatrix = BuiltinVectorIndex("_LightMatrix0");
        n.lightmapFade = BuiltinVectorIndex("orvex_LightmapFade");
        n.lightShadowData = BuiltinVectorIndex("_LightShadowData");
        return n;
    }();
    return s_Names;
}

// These types are drawn as mesh volumes; DrawLightShape gives any other type a screen quad.
bool IsLocalLight(int type) { return type == kLightSpot || type == kLightPoint; }

/// The per-draw volume channels: position and normal into inputs 0 and 2.
const ShaderChannelBindings& VolumeChannels()
{
    static const ShaderChannelBindings s_Channels = [] {
        ShaderChannelBindings channels;
        channels.Bind(kShaderChannelVertex, 0);
        channels.Bind(kShaderChannelNormal, 2);
        return channels;
    }();
    return s_Channels;
}

DrawableMesh* ResolveVolume(LightVolumeMeshes::Volume& slot, const char* name)
{
    // The cached pointer is reused only while its instance ID still resolves to an object, so a
    // destroyed mesh is looked up again instead of being drawn through a stale pointer. A failed
    // lookup leaves null and ID 0, and the next call tries again.
    if (slot.mesh && Object::IDToPointer(slot.instanceID))
        return slot.mesh;
    Object* object = GetBuiltinResourceManager().GetResource(ClassID(Mesh), name);
    slot.mesh = dynamic_cast<DrawableMesh*>(object);
    slot.instanceID = slot.mesh ? object->GetInstanceID() : 0;
    return slot.mesh;
}
} // namespace

// ---------------------------------------------------------------------------------------
// Light list

void SetupDeferredLightEntry(DeferredLightEntry& entry, const ActiveLight& light, CullResults* cullResults,
                             ShadowMapCache* cache, const MinMaxAABB& receiverBounds)
{
    // The entry points into the caller's light record, so the ActiveLights must outlive the list.
    entry.light = &light;
    entry.shadowJob = nullptr;
    entry.cachedShadowMap = cache ? cache->Find(light.lightData->m_OwnerInstanceID) : nullptr;
    // A cached map makes a new job needless. A light that casts no shadow, or a call without cull
    // results, ends up with neither source and is drawn unshadowed.
    if (entry.cachedShadowMap || !light.shadowedLight || !cullResults)
        return;
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality && quality->GetCurrent().shadows != 0)
        entry.shadowJob = CreateShadowMapJob(*cullResults, light, receiverBounds);
}

void BuildDeferredLightList(DeferredLightList& list, const ActiveLights& lights, CullResults* cullResults,
                            ShadowMapCache* cache, const MinMaxAABB& receiverBounds)
{
    // Overwrites the old contents without freeing them, so a filled list has to go through
    // ReleaseDeferredLightList first.
    list = DeferredLightList();
    const size_t total = lights.records.size();
    // Record 0 is the main light when there is one; it gets its own slot instead of an array
    // entry. Five records with a main light need room for four entries.
    const size_t first = lights.hasMainLight ? 1 : 0;
    if (total > first)
        list.entries = static_cast<DeferredLightEntry*>(
            ORVEX_MALLOC_ALIGNED(kMemTempAlloc, sizeof(DeferredLightEntry) * (total - first), 16));
    for (size_t i = first; i < total; ++i)
    {
        const ActiveLight& light = lights.records[i];
        if (!light.lightData)
            continue;
        // Records without light data are skipped, so count can end up below the allocated room and
        // the used entries stay contiguous.
        DeferredLightEntry& entry = list.entries[list.count++];
        entry = DeferredLightEntry();
        SetupDeferredLightEntry(entry, light, cullResults, cache, receiverBounds);
    }
    // If the main record has no light data, its slot keeps the default value, and
    // RenderDeferredLights tests the slot's light pointer before drawing it.
    if (lights.hasMainLight && total > 0 && lights.records[0].lightData)
        SetupDeferredLightEntry(list.mainLight, lights.records[0], cullResults, cache, receiverBounds);
}

void ReleaseDeferredLightList(DeferredLightList& list)
{
    GfxDevice& device = GetGfxDevice();
    // The jobs go first, because the pointers to them live in the array freed below.
    for (int i = 0; i < list.count; ++i)
        if (list.entries[i].shadowJob)
            device.ReleaseAsyncCommandArg(list.entries[i].shadowJob);
    if (list.mainLight.shadowJob)
        device.ReleaseAsyncCommandArg(list.mainLight.shadowJob);
    if (list.entries)
        ORVEX_FREE(kMemTempAlloc, list.entries);
    list = DeferredLightList();
}

// ---------------------------------------------------------------------------------------
// Stencil helpers

void BuildLightLayerStencilTable(const uint32_t* cullingMasks, int count, LightLayerStencilTable& table)
{
    uint32_t all = ~0u;
    // A mask of 0 counts as all ones, so such a light excludes no layer here.
    for (int i = 0; i < count; ++i)
        all &= cullingMasks[i] ? cullingMasks[i] : ~0u;
    // A layer is excluded when at least one nonzero mask lacks it. Masks 0xFFFFFFFE and 0xFFFFFFF7
    // combine to 0xFFFFFFF6, so excluded is 0x9: layer 0 gets bit 8, layer 3 gets bit 4, and the
    // other layers get -1.
    const uint32_t excluded = count > 0 ? ~all : 0u;
    table.values[0] = int32_t(excluded);
    int assigned = 0;
    for (int layer = 0; layer < 32; ++layer)
    {
        int32_t bit = -1;
        if ((excluded >> layer) & 1)
        {
            // Only four stencil bits are available, handed out as 8, 4, 2, 1 from the lowest layer
            // up. Further excluded layers keep -1 but are still counted, so the last table value
            // can exceed 4.
            if (assigned < 4)
                bit = int32_t(1u << (3 - assigned));
            ++assigned;
        }
        table.values[1 + layer] = bit;
    }
    table.values[33] = assigned;
}

void BuildLightLayerStencilTable(LightLayerStencilTable& table)
{
    // Gathers the masks of all the manager's lights, not just the visible ones. With no manager or
    // no lights the count is 0 and the table excludes nothing.
    dynamic_array<uint32_t> masks(kMemTempAlloc);
    if (LightManager* manager = GetLightManagerPtr())
        manager->GetAllLights().ForEach(
            [&](ListNode<Light>& node) { masks.push_back(node.GetData()->GetLightData().m_CullingMask.m_Bits); });
    BuildLightLayerStencilTable(masks.data(), int(masks.size()), table);
}

uint32_t GetLightLayerStencilBits(uint32_t cullingMask, const LightLayerStencilTable& table)
{
    if (cullingMask == ~0u)
        return 0;
    uint32_t bits = 0;
    for (int layer = 0; layer < 32; ++layer)
        if (!((cullingMask >> layer) & 1))
        {
            const int32_t bit = table.GetLayerBit(layer);
            // A layer that got no stencil bit holds -1 and adds nothing, so the light cannot be
            // kept off it by stencil. If layer 3 holds bit 4, the mask 0xFFFFFFF7 gives 4.
            if (bit > 0)
                bits |= uint32_t(bit);
        }
    return bits;
}

const ShaderChannelBindings* SetupStencilMarkPass(GfxDevice& device, ShaderPassContext& context,
                                                  uint32_t excludedLayerBits, uint32_t referenceBase)
{
    Orvex::Material* material = Orvex::Material::GetDefaultMaterial();
    // The pass is set before the states below, so those states hold for the mark draw whatever the
    // pass itself asks for.
    const ShaderChannelBindings* channels = material ? material->SetPass(0, context) : nullptr;
    GfxBlendState blend;
    blend.renderTargetWriteMask = 0;
    device.SetBlendState(device.CreateBlendState(blend));
    GfxRasterState raster;
    // Both faces of the volume must be rasterized, since the marking depends on counting front and
    // back depth failures.
    raster.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = kFuncLEqual;
    device.SetDepthState(device.CreateDepthState(depth));
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.readMask = 0xFF;
    stencil.writeMask = kStencilLightVolumeMark;
    // With excluded layers, a pixel whose whole stencil value equals the reference stays unmarked:
    // base 0xC0 with layer bit 8 skips pixels holding 0xC8. Pixels that slip through are still
    // tested against the layer bits by the light's own draw.
    const uint8_t func = excludedLayerBits ? kFuncNotEqual : kFuncAlways;
    stencil.stencilFuncFront = stencil.stencilFuncBack = func;
    stencil.stencilPassOpFront = stencil.stencilPassOpBack = kStencilOpKeep;
    stencil.stencilFailOpFront = stencil.stencilFailOpBack = kStencilOpKeep;
    // Each face that fails the depth test flips the mark. A surface inside the volume hides only
    // the back face, so it is flipped once and ends up marked. A surface in front hides both faces
    // and the flips cancel; one behind hides neither. The mark bit must therefore be clear
    // beforehand.
    stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = kStencilOpInvert;
    device.SetStencilState(device.CreateStencilState(stencil), int(referenceBase | excludedLayerBits));
    return channels;
}

GfxStencilState MakeLightStencilState(int bakeState, uint32_t excludedLayerBits, bool marked)
{
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    // Bake state 0, layer bit 8 and a marked volume give 0x80 + 0x08 + 0x10 = 0x98. Bake state 1
    // also compares bit 0x40, so unmarked with no excluded layer it reads 0xC0.
    stencil.readMask = uint8_t((bakeState == 1 ? 0xC0u : 0x80u) | excludedLayerBits | (marked ? 0x10u : 0u));
    stencil.writeMask = uint8_t(marked ? uint32_t(kStencilLightVolumeMark) : 0xFFu);
    stencil.stencilFuncFront = stencil.stencilFuncBack = kFuncEqual;
    // A marked draw zeroes the mark on all three outcomes, so the pixels it covers are clear again
    // for the next light. The write mask keeps the other stencil bits intact. An unmarked draw
    // changes nothing.
    const uint8_t op = marked ? kStencilOpZero : kStencilOpKeep;
    stencil.stencilPassOpFront = stencil.stencilPassOpBack = op;
    stencil.stencilFailOpFront = stencil.stencilFailOpBack = op;
    stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = op;
    return stencil;
}

// For a marked light with no extra bit this is 0x90. Under a read mask of 0x98, a pixel holding
// 0x98 has the excluded-layer bit set and fails the test.
int LightStencilReference(uint32_t extraBit, uint32_t, bool marked)
{
    // The excluded-layer bits are read but expected clear: those pixels stay unlit.
    return int(0x80u + extraBit + (marked ? 0x10u : 0u));
}

// ---------------------------------------------------------------------------------------
// Drawing one light

LightVolumeMeshes& LoadLightVolumeMeshes()
{
    // The meshes are shared by all callers; each call checks them again, which is cheap while they
    // remain loaded.
    static LightVolumeMeshes s_Meshes;
    ResolveVolume(s_Meshes.icosahedron, "icosahedron.fbx");
    ResolveVolume(s_Meshes.icosphere, "icosphere.fbx");
    ResolveVolume(s_Meshes.pyramid, "pyramid.fbx");
    return s_Meshes;
}

void DrawDeferredQuad(RenderLoop& loop, const ShaderChannelBindings* passChannels, float x0, float x1, float y0,
                      float y1, float distance)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = loop.GetCamera();
    // Puts the view and projection back when the function returns, since the orthographic matrix
    // loaded below would otherwise affect later volume draws.
    const DeviceViewProjectionState saved(device);
    // Read in pairs, the two arrays walk around the rectangle's edge, as a quad needs; a crosswise
    // order would fold it.
    const float xs[4] = {x0, x0, x1, x1};
    const float ys[4] = {y0, y1, y1, y0};
    Vector3f corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = camera.ViewportToCameraXY(Vector3f(xs[i], ys[i], distance));
    // The vertices are viewport positions, while the camera-space corners travel as normals and
    // are interpolated over the quad, giving each pixel a point along its view ray.
    LoadFullScreenOrthoMatrix(0, device, 0.0f, camera.GetProjectionFar());
    device.ImmediateBegin(kPrimitiveQuads, passChannels);
    for (int i = 0; i < 4; ++i)
    {
        // In immediate mode the vertex call emits the vertex with the current normal, so the
        // normal has to come first.
        device.ImmediateNormal(corners[i].x, corners[i].y, corners[i].z);
        device.ImmediateVertex(xs[i], ys[i], 0.0f);
    }
    device.ImmediateEnd();
}

void DrawLightShape(RenderLoop& loop, const ActiveLight& light, const Vector3f& lightPosition,
                    const Matrix4x4f& lightToWorld, bool asQuad, const ShaderChannelBindings* passChannels)
{
    const SharedLightData& data = *light.lightData;
    if (asQuad || !IsLocalLight(data.m_Type))
    {
        // The quad covers only the light's screen rectangle, and its corner points are taken just
        // beyond the near plane.
        const Rectf& r = light.screenRect;
        DrawDeferredQuad(loop, passChannels, r.x, r.x + r.width, r.y, r.y + r.height,
                         loop.GetCamera().GetProjectionNear() * 1.001f);
        return;
    }
    LightVolumeMeshes& meshes = LoadLightVolumeMeshes();
    Matrix4x4f matrix;
    DrawableMesh* mesh;
    if (data.m_Type == kLightSpot)
    {
        // A smaller cotangent means a wider cone: range 10 and cotangent 2 give a side of 5, so
        // the pyramid is scaled by (5, 5, 10) in light space before lightToWorld places it.
        const float side = data.m_Range / data.m_SpotCotangent;
        Matrix4x4f scale;
        scale.SetScaling(Vector3f(side, side, data.m_Range));
        matrix = lightToWorld * scale;
        mesh = meshes.pyramid.mesh;
    }
    else
    {
        matrix.SetScaling(Vector3f(data.m_Range, data.m_Range, data.m_Range));
        matrix.SetPosition(lightPosition);
        // A light taller than a quarter of the viewport gets the rounder icosphere; smaller ones
        // make do with the icosahedron.
        mesh = light.screenRect.height > 0.25f ? meshes.icosphere.mesh : meshes.icosahedron.mesh;
    }
    // A volume that failed to load means the light is silently left undrawn.
    if (!mesh)
        return;
    // Volumes use their own fixed channel bindings; passChannels matters only on the quad path.
    DrawMeshWithMatrix(VolumeChannels(), *mesh, matrix, -1);
}

namespace
{
Matrix4x4f LightMatrixFor(const SharedLightData& light)
{
    Matrix4x4f offset;
    offset.SetTranslation(Vector3f(0.5f, 0.5f, 0.0f));
    Matrix4x4f scale;
    switch (light.m_Type)
    {
    case kLightSpot:
    {
        Matrix4x4f projection;
        projection.SetPerspectiveFromCotangent(light.m_SpotCotangent, 0.0f, light.m_Range);
        scale.SetScaling(Vector3f(-0.5f, -0.5f, 1.0f));
        // Applied right to left: world to light, halving, projection, offset. The offset acts
        // before the divide by w, so it adds half of w and becomes 0.5 afterwards, which brings
        // the cone's cross-section into the 0 to 1 range.
        return offset * projection * scale * light.m_WorldToLocal;
    }
    case kLightDirectional:
    {
        // The cookie size must not be zero. With a size of 10, light-space x = 5 maps to 5 * 0.1 +
        // 0.5 = 1.0, and the zero z scale makes depth along the light irrelevant.
        const float inverse = 1.0f / light.m_CookieSize;
        scale.SetScaling(Vector3f(inverse, inverse, 0.0f));
        return offset * scale * light.m_WorldToLocal;
    }
    case kLightPoint: return light.m_WorldToLocal;
    // Returns the matrix already on the device, so writing it back in SetupLightProperties changes
    // nothing.
    default: return GetGfxDevice().GetBuiltinParamValues().GetMatrixParam(Names().lightMatrix);
    }
}

/// The light's shadow step: its map from the camera's cache or rendered by its job, for a
/// directional light the screen-space mask collected from it, and the receiving values and
/// keywords. Returns the texture to release after the light (a new map the cache does not keep).
RenderTexture* SetupDeferredLightShadows(DeferredLightPassContext& pass, const DeferredLightEntry& entry,
                                         ShaderPassContext& context)
{
    if (pass.qualityShadows == 0 || (!entry.shadowJob && !entry.cachedShadowMap))
    {
        ClearLightKeywords(context.keywords);
        return nullptr;
    }
    SharedLightData& data = *entry.light->lightData;
    Camera& camera = pass.loop->GetCamera();
    GfxDevice& device = GetGfxDevice();
    const int lightType = data.m_Type;
    // Quality level 1 lowers every shadow-casting light to type 1: a light of type 2 becomes 1,
    // while type 0 stays 0. At other levels the light's own type is used.
    const int shadowType = pass.qualityShadows == 1 && data.m_Shadows.m_Type != 0 ? 1 : data.m_Shadows.m_Type;
    SetupShadowKeywords(context.keywords, lightType, shadowType, false, true);
    // The shadow map's views replace the camera's; the lights are drawn with the camera's again.
    const DeviceViewProjectionState savedMatrices(device);
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
    // The previous light leaves its stencil test on, and that test would otherwise cut holes into
    // the shadow rendering.
    device.SetStencilState(pass.disabledStencil, 0);

    const bool fromCache = entry.cachedShadowMap != nullptr;
    const bool stereo = camera.GetStereoEnabled();
    CachedShadowMap map = fromCache ? *entry.cachedShadowMap : RenderShadowMapOfJob(camera, *entry.shadowJob, context);
    if (!map.shadowMap)
    {
        ClearLightKeywords(context.keywords);
        device.SetInvertCulling(false);
        return nullptr;
    }

    RenderTexture* shadowTexture = map.shadowMap;
    RenderTexture* stereoMask = nullptr;
    SetupForwardShadowParams(camera, pass.shadowDistance, pass.cullingRadius, data, shadowTexture,
                             map.worldToShadow[0], context);
    if (lightType == kLightDirectional)
    {
        SetShadowMatrices(map.worldToShadow, map.cascadeCount, map.splitDistances, map.splitSpheres,
                          context.keywords);
        // Outside stereo, a directional entry added below already holds the mask, because
        // map.shadowMap is replaced before Add. In stereo the map itself is cached, so the mask is
        // collected again even on a cache hit.
        if (!fromCache || stereo)
            if (RenderTexture* mask = CollectScreenSpaceShadows(camera, data, map.shadowMap, shadowType, context))
            {
                shadowTexture = mask;
                if (stereo)
                    stereoMask = mask;
                else
                    map.shadowMap = mask;
            }
    }

    // Stays null for a map that came from the cache, which still belongs to the cache after this
    // light.
    RenderTexture* releaseAfter = nullptr;
    if (!fromCache)
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        const bool screenSpace = settings && settings->UseScreenSpaceShadows();
        ShadowMapCache* cache = pass.loop->GetShadowMapCache();
        // The left-overs drawn forward reuse it: a directional light's mask only where the
        // forward passes read a mask too (their depth is in it).
        const bool reusable = lightType != kLightDirectional || screenSpace;
        // In stereo a new map is kept whenever there is a cache. Otherwise the left-overs must
        // receive shadows, so a spot light's map with no receiving left-overs is handed back for
        // release once the light is drawn.
        if (cache && (stereo || (pass.leftOversReceiveShadows && reusable)))
            cache->Add(map, data.m_OwnerInstanceID);
        else
            releaseAfter = map.shadowMap;
    }
    if (stereoMask)
        releaseAfter = stereoMask;
    // The offsets and the texture of what the light samples: for a directional light the mask.
    SetupForwardShadowParams(camera, pass.shadowDistance, pass.cullingRadius, data, shadowTexture,
                             map.worldToShadow[0], context);
    // Has to happen before DrawOneLight calls SetPass on this material, which is when the texture
    // is needed.
    pass.material->SetTexture(Names().shadowMapTexture, shadowTexture);
    // The light volumes are drawn next and choose their faces by winding, so culling must not be
    // left inverted by the shadow step.
    device.SetInvertCulling(false);
    return releaseAfter;
}

void SetupLightProperties(DeferredLightPassContext& pass, const ActiveLight& light, bool asQuad,
                          ShaderPassContext& context)
{
    const SharedLightData& data = *light.lightData;
    const LightPropertyNames& names = Names();
    GfxDevice& device = GetGfxDevice();
    device.GetBuiltinParamValues().SetMatrixParam(names.lightMatrix, LightMatrixFor(data));

    const Texture* cookie = data.m_HasCookie ? dynamic_cast<const Texture*>(data.GetCookieObject()) : nullptr;
    // A light with no cookie, or one whose cookie is not a texture, takes the render settings'
    // spot cookie whatever its type; without settings the texture is null.
    if (!cookie)
        if (const RenderSettings* settings = GetRenderSettingsPtr())
            cookie = settings->GetSpotCookie();
    pass.material->SetTexture(names.lightTexture0, const_cast<Texture*>(cookie));
    context.properties.SetFloat(names.lightAsQuad, 0, asQuad ? 1.0f : 0.0f);
    const Vector3f position = data.GetWorldPosition();
    // w holds the inverse squared range: range 10 gives 0.01, so squared distance times w reaches
    // 1 exactly at the edge of the range.
    context.properties.SetVector(names.lightPos,
                                 Vector4f(position.x, position.y, position.z, 1.0f / (data.m_Range * data.m_Range)),
                                 0);
    const Vector3f z = data.m_LocalToWorld.GetAxisZ();
    context.properties.SetVector(names.lightDir, Vector4f(z.x, z.y, z.z, 0.0f), 0);
    const ColorRGBAf& c = data.m_VertexParams.color;
    context.properties.SetVector(names.lightColor, Vector4f(c.r, c.g, c.b, c.a), 0);
    pass.material->SetTexture(names.lightTextureB0, GetAttenuationTexture());
}

void BindLightTarget(DeferredLightPassContext& pass)
{
    GfxDevice& device = GetGfxDevice();
    // Shadow rendering switches render targets, so this runs for each light but rebinds only when
    // the target actually changed.
    if (device.GetActiveRenderColorSurface(0) == pass.targetColor && device.GetActiveRenderDepthSurface() == pass.targetDepth)
        return;
    RenderSurfaceBase* color = pass.targetColor;
    RenderTexture* texture = pass.targetTexture;
    RenderTexture::SetActiveSurfaces(1, &color, pass.targetDepth, &texture, 0, -1, 0);
}

void DrawOneLight(DeferredLightPassContext& pass, const DeferredLightEntry& entry)
{
    const ActiveLight& light = *entry.light;
    const SharedLightData& data = *light.lightData;
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = GetSharedPassContext();
    const int bakeState = light.bakeState;
    SetLightTypeKeywords(data, context.keywords);
    // A volume crossing both the near and the far plane loses parts of its front and its back
    // faces, so neither set covers all lit pixels; the screen quad does.
    const bool asQuad = (light.intersectsNear && light.intersectsFar) || data.m_Type == kLightDirectional;
    SetupLightProperties(pass, light, asQuad, context);
    RenderTexture* releaseAfter = SetupDeferredLightShadows(pass, entry, context);

    // Runs once per pass, after the first light's shadow step, and is then cleared. With no lights
    // to draw it is never called from here.
    if (pass.beforeFirstLight)
    {
        pass.beforeFirstLight(pass);
        pass.beforeFirstLight = nullptr;
    }
    // Comes after the shadow step and the callback, since either may have changed the render
    // target.
    BindLightTarget(pass);

    const Vector3f position = data.GetWorldPosition();
    const uint32_t excluded = GetLightLayerStencilBits(light.cullingMask, *pass.layerTable);
    // Marking counts depth failures on both faces, so the volume must lie wholly between the near
    // and far planes; a clipped face would upset the count.
    const bool marked = !light.intersectsNear && !light.intersectsFar && bakeState == 0 && IsLocalLight(data.m_Type);
    if (marked)
    {
        const ShaderChannelBindings* channels = SetupStencilMarkPass(device, context, excluded, 0xC0);
        DrawLightShape(*pass.loop, light, position, data.m_LocalToWorld, asQuad, channels);
        // Replaces the mark pass's blend state, which writes no color.
        GfxBlendState blend;
        device.SetBlendState(device.CreateBlendState(blend));
    }

    static const uint32_t kExtraBits[3][2] = {{0, 0}, {0x40, 0}, {0x40, 0}};
    const int passCount = bakeState == 2 ? 2 : 1;
    const float* f = pass.shadowFade;
    const float strength = data.m_Shadows.m_Strength;
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    const LightPropertyNames& names = Names();
    for (int i = 0; i < passCount; ++i)
    {
        const bool first = i == 0 || bakeState == 0;
        // The last two fade values go to only one of the two vectors: to the shadow data on the
        // first draw, to the lightmap fade on the second draw of bake state 2. Shadow data x is
        // what remains in full shadow, so strength 0.75 gives 0.25.
        values.SetVectorParam(names.lightmapFade, first ? Vector4f(f[0], f[1], 0, 0) : Vector4f(f[0], f[1], f[2], f[3]));
        values.SetVectorParam(names.lightShadowData, first ? Vector4f(1.0f - strength, f[1], f[2], f[3])
                                                           : Vector4f(1.0f - strength, f[1], 0, 0));
        int materialPass = 0;
        if (pass.legacy)
        {
            // The legacy material has a separate pass for HDR, whereas the other one switches its
            // blend factors through properties.
            materialPass = pass.hdr ? 1 : 0;
        }
        else
        {
            // These must be set before SetPass. HDR adds to the target and LDR multiplies with it:
            // a source of 0.5 over 0.25 gives 0.75 in HDR and 0.125 in LDR.
            pass.material->SetFloat(names.srcBlend, pass.hdr ? float(kBlendOne) : float(kBlendDstColor));
            pass.material->SetFloat(names.dstBlend, pass.hdr ? float(kBlendOne) : float(kBlendZero));
        }
        const ShaderChannelBindings* channels = pass.material->SetPass(materialPass, context);

        // A bake state outside 0 to 2 uses the first row, which keeps the lookup inside the table.
        const uint32_t extra = kExtraBits[bakeState < 0 || bakeState > 2 ? 0 : bakeState][i];
        device.SetStencilState(device.CreateStencilState(MakeLightStencilState(bakeState, excluded, marked)),
                               LightStencilReference(extra, excluded, marked));
        // When the volume crosses the near plane its front faces may be clipped away, so its back
        // faces are drawn instead, passing where they lie behind the scene surface. Otherwise the
        // front faces are drawn where they lie in front of it.
        const bool holdsCamera = light.intersectsNear && !light.intersectsFar && IsLocalLight(data.m_Type);
        GfxRasterState raster;
        raster.cullMode = holdsCamera ? kCullFront : kCullBack;
        device.SetRasterState(device.CreateRasterState(raster));
        GfxDepthState depth;
        depth.depthWrite = 0;
        depth.depthFunc = holdsCamera ? kFuncGreater : kFuncLEqual;
        device.SetDepthState(device.CreateDepthState(depth));
        if (channels)
            DrawLightShape(*pass.loop, light, position, data.m_LocalToWorld, asQuad, channels);
    }
    // Waits until all draws of this light are issued, because they sample the texture.
    if (releaseAfter)
        if (RenderTexturePool* pool = GetRenderTexturePoolPtr())
            pool->ReleaseTempBuffer(releaseAfter);
}
} // namespace

void RenderDeferredLight(DeferredLightPassContext& pass, const DeferredLightEntry& entry) { DrawOneLight(pass, entry); }

// Takes the same route as RenderDeferredLight; what differs is decided by pass.legacy, so calling
// this one without that flag changes nothing.
void RenderLegacyDeferredLight(DeferredLightPassContext& pass, const DeferredLightEntry& entry)
{
    DrawOneLight(pass, entry);
}

// ---------------------------------------------------------------------------------------
// The lighting pass

void RenderDeferredLights(DeferredLightPassContext& pass, const DeferredLightList& list)
{
    // Read once so that every light in the pass uses the same level; without quality settings the
    // caller's value stands.
    if (const QualitySettings* quality = GetQualitySettingsPtr())
        pass.qualityShadows = quality->GetCurrent().shadows;
    LoadLightVolumeMeshes();
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = GetSharedPassContext();
    Camera& camera = pass.loop->GetCamera();

    const bool wireframe = device.GetWireframe();
    // The light shapes must be filled to cover their pixels; the saved mode returns at the end.
    device.SetWireframe(false);
    device.SetInvertCulling(false);
    GfxStencilState disabled;
    disabled.stencilEnable = 0;
    // Has to exist before the first light, since the shadow step binds it.
    pass.disabledStencil = device.CreateStencilState(disabled);
    {
        const DeviceMatrixState savedMatrices(device);
        device.SetWorldMatrix(Matrix4x4f());
        camera.GetEventCommandBuffers().ExecuteEvent(6, &context);
        auto draw = pass.legacy ? &RenderLegacyDeferredLight : &RenderDeferredLight;
        for (int i = 0; i < list.count; ++i)
            draw(pass, list.entries[i]);
        // A null light pointer means there is no main light to draw.
        if (list.mainLight.light)
            draw(pass, list.mainLight);
        // The pass context is shared, so light keywords left on would leak into whatever is drawn
        // next.
        ClearLightKeywords(context.keywords);
        if (pass.legacy)
            device.GetBuiltinParamValues().SetVectorParam(
                Names().lightmapFade, Vector4f(pass.shadowFade[0], pass.shadowFade[1], 1.0f, 1.0f));
        // The last light leaves its stencil test enabled; it is switched off before the second
        // event's commands and any later drawing.
        device.SetStencilState(pass.disabledStencil, 0);
        camera.GetEventCommandBuffers().ExecuteEvent(7, &context);
    }
    device.SetWireframe(wireframe);
}

// ---------------------------------------------------------------------------------------
// Forward depth

void AddForwardDepth(RenderLoop& loop, const dynamic_array<RenderObjectData>& leftOvers, RenderSurfaceBase* color,
                     RenderSurfaceBase* depth, bool depthTextureRequested)
{
    if (leftOvers.empty())
        return;
    dynamic_array<RenderObjectData> receivers(kMemTempAlloc);
    const dynamic_array<RenderObjectData>* list = &leftOvers;
    // If a depth texture was requested, all left-overs are drawn. Otherwise only objects that
    // receive shadows and have a shadow caster pass matter, as filtered below.
    if (!depthTextureRequested)
    {
        for (const RenderObjectData& entry : leftOvers)
        {
            const Lumeric::ParsedShader* parsed = entry.shader ? entry.shader->GetParsedShader() : nullptr;
            const int sub = parsed ? parsed->activeSubShader : -1;
            // A missing shader, an unparsed one or a subshader index outside the list all count as
            // having no caster.
            const bool caster = parsed && sub >= 0 && size_t(sub) < parsed->subShaders.size() &&
                                parsed->subShaders[size_t(sub)]->shadowCasterPass >= 0;
            if (entry.visibleNode && entry.visibleNode->renderer->m_ReceiveShadows && caster)
                receivers.push_back(entry);
        }
        // Leaves before the render target is touched.
        if (receivers.empty())
            return;
        list = &receivers;
    }
    RenderTexture* owner = RenderTexture::GetActive(0);
    RenderTexture::SetActiveSurfaces(1, &color, depth, &owner, 0, -1, 0);
    // The objects' own shadow casters: a camera's replacement shader has no say in the depth the
    // lights test against.
    RenderDepthPassForObjects(*list, ShaderReplaceData(), false, GetSharedPassContext());
}

// ---------------------------------------------------------------------------------------
// Default reflection

void SetDefaultReflectionGlobals(ShaderPropertySheet& global)
{
    // Without reflection probes the global values are left as they were.
    const ReflectionProbes* probes = GetReflectionProbesPtr();
    if (!probes)
        return;
    static const int s_SpecCube = FastPropertyName("orvex_SpecCube0").index;
    static const int s_SpecCubeHDR = FastPropertyName("orvex_SpecCube0_HDR").index;
    static const int s_BoxMin = FastPropertyName("orvex_SpecCube0_BoxMin").index;
    static const int s_BoxMax = FastPropertyName("orvex_SpecCube0_BoxMax").index;
    static const int s_Position0 = FastPropertyName("orvex_SpecCube0_ProbePosition").index;
    static const int s_Position1 = FastPropertyName("orvex_SpecCube1_ProbePosition").index;
    global.SetTextureEnv(s_SpecCube, probes->GetDefaultReflectionTextureID(), 4);
    global.SetVector(s_SpecCubeHDR, probes->GetDefaultReflectionHDRDecode(), 0);
    // The box is unbounded, so every finite position lies inside it.
    global.SetVector(s_BoxMin, Vector4f(-INFINITY, -INFINITY, -INFINITY, 1), 0);
    global.SetVector(s_BoxMax, Vector4f(INFINITY, INFINITY, INFINITY, 1), 0);
    global.SetVector(s_Position0, Vector4f(0, 0, 0, 0), 0);
    global.SetVector(s_Position1, Vector4f(0, 0, 0, 1), 0);
}

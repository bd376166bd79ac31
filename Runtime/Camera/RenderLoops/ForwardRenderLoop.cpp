/*
 * Draws a camera's visible objects through their forward passes, in one call for opaque entries
 * and another for transparent ones. RenderForwardLoop first has PrepareForwardObjects choose a
 * sub-shader, append a light block and push one entry per usable pass for the objects, while the
 * lights that cast onto them collect receiver bounds. The entries are sorted while the shadow maps
 * are drawn, and the two are joined before the first draw. The draw loop applies a pass again only
 * when the ForwardPassState differs or the pass is additive, and otherwise adds to the running
 * batch. Constants that vary per object go through small caches that flush the batch before they
 * write.
 */
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"

#include <cmath>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/ForwardLightsBlock.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/ShadowKeywords.h"
#include "Runtime/Camera/Lighting/ShadowMaps.h"
#include "Runtime/Camera/Lighting/ScreenSpaceShadows.h"
#include "Runtime/Camera/Lighting/ReflectionProbes.h"
#include "Runtime/Camera/Lighting/RendererProbeData.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/CullingJobs.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Camera/ObjectLightmaps.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/SortRenderObjects.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
struct ForwardPropertyNames
{
    int shA[3], shB[3], shC, lightmapST, dynamicLightmapST;
};

// The names are resolved to indices once, on the first call, and the static keeps them, so the
// draw loop does no name lookups per object.
const ForwardPropertyNames& GetNames()
{
    static const ForwardPropertyNames s_Names = [] {
        ForwardPropertyNames names;
        const char* a[3] = {"orvex_SHAr", "orvex_SHAg", "orvex_SHAb"};
        const char* b[3] = {"orvex_SHBr", "orvex_SHBg", "orvex_SHBb"};
        for (int c = 0; c < 3; ++c)
        {
            names.shA[c] = FastPropertyName(a[c]).index;
            names.shB[c] = FastPropertyName(b[c]).index;
        }
        names.shC = FastPropertyName("orvex_SHC").index;
        names.lightmapST = FastPropertyName("orvex_LightmapST").index;
        names.dynamicLightmapST = FastPropertyName("orvex_DynamicLightmapST").index;
        return names;
    }();
    return s_Names;
}

// Light types (bits 0 to 4) and "VERTEXLIGHT_ON" (24), then the shadow keywords.
void ClearLightKeywords(ShaderPassContext& context)
{
    // The mask is 0x0100001F, so a first word of 0x0100003F becomes 0x00000020 and other keywords
    // in it survive. The qualified call afterwards reaches the global overload that takes the
    // keyword set, not this function again.
    constexpr uint64_t kLightKeywordBits = 0x1Full | (1ull << 24);
    context.keywords.SetWord(0, context.keywords.GetWord(0) & ~kLightKeywordBits);
    ::ClearLightKeywords(context.keywords);
}

int SignClass(float v) { return v < 0.0f ? -1 : v > 0.0f ? 1 : 0; }

// The reference points into a growing byte array, so it holds only until the next block is
// appended. The offset must not be the -1 of a skipped object; pass entries exist only for objects
// that got a block.
const ForwardLightsBlock& BlockAt(const dynamic_array<uint8_t>& blocks, int32_t offset)
{
    return *reinterpret_cast<const ForwardLightsBlock*>(blocks.data() + offset);
}
} // namespace

// ---------------------------------------------------------------------------------------
// Per-object state caches

void SetSHConstants(BatchRenderer& batch, const float k[27])
{
    // Draws already queued belong to the old coefficients, so they go out before the sheet
    // changes.
    batch.Flush();
    const ForwardPropertyNames& names = GetNames();
    for (int c = 0; c < 3; ++c)
    {
        const float* ch = k + 9 * c;
        // Each channel has nine consecutive coefficients. A term of the form c(3z² - 1) is split:
        // 3c goes into the second vector and -c joins the constant here. With ch[0] = 0.5 and
        // ch[6] = 0.1 the constant becomes 0.4 and the other part 0.3.
        batch.SetVector(names.shA[c], Vector4f(ch[3], ch[1], ch[2], ch[0] - ch[6]), 0);
        batch.SetVector(names.shB[c], Vector4f(ch[4], ch[5], 3.0f * ch[6], ch[7]), 0);
    }
    // The ninth coefficient of the three channels, at 8, 17 and 26, shares one vector.
    batch.SetVector(names.shC, Vector4f(k[8], k[17], k[26], 1.0f), 0);
}

// Writes zeros to both the cached copy and the sheet, so the comparison in Apply starts from what
// is really set. It must run before Apply, and the batch has to outlive the cache, which keeps
// only its address.
void SHConstantsCache::Initialize(BatchRenderer& batch)
{
    sheet = &batch;
    std::memset(sh, 0, sizeof(sh));
    SetSHConstants(batch, sh);
}

// The comparison is bitwise. Equal values with different bits, such as 0.0 and -0.0, cost one
// extra flush but never leave stale constants behind.
void SHConstantsCache::Apply(const float coefficients[27])
{
    if (std::memcmp(sh, coefficients, sizeof(sh)) == 0)
        return;
    std::memcpy(sh, coefficients, sizeof(sh));
    SetSHConstants(*sheet, sh);
}

// Scale 1 and offset 0 leave lightmap coordinates as they are. The sheet pointer has to be set
// before this is called.
void LightmapSTCache::ApplyDefaults()
{
    sheet->Flush();
    const ForwardPropertyNames& names = GetNames();
    sheet->SetVector(names.lightmapST, Vector4f(1, 1, 0, 0), 0);
    sheet->SetVector(names.dynamicLightmapST, Vector4f(1, 1, 0, 0), 0);
    defaultsInPlace = true;
}

// Only a lightmapped renderer outside a static batch gets its own scale and offset, and it flushes
// each time without comparing values. The others share the identity transform; the flag keeps a
// run of them from flushing the batch again and again.
void LightmapSTCache::Apply(const BaseRenderer& renderer, int32_t staticBatchIndex)
{
    if (staticBatchIndex == 0 && (renderer.m_LightmapIndex < RenderObjectData::kNoLightmap ||
                                  renderer.m_RealtimeLightmapIndex < RenderObjectData::kNoLightmap))
    {
        sheet->Flush();
        const ForwardPropertyNames& names = GetNames();
        sheet->SetVector(names.lightmapST, renderer.m_LightmapScaleOffset, 0);
        sheet->SetVector(names.dynamicLightmapST, renderer.m_RealtimeLightmapScaleOffset, 0);
        defaultsInPlace = false;
    }
    else if (!defaultsInPlace)
    {
        ApplyDefaults();
    }
}

// Fades with different signs never match, so 0 and 0.01 differ although both fall in step 0.
// Negative fades must agree within 1e-6, while positive ones match within a sixteenth: 0.50 and
// 0.55 both give step 8, but 0.57 gives step 9 and starts a new batch.
bool LODFadesMatch(float a, float b)
{
    const int sign = SignClass(a);
    if (sign != SignClass(b))
        return false;
    if (sign < 0)
        return std::fabs(a - b) <= 1e-6f;
    return std::floor(16.0f * a) == std::floor(16.0f * b);
}

// Decides whether an entry can reuse the pass applied for the previous one. A state without a
// light block equals only itself. The ambient coefficients of the block are not compared, because
// SHConstantsCache tracks them separately.
bool ForwardPassState::Equals(const ForwardPassState& other) const
{
    if (this == &other)
        return true;
    if (material != other.material || shader != other.shader || propertyHash != other.propertyHash ||
        subShaderWord != other.subShaderWord || lightmapIndices != other.lightmapIndices ||
        !LODFadesMatch(lodFade, other.lodFade) || pass != other.pass || !lights || !other.lights)
        return false;
    const ForwardLightsBlock& a = *lights;
    const ForwardLightsBlock& b = *other.lights;
    if (a.mainLight != b.mainLight || a.pixelCount != b.pixelCount || a.vertexCount != b.vertexCount)
        return false;
    // The counts were found equal above, so one length serves both arrays. The pointers are
    // compared in sequence, so the same lights in another order count as different.
    if (std::memcmp(a.GetLights(), b.GetLights(), sizeof(ActiveLight*) * size_t(a.GetLightCount())) != 0)
        return false;
    return std::fabs(a.blendFade - b.blendFade) <= 1e-6f && std::fabs(a.lastVertexFade - b.lastVertexFade) <= 1e-6f;
}

// Decides whether a pass yields an entry. Lightmapping selects among the vertex-lit types: an
// object without lightmaps uses the plain one, a lightmapped one uses exactly one of the other
// two. In a forward sub-shader the additive pass counts only if the object has pixel lights beyond
// its main light.
bool IsForwardPassUsable(bool softVegetation, uint32_t requirements, int passType, bool lightmapped,
                         bool rgbmLightmapPasses, bool vertexLitSubShader, bool hasAdditionalLights)
{
    // A requirement bit that is not met rejects the pass. Only bit 0 can be met: requirements 1
    // gives 1 & ~0 = 1 and is refused without soft vegetation, and 1 & ~1 = 0 with it.
    if ((requirements & ~uint32_t(softVegetation ? 1 : 0)) != 0)
        return false;
    if (vertexLitSubShader)
    {
        switch (passType)
        {
        case kPassAlways: return true;
        case kPassVertex: return !lightmapped;
        case kPassVertexLM: return lightmapped && !rgbmLightmapPasses;
        case kPassVertexLMRGBM: return lightmapped && rgbmLightmapPasses;
        default: return false;
        }
    }
    return passType == kPassAlways || passType == kPassForwardBase ||
           (passType == kPassForwardAdd && hasAdditionalLights);
}

bool DeviceSkipsOpaqueDistanceSort()
{
    // The devices draw on tiled hidden-surface-removal hardware; the Metal device, once it
    // exists, answers the same.
    return GetGraphicsCaps().isOpenGLES;
}

bool UsesRGBMLightmapPasses()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.isOpenGLES && caps.gles.featureLevel > 2;
}

// ---------------------------------------------------------------------------------------
// Orders

namespace
{
// Null counts as id 0, so entries without a shader or material still have a definite place in the
// order.
int InstanceID(const Object* object) { return object ? object->GetInstanceID() : 0; }

// Gives -1, 0 or 1, which lets the orders chain comparisons with || and stop at the first level
// that differs.
template <class T>
int Compare(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
} // namespace

// Layering and queue come first because they are binding; the levels after them serve overdraw and
// batching. First passes precede the further passes of every object in the same queue. The closing
// comparison of object indices settles ties, so the result does not depend on how the sort treats
// equal elements.
bool ForwardOpaqueOrder::operator()(const ForwardPassEntry& pa, const ForwardPassEntry& pb) const
{
    const RenderObjectData& a = objects[pa.objectIndex];
    const RenderObjectData& b = objects[pb.objectIndex];
    int c;
    if ((c = Compare(a.layering, b.layering)) || (c = Compare(a.queue, b.queue)))
        return c < 0;
    const bool firstA = pa.passInfo & ForwardPassEntry::kFirstPassOfObject;
    const bool firstB = pb.passInfo & ForwardPassEntry::kFirstPassOfObject;
    if (firstA != firstB)
        return firstA;
    if (distanceOrdering && (c = Compare(SortDistanceBucket(a.sortDistance), SortDistanceBucket(b.sortDistance))))
        return c < 0;
    // The swapped arguments put higher static batch indices first, so members of static batches
    // come before objects with index 0.
    if ((c = Compare(a.lightmapIndices, b.lightmapIndices)) || (c = Compare(b.staticBatchIndex, a.staticBatchIndex)))
        return c < 0;
    if (a.shader != b.shader)
        return InstanceID(a.shader) < InstanceID(b.shader);
    if (a.material != b.material)
        return InstanceID(a.material) < InstanceID(b.material);
    if ((c = Compare(pa.GetPassIndex(), pb.GetPassIndex())) || (c = Compare(b.sortDistance, a.sortDistance)) ||
        (c = Compare(b.secondarySortValue, a.secondarySortValue)))
        return c < 0;
    return pa.objectIndex < pb.objectIndex;
}

namespace
{
/// Signed values in unsigned order.
uint32_t Biased(int32_t value) { return uint32_t(value) ^ 0x80000000u; }
} // namespace

// Packs the levels of ForwardOpaqueOrder into integers so that sorting need not touch the objects.
// A changed level there has to be changed here too. Fields that sort downwards are inverted and
// signed ones are biased.
ForwardOpaqueSortKey MakeForwardOpaqueSortKey(const RenderObjectData& object, const ForwardPassEntry& entry,
                                              bool distanceOrdering)
{
    ForwardOpaqueSortKey key;
    const uint64_t notFirst = (entry.passInfo & ForwardPassEntry::kFirstPassOfObject) ? 0 : 1;
    const uint64_t bucket = distanceOrdering ? SortDistanceBucket(object.sortDistance) : 0;
    // From the top: layering, queue, first-pass flag, distance bucket. Queue 2000 is stored as
    // 0x87D0 and queue -1 as 0x7FFF, so negative queues sort first. Layering 0, queue 2000, a
    // later pass and bucket 5 give 0x87D00105. The bucket has to fit in eight bits, or it would
    // spill into the flag.
    key.order = (uint64_t(object.layering) << 32) | (uint64_t(uint16_t(object.queue) ^ 0x8000u) << 16) |
                (notFirst << 8) | bucket;
    // The inversion makes larger static batch indices sort first: index 3 becomes 0x7FFFFFFC and
    // index 0 becomes 0x7FFFFFFF.
    key.batching = (uint64_t(object.lightmapIndices) << 32) | uint64_t(~Biased(object.staticBatchIndex));
    key.identity = (uint64_t(Biased(InstanceID(object.shader))) << 32) | uint64_t(Biased(InstanceID(object.material)));
    key.sortDistance = object.sortDistance;
    key.passIndex = uint16_t(entry.GetPassIndex());
    // Subtracting from the maximum turns descending into ascending order: 10 becomes 65525 and
    // sorts ahead of 0, which becomes 65535.
    key.secondaryFromTop = uint16_t(0xFFFFu - object.secondarySortValue);
    // The entry travels inside the key, so the sorted keys alone give the draw order.
    key.entry = entry;
    return key;
}

// Distance ranks above everything that helps batching, because the result of blending depends on
// the order of drawing. Lightmaps, static batch, shader and material decide only between entries
// that tie on distance, secondary value, material index and first-pass flag.
bool ForwardTransparentOrder::operator()(const ForwardPassEntry& pa, const ForwardPassEntry& pb) const
{
    const RenderObjectData& a = objects[pa.objectIndex];
    const RenderObjectData& b = objects[pb.objectIndex];
    int c;
    if ((c = Compare(a.layering, b.layering)) || (c = Compare(a.queue, b.queue)) ||
        (c = Compare(a.sortDistance, b.sortDistance)) || (c = Compare(a.secondarySortValue, b.secondarySortValue)) ||
        (c = Compare(a.materialIndex, b.materialIndex)))
        return c < 0;
    const bool firstA = pa.passInfo & ForwardPassEntry::kFirstPassOfObject;
    const bool firstB = pb.passInfo & ForwardPassEntry::kFirstPassOfObject;
    if (firstA != firstB)
        return firstA;
    if ((c = Compare(a.lightmapIndices, b.lightmapIndices)) || (c = Compare(b.staticBatchIndex, a.staticBatchIndex)) ||
        (c = Compare(InstanceID(a.shader), InstanceID(b.shader))) ||
        (c = Compare(InstanceID(a.material), InstanceID(b.material))) ||
        (c = Compare(pa.GetPassIndex(), pb.GetPassIndex())))
        return c < 0;
    return pa.objectIndex < pb.objectIndex;
}

// ---------------------------------------------------------------------------------------
// The loop

namespace
{
/// Per call, on the stack.
struct ForwardRenderState
{
    RenderLoop* loop;
    dynamic_array<RenderObjectData>* objects;
    // One offset into lightBlocks per object, in the order of the object list; -1 where the object
    // was skipped.
    dynamic_array<int32_t> lightBlockOffsets{kMemTempAlloc};
    // Light blocks of varying size, back to back. They are addressed by offset because growing the
    // array may move them.
    dynamic_array<uint8_t> lightBlocks{kMemTempAlloc};
    dynamic_array<ForwardPassEntry> passEntries{kMemTempAlloc};
    dynamic_array<ForwardOpaqueSortKey> opaqueKeys{kMemTempAlloc}; ///< the opaque phase's entries as sorted
    ForwardShadowLight mainShadowLight;
    // One record per light. These are the shadowed lights other than mainShadowLight, including
    // main lights of objects whose main light is a different one.
    dynamic_array<ForwardShadowLight> additionalShadowLights{kMemTempAlloc};
    float shadowDistance = 0.0f;
    // Handed to GetShadowCullingSphere together with the shadow distance, before any shadow set-up
    // reads it.
    float cullingRadius = 0.0f;
    bool shadows = false; ///< this phase gathers receivers and draws shadow maps
    bool hasMainShadowLight = false;
};

// Two opposite corners are enough, because both boxes are axis aligned.
void GrowBounds(MinMaxAABB& bounds, const AABB& box)
{
    bounds.Encapsulate(box.GetMin());
    bounds.Encapsulate(box.GetMax());
}

// Returns null if the light has no record, for instance because it was beyond the shadow distance;
// callers then draw unshadowed. The pointer may refer into the array of additional records and
// must not be kept across an insertion.
ForwardShadowLight* FindShadowRecord(ForwardRenderState& state, const ActiveLight* light)
{
    if (state.hasMainShadowLight && state.mainShadowLight.light == light)
        return &state.mainShadowLight;
    for (ForwardShadowLight& record : state.additionalShadowLights)
        if (record.light == light)
            return &record;
    return nullptr;
}

// A light that already has a record only grows its receiver bounds. The distance test applies to
// new local lights, since directional lights have no position to test.
void AddToAdditionalShadowRecord(ForwardRenderState& state, const ActiveLight& light, const AABB& box,
                                 const Camera& camera)
{
    for (ForwardShadowLight& record : state.additionalShadowLights)
        if (record.light == &light)
        {
            GrowBounds(record.receiverBounds, box);
            return;
        }
    if (light.type != kLightDirectional)
    {
        // A local light wholly beyond the shadow distance shadows nothing here.
        const Vector3f p = light.lightData->GetWorldPosition();
        // View space looks down negative z, so the negated value is the distance in front of the
        // camera. With a shadow distance of 40, a light 55 ahead with range 10 starts at 45 and is
        // dropped; with range 20 it starts at 35 and is kept.
        const float inFront = -camera.GetWorldToCameraMatrix().MultiplyPoint3(p).z;
        if (state.shadowDistance < inFront - light.lightData->m_Range)
            return;
    }
    ForwardShadowLight& record = state.additionalShadowLights.push_back();
    record = ForwardShadowLight();
    record.light = &light;
    GrowBounds(record.receiverBounds, box);
}

/// The object's shadow receiving for its main light and, when its additional pass can take
/// shadows, for its additional pixel lights.
void GatherShadowReceivers(ForwardRenderState& state, const ForwardLightsBlock& block, const VisibleNode& node,
                           const Lumeric::SubShader& subShader, const Camera& camera)
{
    const AABB& box = node.worldAABB;
    const ActiveLight* main = block.mainLight;
    if (main && main->lightData->m_Shadows.m_Type != 0)
    {
        // The first receiver with a shadowed main light decides which light becomes the main
        // shadow light of the whole loop. Later objects with another main light file theirs among
        // the additional records.
        if (!state.hasMainShadowLight || state.mainShadowLight.light == main)
        {
            if (!state.hasMainShadowLight)
            {
                state.mainShadowLight = ForwardShadowLight();
                state.mainShadowLight.light = main;
                state.hasMainShadowLight = true;
            }
            GrowBounds(state.mainShadowLight.receiverBounds, box);
        }
        else
            AddToAdditionalShadowRecord(state, *main, box, camera);
    }
    if (!subShader.forwardAddNeedsShadowVariants)
        return;
    const ActiveLight* const* lights = block.GetLights();
    for (int k = 0; k < block.pixelCount; ++k)
    {
        // Lights without shadows or out of shadow range need no record, and the loop's main shadow
        // light already has one of its own.
        const ActiveLight& light = *lights[k];
        if (light.lightData->m_Shadows.m_Type == 0 || !light.shadowsInRange ||
            (state.hasMainShadowLight && state.mainShadowLight.light == &light))
            continue;
        AddToAdditionalShadowRecord(state, light, box, camera);
    }
}

// Asked once while bounds are gathered and again for each entry drawn. Both must use the same
// test, so that an object set up to receive shadows was also counted in the bounds its maps were
// made for. The null check has to precede the volume test, which dereferences the culling data.
bool ReceivesShadows(const ForwardRenderState& state, const BaseRenderer& renderer, const VisibleNode& node,
                     const CullResults& results)
{
    return state.shadows && renderer.m_ReceiveShadows && results.shadowCullData &&
           IsInShadowCasterVolume(*results.shadowCullData, node.worldAABB);
}

/// Sub-shader choice, light blocks and one entry per usable pass.
void PrepareForwardObjects(ForwardRenderState& state, const CullResults& results)
{
    const bool vertexLitPath = results.sceneCullingParameters.renderingPath == 0;
    const QualitySettings* quality = GetQualitySettingsPtr();
    ForwardLightSettings settings;
    // The vertex-lit path gets a limit of zero pixel lights, as does a missing quality settings
    // object.
    settings.pixelLightLimit = vertexLitPath || !quality ? 0 : quality->GetCurrent().pixelLightCount;
    const RenderSettings* renderSettings = GetRenderSettingsPtr();
    if (renderSettings)
        std::memcpy(settings.ambient, renderSettings->GetAmbientProbeInUse().sh, sizeof(settings.ambient));
    if (const LightmapSettings* lightmaps = GetLightmapSettings())
    {
        if (lightmaps->HasLightProbeTetrahedra())
            settings.flags |= ForwardLightSettings::kProbesHaveTetrahedra;
        if (lightmaps->HasLightProbePositions())
            settings.flags |= ForwardLightSettings::kProbesHavePositions;
    }
    const bool softVegetation = GetSoftVegetationEnabled();
    const bool rgbm = UsesRGBMLightmapPasses();

    dynamic_array<RenderObjectData>& objects = *state.objects;
    state.lightBlockOffsets.resize_initialized(objects.size(), -1);
    // The 160 bytes per object only reserve room; larger blocks still fit, because the array
    // grows.
    state.lightBlocks.reserve(objects.size() * 160);
    for (size_t i = 0; i < objects.size(); ++i)
    {
        RenderObjectData& entry = objects[i];
        const Lumeric::ParsedShader* parsed = entry.shader ? entry.shader->GetParsedShader() : nullptr;
        if (!parsed)
            continue;
        const bool lightmapped = entry.IsLightmapped();
        // The three low bits describe the current object: 1 for lightmapped, 2 for a vertex-lit
        // sub-shader, 4 for a forward sub-shader without an additive pass. They are cleared for
        // each object, while the probe flags set before the loop stay.
        settings.flags = uint8_t((settings.flags & ~7u) | (lightmapped ? 1u : 0u));
        int sub = entry.GetSubShader();
        if (sub == RenderObjectData::kSubShaderNotChosen)
        {
            // Slot 2 holds the forward sub-shader. On the vertex-lit path, or if there is none,
            // the choice falls back to slot 1 for lightmapped objects and slot 0 for others. An
            // object without either gets no entries and keeps its offset of -1.
            sub = vertexLitPath ? -1 : parsed->renderPathSubShader[2];
            if (sub < 0)
            {
                sub = parsed->renderPathSubShader[lightmapped ? 1 : 0];
                settings.flags |= 2;
            }
            if (sub < 0)
                continue;
            // Replaces the marker for an unmade choice but keeps the scale sign bit, which shares
            // the word and is read again while drawing.
            entry.subShaderIndex = uint16_t((entry.subShaderIndex & RenderObjectData::kOddNegativeScaleBit) | sub);
        }
        if (size_t(sub) >= parsed->subShaders.size())
            continue;
        const Lumeric::SubShader& subShader = *parsed->subShaders[size_t(sub)];
        const bool vertexLit = settings.flags & 2;
        if (!vertexLit && !subShader.hasForwardAddPass)
            settings.flags |= 4;

        // Taken before the collector appends, so it is the start of this object's block.
        state.lightBlockOffsets[i] = int32_t(state.lightBlocks.size());
        // The subtraction relies on the entry's node pointer referring into the visible node array
        // of these same cull results.
        const size_t nodeIndex = size_t(entry.visibleNode - results.visibleNodes.data());
        const ObjectLightEntry* lights = nullptr;
        int lightCount = 0;
        // The offsets hold one element more than there are nodes, and neighbours bound a node's
        // range. With offsets 0, 3, 5 node 1 owns light entries 3 and 4. A node outside the table
        // is treated as having no lights.
        if (nodeIndex + 1 < results.objectLightOffsets.size())
        {
            lights = results.objectLightEntries.data() + results.objectLightOffsets[nodeIndex];
            lightCount = results.objectLightOffsets[nodeIndex + 1] - results.objectLightOffsets[nodeIndex];
        }
        CollectForwardLightsForObject(state.lightBlocks, lights, lightCount, results.activeLights, *entry.visibleNode,
                                      settings);
        const ForwardLightsBlock& block = BlockAt(state.lightBlocks, state.lightBlockOffsets[i]);
        const bool additionalLights = block.pixelCount > 0;
        if (ReceivesShadows(state, *entry.visibleNode->renderer, *entry.visibleNode, results))
            GatherShadowReceivers(state, block, *entry.visibleNode, subShader, state.loop->GetCamera());

        const int passCount = int(subShader.passes.size());
        int usable = 0;
        // Counting comes before the entries are made, because the first entry must already say
        // whether others follow. It stops at two, as only one or several matters.
        for (int p = 0; p < passCount && usable < 2; ++p)
        {
            const Lumeric::Pass& pass = *subShader.passes[size_t(p)];
            usable += IsForwardPassUsable(softVegetation, pass.softVegetation ? 1 : 0, pass.state.lightMode,
                                          lightmapped, rgbm, vertexLit, additionalLights);
        }
        bool first = true;
        for (int p = 0; p < passCount; ++p)
        {
            Lumeric::Pass* pass = subShader.passes[size_t(p)];
            const int type = pass->state.lightMode;
            if (!IsForwardPassUsable(softVegetation, pass->softVegetation ? 1 : 0, type, lightmapped, rgbm, vertexLit,
                                     additionalLights))
                continue;
            // Bits 0 to 7 hold the pass index and bits 8 to 15 the pass type, so index 2 with type
            // 5 gives 0x0502. The flags are added on top.
            uint32_t info = uint32_t(p & 0xFF) | (uint32_t(type & 0xFF) << 8);
            if (first)
                info |= ForwardPassEntry::kFirstPassOfObject;
            if (usable >= 2)
                info |= ForwardPassEntry::kObjectHasSeveralPasses;
            first = false;
            state.passEntries.push_back(ForwardPassEntry{pass, int32_t(i), info});
        }
    }
}

// Walks the renderables once, forwards only, so a later call continues where the last one stopped
// and none is rendered twice. Calls must come with rising limits. Without a manager both iterators
// stay value-initialised and nothing is rendered.
class RenderableCursor
{
public:
    RenderableCursor()
    {
        if (RenderManager* manager = GetRenderManagerPtr())
        {
            m_It = manager->GetRenderables().begin();
            m_End = manager->GetRenderables().end();
        }
    }
    /// Those at positions [start, last], in order; those below start are passed over.
    void RenderUpTo(int start, int last)
    {
        for (; m_It != m_End && m_It->first <= last; ++m_It)
            if (m_It->first >= start)
                m_It->second->Render(-1);
    }

private:
    RenderManager::Renderables::const_iterator m_It{}, m_End{};
};
/// The light's map from the cache or its job, the screen-space mask of a directional light
/// when the graphics settings collect one, and the new map into the camera's cache.
void RenderForwardShadowLight(ForwardRenderState& state, ForwardShadowLight& record, ShaderPassContext& context,
                              bool softAllowed)
{
    Camera& camera = state.loop->GetCamera();
    const SharedLightData& light = *record.light->lightData;
    const int type = light.m_Type, shadowType = light.m_Shadows.m_Type;
    SetupShadowKeywords(context.keywords, type, shadowType, false, softAllowed);
    GetGfxDevice().SetViewMatrix(camera.GetWorldToCameraMatrix());
    const bool fromCache = record.cachedEntry != nullptr;
    const bool stereo = camera.GetStereoEnabled();
    // Stays at its defaults if the record has neither a cached entry nor a job. A cached entry is
    // copied, so replacing the texture below does not touch the cache.
    CachedShadowMap data;
    if (fromCache)
        data = *record.cachedEntry;
    else if (record.job)
        data = RenderShadowMapOfJob(camera, *record.job, context);
    record.shadowTexture = data.shadowMap;
    record.worldToShadow = data.worldToShadow[0];
    record.releaseAfterLoop = false;
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    // Without a directional map to turn into a mask, objects sample the map itself. A cached
    // directional map outside stereo needs no step here: its entry already holds the mask, which
    // replaced the map before it was stored.
    if (!settings || !settings->UseScreenSpaceShadows() || !data.shadowMap || type != kLightDirectional)
        ClearLightKeywords(context);
    else if (stereo || !fromCache)
    {
        SetupShadowKeywords(context.keywords, kLightDirectional, shadowType, false, softAllowed);
        camera.ApplyToDevice(context, 0);
        SetupForwardShadowParams(camera, state.shadowDistance, state.cullingRadius, light, data.shadowMap,
                                 data.worldToShadow[0], context);
        SetShadowMatrices(data.worldToShadow, data.cascadeCount, data.splitDistances, data.splitSpheres,
                          context.keywords);
        SetupLightCookieAndColor(light, context, 1.0f);
        RenderTexture* mask = CollectScreenSpaceShadows(camera, *record.light->lightData, data.shadowMap, shadowType,
                                                        context);
        // In stereo the mask is made anew on each call and released after the loop, while the
        // cache keeps the map itself. Otherwise the mask takes the map's place in the data that
        // goes into the cache, so later users get it directly.
        record.shadowTexture = mask;
        if (stereo)
            record.releaseAfterLoop = true;
        else
            data.shadowMap = mask;
    }
    // Only a newly made map is added, filed under the light owner's instance id. This has to
    // follow the mask step, which decides which texture is stored.
    if (!fromCache && data.shadowMap)
        if (ShadowMapCache* cache = state.loop->GetShadowMapCache())
            cache->Add(data, light.m_OwnerInstanceID);
}

/// The receiving set-up of one light for a pass: its record's map and matrix and the keywords.
void SetupReceivedShadow(ForwardRenderState& state, const ForwardShadowLight& record, ShaderPassContext& context,
                         bool screenSpace, bool softAllowed)
{
    const SharedLightData& light = *record.light->lightData;
    SetupForwardShadowParams(state.loop->GetCamera(), state.shadowDistance, state.cullingRadius, light,
                             record.shadowTexture, record.worldToShadow, context);
    SetupShadowKeywords(context.keywords, light.m_Type, light.m_Shadows.m_Type, screenSpace, softAllowed);
}
} // namespace

// Runs in fixed stages: prepare entries, prepare shadow lights, start the sort, draw shadow maps,
// clear and set up the camera, draw the entries, then release what the shadows used. Without cull
// results it returns before touching any state.
void RenderForwardLoop(RenderLoop& loop, dynamic_array<RenderObjectData>& objects, bool opaque, bool afterDeferred,
                       const ActiveLights& lights, bool clearTarget, uint32_t setupOptions)
{
    (void)lights; // the cull results carry the same active lights the blocks point into
    CullResults* results = loop.GetCullResults();
    if (!results)
        return;
    Camera& camera = loop.GetCamera();
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = GetSharedPassContext();

    ForwardRenderState state;
    state.loop = &loop;
    state.objects = &objects;
    const Matrix4x4f& projection = camera.GetProjectionMatrix();
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool vertexLitPath = results->sceneCullingParameters.renderingPath == 0;
    // Transparent phases and the vertex-lit path take no shadows, nor does a camera whose
    // projection has a non-zero element (2,0) or (2,1).
    state.shadows = opaque && !vertexLitPath && AreShadowsEnabled(kLightDirectional) &&
                    projection.Get(2, 0) == 0.0f && projection.Get(2, 1) == 0.0f;
    state.shadowDistance = quality && !vertexLitPath ? quality->GetShadowDistance() : 0.0f;
    // The preparation reads the per-object light lists, so the job that fills them must have
    // finished.
    WaitForJobGroup(results->objectLightFence);
    PrepareForwardObjects(state, *results);
    if (state.shadows && loop.GetShadowMapCache())
        state.hasMainShadowLight =
            PrepareForwardShadowLights(state.hasMainShadowLight ? &state.mainShadowLight : nullptr,
                                       state.additionalShadowLights, *results, *loop.GetShadowMapCache()) != nullptr;
    else
    {
        // Dropping the records makes shadowsRendered false below, and with it the receive test of
        // each entry.
        state.hasMainShadowLight = false;
        state.additionalShadowLights.clear();
    }

    JobGroupHandle sortFence;
    if (opaque)
    {
        const int mode = camera.GetOpaqueSortMode();
        // Mode 1 always sorts by distance, mode 0 leaves it to the device, and other modes never
        // do. Without distance each key gets bucket 0, so batching criteria decide sooner.
        const bool distance = mode == 1 || (mode == 0 && !DeviceSkipsOpaqueDistanceSort());
        state.opaqueKeys.resize_uninitialized(state.passEntries.size());
        for (size_t i = 0; i < state.passEntries.size(); ++i)
        {
            const ForwardPassEntry& entry = state.passEntries[i];
            state.opaqueKeys[i] = MakeForwardOpaqueSortKey(objects[size_t(entry.objectIndex)], entry, distance);
        }
        // From here to the wait on the fence neither the keys nor the pass entries may be touched.
        // The transparent order also reads the object list through a raw pointer, so that list
        // must stay in place as well.
        SortRenderObjectsParallel(state.opaqueKeys.data(), state.opaqueKeys.size(), ForwardOpaqueKeyOrder(),
                                  sortFence);
    }
    else
    {
        SortRenderObjectsParallel(state.passEntries.data(), state.passEntries.size(),
                                  ForwardTransparentOrder{objects.data()}, sortFence);
    }

    // Drawing stage.
    RenderableCursor renderables;
    ClearLightKeywords(context);
    // Saved because local lights narrow the scissor in the additive pass; it is put back after
    // each such light and at the end.
    const bool scissorWasEnabled = device.IsScissorEnabled();
    const RectInt savedScissor = device.GetScissorRect();
    // Light rectangles lie within the camera's rectangle, not whatever viewport a pass left.
    const RectInt renderRect = RectfToRectInt(loop.GetRenderRectangle());
    const bool softAllowed = AreSoftShadowsEnabled();
    const bool shadowsRendered = state.hasMainShadowLight || !state.additionalShadowLights.empty();
    Vector4f fadeSphere;
    camera.GetShadowCullingSphere(fadeSphere, state.shadowDistance, state.cullingRadius);
    static const int s_FadeCenter = BuiltinVectorIndex("orvex_ShadowFadeCenterAndType");
    device.GetBuiltinParamValues().SetVectorParam(s_FadeCenter, fadeSphere);
    if (state.hasMainShadowLight)
        RenderForwardShadowLight(state, state.mainShadowLight, context, softAllowed);
    // A record with neither a cached map nor a job is skipped and keeps no texture, which the
    // set-up code tests before using it.
    for (ForwardShadowLight& record : state.additionalShadowLights)
        if (record.cachedEntry || record.job)
            RenderForwardShadowLight(state, record, context, softAllowed);
    if (shadowsRendered)
    {
        // Shadow maps are drawn from the lights' views, so the camera's own set-up is applied
        // again before the objects, and keywords left by the shadow passes are removed.
        camera.ApplyToDevice(context, setupOptions | 2);
        ClearLightKeywords(context);
    }

    LightmapSetupData lightmapStorage;
    const LightmapSetupData* lightmaps = GetCurrentLightmapSetupData(lightmapStorage);
    SetLightmapDecodeValues(lightmaps, context);
    int currentQueue = loop.GetQueueRangeStart();
    device.SetViewMatrix(loop.GetWorldToCameraMatrix());
    // Without a clear the devices of this system have nothing to forget of the surfaces.
    if (clearTarget)
        CameraClearTarget(camera, false);
    if (const RenderSettings* renderSettings = GetRenderSettingsPtr())
        renderSettings->SetupAmbient();
    camera.GetEventCommandBuffers().ExecuteEvent(opaque ? 10 : 16, &context);
    // The sorted order is valid only after this wait. The opaque entries are then copied back out
    // of their keys, so one loop can draw both phases.
    WaitForJobGroup(sortFence);
    if (opaque)
        for (size_t i = 0; i < state.opaqueKeys.size(); ++i)
            state.passEntries[i] = state.opaqueKeys[i].entry;

    BatchRenderer batch(kMemTempAlloc);
    SHConstantsCache shCache;
    shCache.Initialize(batch);
    LightmapSTCache lightmapST;
    lightmapST.sheet = &batch;
    lightmapST.ApplyDefaults();
    ReflectionProbeBlendInfo appliedProbes, probes;
    // The cleared state is written to the sheet as well, so the comparison in the loop starts from
    // what is actually set.
    appliedProbes.Clear();
    SetReflectionProbeConstants(batch, appliedProbes);
    const ReflectionProbes* probeSystem = GetReflectionProbesPtr();
    ReflectionProbeBlendInfo defaultProbes;
    defaultProbes.Clear();
    if (probeSystem)
        defaultProbes = probeSystem->GetDefaultBlendInfo();

    static const float kZeroSH[27] = {};
    ForwardPassState lastState;
    bool haveLastState = false;
    // Holds the bindings of the last applied pass for the entries that join its batch. If applying
    // failed it is null, and those entries are left out too.
    const ShaderChannelBindings* channels = nullptr;
    for (const ForwardPassEntry& passEntry : state.passEntries)
    {
        RenderObjectData& entry = objects[size_t(passEntry.objectIndex)];
        const ForwardLightsBlock& block = BlockAt(state.lightBlocks, state.lightBlockOffsets[size_t(passEntry.objectIndex)]);
        const VisibleNode& node = *entry.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        const int type = passEntry.GetPassType();

        // Before the first entry of a higher queue, the pending batch goes out and the renderables
        // up to that queue are drawn. Going from 2000 to 3000 thus draws a renderable at 2500
        // after the queue 2000 objects and before the queue 3000 ones.
        if (entry.queue > currentQueue)
        {
            batch.Flush();
            currentQueue = entry.queue;
            if (!loop.GetSkipRenderables())
                renderables.RenderUpTo(loop.GetQueueRangeStart(), currentQueue);
        }

        ForwardPassState passState;
        passState.material = entry.material;
        passState.shader = entry.shader;
        const ShaderPropertySheet* own = renderer.GetCustomProperties();
        passState.propertyHash = own ? uint32_t(own->GetHash()) : 0;
        const bool receives = shadowsRendered && ReceivesShadows(state, renderer, node, *results);
        // The receive flag sits in bit 16, above the 16-bit sub-shader word, so an object with
        // shadows never shares a batch with an otherwise equal one without them. Sub-shader word 1
        // becomes 0x10001 for a receiver.
        passState.subShaderWord = entry.subShaderIndex | (receives ? 1u << 16 : 0u);
        passState.lightmapIndices = entry.lightmapIndices;
        passState.lodFade = node.lodFade;
        passState.pass = passEntry.pass;
        passState.lights = &block;

        // An object outside a static batch that is drawn after the deferred passes, or in several
        // passes, must not merge with the entries queued before it, so the batch is flushed even
        // if the state matches.
        const bool forceFlush = entry.staticBatchIndex == 0 &&
                                (afterDeferred || (passEntry.passInfo & ForwardPassEntry::kObjectHasSeveralPasses));
        bool apply = false;
        // The additive pass always applies anew because its light constants change with every
        // draw. The flush comes first, since the fade and winding set next would otherwise affect
        // draws still queued.
        if (type == kPassForwardAdd || !haveLastState || !passState.Equals(lastState))
        {
            batch.Flush();
            lastState = passState;
            haveLastState = true;
            SetLODFade(device, context, node.lodFade);
            SetWorldTransformSign(device, entry.HasOddNegativeScale());
            apply = true;
        }
        else if (forceFlush || entry.shader->IsBatchingDisabled(node.lodFade))
        {
            batch.Flush();
        }

        // These updates flush by themselves when a value changes, so they have to come before the
        // entry is added to the batch. Only the base pass gets the block's ambient coefficients;
        // other types get zeros, or ambient light would be added again with each pass.
        lightmapST.Apply(renderer, entry.staticBatchIndex);
        shCache.Apply(type == kPassForwardBase ? block.sh : kZeroSH);
        GetRendererReflectionProbes(renderer, node.worldAABB, defaultProbes, probes);
        if (std::memcmp(&probes, &appliedProbes, sizeof(probes)) != 0)
        {
            batch.Flush();
            appliedProbes = probes;
            SetReflectionProbeConstants(batch, appliedProbes);
        }

        if (type == kPassForwardAdd)
        {
            // One draw per additional pixel light, a local one under its screen rectangle.
            const ActiveLight* const* pixelLights = block.GetLights();
            for (int k = 0; k < block.pixelCount; ++k)
            {
                const ActiveLight& light = *pixelLights[k];
                // Only the last pixel light is faded, which softens its switch to a cheaper kind
                // of light. With three lights the first two use 1.0 and the third uses blendFade.
                SetupLightForPass(*light.lightData, context, k == block.pixelCount - 1 ? block.blendFade : 1.0f);
                const bool scissored = light.type != kLightDirectional;
                if (scissored)
                    SetScissorFromRect(light.screenRect, renderRect, 0, device);
                const bool shadowed = receives && light.lightData->m_Shadows.m_Type != 0;
                if (shadowed)
                    if (const ForwardShadowLight* record = FindShadowRecord(state, &light))
                        if (record->shadowTexture)
                            SetupReceivedShadow(state, *record, context, light.type == kLightDirectional, softAllowed);
                // Applied for each light, because the light constants and keywords differ each
                // time. A null result skips the draw for this light only.
                if (const ShaderChannelBindings* bound =
                        entry.material->ApplyPass(*passEntry.pass, context, entry.shader, passEntry.GetPassIndex()))
                    batch.RenderSingle(renderer, node, entry.subsetIndex, bound);
                // Otherwise the next light, if unshadowed, would be drawn with this one's shadow
                // keywords.
                if (shadowed)
                    ::ClearLightKeywords(context.keywords);
                if (scissored)
                    SetOrDisableScissor(scissorWasEnabled, savedScissor, device);
            }
            ClearLightKeywords(context);
            // The lights above were drawn directly, so nothing goes into the batch.
            continue;
        }
        if (apply)
        {
            if (type == kPassVertex || type == kPassVertexLM || type == kPassVertexLMRGBM)
            {
                device.SetWorldMatrix(Matrix4x4f());
                SetupObjectLightmaps(lightmaps, entry.lightmapIndices, context);
                // Vertex lights follow the pixel lights in the block's array. With one pixel light
                // and three vertex lights they are elements 1 to 3.
                SetupVertexLitLightsForRenderer(block.vertexCount, block.GetLights() + block.pixelCount, context);
            }
            else if (type == kPassForwardBase)
            {
                SetupObjectLightmaps(lightmaps, entry.lightmapIndices, context);
                SetupVertexLights(block, context);
                const ActiveLight* main = block.mainLight;
                if (receives && main)
                {
                    // A record without a texture leaves the object unshadowed rather than
                    // sampling whatever map was bound last.
                    if (state.hasMainShadowLight && main == state.mainShadowLight.light)
                    {
                        if (state.mainShadowLight.shadowTexture)
                            SetupReceivedShadow(state, state.mainShadowLight, context, true, softAllowed);
                    }
                    else if (main->lightData->m_Shadows.m_Type != 0)
                    {
                        // The object's main light is not the loop's main shadow light here, so its
                        // map is looked up among the additional records, where the gathering step
                        // filed it.
                        const ForwardShadowLight* record = FindShadowRecord(state, main);
                        if (record && record->shadowTexture)
                            SetupReceivedShadow(state, *record, context, main->type == kLightDirectional,
                                                softAllowed);
                    }
                }
            }
            else
            {
                // Passes of the remaining types are drawn with no lights, which also removes those
                // a previous vertex-lit entry set.
                SetupFixedFunctionLights(0, nullptr, context);
                SetupObjectLightmaps(lightmaps, entry.lightmapIndices, context);
            }
            channels = entry.material->ApplyPass(*passEntry.pass, context, entry.shader, passEntry.GetPassIndex());
        }
        if (channels)
            batch.Add(renderer, node, entry.subsetIndex, channels);
        // The pass has already been applied with its vertex light and shadow keywords, so clearing
        // them now keeps them out of the next entry's pass.
        if (type == kPassForwardBase)
            ClearLightKeywords(context);
    }
    // The last batch is still queued at this point and needs the scissor and keywords it was built
    // under, so it goes out before they are reset.
    batch.Flush();
    ClearLightKeywords(context);
    SetOrDisableScissor(scissorWasEnabled, savedScissor, device);

    // Draws the renderables above the last queue reached. The end of the range is exclusive: with
    // an end of 2500 the last position is 2499.
    if (!loop.GetSkipRenderables())
        renderables.RenderUpTo(loop.GetQueueRangeStart(), loop.GetQueueRangeEnd() - 1);
    device.SetViewMatrix(loop.GetWorldToCameraMatrix());
    camera.GetEventCommandBuffers().ExecuteEvent(opaque ? 11 : 17, &context);
    RenderTexturePool* pool = GetRenderTexturePoolPtr();
    // Only stereo masks belong to this loop. Outside stereo the textures may be held by the shadow
    // map cache and must not be released here.
    if (camera.GetStereoEnabled() && pool)
    {
        if (state.hasMainShadowLight && state.mainShadowLight.releaseAfterLoop && state.mainShadowLight.shadowTexture)
            pool->ReleaseTempBuffer(state.mainShadowLight.shadowTexture);
        for (ForwardShadowLight& record : state.additionalShadowLights)
            if (record.releaseAfterLoop && record.shadowTexture)
                pool->ReleaseTempBuffer(record.shadowTexture);
    }
    // The jobs were needed until their maps were drawn. They are released for all records,
    // including those that took part in no draw.
    ReleaseShadowMapJob(state.mainShadowLight.job);
    for (ForwardShadowLight& record : state.additionalShadowLights)
        ReleaseShadowMapJob(record.job);
}

/*
 * Keeps the lightmap list, its texture IDs and the per-scene ranges in step while scenes come and
 * go. A single load starts the records afresh; an additive load raises the new renderers' indices
 * and then appends the loaded lightmaps and realtime systems to the current manager. An unload
 * closes the gap a scene leaves and shifts the indices of the renderers that remain. Because
 * renderers hold plain positions in these lists, a change to the list order has to be matched by
 * an index change. Rendering reads the cached IDs, which must be rebuilt after the lightmaps
 * change.
 */
#include "Runtime/Camera/Lighting/LightmapSettings.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Serialize/AwakeAfterLoadQueue.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(LightmapSettings, LevelGameManager)
ORVEX_INSTANTIATE_TRANSFER(LightmapSettings)

namespace
{
// Indices from here up are not positions in the list, so both helpers below return them unchanged.
constexpr uint16_t kFirstLightmapMarker = 0xFFFE;
// Buckets of the load queue: the loaded manager is looked for in the first, renderers in the
// second.
constexpr int kGameManagerBucket = 0;
constexpr int kGameObjectAndComponentBucket = 7;

bool ProjectIsLinear()
{
    const PlayerSettings* player = GetPlayerSettingsPtr();
    return player && player->GetEffectiveColorSpace() == 1;
}

/// index + amount for an index below the markers that has reached the threshold.
uint16_t Shifted(uint16_t index, const LightmapIndexShift& shift)
{
    // Moves indices behind a removed block. With threshold 5 and amount −2, index 6 becomes 4
    // while 4 stays 4. A negative threshold turns the shift off.
    if (shift.amount == 0 || index >= kFirstLightmapMarker || int32_t(index) < shift.threshold ||
        shift.threshold < 0)
        return index;
    return uint16_t(int32_t(index) + shift.amount);
}

/// index + amount in 16-bit arithmetic, the markers untouched.
uint16_t Raised(uint16_t index, uint32_t amount)
{
    // A renderer loaded with index 1 into a manager that already holds 3 lightmaps ends up at 4.
    return index >= kFirstLightmapMarker ? index : uint16_t(index + amount);
}
} // namespace

LightmapSettings::LightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : LevelGameManager(label, mode)
{
}

void LightmapSettings::Reset()
{
    Super::Reset();
    m_LightmapsMode = 1;
    m_RuntimeCPUUsage = 25;
    m_GISettings.Reset();
}

void LightmapSettings::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // The ID list is not serialized, so it has to be derived again from the loaded references.
    UpdateLightmapTextureIDs();
}

// ---- texture IDs ----

uint32_t GetLightmapTextureID(Texture2D* texture)
{
    return uint32_t(texture ? texture->GetTextureID().m_ID : GetBlackTextureID().m_ID);
}

void LightmapSettings::UpdateLightmapTextureIDs()
{
    m_LightmapTextureIDs.clear();
    m_LightmapTextureIDs.resize_initialized(m_Lightmaps.size());
    // By index: resolving a reference may load the texture and run its awake code.
    for (size_t i = 0; i < m_LightmapTextureIDs.size() && i < m_Lightmaps.size(); i++)
    {
        // Copied rather than referenced: code run while resolving could change m_Lightmaps and
        // leave a reference dangling. The loop condition rechecks both sizes for the same reason.
        const LightmapData entry = m_Lightmaps[i];
        m_LightmapTextureIDs[i].lightmap = int32_t(GetLightmapTextureID(entry.m_Lightmap));
        m_LightmapTextureIDs[i].indirect = int32_t(GetLightmapTextureID(entry.m_IndirectLightmap));
    }
}

void LightmapSettings::SetDynamicLightmaps(const LightmapSetupData::Triple* triples, size_t count)
{
    // Cleared first, so a null pointer leaves the list empty whatever the count.
    m_DynamicTextureIDs.clear();
    if (count && triples)
        m_DynamicTextureIDs.assign(triples, triples + count);
}

void LightmapSettings::FillLightmapSetupData(LightmapSetupData& data) const
{
    // The arrays are lent, not copied: the filled data holds good only until either ID list is
    // next changed or the manager goes away.
    data.pairs = m_LightmapTextureIDs.data();
    data.pairCount = m_LightmapTextureIDs.size();
    data.fallbackPair = LightmapSetupData::Pair();
    data.triples = m_DynamicTextureIDs.data();
    data.tripleCount = m_DynamicTextureIDs.size();
    data.fallbackTriple = LightmapSetupData::Triple();
    data.lightmapsMode = m_LightmapsMode;
    data.decodeValues = GetLightmapDecodeValues();
    data.dynamicDecodeValues = GetDynamicLightmapDecodeValues();
}

Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    // The first lightmap's texture speaks for the whole list, since one decode vector is bound for
    // them. Without that texture, the vector for usage mode 0 is used.
    if (!m_Lightmaps.empty())
        if (Texture2D* texture = m_Lightmaps[0].m_Lightmap)
            return GetTextureDecodeVector(texture->GetUsageMode(),
                                          ProjectIsLinear() && texture->GetStoredColorSpace() != 0);
    return GetTextureDecodeVector(0, false);
}

Vector4f GetDynamicLightmapDecodeValues()
{
    const PlayerSettings* player = GetPlayerSettingsPtr();
    // Not the plain opposite of ProjectIsLinear: without player settings both are false, and the
    // exponent here stays 1.
    const bool gamma = player && player->GetEffectiveColorSpace() == 0;
    return Vector4f(5.0f, gamma ? 0.45454547f : 1.0f, 0.0f, 0.0f);
}

// ---- per-scene lightmaps ----

void LightmapSettings::AppendLightmaps(int32_t scene, const dynamic_array<LightmapData>& lightmaps)
{
    const int n = int(lightmaps.size());
    if (n < 1)
        return;
    const int c = int(m_Lightmaps.size());
    // Takes a scene's lightmaps whole or not at all. With 65000 present, 533 more still fit (65533
    // in total) and 534 are refused; the highest index is then 65532, below the markers.
    if (n + c >= kMaxLightmaps + 1)
    {
        ErrorStringObject(
            FormatString("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ", n,
                         kMaxLightmaps)
                .c_str(),
            this);
        return;
    }
    m_Lightmaps.reserve(size_t(n + c));
    for (const LightmapData& entry : lightmaps)
        m_Lightmaps.push_back(entry);
    // Records are added in list order, which lets a removal treat the records behind it as the
    // ones to move. Appending 2 lightmaps to 3 records first 3, count 2.
    LightmapSceneRange range;
    range.scene = scene;
    range.firstLightmap = c;
    range.lightmapCount = n;
    m_SceneRanges.push_back(range);
    UpdateLightmapTextureIDs();
}

LightmapIndexShift LightmapSettings::RemoveLightmapsForScene(int32_t scene)
{
    size_t k = 0;
    while (k < m_SceneRanges.size() && m_SceneRanges[k].scene != scene)
        k++;
    // A scene that brought no lightmaps has no record, so nothing moves.
    if (k == m_SceneRanges.size())
        return LightmapIndexShift();
    // Taken by value because the record itself is erased before the function ends.
    const LightmapSceneRange range = m_SceneRanges[k];
    const bool wasLast = k + 1 == m_SceneRanges.size();
    // A range that reaches past the lightmaps (it cannot, unless they were changed by hand)
    // removes what is there.
    const size_t first = std::min(size_t(std::max(range.firstLightmap, 0)), m_Lightmaps.size());
    const size_t end = std::min(first + size_t(std::max(range.lightmapCount, 0)), m_Lightmaps.size());
    const int32_t removed = int32_t(end - first);
    m_Lightmaps.erase(m_Lightmaps.begin() + first, m_Lightmaps.begin() + end);
    m_SceneRanges.erase(m_SceneRanges.begin() + k, m_SceneRanges.begin() + k + 1);
    // Later scenes slide down by the number removed. With ranges 0–2, 3–4 and 5–8, removing the
    // middle one makes the last start at 3.
    for (size_t i = k; i < m_SceneRanges.size(); i++)
        m_SceneRanges[i].firstLightmap -= removed;
    UpdateLightmapTextureIDs();
    // Nothing lies behind the last range, so no renderer index needs to change.
    if (wasLast || removed == 0)
        return LightmapIndexShift();
    // The threshold is the old end of the block, in positions from before the removal, because the
    // renderers still hold those. Removing 3–4 gives threshold 5 and amount −2.
    return LightmapIndexShift{int32_t(end), -removed};
}

void LightmapSettings::InitializeSceneRanges(int32_t scene)
{
    // Done before the early return, so the realtime records are reset even for a scene without
    // baked lightmaps.
    m_EnlightenSceneMapping.ResetSceneRecords(scene);
    if (m_Lightmaps.empty())
        return;
    // One record starting at 0 covers the whole list, so a later unload of this scene can find and
    // remove it.
    m_SceneRanges.clear();
    LightmapSceneRange range;
    range.scene = scene;
    range.lightmapCount = int32_t(m_Lightmaps.size());
    m_SceneRanges.push_back(range);
}

// ---- light probes ----

LightProbes* LightmapSettings::GetLightProbes() const
{
    return m_LightProbes;
}

bool LightmapSettings::HasLightProbePositions() const
{
    const LightProbes* probes = GetLightProbes();
    // Broken probe data counts as none, in line with the lookups, which give no light for it.
    return probes && probes->IsValid() && !probes->GetData().m_Positions.empty();
}

bool LightmapSettings::HasLightProbeTetrahedra() const
{
    const LightProbes* probes = GetLightProbes();
    return probes && probes->IsValid() && !probes->GetData().m_Tetrahedralization.m_Tetrahedra.empty();
}

void LightmapSettings::GetInterpolatedLightProbe(const Vector3f& position, int32_t& hint,
                                                 SphericalHarmonicsL2& result) const
{
    const LightProbes* probes = GetLightProbes();
    if (!probes)
    {
        hint = -1;
        result.SetZero();
        return;
    }
    // The weights and ray parameter are needed by the lookup but dropped here; callers get just
    // the hint and the lighting.
    float weights[4];
    float rayParameter = 0.0f;
    probes->GetInterpolatedLightProbe(position, hint, weights, rayParameter, result,
                                      m_GISettings.m_IndirectOutputScale);
}

bool LightmapSettings::GetLightProbeByIndex(uint32_t probe, SphericalHarmonicsL2& result) const
{
    const LightProbes* probes = GetLightProbes();
    if (!probes || !probes->IsValid())
    {
        // Missing or broken probes give zero lighting and still report true; otherwise the asset's
        // own lookup decides the result.
        result.SetZero();
        return true;
    }
    return probes->GetProbeCoefficients(probe, result, m_GISettings.m_IndirectOutputScale);
}

// ---- access ----

LightmapSettings* GetLightmapSettings()
{
    Object* manager = GetManagerByIndex(ManagerContext::kLightmapSettings);
    // The slot holds a plain Object, so the class is checked before the cast.
    return manager && manager->IsDerivedFrom(ClassID(LightmapSettings))
               ? static_cast<LightmapSettings*>(manager)
               : nullptr;
}

// The returned pointer is storage itself, so it lives no longer than the caller's variable.
const LightmapSetupData* GetCurrentLightmapSetupData(LightmapSetupData& storage)
{
    const LightmapSettings* settings = GetLightmapSettings();
    if (!settings)
        return nullptr;
    settings->FillLightmapSetupData(storage);
    return &storage;
}

LightProbes* GetSceneLightProbes()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings ? settings->GetLightProbes() : nullptr;
}

// ---- scene hooks ----

namespace
{
// Returns the first match in the queue; an object not yet in memory may be loaded by this search.
LightmapSettings* FindLoadedLightmapSettings(AwakeAfterLoadQueue& loadedObjects)
{
    for (const AwakeAfterLoadQueue::Item& item : loadedObjects.GetBucket(kGameManagerBucket))
    {
        Object* object = InstanceIDToObjectOrLoad(item.instanceID);
        if (object && object->IsDerivedFrom(ClassID(LightmapSettings)))
            return static_cast<LightmapSettings*>(object);
    }
    return nullptr;
}
} // namespace

// Folds a freshly loaded manager into the current one, whose mode and GI settings win. It must run
// once per load, since a second pass would raise the same renderers' indices again.
void MergeAdditiveLightmapSettings(int sceneHandle, AwakeAfterLoadQueue& loadedObjects)
{
    LightmapSettings* current = GetLightmapSettings();
    LightmapSettings* loaded = FindLoadedLightmapSettings(loadedObjects);
    if (!current || !loaded || loaded == current)
        return;
    const EnlightenSceneMapping& loadedMapping = loaded->GetEnlightenSceneMapping();
    if (!loaded->GetLightmaps().empty() || !loadedMapping.GetSystems().empty())
    {
        if (loaded->GetLightmapsMode() != current->GetLightmapsMode())
            WarningStringObject(
                FormatString("The loaded level has a different lightmaps mode than the current one. "
                             "Current: %d. Loaded: %d. Will use: %d.",
                             current->GetLightmapsMode(), loaded->GetLightmapsMode(),
                             current->GetLightmapsMode())
                    .c_str(),
                loaded);
        // Both counts must be read before the appends below, which enlarge the lists. They are the
        // offsets at which the loaded entries will start.
        const uint32_t atlases = uint32_t(current->GetEnlightenSceneMapping().GetSystemAtlases().size());
        const uint32_t lightmaps = uint32_t(current->GetLightmaps().size());
        if (atlases || lightmaps)
            for (const AwakeAfterLoadQueue::Item& item :
                 loadedObjects.GetBucket(kGameObjectAndComponentBucket))
            {
                Object* object = Object::IDToPointer(item.instanceID);
                if (!object || !object->IsDerivedFrom(ClassID(Renderer)))
                    continue;
                // Renderer components are a Component and a BaseRenderer together.
                BaseRenderer* renderer = dynamic_cast<BaseRenderer*>(object);
                if (!renderer)
                    continue;
                // Baked and realtime indices point into separate lists, so each gets its own
                // offset: with 3 lightmaps and 2 atlases present, baked 0 becomes 3 and realtime 0
                // becomes 2.
                renderer->m_LightmapIndex = Raised(renderer->m_LightmapIndex, lightmaps);
                renderer->m_RealtimeLightmapIndex = Raised(renderer->m_RealtimeLightmapIndex, atlases);
            }
        // Refused past the limit: the raised indices then point past the end and bind the
        // fallback textures.
        current->AppendLightmaps(sceneHandle, loaded->GetLightmaps());
        if (!loadedMapping.GetSystems().empty())
            current->GetEnlightenSceneMapping().MergeScene(sceneHandle, loadedMapping);
    }
    // Probes are replaced, not merged, even when the loaded level has no lightmaps. A level
    // without probes leaves the current ones in place.
    if (LightProbes* probes = loaded->GetLightProbes())
        current->SetLightProbes(probes);
}

void OnLightmapSceneIntegrated(int sceneHandle, AwakeAfterLoadQueue& loadedObjects, int loadMode)
{
    if (loadMode == kLoadSceneAdditive || loadMode == 5)
        MergeAdditiveLightmapSettings(sceneHandle, loadedObjects);
    else if (LightmapSettings* settings = GetLightmapSettings())
        settings->InitializeSceneRanges(sceneHandle);
    // Told last, after the scene mapping has been merged or reset.
    if (IEnlighten* enlighten = GetIEnlighten())
        enlighten->OnSceneLoaded(sceneHandle);
}

void OnLightmapSceneUnloaded(int sceneHandle)
{
    LightmapSettings* settings = GetLightmapSettings();
    if (!settings)
        return;
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    // Stays at its default, which moves nothing, when the scene has no realtime record.
    LightmapIndexShift atlasShift;
    const int record = mapping.FindSceneRecord(sceneHandle);
    if (record >= 0)
    {
        atlasShift = mapping.RemoveScene(record);
        if (IEnlighten* enlighten = GetIEnlighten())
            enlighten->UpdateScene("");
    }
    const LightmapIndexShift lightmapShift = settings->RemoveLightmapsForScene(sceneHandle);
    if (atlasShift.amount == 0 && lightmapShift.amount == 0)
        return;
    // The lists have already closed up, so indices behind the gap must follow or they would pick
    // another scene's textures. The two shifts are independent, and either may be zero.
    for (const SceneNode& node : GetRendererScene().GetNodes())
    {
        if (!node.renderer)
            continue;
        node.renderer->m_LightmapIndex = Shifted(node.renderer->m_LightmapIndex, lightmapShift);
        node.renderer->m_RealtimeLightmapIndex = Shifted(node.renderer->m_RealtimeLightmapIndex, atlasShift);
    }
}

void InitializeLightmapSettingsModule(void*)
{
    RuntimeHooks& hooks = GetRuntimeHooks();
    // The check keeps a repeated start-up from registering twice; a doubled hook would merge a
    // scene twice.
    if (!hooks.sceneAfterAwake.IsRegistered(&OnLightmapSceneIntegrated))
        hooks.sceneAfterAwake.Register(&OnLightmapSceneIntegrated);
    if (!hooks.sceneUnloaded.IsRegistered(&OnLightmapSceneUnloaded))
        hooks.sceneUnloaded.Register(&OnLightmapSceneUnloaded);
}

void CleanupLightmapSettingsModule(void*)
{
    RuntimeHooks& hooks = GetRuntimeHooks();
    hooks.sceneAfterAwake.Unregister(&OnLightmapSceneIntegrated);
    hooks.sceneUnloaded.Unregister(&OnLightmapSceneUnloaded);
}

// Hands both functions to the registry during static initialization; no other code here calls
// them.
static InitCleanupRegistrar s_LightmapSettingsModule(&InitializeLightmapSettingsModule,
                                                     &CleanupLightmapSettingsModule, 0);

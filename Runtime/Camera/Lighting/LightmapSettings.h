#pragma once
// The per-scene manager of baked and realtime global illumination (class 157, manager slot
// 25): the baked lightmaps renderers index, the scene's light probes, the realtime-GI scene
// mapping and the GI settings. Additive scene loads merge into the current manager and
// unloads take out what each scene brought, through the scene hooks registered at start-up.
#include <cstdint>

#include "Runtime/Camera/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/ObjectLightmaps.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class AwakeAfterLoadQueue;
class Texture2D;

struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_IndirectLightmap;

    static const char* GetTypeString() { return "LightmapData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Lightmap, "m_Lightmap");
        transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap");
    }
};

struct GISettings
{
    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f; ///< also scales the realtime probe lighting
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    uint32_t m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    void Reset() { *this = GISettings(); }

    static const char* GetTypeString() { return "GISettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_BounceScale, "m_BounceScale");
        transfer.Transfer(m_IndirectOutputScale, "m_IndirectOutputScale");
        transfer.Transfer(m_AlbedoBoost, "m_AlbedoBoost");
        transfer.Transfer(m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
        transfer.Transfer(m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
        transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
        transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
        transfer.Align();
        if (transfer.IsReading() && transfer.IsVersionAtMost(1))
        {
            bool dynamicEnvironment = true; // when the older data lacks it too
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
            m_EnvironmentLightingMode = dynamicEnvironment ? 0 : 1;
        }
    }
};

/// Which entries of the lightmaps one loaded scene brought.
struct LightmapSceneRange
{
    uint8_t reserved[16] = {};
    int32_t scene = 0;
    int32_t firstLightmap = 0;
    int32_t lightmapCount = 0;
};

class LightmapSettings : public LevelGameManager
{
    ORVEX_DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager)

    /// The most lightmaps a manager holds: 0xFFFE and 0xFFFF stay markers.
    static constexpr int kMaxLightmaps = 65533;

    LightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode);

    /// Mode 1, 25 % processor use and the GI defaults; lightmaps, probes and mapping stay.
    void Reset() override;
    void AwakeAfterLoad(int awakeMode) override;

    // ---- texture IDs ----
    void UpdateLightmapTextureIDs();
    /// Replaces the realtime triples with a copy (none for a count of 0).
    void SetDynamicLightmaps(const LightmapSetupData::Triple* triples, size_t count);
    const dynamic_array<LightmapSetupData::Pair>& GetLightmapTextureIDs() const
    {
        return m_LightmapTextureIDs;
    }
    const dynamic_array<LightmapSetupData::Triple>& GetDynamicLightmapTextureIDs() const
    {
        return m_DynamicTextureIDs;
    }
    /// What the render loops bind a renderer's lightmaps and the decode vectors from.
    void FillLightmapSetupData(LightmapSetupData& data) const;
    Vector4f GetLightmapDecodeValues() const;

    // ---- per-scene lightmaps ----
    /// Appends a scene's lightmaps and its range record; refused with an error past the limit.
    void AppendLightmaps(int32_t scene, const dynamic_array<LightmapData>& lightmaps);
    /// Removes the scene's lightmaps; how the later baked indices move.
    LightmapIndexShift RemoveLightmapsForScene(int32_t scene);
    void InitializeSceneRanges(int32_t scene);
    const dynamic_array<LightmapSceneRange>& GetSceneRanges() const { return m_SceneRanges; }

    // ---- light probes ----
    /// The referenced probes, loaded on demand; null when the reference does not resolve.
    LightProbes* GetLightProbes() const;
    void SetLightProbes(LightProbes* probes) { m_LightProbes = probes; }
    bool HasLightProbePositions() const;
    bool HasLightProbeTetrahedra() const;
    void GetInterpolatedLightProbe(const Vector3f& position, int32_t& hint,
                                   SphericalHarmonicsL2& result) const;
    bool GetLightProbeByIndex(uint32_t probe, SphericalHarmonicsL2& result) const;

    dynamic_array<LightmapData>& GetLightmaps() { return m_Lightmaps; }
    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }
    GISettings& GetGISettings() { return m_GISettings; }
    const GISettings& GetGISettings() const { return m_GISettings; }
    int32_t GetLightmapsMode() const { return m_LightmapsMode; }
    void SetLightmapsMode(int32_t mode) { m_LightmapsMode = mode; }
    int32_t GetRuntimeCPUUsage() const { return m_RuntimeCPUUsage; }

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

private:
    dynamic_array<LightmapSetupData::Pair> m_LightmapTextureIDs{kMemDynamicArray};
    dynamic_array<LightmapSetupData::Triple> m_DynamicTextureIDs{kMemDynamicArray};
    PPtr<LightProbes> m_LightProbes;
    dynamic_array<LightmapData> m_Lightmaps{kMemDynamicArray};
    dynamic_array<LightmapSceneRange> m_SceneRanges{kMemDynamicArray};
    int32_t m_LightmapsMode = 1;
    GISettings m_GISettings;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    int32_t m_RuntimeCPUUsage = 25;
};

template <class TransferFunction> void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Transfer(m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(m_GISettings, "m_GISettings");
    transfer.Transfer(m_RuntimeCPUUsage, "m_RuntimeCPUUsage");
    if (transfer.IsReading())
    {
        if (transfer.IsVersionAtMost(3))
            m_LightmapsMode = 1;
        if (transfer.IsVersionAtMost(1))
        {
            m_GISettings.m_EnableBakedLightmaps = true;
            m_GISettings.m_EnableRealtimeLightmaps = false;
        }
    }
}

/// The manager of slot 25, null when none is loaded.
LightmapSettings* GetLightmapSettings();
/// The current manager's probes; null without a manager.
LightProbes* GetSceneLightProbes();
/// The current manager's lightmap set-up in storage; null without a manager.
const LightmapSetupData* GetCurrentLightmapSetupData(LightmapSetupData& storage);
/// The ID of the texture, or of the built-in black texture without one.
uint32_t GetLightmapTextureID(Texture2D* texture);
/// (5, 1/2.2, 0, 0) in gamma colour space, (5, 1, 0, 0) otherwise.
Vector4f GetDynamicLightmapDecodeValues();

/// The scene hooks (scene integrated, scene unloaded), registered by the module start-up.
void OnLightmapSceneIntegrated(int sceneHandle, AwakeAfterLoadQueue& loadedObjects, int loadMode);
void MergeAdditiveLightmapSettings(int sceneHandle, AwakeAfterLoadQueue& loadedObjects);
void OnLightmapSceneUnloaded(int sceneHandle);
void InitializeLightmapSettingsModule(void* = nullptr);
void CleanupLightmapSettingsModule(void* = nullptr);

void RegisterClass_LightmapSettings();

#pragma once
// The content's quality levels and the index of the active one. Rendering code reads the
// active level's fields directly; ApplySettings pushes its texture and LOD values into
// the engine. Loaded once from the global managers file.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SerializeTypeName.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

/// One quality level. The default constructor gives the "Fastest" level.
struct QualitySetting
{
    std::string name = "Fastest";
    int32_t pixelLightCount = 0;
    int32_t shadows = 0;
    int32_t shadowResolution = 0;
    int32_t shadowProjection = 1;
    int32_t shadowCascades = 1;
    float shadowDistance = 15.0f;
    float shadowNearPlaneOffset = 2.0f;
    float shadowCascade2Split = 1.0f / 3.0f;
    Vector3f shadowCascade4Split = Vector3f(1.0f / 15.0f, 0.2f, 7.0f / 15.0f);
    int32_t blendWeights = 1;
    int32_t textureQuality = 1;
    int32_t anisotropicTextures = 0;
    int32_t antiAliasing = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    int32_t vSyncCount = 0;
    float lodBias = 0.3f;
    int32_t maximumLODLevel = 0;
    int32_t particleRaycastBudget = 4;
    int32_t asyncUploadTimeSlice = 2;
    int32_t asyncUploadBufferSize = 4;

    /// The upload budget's ranges: at least 1 ms and one frame at 30 frames a second; a ring
    /// of at least 1 MB and no more than a device of this system can give to one buffer.
    static constexpr int kMinAsyncUploadTimeSlice = 1, kMaxAsyncUploadTimeSlice = 33;
    static constexpr int kMinAsyncUploadBufferSize = 1, kMaxAsyncUploadBufferSize = 512;

    static const char* GetTypeString() { return "QualitySetting"; }
    /// Brings every field into its range.
    void Clamp();

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template <class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    constexpr uint32_t kFlags = 0x800;
    transfer.SetVersion(2);
    transfer.Transfer(name, "name", kFlags);
    transfer.Align();
    transfer.Transfer(pixelLightCount, "pixelLightCount", kFlags);
    transfer.Transfer(shadows, "shadows", kFlags);
    transfer.Transfer(shadowResolution, "shadowResolution", kFlags);
    transfer.Transfer(shadowProjection, "shadowProjection", kFlags);
    transfer.Transfer(shadowCascades, "shadowCascades", kFlags);
    transfer.Transfer(shadowDistance, "shadowDistance", kFlags);
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset", kFlags);
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split", kFlags);
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split", kFlags | 0x200000);
    transfer.Transfer(blendWeights, "blendWeights", kFlags);
    transfer.Transfer(textureQuality, "textureQuality", kFlags);
    transfer.Transfer(anisotropicTextures, "anisotropicTextures", kFlags);
    transfer.Transfer(antiAliasing, "antiAliasing", kFlags);
    transfer.Transfer(softParticles, "softParticles", kFlags);
    transfer.Transfer(softVegetation, "softVegetation", kFlags | 0x1);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes", kFlags);
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition", kFlags);
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount", kFlags);
    transfer.Transfer(lodBias, "lodBias", kFlags);
    transfer.Transfer(maximumLODLevel, "maximumLODLevel", kFlags);
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget", kFlags);
    transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice", kFlags);
    transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize", kFlags);
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        // Records of version 1 kept a sync flag in place of the count.
        if (transfer.IsVersionAtMost(1))
        {
            bool syncToVBL = false;
            if (transfer.BeginTransfer("syncToVBL", "bool", nullptr, false) != SafeBinaryReader::kNotFound)
            {
                transfer.EndTransfer();
                transfer.Transfer(syncToVBL, "syncToVBL");
                vSyncCount = syncToVBL ? 1 : 0;
            }
        }
    }
}

/// The six built-in levels, "Fastest" to "Fantastic".
std::vector<QualitySetting> MakeDefaultQualityLevels();

class QualitySettings : public GlobalGameManager
{
    ORVEX_DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager)

    static constexpr int kDefaultLevelCount = 6;
    static constexpr const char* kPlayerPrefsKey = "OrvexGraphicsQuality";

    QualitySettings(MemLabelIdentifier label, ObjectCreationMode mode);

    /// Brings the stored levels into range, chooses the active level (player preference,
    /// clamped) and applies it.
    void AwakeAfterLoad(int awakeMode) override;
    /// Repairs an empty list with the "Good" level and brings every value into range.
    void CheckConsistency() override;
    /// The six default levels, "Fantastic" active.
    void Reset() override;

    const QualitySetting& GetCurrent() const { return m_QualitySettings[size_t(m_CurrentQuality)]; }
    QualitySetting& GetCurrentMutable() { return m_QualitySettings[size_t(m_CurrentQuality)]; }
    int GetCurrentIndex() const { return m_CurrentQuality; }
    const std::vector<QualitySetting>& GetLevels() const { return m_QualitySettings; }

    float GetShadowDistance() const { return GetCurrent().shadowDistance; }
    /// A negative distance is stored as 0.
    void SetShadowDistance(float distance);
    void SetPixelLightCount(int count) { GetCurrentMutable().pixelLightCount = count; }

    /// Pushes the active level's anisotropy, texture limit and LOD values into the engine;
    /// with the display flag, rebuilds the display surfaces when the multisampling or the
    /// sync interval differ from the previous level's.
    void ApplySettings(int previousIndex, bool applyDisplay);

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    int32_t m_CurrentQuality = 5;
    std::vector<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel = 0;

private:
    /// An empty list gets the "Good" level and the index is brought into the list, so
    /// that nothing indexes outside it.
    void EnsureUsableLevelList();
    void ApplyScreenSettings();
    /// The stored forms of versions 3 and 4 (six named children, the per-platform indices).
    void ReadOldVersions(SafeBinaryReader& transfer);
};

template <class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality", 0x800);
    // Reading resizes the list to the stored count: entries that exist keep the values of
    // fields the stored records lack, new ones start as "Fastest".
    transfer.Transfer(m_QualitySettings, "m_QualitySettings", 0x800);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
        ReadOldVersions(transfer);
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

QualitySettings& GetQualitySettings();
QualitySettings* GetQualitySettingsPtr();
void RegisterClass_QualitySettings();
/// The entry's class hooks; the levels keep no class-level state, so both do nothing.
void InitializeClass_QualitySettings();
void CleanupClass_QualitySettings();

/*
 * Builds the six default quality levels, keeps a stored level list within usable limits and passes
 * the chosen level on to the graphics side. Reset fills the list, stored content may replace it,
 * and AwakeAfterLoad then clamps each level, picks the index from the player's preferences and
 * calls ApplySettings. The current index must always point into a list that is not empty, and
 * EnsureUsableLevelList restores that rule. Content with older layouts is converted by
 * ReadOldVersions.
 */
#include "Runtime/Player/QualitySettings.h"

#include <algorithm>

#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Platform/iOS/PlayerPrefs.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/SettingsHooks.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(QualitySettings, GlobalGameManager)
ORVEX_IMPLEMENT_SERIALIZE_WITH(QualitySettings)

namespace
{
// These names also serve as field names when ReadOldVersions reads old content, so changing one
// would lose that level's stored data. Their order matches the rows of the table below.
const char* const kLevelNames[QualitySettings::kDefaultLevelCount] = {"Fastest", "Fast",      "Simple",
                                                                       "Good",    "Beautiful", "Fantastic"};
constexpr int kGoodLevel = 3;
} // namespace

std::vector<QualitySetting> MakeDefaultQualityLevels()
{
    // The rows are filled by position. Swapping two columns of the same type would still compile
    // and quietly mix up the settings.
    struct Row
    {
        int pixelLights, shadows, shadowResolution, cascades;
        float shadowDistance;
        int blendWeights, textureQuality, anisotropic, antiAliasing;
        bool softParticles, softVegetation, reflectionProbes, billboards;
        int vSync;
        float lodBias;
        int raycastBudget;
    };
    // The values already satisfy QualitySetting::Clamp, and EnsureUsableLevelList relies on this
    // when it adds a level after the clamping pass.
    static const Row kRows[QualitySettings::kDefaultLevelCount] = {
        {0, 0, 0, 1, 15, 1, 1, 0, 0, false, false, false, false, 0, 0.3f, 4},
        {0, 0, 0, 1, 20, 2, 0, 0, 0, false, false, false, false, 0, 0.4f, 16},
        {1, 1, 0, 1, 20, 2, 0, 1, 0, false, false, false, false, 0, 0.7f, 64},
        {2, 2, 1, 2, 40, 2, 0, 1, 0, false, true, true, true, 1, 1.0f, 256},
        {3, 2, 2, 2, 70, 4, 0, 2, 2, true, true, true, true, 1, 1.5f, 1024},
        {4, 2, 2, 4, 150, 4, 0, 2, 2, true, true, true, true, 1, 2.0f, 4096},
    };
    std::vector<QualitySetting> levels(QualitySettings::kDefaultLevelCount);
    for (int i = 0; i < QualitySettings::kDefaultLevelCount; i++)
    {
        const Row& row = kRows[i];
        // Settings without a column, such as shadowProjection, keep the value a new QualitySetting
        // starts with.
        QualitySetting& level = levels[size_t(i)];
        level.name = kLevelNames[i];
        level.pixelLightCount = row.pixelLights;
        level.shadows = row.shadows;
        level.shadowResolution = row.shadowResolution;
        level.shadowCascades = row.cascades;
        level.shadowDistance = row.shadowDistance;
        level.blendWeights = row.blendWeights;
        level.textureQuality = row.textureQuality;
        level.anisotropicTextures = row.anisotropic;
        level.antiAliasing = row.antiAliasing;
        level.softParticles = row.softParticles;
        level.softVegetation = row.softVegetation;
        level.realtimeReflectionProbes = row.reflectionProbes;
        level.billboardsFaceCameraPosition = row.billboards;
        level.vSyncCount = row.vSync;
        level.lodBias = row.lodBias;
        level.particleRaycastBudget = row.raycastBudget;
    }
    return levels;
}

void QualitySetting::Clamp()
{
    // 3 is no valid cascade or bone count: it becomes 2.
    const auto clampSkipping3 = [](int value, int low, int high) {
        // The range is applied first, so 9 becomes 4 and 0 becomes 1, and only then is 3 turned
        // into 2.
        value = std::clamp(value, low, high);
        return value == 3 ? 2 : value;
    };
    pixelLightCount = std::max(pixelLightCount, 0);
    shadows = std::clamp(shadows, 0, 2);
    shadowResolution = std::clamp(shadowResolution, 0, 3);
    shadowProjection = std::clamp(shadowProjection, 0, 1);
    shadowCascades = clampSkipping3(shadowCascades, 1, 4);
    // Rounds down to a sample count of 0, 2, 4 or 8: 3 gives 2, 7 gives 4, 16 gives 8, and 1 or a
    // negative value gives 0.
    antiAliasing = antiAliasing <= 1 ? 0 : antiAliasing <= 3 ? 2 : antiAliasing <= 7 ? 4 : 8;
    if (shadowDistance < 0.0f)
        shadowDistance = 0.0f;
    if (shadowNearPlaneOffset < 0.0f)
        shadowNearPlaneOffset = 0.0f;
    blendWeights = clampSkipping3(blendWeights, 1, 4);
    textureQuality = std::clamp(textureQuality, 0, 10);
    anisotropicTextures = std::clamp(anisotropicTextures, 0, 2);
    vSyncCount = std::clamp(vSyncCount, 0, 2);
    // The test is written in the negative so that NaN, which fails every comparison, also becomes
    // 0.
    if (!(lodBias > 0.0f))
        lodBias = 0.0f;
    maximumLODLevel = std::clamp(maximumLODLevel, 0, 7);
    asyncUploadTimeSlice = std::clamp(asyncUploadTimeSlice, kMinAsyncUploadTimeSlice, kMaxAsyncUploadTimeSlice);
    asyncUploadBufferSize = std::clamp(asyncUploadBufferSize, kMinAsyncUploadBufferSize, kMaxAsyncUploadBufferSize);
}

QualitySettings::QualitySettings(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    Reset();
}

void QualitySettings::Reset()
{
    m_QualitySettings = MakeDefaultQualityLevels();
    // Index 5 is the last of the six levels just created, "Fantastic".
    m_CurrentQuality = 5;
}

void QualitySettings::CheckConsistency()
{
    for (QualitySetting& level : m_QualitySettings)
        level.Clamp();
    // The "Good" level it may add is in range already.
    EnsureUsableLevelList();
}

void QualitySettings::EnsureUsableLevelList()
{
    // Has to come before the clamp: with an empty list the upper bound would be -1, below the
    // lower one, which std::clamp does not allow.
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(MakeDefaultQualityLevels()[kGoodLevel]);
    m_CurrentQuality = std::clamp(m_CurrentQuality, 0, int(m_QualitySettings.size()) - 1);
}

void QualitySettings::AwakeAfterLoad(int awakeMode)
{
    // The load path runs no consistency pass and readers take the values as they stand: a
    // damaged upload budget of 0 would stall every streamed texture for good.
    for (QualitySetting& stored : m_QualitySettings)
        stored.Clamp();
    // Stored data may hold no level at all; the level is indexed below and by every reader.
    EnsureUsableLevelList();
    const auto getInt = GetSettingsHooks().getPlayerPrefsInt;
    // The index from the content is only the fallback for a player who has no saved choice.
    const int level = getInt ? getInt(kPlayerPrefsKey, m_CurrentQuality)
                             : PlayerPrefs::GetInt(kPlayerPrefsKey, m_CurrentQuality);
    // A saved choice may not fit this list. With three levels, a saved 5 becomes 2.
    m_CurrentQuality = std::clamp(level, 0, int(m_QualitySettings.size()) - 1);
    // There is no previous level to compare with at load, so the screen is left alone.
    ApplySettings(-1, false);
}

// Changes the current level only and calls no hook. A negative distance is stored as 0.
void QualitySettings::SetShadowDistance(float distance)
{
    GetCurrentMutable().shadowDistance = distance < 0.0f ? 0.0f : distance;
}

void QualitySettings::ApplySettings(int previousIndex, bool applyDisplay)
{
    // Makes the index valid before GetCurrent uses it.
    EnsureUsableLevelList();
    const QualitySetting& level = GetCurrent();
    const SettingsHooks& hooks = GetSettingsHooks();
    if (hooks.setAnisotropicMode)
        hooks.setAnisotropicMode(level.anisotropicTextures);
    if (hooks.setMasterTextureLimit)
        hooks.setMasterTextureLimit(level.textureQuality, true);
    if (hooks.setLODBias)
        hooks.setLODBias(level.lodBias);
    int maximumLOD = level.maximumLODLevel;
    if (IsPlaying())
        maximumLOD = std::max(maximumLOD, int(m_StrippedMaximumLODLevel));
    if (hooks.setMaximumLODLevel)
        hooks.setMaximumLODLevel(maximumLOD);

    // The old index comes from the caller, so it is checked against the list before use; -1 means
    // there was no earlier level.
    if (applyDisplay && previousIndex >= 0 && size_t(previousIndex) < m_QualitySettings.size())
    {
        const QualitySetting& previous = m_QualitySettings[size_t(previousIndex)];
        // Of all the settings only these two need a new screen request, so other changes avoid
        // one.
        if (previous.antiAliasing != level.antiAliasing || previous.vSyncCount != level.vSyncCount)
            ApplyScreenSettings();
    }
}

// Asks for the resolution already in use or already pending, so that the screen is set up again
// with the new level.
void QualitySettings::ApplyScreenSettings()
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (!screen)
        return;
    const ScreenManager::PendingResolution& pending = screen->GetPendingResolution();
    // A pending value of -1 means not requested, and each part is decided separately. A pending
    // width of 1280 with the rest at -1 keeps 1280 and takes the other three from the current
    // screen.
    const int width = pending.width != -1 ? pending.width : screen->GetWidth();
    const int height = pending.height != -1 ? pending.height : screen->GetHeight();
    const int fullscreen = pending.fullscreen != -1 ? pending.fullscreen : (screen->IsFullscreen() ? 1 : 0);
    const int refreshRate =
        pending.refreshRate != -1 ? pending.refreshRate : screen->GetCurrentResolution().refreshRate;
    screen->RequestResolution(width, height, fullscreen, refreshRate);
}

// The two version checks overlap: content at version 3 or below passes through both, version 4
// only through the first.
void QualitySettings::ReadOldVersions(SafeBinaryReader& transfer)
{
    if (transfer.IsVersionAtMost(4))
    {
        int32_t standalone = 3, webPlayer = 3, mobile = 2;
        transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
        transfer.Transfer(webPlayer, "m_DefaultWebPlayerQuality");
        transfer.Transfer(mobile, "m_DefaultMobileQuality");
        transfer.Transfer(m_CurrentQuality, "m_EditorQuality");
        // The mobile default replaces the editor value read just before. Its range is not checked
        // here, because AwakeAfterLoad clamps it later.
        m_CurrentQuality = mobile;
        // Names are assigned by position, which only makes sense for a list of exactly six levels.
        if (m_QualitySettings.size() == size_t(kDefaultLevelCount))
            for (int i = 0; i < kDefaultLevelCount; i++)
                m_QualitySettings[size_t(i)].name = kLevelNames[i];
    }
    if (transfer.IsVersionAtMost(3))
    {
        std::vector<QualitySetting> levels = MakeDefaultQualityLevels();
        for (int i = 0; i < kDefaultLevelCount; i++)
        {
            // Here each level is a separate field under its own name, not an entry in a list, and
            // is read over the built-in values.
            transfer.Transfer(levels[size_t(i)], kLevelNames[i]);
            if (transfer.IsVersionAtMost(2))
                levels[size_t(i)].shadowProjection = 0;
        }
        // Replaces the whole list, including any names assigned in the step above.
        m_QualitySettings = std::move(levels);
    }
}

void InitializeClass_QualitySettings() {}

void CleanupClass_QualitySettings() {}

QualitySettings* GetQualitySettingsPtr()
{
    // The cast is unchecked, so this slot must hold a QualitySettings object or nothing.
    return static_cast<QualitySettings*>(GetManagerByIndex(ManagerContext::kQualitySettings));
}

QualitySettings& GetQualitySettings()
{
    // Requires the manager to be loaded; earlier callers should test the pointer form.
    return *GetQualitySettingsPtr();
}

#pragma once
// The built content: its scenes in build order, the engine version it was made with, the
// features the build allows, the class and script hashes later-loaded data is compared
// with, and the preferred graphics APIs. Loaded once from the global managers file.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/SerializeTypeName.h"
#include "Runtime/Serialize/SettingsTransfers.h"

/// Hash128 keys compare as two unsigned 64-bit little-endian numbers, bytes 0-7 first.
struct Hash128Less
{
    bool operator()(const Hash128& a, const Hash128& b) const
    {
        return a.u64[0] != b.u64[0] ? a.u64[0] < b.u64[0] : a.u64[1] < b.u64[1];
    }
};

class BuildSettings : public GlobalGameManager
{
    ORVEX_DECLARE_OBJECT_CLASS(BuildSettings, GlobalGameManager)

    /// Graphics API values of m_GraphicsAPIs.
    enum GraphicsAPI
    {
        kGfxRendererOpenGLES20 = 8,
        kGfxRendererOpenGLES3x = 11,
        kGfxRendererMetal = 16,
    };

    BuildSettings(MemLabelIdentifier label, ObjectCreationMode mode);

    /// Derives the level names and the version code.
    void AwakeAfterLoad(int awakeMode) override;

    /// "level<index>"; empty outside the level names (none before AwakeAfterLoad).
    std::string GetLevelName(int index) const;
    /// First scene whose file name or path below the first folder, both without
    /// extension, equals the name ignoring ASCII case; -1 when none does.
    int FindSceneIndexByName(const std::string& name) const;
    /// All-zero when the class ID is not stored.
    Hash128 FindRuntimeClassHash(int classID) const;
    /// All-zero when the key is not stored.
    Hash128 FindScriptHash(const Hash128& key) const;
    uint32_t GetVersionCode() const { return m_VersionCode; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    std::vector<std::string> scenes;
    std::vector<std::string> preloadedPlugins;
    bool hasShadows = true;
    bool hasSoftShadows = true;
    bool hasLocalLightShadows = true;
    bool enableDynamicBatching = true;
    bool isDebugBuild = true;
    bool usesOnMouseEvents = true;
    bool hasClusterRendering = false;
    std::string m_Version = "1.6.0";
    std::string m_AuthToken;
    SortedPairMap<int32_t, Hash128> runtimeClassHashes;
    SortedPairMap<Hash128, Hash128, Hash128Less> scriptHashes;
    std::vector<int32_t> m_GraphicsAPIs;

private:
    std::vector<std::string> m_LevelNames;
    uint32_t m_VersionCode = 0;
};

template <class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TransferAlignedStringList(transfer, scenes, "scenes");
    TransferAlignedStringList(transfer, preloadedPlugins, "preloadedPlugins");
    transfer.Transfer(hasShadows, "hasShadows");
    transfer.Transfer(hasSoftShadows, "hasSoftShadows");
    transfer.Transfer(hasLocalLightShadows, "hasLocalLightShadows");
    transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(isDebugBuild, "isDebugBuild");
    transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
    transfer.Transfer(hasClusterRendering, "hasClusterRendering");
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Align();
    transfer.Transfer(m_AuthToken, "m_AuthToken");
    transfer.Align();
    transfer.Transfer(runtimeClassHashes, "runtimeClassHashes");
    transfer.Transfer(scriptHashes, "scriptHashes");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
}

/// The manager in ManagerContext slot 10; the reference form is for callers that run
/// after the global managers are loaded.
BuildSettings& GetBuildSettings();
BuildSettings* GetBuildSettingsPtr();
void RegisterClass_BuildSettings();

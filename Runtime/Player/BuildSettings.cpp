/*
 * Holds the build's settings and answers lookups on them. The serialized fields are filled first,
 * then AwakeAfterLoad derives the level names and version code from them, so a later change to
 * scenes or m_Version does not reach the derived values by itself.
 */
#include "Runtime/Player/BuildSettings.h"

#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/VersionNumber.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(BuildSettings, GlobalGameManager)
ORVEX_IMPLEMENT_SERIALIZE_WITH(BuildSettings)

BuildSettings::BuildSettings(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // Gives an object that was never loaded a version code that matches its default version text.
    m_VersionCode = ParseVersionNumber(m_Version);
}

void BuildSettings::AwakeAfterLoad(int awakeMode)
{
    // Three scenes give "level0", "level1" and "level2"; the position in the build order is the
    // number.
    m_LevelNames.resize(scenes.size());
    for (size_t i = 0; i < m_LevelNames.size(); i++)
        m_LevelNames[i] = FormatString("level%d", int(i)).c_str();
    m_VersionCode = ParseVersionNumber(m_Version);
}

std::string BuildSettings::GetLevelName(int index) const
{
    if (index < 0 || size_t(index) >= m_LevelNames.size())
        return std::string();
    return m_LevelNames[size_t(index)];
}

namespace
{
/// The path without an extension that starts after its last '/'.
std::string WithoutExtension(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "v1.2/Boss" stays whole, while
    // "v1.2/Boss.scene" loses ".scene".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return path.substr(0, dot);
    return path;
}
} // namespace

int BuildSettings::FindSceneIndexByName(const std::string& name) const
{
    for (size_t i = 0; i < scenes.size(); i++)
    {
        // "Assets/Levels/Boss.scene" is found as "Boss" or as "Levels/Boss", but not by its full
        // path. Both forms are tried on one scene before the next, so the lower index wins
        // whichever form matched.
        const std::string bare = WithoutExtension(scenes[i]);
        const size_t lastSlash = bare.rfind('/');
        const std::string fileName = lastSlash == std::string::npos ? bare : bare.substr(lastSlash + 1);
        if (CompareIgnoreCase(name.c_str(), fileName.c_str()) == 0)
            return int(i);
        const size_t firstSlash = bare.find('/');
        const std::string belowFirst = firstSlash == std::string::npos ? std::string() : bare.substr(firstSlash + 1);
        if (CompareIgnoreCase(name.c_str(), belowFirst.c_str()) == 0)
            return int(i);
    }
    return -1;
}

Hash128 BuildSettings::FindRuntimeClassHash(int classID) const
{
    const Hash128* hash = runtimeClassHashes.Find(classID);
    return hash ? *hash : Hash128();
}

Hash128 BuildSettings::FindScriptHash(const Hash128& key) const
{
    const Hash128* hash = scriptHashes.Find(key);
    return hash ? *hash : Hash128();
}

BuildSettings* GetBuildSettingsPtr()
{
    // The cast is unchecked and relies on this slot holding a BuildSettings; a null pointer stays
    // null.
    return static_cast<BuildSettings*>(GetManagerByIndex(ManagerContext::kBuildSettings));
}

BuildSettings& GetBuildSettings()
{
    return *GetBuildSettingsPtr();
}

#pragma once
// The application bundle: a folder that holds the player's "Data" folder, an optional
// info file "Info.txt" (key=value lines, at most 64 KiB) and named resources under "res"
// that the engine's asset-catalog file system serves.
#include <cstdint>
#include <string_view>
#include <vector>

#include "Platform/Host/HostKeyValueFile.h"
#include "Runtime/Core/Containers/EngineString.h"

class HostBundle
{
public:
    /// False (logged) when path is not a folder or its info file is unreadable; a missing
    /// info file is fine.
    bool Open(std::string_view path);

    const EngineString& GetPath() const { return m_Path; }
    EngineString GetDataPath() const;
    EngineString GetResourcesPath() const;

    /// The info value under key; null when absent.
    const EngineString* GetInfoValue(std::string_view key) const;

    /// A resource name is one or more plain path components: not empty, not absolute, no
    /// "." or ".." component, no empty component, no NUL.
    static bool IsValidResourceName(std::string_view name);
    /// The resource's bytes (at most 1 GiB). False for invalid names and absent files.
    bool ReadResource(std::string_view name, std::vector<unsigned char>& out) const;
    /// The path of the bundle's top-level file "<name>.<type>"; empty when absent or the
    /// name is not a valid resource name.
    EngineString PathForResource(std::string_view name, std::string_view type) const;
    /// False for invalid names and absent files.
    bool GetResourceSize(std::string_view name, uint64_t& size) const;

private:
    EngineString m_Path;
    HostKeyValues m_Info;
};

/// The bundle the application was started with; null before that.
const HostBundle* GetHostMainBundle();
void SetHostMainBundle(const HostBundle* bundle);

/*
 * Opens an application folder and answers questions about its info values and files. Open has to
 * succeed first: it sets the absolute path and the info pairs that the other methods read.
 * Resource names pass IsValidResourceName before they are joined to a path, which keeps lookups by
 * name below the bundle folder. A single global pointer, not owned here, names the main bundle.
 */
#include "Platform/Host/HostBundle.h"

#include <cstdlib>
#include <sys/stat.h>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"

namespace
{
const char kInfoFileName[] = "Info.txt";
constexpr size_t kMaxInfoBytes = 64 * 1024;
constexpr size_t kMaxResourceBytes = size_t(1) << 30;

const HostBundle* g_MainBundle = nullptr;
} // namespace

bool HostBundle::Open(std::string_view path)
{
    // Cleared before the checks, so a failed Open leaves the path empty even if an earlier one
    // succeeded.
    m_Path.clear();
    m_Info.clear();
    EngineString folder(path);
    // "/apps/game//" becomes "/apps/game"; the size test keeps the root "/" from becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    struct stat info;
    if (folder.empty() || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    {
        ErrorString(FormatString("The application bundle '%s' is not a folder", folder.c_str()).c_str());
        return false;
    }
    // The bundle path is absolute, as on the device: the engine changes the working folder.
    if (char* absolute = realpath(folder.c_str(), nullptr))
    {
        folder = absolute;
        // realpath allocates its result with malloc when given no buffer. If it fails, the folder
        // stays as the caller gave it.
        free(absolute);
    }
    const EngineString infoPath = JoinPath(folder, kInfoFileName);
    if (stat(infoPath.c_str(), &info) == 0 && !ReadHostKeyValueFile(infoPath.c_str(), kMaxInfoBytes, m_Info))
        return false;
    m_Path = folder;
    return true;
}

EngineString HostBundle::GetDataPath() const
{
    return JoinPath(m_Path, "Data");
}

EngineString HostBundle::GetResourcesPath() const
{
    return JoinPath(m_Path, "res");
}

// The pointer leads into m_Info, so it holds only until the next Open clears the list.
const EngineString* HostBundle::GetInfoValue(std::string_view key) const
{
    // The last line wins, as a later key would overwrite an earlier one in a dictionary.
    for (auto it = m_Info.rbegin(); it != m_Info.rend(); ++it)
        if (it->first == key)
            return &it->second;
    return nullptr;
}

bool HostBundle::IsValidResourceName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos)
        return false;
    // Checks one component per turn: "a/../b" passes "a" and fails at "..", and "a//b" fails at
    // the empty second part.
    while (!name.empty())
    {
        const size_t slash = name.find('/');
        const std::string_view part = name.substr(0, slash);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string_view::npos)
            break;
        name = name.substr(slash + 1);
        // A trailing slash, as in "a/", leaves nothing here; without this test the loop would end
        // and accept the name.
        if (name.empty())
            return false;
    }
    return true;
}

bool HostBundle::ReadResource(std::string_view name, std::vector<unsigned char>& out) const
{
    out.clear();
    if (m_Path.empty() || !IsValidResourceName(name))
        return false;
    return ReadHostFile(JoinPath(GetResourcesPath(), name).c_str(), kMaxResourceBytes, out);
}

bool HostBundle::GetResourceSize(std::string_view name, uint64_t& size) const
{
    if (m_Path.empty() || !IsValidResourceName(name))
        return false;
    struct stat info;
    if (stat(JoinPath(GetResourcesPath(), name).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    size = uint64_t(info.st_size);
    return true;
}

const HostBundle* GetHostMainBundle()
{
    return g_MainBundle;
}

void SetHostMainBundle(const HostBundle* bundle)
{
    // Only the pointer is kept: the bundle must outlive its time as the main one.
    g_MainBundle = bundle;
}

EngineString HostBundle::PathForResource(std::string_view name, std::string_view type) const
{
    EngineString file(name);
    if (!type.empty())
    {
        file += '.';
        file.append(type.data(), type.size());
    }
    // Tested after the type is appended, so a slash in either argument is refused and only files
    // directly in the bundle folder are found.
    if (!IsValidResourceName(file) || file.find('/') != EngineString::npos)
        return EngineString();
    const EngineString path = JoinPath(m_Path, file);
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return EngineString();
    return path;
}

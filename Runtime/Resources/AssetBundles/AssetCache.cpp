/*
 * Manages a disk cache in which an entry is a folder with an "__info" file giving its time and
 * file names. Opening a cache can start a thread that walks the entry folders, deletes expired
 * ones and builds an index ordered by time, from which space is later freed oldest first. The
 * index and the byte total are guarded by m_Mutex, while m_IndexComplete both reports that the
 * walk is over and tells a running walk to stop. CachingManager owns the current cache, and
 * replacing it joins the old walk first. The remaining functions make, clean up and move cache
 * folders.
 */
#include "Runtime/Resources/AssetBundles/AssetCache.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "Platform/Host/HostSandbox.h"
#include "Runtime/Core/CommandLine/DirectoryUtility.h"
#include "Runtime/Core/Hash/SHA1.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/PlatformTime.h"
#include "Runtime/Core/Utilities/HexUtility.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileMove.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"

namespace
{
const char kInfoFile[] = "__info";
// CleanCacheTempFolders keeps a temporary folder only if this file is in it and the folder is
// locked.
const char kLockFile[] = "__lock";
/// iOS: excluded from device backups.
constexpr uint32_t kInfoFileFlags = 10;

Mutex& FolderCreationMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

// Called on the index thread before it handles a path; atomic because it can be swapped while a
// walk runs.
std::atomic<AssetCache::IndexWalkHook> s_IndexWalkHook{nullptr};

/// The non-empty lines of at most kMaxCacheInfoFileSize bytes of the file.
bool ReadInfoLines(const EngineString& path, std::vector<std::string>& lines)
{
    FileAccessor file;
    if (!file.Open(path.c_str(), kFileOpenRead, 0))
        return false;
    std::string text(size_t(kMaxCacheInfoFileSize), '\0');
    uint64_t read = 0;
    const bool ok = file.Read(text.size(), text.data(), &read);
    file.Close();
    // A read that reports failure but delivered some bytes still counts. A successful read of
    // nothing yields true with no lines, so callers check the line count.
    if (!ok && read == 0)
        return false;
    text.resize(size_t(read));
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.emplace_back(text, start, end - start);
        start = end + 1;
    }
    return true;
}

/// A whole line of decimal digits with an optional sign, within 64 bits.
bool ParseDecimal(const std::string& line, int64_t& value)
{
    // The longest valid text is a sign and 19 digits, as in -9223372036854775808, which makes 20
    // characters.
    if (line.empty() || line.size() > 20)
        return false;
    const size_t digits = line[0] == '-' || line[0] == '+' ? 1 : 0;
    if (digits == line.size())
        return false;
    // Checked by hand because strtoll would accept leading spaces and stop quietly at trailing
    // text.
    for (size_t i = digits; i < line.size(); ++i)
        if (line[i] < '0' || line[i] > '9')
            return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(line.c_str(), &end, 10);
    if (errno == ERANGE || *end)
        return false;
    value = parsed;
    return true;
}

bool WriteInfoText(const EngineString& path, const std::string& text)
{
    if (!WriteBytesToFile(text.data(), text.size(), path.c_str()))
        return false;
    SetFileFlags(path.c_str(), kInfoFileFlags, kInfoFileFlags);
    return true;
}
} // namespace

// ---- folders and info files ----

EngineString GetCachingRootPath()
{
    const EngineString& library = GetHostSandbox().library;
    return library.empty() ? EngineString() : JoinPath(library, "OrvexCache");
}

// Without create this just composes the path, which need not exist. With create, an empty result
// means the folder could not be made.
EngineString GetCachingFolder(const EngineString& relativePath, bool create)
{
    const EngineString root = GetCachingRootPath();
    if (relativePath.empty() && !create)
        return root;
    const EngineString path = JoinPath(root, relativePath);
    if (create && !IsDirectoryCreated(path.c_str()))
    {
        AutoLock lock(FolderCreationMutex());
        // Checked again under the mutex, since another thread may have made the folder while this
        // one waited.
        if (!IsDirectoryCreated(path.c_str()) && !CreateDirectoryRecursive(path))
            return EngineString();
    }
    return path;
}

bool ReadCacheInfo(const EngineString& cacheFolder, int64_t& expiration)
{
    std::vector<std::string> lines;
    if (!ReadInfoLines(JoinPath(cacheFolder, kInfoFile), lines) || lines.empty())
        return false;
    int64_t value = 0;
    if (!ParseDecimal(lines[0], value))
        return false;
    // Assigned before the remaining lines are checked, so the caller gets the expiration even when
    // the result is false. Just the low 32 bits are kept.
    expiration = int64_t(int32_t(value));
    if (lines.size() < 2)
        return true;
    int64_t mark = 0;
    // A file with one line was accepted above; a longer one needs a positive second line and at
    // least a third, which is what WriteInfoNoLock writes.
    return ParseDecimal(lines[1], mark) && mark > 0 && lines.size() >= 3;
}

// Returns the bytes written, or 0 on failure; a negative time means now. Files "a" and "b" at time
// 1000 give "-1\n1000\n2\na\nb\n", 14 bytes. Names must be non-empty and hold no newline, because
// the reader splits on newlines and drops blank lines.
size_t WriteCacheEntryInfo(const EngineString& folder, const std::vector<EngineString>& files, int64_t time)
{
    if (time < 0)
        time = GetCurrentTimeSeconds();
    std::string text =
        "-1\n" + std::to_string(int32_t(time)) + "\n" + std::to_string(int32_t(files.size())) + "\n";
    for (const EngineString& name : files)
        text.append(name.data(), name.size()).push_back('\n');
    return WriteInfoText(JoinPath(folder, kInfoFile), text) ? text.size() : 0;
}

bool ReadCacheEntryInfo(const EngineString& folder, int64_t* time, std::vector<EngineString>* files)
{
    std::vector<std::string> lines;
    if (!ReadInfoLines(JoinPath(folder, kInfoFile), lines) || lines.size() < 2)
        return false;
    int64_t mark = 0, stamp = 0;
    // The negative first line marks an entry's info file; a cache's own file has its expiration
    // time there.
    if (!ParseDecimal(lines[0], mark) || mark >= 0 || !ParseDecimal(lines[1], stamp))
        return false;
    if (time)
        *time = int64_t(int32_t(stamp));
    // The time has already been handed out here, so a false result can still come with a valid
    // time.
    if (lines.size() < 3)
        return false;
    int64_t count = 0;
    if (!ParseDecimal(lines[2], count))
        return false;
    if (!files)
        return true;
    const size_t present = lines.size() - 3;
    // A count of 3 with two names present is rejected, and so is a file without names. A count of
    // zero or less takes all the names present, and a smaller positive count takes that many from
    // the front.
    if (present == 0 || (count > 0 && uint64_t(count) > present))
        return false;
    const size_t taken = count > 0 ? size_t(count) : present;
    for (size_t i = 0; i < taken; ++i)
        files->emplace_back(lines[3 + i].data(), lines[3 + i].size());
    return true;
}

// ---- AssetCache ----

AssetCache::AssetCache(const EngineString& path)
    : m_Path(path), m_ExpirationTime(2147483647), m_UsedBytes(0), m_MaximumBytes(0), m_ThreadStarted(false),
      m_IndexComplete(true)
{
    // Until Open starts a walk there is nothing to wait for, so the index counts as complete from
    // the start.
    m_Thread.SetName("ReadCacheIndex");
}

AssetCache::~AssetCache()
{
    // The walk tests this flag between paths and ends early. The join then keeps the thread from
    // using members of a destroyed cache.
    m_IndexComplete.store(true, std::memory_order_release);
    if (m_ThreadStarted)
        m_Thread.Join(true);
}

bool AssetCache::Open(const EngineString& path, bool startIndexThread)
{
    m_Path = path;
    m_ExpirationTime = GetCurrentTimeSeconds() + kExpirationPeriod;
    // Overrides the default set above if the file's first line can be read; otherwise the default
    // stays.
    ReadCacheInfo(GetCachingFolder(m_Path, false), m_ExpirationTime);
    if (!startIndexThread)
    {
        m_IndexComplete.store(true, std::memory_order_release);
        return true;
    }
    // An earlier walk has to end before the index is cleared, or it would add its entries to the
    // new one.
    if (m_ThreadStarted)
        m_Thread.Join(true);
    // Must precede Start: a walk that finds the flag set stops at its first path.
    m_IndexComplete.store(false, std::memory_order_release);
    {
        AutoLock lock(m_Mutex);
        m_UsedBytes = 0;
        m_Index.clear();
    }
    m_Thread.Start(&AssetCache::ReadIndexThread, this);
    m_ThreadStarted = true;
    return true;
}

EngineString AssetCache::GetFolder(const EngineString& relativeName, bool create) const
{
    return GetCachingFolder(JoinPath(m_Path, relativeName), create);
}

// The name is the SHA-1 hex of the last URL component without its query, followed by the version's
// hex if that is not zero. "bundles/hero.ab?v=3" contributes "hero.ab", so equal file names from
// different directories share an entry when their versions match.
EngineString AssetCache::GetEntryName(const char* url, const Hash128& version)
{
    EngineString name = GetLastPathComponent(url ? url : "");
    const size_t query = name.find('?');
    if (query != EngineString::npos)
        name.resize(query);
    if (version.u64[0] || version.u64[1])
        name += FormatHash128Hex(version);
    return EngineString(ComputeSHA1Hex(name.data(), name.size()).c_str());
}

void* AssetCache::ReadIndexThread(void* self)
{
    static_cast<AssetCache*>(self)->ReadIndex();
    return nullptr;
}

void AssetCache::ReadIndex()
{
    PathSet paths;
    GetFolderContentsAtPath(GetCachingFolder(m_Path, false).c_str(), 0, paths);
    for (const EngineString& path : paths)
    {
        if (IsIndexComplete() || m_Thread.IsQuitSignaled())
            break;
        if (IndexWalkHook hook = s_IndexWalkHook.load(std::memory_order_acquire))
            hook(*this, path);
        // Tested again because a stop may have been requested while the hook ran.
        if (IsIndexComplete() || m_Thread.IsQuitSignaled())
            break;
        // Plain files, such as the cache's own "__info", are not entries.
        if (IsDirectoryCreated(path.c_str()))
            AddEntry(path, int64_t(GetFolderSize(path.c_str())));
    }
    // Runs after an interrupted walk too. The info file is written before the flag is set, so
    // whoever sees the index complete also finds the file updated.
    AutoLock lock(m_Mutex);
    WriteInfoNoLock(false);
    m_IndexComplete.store(true, std::memory_order_release);
}

void AssetCache::WaitForIndex()
{
    if (m_ThreadStarted)
    {
        m_Thread.Join(false);
        // Keeps the destructor and a later Open from joining the same thread twice.
        m_ThreadStarted = false;
    }
}

void AssetCache::SetIndexWalkHook(IndexWalkHook hook)
{
    s_IndexWalkHook.store(hook, std::memory_order_release);
}

void AssetCache::AddEntry(const EngineString& folder, int64_t size)
{
    // Read with the names: an info file whose count disagrees with its lines is damaged, and
    // a damaged entry is timeless rather than trusted.
    int64_t time = 0;
    std::vector<EngineString> names;
    if (!ReadCacheEntryInfo(folder, &time, &names))
        time = 0;
    // Time 0 stands for unknown and is exempt from expiry, but such an entry sorts ahead of dated
    // ones and is thus among the first that FreeSpace tries.
    if (time > 0 && time < GetCurrentTimeSeconds() - kExpirationPeriod)
    {
        DeleteFileOrDirectory(folder.c_str());
        return;
    }
    AutoLock lock(m_Mutex);
    m_UsedBytes += size;
    m_Index.emplace(time, Entry{folder, size});
}

// The index is ordered by time, so the folder is found by a linear search and the entry is
// reinserted under its new key. An unknown folder changes nothing, and the info file on disk is
// not touched.
void AssetCache::UpdateEntryTime(const EngineString& folder, int64_t time)
{
    AutoLock lock(m_Mutex);
    for (auto it = m_Index.begin(); it != m_Index.end(); ++it)
        if (it->second.folder == folder)
        {
            Entry entry = std::move(it->second);
            m_Index.erase(it);
            m_Index.emplace(time, std::move(entry));
            return;
        }
}

bool AssetCache::FreeSpace(int64_t bytes)
{
    AutoLock lock(m_Mutex);
    // With a maximum of 100, 70 used and 40 wanted, 30 are free and the test fails; deleting an
    // entry of 20 leaves 50 free and it passes. Subtracting also avoids the overflow that used +
    // bytes could cause near an INT64_MAX maximum.
    auto fits = [&] { return m_MaximumBytes - m_UsedBytes >= bytes; };
    if (fits())
        return true;
    for (auto it = m_Index.begin(); it != m_Index.end() && !fits();)
    {
        const char* folder = it->second.folder.c_str();
        if (IsDirectoryCreated(folder) && !IsFileLocked(folder) && DeleteFileOrDirectory(folder))
        {
            m_UsedBytes -= it->second.size;
            it = m_Index.erase(it);
        }
        else
            ++it;
    }
    return fits();
}

void AssetCache::WriteInfo(bool refresh)
{
    AutoLock lock(m_Mutex);
    WriteInfoNoLock(refresh);
}

// The caller holds m_Mutex. A cache folder that does not exist yet is left uncreated and nothing
// is written.
void AssetCache::WriteInfoNoLock(bool refresh)
{
    const EngineString folder = GetCachingFolder(m_Path, false);
    if (!IsDirectoryCreated(folder.c_str()))
        return;
    if (refresh)
        m_ExpirationTime = GetCurrentTimeSeconds() + kExpirationPeriod;
    // The first key is the oldest entry's time; an empty index writes 0.
    const unsigned long long oldest = m_Index.empty() ? 0ull : (unsigned long long)m_Index.begin()->first;
    WriteInfoText(JoinPath(folder, kInfoFile),
                  FormatString("%llu\n%d\n%llu\n", (unsigned long long)m_ExpirationTime, 1, oldest).c_str());
}

AssetCache::Index AssetCache::GetIndex() const
{
    AutoLock lock(m_Mutex);
    return m_Index;
}

// ---- CachingManager ----

CachingManager::CachingManager() : m_Current(nullptr), m_Ready(false), m_CompressCachedBundles(true) {}

CachingManager::~CachingManager()
{
    ORVEX_DELETE(m_Current, kMemFile);
}

void CachingManager::Initialize()
{
    ORVEX_DELETE(m_Current, kMemFile);
    // SetCurrentCache deletes m_Current itself, so it must not find the freed cache here.
    m_Current = nullptr;
    SetCurrentCache("Shared", INT64_MAX);
    CleanCacheTempFolders();
    m_Ready = true;
}

void CachingManager::SetCurrentCache(const EngineString& path, int64_t maximumBytes)
{
    // Deleting the old cache joins its index thread before the new cache touches the disk.
    ORVEX_DELETE(m_Current, kMemFile);
    m_Current = ORVEX_NEW(AssetCache, kMemFile)(path);
    // Writes a renewed expiration before Open reads it back, so using an existing cache extends
    // its life. The oldest time is 0 in this first write, as the index is still empty, and the
    // walk writes it again at its end.
    if (IsDirectoryCreated(GetCachingFolder(path, false).c_str()))
        m_Current->WriteInfo(true);
    m_Current->SetMaximumBytes(maximumBytes);
    m_Current->Open(path, true);
}

namespace
{
CachingManager* s_CachingManager = nullptr;

void DestroyCachingManager(void*)
{
    ORVEX_DELETE(s_CachingManager, kMemFile);
    s_CachingManager = nullptr;
}

// The index thread must not outlive the process's clean-up.
InitCleanupRegistrar s_CachingRegistrar(nullptr, &DestroyCachingManager, 1);
} // namespace

// No start-up function is registered, so the first call creates the manager, opens the "Shared"
// cache and starts its walk.
CachingManager& GetCachingManager()
{
    if (!s_CachingManager)
    {
        s_CachingManager = ORVEX_NEW(CachingManager, kMemFile)();
        s_CachingManager->Initialize();
    }
    return *s_CachingManager;
}

EngineString CreateCacheTempFolder()
{
    const EngineString temp = GetCachingFolder("Temp", true);
    if (temp.empty())
    {
        ErrorString("Failed to get Caching Temp directory!");
        return EngineString();
    }
    // The slash puts the new folder inside "Temp" instead of beside it.
    return CreateUniqueTempFolder(temp + "/", 100);
}

void CleanCacheTempFolders()
{
    const EngineString temp = JoinPath(GetCachingRootPath(), "Temp");
    if (!IsDirectoryCreated(temp.c_str()))
        return;
    PathSet entries;
    GetFolderContentsAtPath(temp.c_str(), 0, entries);
    for (const EngineString& entry : entries)
    {
        // Stray files and folders without a lock file count as leftovers and are deleted; a folder
        // that is still locked stays.
        const bool held = IsDirectoryCreated(entry.c_str()) &&
                          IsFileCreated(JoinPath(entry, kLockFile).c_str()) && IsFileLocked(entry.c_str());
        if (!held)
            DeleteFileOrDirectory(entry.c_str());
    }
}

bool MoveCacheFolder(const EngineString& source, const EngineString& destination)
{
    FileEntryData to(destination.c_str());
    // An existing destination is refused, not merged or overwritten, and the source stays where it
    // is.
    if (to.Exists())
    {
        ErrorString(FormatString("Unable to move cache folder '%s' to '%s': destination exists",
                                 source.c_str(), destination.c_str())
                        .c_str());
        return false;
    }
    FileEntryData from(source.c_str());
    if (!MoveFileOrDirectory(from, to, 0))
    {
        ErrorString(FormatString("Unable to move cache folder '%s' to '%s': error code - %d", source.c_str(),
                                 destination.c_str(), int(from.m_Error))
                        .c_str());
        return false;
    }
    SetFileFlags(destination.c_str(), 1, 0);
    return true;
}

#pragma once
// The asset cache on disk: below Library/"OrvexCache", one cache folder ("Shared") of entry
// folders, each with an "__info" file naming its data files and last use, and a "Temp"
// folder where entries are assembled. An AssetCache indexes its entries on the
// "ReadCacheIndex" thread, frees room by deleting the least recently used unlocked entries,
// and drops entries unused for 150 days. The CachingManager owns the current cache.
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"

/// The info files are read from the device and may be damaged: no more than this is read.
inline constexpr uint64_t kMaxCacheInfoFileSize = 64 * 1024;

/// Library/"OrvexCache"; empty when the Library folder is not known.
EngineString GetCachingRootPath();
/// The root joined with the relative path (the root itself for "" without creation); with
/// create, made with its parents under one process-wide mutex, empty when that fails.
EngineString GetCachingFolder(const EngineString& relativePath, bool create);

/// The expiration time stored in a cache folder's info file; false when it is missing or
/// damaged (expiration is then left alone).
bool ReadCacheInfo(const EngineString& cacheFolder, int64_t& expiration);
/// Writes the entry folder's info file; time < 0 takes the current time. Bytes written, 0 on
/// failure.
size_t WriteCacheEntryInfo(const EngineString& folder, const std::vector<EngineString>& files,
                           int64_t time = -1);
/// Reads it back; files may be null when the names are not wanted.
bool ReadCacheEntryInfo(const EngineString& folder, int64_t* time, std::vector<EngineString>* files);

class AssetCache
{
public:
    static constexpr int32_t kExpirationPeriod = 12960000; ///< 150 days

    struct Entry
    {
        EngineString folder;
        int64_t size;
    };
    typedef std::multimap<int64_t, Entry> Index;

    explicit AssetCache(const EngineString& path);
    /// Stops and joins the index thread.
    ~AssetCache();
    AssetCache(const AssetCache&) = delete;
    AssetCache& operator=(const AssetCache&) = delete;

    bool Open(const EngineString& path, bool startIndexThread);
    EngineString GetFolder(const EngineString& relativeName, bool create) const;
    /// SHA-1 hex of the URL's last path component (its query cut) and the version hash.
    static EngineString GetEntryName(const char* url, const Hash128& version);

    void AddEntry(const EngineString& folder, int64_t size);
    void UpdateEntryTime(const EngineString& folder, int64_t time);
    /// Deletes least recently used unlocked entries until bytes fit in the budget.
    bool FreeSpace(int64_t bytes);
    /// Rewrites the cache info file when the cache folder exists (refresh: a new expiration).
    void WriteInfo(bool refresh);

    const EngineString& GetPath() const { return m_Path; }
    int64_t GetExpirationTime() const { return m_ExpirationTime; }
    int64_t GetUsedBytes() const { return m_UsedBytes; }
    int64_t GetMaximumBytes() const { return m_MaximumBytes; }
    void SetMaximumBytes(int64_t bytes) { m_MaximumBytes = bytes; }
    bool IsIndexComplete() const { return m_IndexComplete.load(std::memory_order_acquire); }
    /// Returns when the index thread has finished its walk.
    void WaitForIndex();
    /// A copy of the index in eviction order.
    Index GetIndex() const;

    /// Called by the index walk before each path it measures (tests pause the walk here).
    typedef void (*IndexWalkHook)(AssetCache& cache, const EngineString& path);
    static void SetIndexWalkHook(IndexWalkHook hook);

private:
    static void* ReadIndexThread(void* self);
    void ReadIndex();
    void WriteInfoNoLock(bool refresh);

    EngineString m_Path;
    int64_t m_ExpirationTime;
    std::atomic<int64_t> m_UsedBytes;
    std::atomic<int64_t> m_MaximumBytes;
    Index m_Index;
    mutable Mutex m_Mutex;
    Thread m_Thread;
    bool m_ThreadStarted;
    std::atomic<bool> m_IndexComplete;
};

class CachingManager
{
public:
    CachingManager();
    ~CachingManager();

    void Initialize();
    void SetCurrentCache(const EngineString& path, int64_t maximumBytes);
    AssetCache* GetCurrentCache() const { return m_Current; }
    bool IsReady() const { return m_Ready; }
    bool GetCompressCachedBundles() const { return m_CompressCachedBundles; }

private:
    AssetCache* m_Current;
    bool m_Ready;
    const bool m_CompressCachedBundles;
};

/// Made and initialised on first use.
CachingManager& GetCachingManager();
/// A new uniquely named folder below root/"Temp"; empty (logged) when Temp cannot be made.
EngineString CreateCacheTempFolder();
/// Deletes what earlier runs left in Temp, except folders whose "__lock" a writer holds.
void CleanCacheTempFolders();
/// Moves an assembled entry into place; false (logged) when the destination exists or the
/// move fails.
bool MoveCacheFolder(const EngineString& source, const EngineString& destination);

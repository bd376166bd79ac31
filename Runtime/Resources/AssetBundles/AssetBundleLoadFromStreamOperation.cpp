/*
 * Turns chunks of bundle bytes into an archive file and opens it as a bundle load. The first
 * FeedData creates the converter, whose callbacks choose the output folder and refuse an archive
 * without serialized files. FinishData then ends the conversion, compares the CRC, moves a cached
 * folder into its entry and opens the archive, in that order. The error code links the two sides:
 * whoever fails sets it, and the feeding side releases the converter, the lock file and the folder
 * when it sees it.
 */
#include "Runtime/Resources/AssetBundles/AssetBundleLoadFromStreamOperation.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Host/HostSandbox.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Resources/AssetBundles/AssetCache.h"

namespace
{
constexpr uint32_t kSerializedFileNodeFlag = 4;
/// Excluded from device backups, for the folder and what it holds.
constexpr uint32_t kOutputFolderFlags = 3;
constexpr int kMemoryFolderAttempts = 100;

ThreadPriority ToThreadPriority(int priority)
{
    // Clamping comes before the cast because the operation's priority is a plain int and may lie
    // outside the enum's range.
    return ThreadPriority(std::clamp(priority, int(kLowestPriority), int(kHighestPriority)));
}
} // namespace

AssetBundleLoadFromStreamAsyncOperation::AssetBundleLoadFromStreamAsyncOperation(const char* displayPath)
    : AssetBundleLoadFromAsyncOperation(displayPath), m_Converter(nullptr), m_ConvertInBackground(false),
      m_HoldsMemoryFileSystem(false), m_OutputHandedOver(false)
{
}

AssetBundleLoadFromStreamAsyncOperation::~AssetBundleLoadFromStreamAsyncOperation()
{
    // A stream abandoned before it finished leaves nothing behind in mem:/ or in Temp.
    if (!m_OutputHandedOver)
        ReleaseConversion();
    // The converter and the lock file may still have files open in mem:/, so both go before the
    // hold on the memory file system is given up.
    DestroyConverter();
    m_LockFile.Close();
    if (m_HoldsMemoryFileSystem)
        GetFileSystem().ReleaseMemoryFileSystem();
}

void AssetBundleLoadFromStreamAsyncOperation::DestroyConverter()
{
    ArchiveStorageConverter* converter = nullptr;
    {
        // The pointer is taken out under the lock and deleted after it. Progress readers see
        // either a live converter or null, and a slow destructor does not hold them up.
        AutoLock lock(m_ConverterMutex);
        std::swap(converter, m_Converter);
    }
    if (converter)
        ORVEX_DELETE(converter, kMemFile);
}

void AssetBundleLoadFromStreamAsyncOperation::ReleaseConversion()
{
    // The converter writes into the folder and the lock file lies in it, so both are closed down
    // before the folder is deleted.
    DestroyConverter();
    m_LockFile.Close();
    if (!m_OutputFolder.empty())
        DeleteFileOrDirectory(m_OutputFolder.c_str());
}

bool AssetBundleLoadFromStreamAsyncOperation::FeedData(const void* bytes, uint64_t length)
{
    if (GetErrorCode() != 0)
    {
        ReleaseConversion();
        return false;
    }
    if (HoldsArchive())
        return false;
    if (!m_Converter)
    {
        // Creation stays outside the lock, which is needed just to publish the pointer to the
        // progress readers.
        ArchiveStorageConverter* converter = ORVEX_NEW(ArchiveStorageConverter, kMemFile)(this, m_ConvertInBackground);
        converter->SetPriority(ToThreadPriority(GetPriority()));
        AutoLock lock(m_ConverterMutex);
        m_Converter = converter;
    }
    // A null or empty chunk writes nothing, but it still creates the converter and still reports
    // an error recorded so far.
    if (bytes && length != 0 && m_Converter->Write(bytes, length) < 0)
    {
        // SetError keeps the first code, so when a callback refused during Write, its more exact
        // reason survives this one.
        SetError(kAssetBundleLoadErrorDecompression);
        ReleaseConversion();
        return false;
    }
    // An unthreaded converter answers its listener from Write: a refusal shows here.
    if (GetErrorCode() != 0)
    {
        ReleaseConversion();
        return false;
    }
    return true;
}

bool AssetBundleLoadFromStreamAsyncOperation::CheckConversion()
{
    if (GetErrorCode() == 0)
    {
        // The failure is read under the lock but handled after it, because ReleaseConversion takes
        // the same mutex in DestroyConverter.
        bool refused = false;
        {
            AutoLock lock(m_ConverterMutex);
            refused = m_Converter && m_Converter->HasFailed();
        }
        if (!refused)
            return true;
        SetError(kAssetBundleLoadErrorDecompression);
    }
    ReleaseConversion();
    return false;
}

bool AssetBundleLoadFromStreamAsyncOperation::OnReaderOpened(ArchiveStorageConverter& converter)
{
    int code = kAssetBundleLoadErrorNone;
    // The cache is tried first. A missing entry name, a full cache or a folder that cannot be
    // created costs the caching but not the load, which goes on in memory; the error is set when
    // both fail.
    if (!PrepareCacheFolder(converter) && !PrepareMemoryFolder(converter))
        code = kAssetBundleLoadErrorCache;
    if (code == kAssetBundleLoadErrorNone)
    {
        SetFileFlags(m_OutputFolder.c_str(), kOutputFolderFlags, kOutputFolderFlags);
        // Keeps the cache's Temp clean-up away from a folder still being written; a lock
        // that cannot be taken does not stop the load.
        if (m_LockFile.Open(JoinPath(m_OutputFolder, "__lock").c_str(), kFileOpenWrite, 0))
            m_LockFile.Lock(kFileLockExclusive);
        // Both kinds of folder reach this point, so the setting for cached bundles also picks the
        // compression of a memory folder's output.
        const uint32_t kind = GetCachingManager().GetCompressCachedBundles() ? kCompressionLz4 : kCompressionNone;
        if (!converter.SetOutput(JoinPath(m_OutputFolder, "__data").c_str(), kind, kOutputChunkSize))
            code = kAssetBundleLoadErrorDecompression;
    }
    if (code == kAssetBundleLoadErrorNone)
        return true;
    SetError(code);
    return false;
}

bool AssetBundleLoadFromStreamAsyncOperation::OnNodesRead(ArchiveStorageConverter& converter)
{
    // One flagged node is enough. A null directory ends in the same refusal as one without such a
    // node.
    if (const ArchiveNodes* nodes = converter.GetNodes())
        for (const ArchiveNode& node : *nodes)
            if (node.flags & kSerializedFileNodeFlag)
                return true;
    SetError(kAssetBundleLoadErrorNotABundle);
    return false;
}

bool AssetBundleLoadFromStreamAsyncOperation::PrepareCacheFolder(ArchiveStorageConverter& converter)
{
    // False from this method sets no error, since OnReaderOpened then turns to the memory folder;
    // the failures below just log a warning.
    if (m_CacheEntryName.empty())
        return false;
    AssetCache* cache = GetCachingManager().GetCurrentCache();
    if (!cache)
        return false;
    // An older entry has to go because MoveIntoCache later moves the finished folder to this same
    // path.
    const EngineString existing = cache->GetFolder(m_CacheEntryName, false);
    if (IsDirectoryCreated(existing.c_str()) && !DeleteFileOrDirectory(existing.c_str()))
    {
        WarningString(FormatString("Couldn't remove existing cached file '%s'.", existing.c_str()).c_str());
        return false;
    }
    const int64_t needed = int64_t(converter.GetOutputSizeEstimate());
    // With a maximum of 100, 90 used and 30 needed, free is 10 and FreeSpace is asked for the full
    // 30, not the missing 20. Without the clamp an overfull cache would give a negative number and
    // call FreeSpace even for an estimate of 0.
    const int64_t free = std::max<int64_t>(0, cache->GetMaximumBytes() - cache->GetUsedBytes());
    if (free < needed && !cache->FreeSpace(needed))
    {
        WarningString("Not enough space in cache to write file.");
        return false;
    }
    const EngineString folder = CreateCacheTempFolder();
    if (folder.empty() || (!IsDirectoryCreated(folder.c_str()) && !CreateDirectory(folder.c_str())))
    {
        WarningString(FormatString("Couldn't create temporary cache directory '%s'!", folder.c_str()).c_str());
        return false;
    }
    // Assigned last, so a failure above does not leave m_OutputFolder naming a folder that was
    // refused.
    m_OutputFolder = folder;
    return true;
}

bool AssetBundleLoadFromStreamAsyncOperation::PrepareMemoryFolder(ArchiveStorageConverter& converter)
{
    // From here on the empty name marks the load as uncached: MoveIntoCache does nothing, and
    // OpenArchive records the folder as temporary so that it is deleted later.
    m_CacheEntryName.clear();
    if (!m_HoldsMemoryFileSystem)
    {
        // Taken at most once per operation; the flag pairs it with the release in the destructor.
        GetFileSystem().AcquireMemoryFileSystem();
        m_HoldsMemoryFileSystem = true;
    }
    const ArchiveNodes* nodes = converter.GetNodes();
    const char* first = nodes && !nodes->empty() ? (*nodes)[0].path.c_str() : nullptr;
    m_OutputFolder = MakeMemoryFolder("mem:/", first);
    return !m_OutputFolder.empty();
}

EngineString AssetBundleLoadFromStreamAsyncOperation::MemoryFolderBase(const char* firstNodePath)
{
    std::string path = firstNodePath ? firstNodePath : "";
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos)
        path.erase(0, slash + 1);
    // "a/b/My Pack#2.ab" becomes "MyPack2.ab". A backslash is no separator here and is dropped
    // like other characters, so "a\b" becomes "ab".
    std::string base;
    for (char c : path)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
            c == '_')
            base.push_back(c);
    // The search also gives npos for an empty string, so one test covers a null path, a path
    // ending in '/' and a name such as "..".
    if (base.find_first_not_of('.') == std::string::npos)
        base = kDefaultFolderBase;
    return EngineString(base.c_str());
}

EngineString AssetBundleLoadFromStreamAsyncOperation::MakeMemoryFolder(const char* root, const char* firstNodePath)
{
    return CreateUniqueTempFolder(JoinPath(root, MemoryFolderBase(firstNodePath)), kMemoryFolderAttempts);
}

bool AssetBundleLoadFromStreamAsyncOperation::FinishData()
{
    if (GetErrorCode() != 0)
    {
        ReleaseConversion();
        return false;
    }
    if (HoldsArchive())
        return false;
    if (FinishConversion())
        return true;
    // Takes effect when FinishConversion failed without a reason of its own; a CRC or cache error
    // set there is kept.
    SetError(kAssetBundleLoadErrorDecompression);
    ReleaseConversion();
    return false;
}

bool AssetBundleLoadFromStreamAsyncOperation::FinishConversion()
{
    uint32_t crc = 0;
    const bool finished = m_Converter && m_Converter->Finish(&crc);
    DestroyConverter();
    // The code is read again because a callback may have refused the archive while Finish was
    // running.
    if (!finished || GetErrorCode() != 0)
        return false;
    const uint32_t expected = GetExpectedCRC();
    // An expected value of 0 asks for no check. When the converter gives no CRC, the expected
    // value stays set and VerifyCRC reads the opened archive instead. After a match it is cleared,
    // which spares that second pass over the data.
    if (expected != 0 && crc != 0)
    {
        if (crc != expected)
        {
            SetError(kAssetBundleLoadErrorCRCMismatch,
                     FormatString("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'",
                                  expected, crc, GetDisplayPath().c_str())
                         .c_str());
            return false;
        }
        SetExpectedCRC(0);
    }
    if (!MoveIntoCache())
        return false;
    // From here the destructor leaves the folder alone: an uncached one is remembered by the base
    // operation through the second argument, a cached one belongs to its entry.
    m_OutputHandedOver = true;
    return OpenArchive(JoinPath(m_OutputFolder, "__data").c_str(), m_CacheEntryName.empty());
}

bool AssetBundleLoadFromStreamAsyncOperation::MoveIntoCache()
{
    if (m_CacheEntryName.empty())
        return true;
    const char* display = GetDisplayPath().c_str();
    // Written while the folder is still in Temp, so the entry appears at its final path already
    // complete. A size of 0 means the write failed.
    const size_t infoSize = WriteCacheEntryInfo(m_OutputFolder, {EngineString("__data")});
    if (infoSize == 0)
    {
        SetError(kAssetBundleLoadErrorCache,
                 FormatString("Couldn't write cache header file when caching AssetBundle '%s'.", display).c_str());
        return false;
    }
    const uint64_t dataSize = GetFileLength(JoinPath(m_OutputFolder, "__data").c_str());
    // The lock file is closed before it is deleted and the folder moved, since an open file can
    // block both on some platforms, and the entry must not carry "__lock" along.
    m_LockFile.Close();
    DeleteFileOrDirectory(JoinPath(m_OutputFolder, "__lock").c_str());
    AssetCache* cache = GetCachingManager().GetCurrentCache();
    if (!cache || cache->GetFolder(EngineString(), true).empty())
    {
        SetError(kAssetBundleLoadErrorCache,
                 FormatString("Couldn't create cache folder '%s' when caching AssetBundle '%s'.", m_OutputFolder.c_str(),
                              display)
                     .c_str());
        return false;
    }
    const EngineString destination = cache->GetFolder(m_CacheEntryName, false);
    if (!MoveCacheFolder(m_OutputFolder, destination))
    {
        SetError(kAssetBundleLoadErrorCache,
                 FormatString("Couldn't move cache data '%s' into place '%s' when caching AssetBundle '%s'.",
                              m_OutputFolder.c_str(), destination.c_str(), display)
                     .c_str());
        return false;
    }
    // FinishConversion opens "__data" through this member, so it has to follow the move.
    m_OutputFolder = destination;
    HostSetFileBackupExclusion(JoinPath(destination, "__data").c_str(), true);
    cache->AddEntry(destination, int64_t(infoSize + dataSize));
    return true;
}

uint64_t AssetBundleLoadFromStreamAsyncOperation::GetArchiveSize() const
{
    // Gives 0 before the first FeedData and again once the converter is destroyed.
    AutoLock lock(m_ConverterMutex);
    return m_Converter ? m_Converter->GetArchiveSize() : 0;
}

float AssetBundleLoadFromStreamAsyncOperation::GetProgress()
{
    AutoLock lock(m_ConverterMutex);
    return m_Converter ? m_Converter->GetProgress() : 0.0f;
}

void AssetBundleLoadFromStreamAsyncOperation::SetPriority(int priority)
{
    // The base keeps the value for a converter that FeedData creates later; one that already
    // exists is updated below.
    AssetBundleLoadFromAsyncOperation::SetPriority(priority);
    AutoLock lock(m_ConverterMutex);
    if (m_Converter)
        m_Converter->SetPriority(ToThreadPriority(priority));
}

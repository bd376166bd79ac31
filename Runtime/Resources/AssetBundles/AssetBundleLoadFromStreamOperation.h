#pragma once
// An asset-bundle load whose archive arrives as a stream of downloaded bytes: a converter
// writes them (re-encoded when a block needs it) into "__data" of a unique "mem:/" folder or,
// when caching is asked for, of a cache Temp folder that moves into its entry once the
// stream ends; the archive is then opened as a file-based bundle load opens it.
//
// The converter's header callback is OnReaderOpened, its directory callback OnNodesRead.
// Both may run on the converter's own thread: a refusal there only records the error, and
// the next FeedData or FinishData (on the feeding thread) tears the conversion down.
#include <atomic>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/Archive/ArchiveStorageConverter.h"
#include "Runtime/Files/File.h"
#include "Runtime/Resources/AssetBundles/AssetBundleLoadOperation.h"

class AssetBundleLoadFromStreamAsyncOperation : public AssetBundleLoadFromAsyncOperation,
                                                public IArchiveStorageConverterListener
{
public:
    /// Archive output blocks when the bundle is re-encoded.
    static constexpr uint32_t kOutputChunkSize = 131072;
    /// The memory folder's base when the first node's path gives none.
    static constexpr const char* kDefaultFolderBase = "OrvexAssetBundle";

    explicit AssetBundleLoadFromStreamAsyncOperation(const char* displayPath);
    ~AssetBundleLoadFromStreamAsyncOperation() override;

    /// False after any error (GetErrorString then says why) and once the archive is open.
    bool FeedData(const void* bytes, uint64_t length);
    /// The stream has ended: true when the archive file is written and opened (the operation
    /// is then queued for integration).
    bool FinishData();
    /// False once a conversion in the background has refused its input: the error is set
    /// and the conversion released, without waiting for the next chunk to notice.
    bool CheckConversion();
    /// The total size in the archive's header; 0 before the header is parsed.
    uint64_t GetArchiveSize() const;

    float GetProgress() override;
    void SetPriority(int priority) override;

    void SetCacheEntryName(const EngineString& name) { m_CacheEntryName = name; }
    const EngineString& GetCacheEntryName() const { return m_CacheEntryName; }
    void SetConvertInBackground(bool background) { m_ConvertInBackground = background; }
    const EngineString& GetOutputFolder() const { return m_OutputFolder; }

    /// The folder name below root for a first node's path, which comes from downloaded bytes:
    /// its last component with only letters, digits, '.', '-' and '_' kept, the default base
    /// when nothing but dots is left, followed by 32 random hexadecimal digits.
    static EngineString MakeMemoryFolder(const char* root, const char* firstNodePath);
    /// The base name alone (without the random digits).
    static EngineString MemoryFolderBase(const char* firstNodePath);

    bool OnReaderOpened(ArchiveStorageConverter& converter) override;
    bool OnNodesRead(ArchiveStorageConverter& converter) override;

private:
    bool PrepareCacheFolder(ArchiveStorageConverter& converter);
    bool PrepareMemoryFolder(ArchiveStorageConverter& converter);
    bool FinishConversion();
    bool MoveIntoCache();
    void ReleaseConversion();
    void DestroyConverter();

    ArchiveStorageConverter* m_Converter;
    mutable Mutex m_ConverterMutex; ///< guards m_Converter against the progress readers
    EngineString m_OutputFolder;
    File m_LockFile;
    EngineString m_CacheEntryName;
    bool m_ConvertInBackground;
    bool m_HoldsMemoryFileSystem;
    bool m_OutputHandedOver; ///< the folder now belongs to the archive or the cache entry
};

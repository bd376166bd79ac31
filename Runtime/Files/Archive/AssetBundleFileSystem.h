#pragma once
// The handler of the "archive:/" root, under which the nodes of loaded asset bundles
// appear: "archive:/" + a bundle's mount prefix + a node path opens that node. It keeps an
// internal ArchiveFileSystem for the bundles and is mounted on the file-system root only
// while bundles are added.
#include <atomic>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/FileSystemHandler.h"

class ArchiveFileSystem;
class ArchiveStorageReader;

class AssetBundleFileSystem : public FileSystemHandler
{
public:
    explicit AssetBundleFileSystem(const char* root);
    ~AssetBundleFileSystem() override; ///< the added readers are not released here

    /// Mounts this handler when needed; the reader is not retained.
    bool AddArchive(ArchiveStorageReader* reader);
    /// Unmounts this handler after the last bundle goes.
    bool RemoveArchive(ArchiveStorageReader* reader);
    bool IsMounted();
    ArchiveFileSystem* GetArchiveFileSystem() const { return m_Archives.load(std::memory_order_acquire); }

    bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags) override { return false; }
    bool ReadAt(FileEntryData& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        return false;
    }
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override { return false; }
    bool WriteAt(FileEntryData& entry, uint64_t offset, uint64_t size, const void* data,
                 uint64_t* bytesWritten) override
    {
        return false;
    }
    bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t* bytesWritten) override
    {
        return false;
    }
    bool Close(FileEntryData& entry) override { return false; }
    bool Seek(FileEntryData& entry, int64_t offset, SeekOrigin origin) override { return false; }
    uint64_t GetPosition(FileEntryData& entry) override { return 0; }
    bool SetLength(FileEntryData& entry, uint64_t length) override { return false; }
    uint64_t GetLength(FileEntryData& entry) override { return 0; }

    bool HandlesPath(const char* path) override { return IsAbsolute(path); }
    EngineString ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    /// Hands the entry to the bundles' archive handler (the local handler when there is none).
    void AttachEntry(FileEntryData& entry) override;
    void ReleaseEntry(FileEntryData& entry) override {}
    const char* GetHandlerName() override { return "ArchiveRedirect"; }
    bool GetParentPath(const char* path, EngineString& parent) override { return false; }
    const char* LastPathComponent(const char* path) override { return nullptr; }
    bool IsDirectory(FileEntryData& entry) override { return false; }
    bool Reserved21(FileEntryData& entry) override { return Unsupported(entry); }
    bool IsSymLink(FileEntryData& entry) override { return Unsupported(entry); }
    DateTime GetModificationTime(FileEntryData& entry) override
    {
        Unsupported(entry);
        return DateTime();
    }
    bool IsLocked(FileEntryData& entry) override { return Unsupported(entry); }
    bool Reserved25(FileEntryData& entry, int value) override { return false; }
    bool SetFileFlags(FileEntryData& entry, uint32_t mask, uint32_t flags) override { return false; }
    bool CreateAsFile(FileEntryData& entry) override { return false; }
    bool CreateAsDirectory(FileEntryData& entry) override { return false; }
    bool Delete(FileEntryData& entry, bool recursive) override { return false; }
    /// Nothing here can be deleted, so the tree is not either.
    bool DeleteTree(FileEntryData& entry) override { return Delete(entry, true); }
    bool ResolveLink(FileEntryData& entry, FileEntryData& resolved) override { return Unsupported(entry); }
    bool Lock(FileEntryData& entry, int operation, uint32_t flags) override { return Unsupported(entry); }
    bool Copy(FileEntryData& from, FileEntryData& to) override { return Unsupported(from); }
    bool Move(FileEntryData& from, FileEntryData& to) override { return Unsupported(from); }
    std::pair<uint64_t, uint64_t> Reserved35(FileEntryData& entry) override { return {0, 0}; }
    bool ExistsWithOptions(FileEntryData& entry, uint32_t options) override { return Unsupported(entry); }
    bool Enumerate(FileEntryData& entry, FileSystemEntryInfoList& list, bool recursive, int* context,
                   uint32_t filter) override
    {
        return false;
    }
    bool Reserved38(FileEntryData& entry) override { return Unsupported(entry); }
    bool Exists(FileEntryData& entry) override { return false; }

private:
    static bool Unsupported(FileEntryData& entry)
    {
        entry.m_Error = kFileEntryUnsupported;
        return false;
    }
    /// Under m_Mutex.
    void UnmountWhenIdle();

    EngineString m_Root;
    std::atomic<ArchiveFileSystem*> m_Archives; ///< made once, read by AttachEntry without the lock
    Mutex m_Mutex;
    bool m_Mounted;
};

/// The single "archive:/" handler, made on first use; deleted by the clean-up registry.
AssetBundleFileSystem* GetAssetBundleFileSystem();
/// Deletes the single handler (unmounting it first); the next Get makes a new one.
void DestroyAssetBundleFileSystem();

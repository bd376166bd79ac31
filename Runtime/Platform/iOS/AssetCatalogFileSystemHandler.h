#pragma once
// Read-only files from the application's asset catalog: every path that begins with the
// prefix (the engine mounts "res:") names the data asset after it, with any slashes after
// the prefix skipped. On this host the catalog's data assets are the bundle's resources
// under "res". Each open and each size query of an unopened entry reads the asset afresh;
// reads are copies out of the open asset's bytes.
#include <memory>
#include <vector>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Files/FileSystemHandler.h"

/// One open asset: its bytes (kept while open) and the read position.
struct AssetCatalogFile
{
    std::shared_ptr<const std::vector<unsigned char>> asset;
    const unsigned char* data = nullptr;
    uint64_t length = 0;
    uint64_t position = 0;
};

class AssetCatalogFileSystemHandler : public FileSystemHandler
{
public:
    explicit AssetCatalogFileSystemHandler(const char* prefix) : m_Prefix(prefix ? prefix : "") {}
    const EngineString& GetPrefix() const { return m_Prefix; }
    /// The data-asset name a path names.
    EngineString ResolveName(const char* path) const;

    bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags) override;
    bool ReadAt(FileEntryData& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(FileEntryData& entry, uint64_t, uint64_t, const void*, uint64_t*) override { return Unsupported(entry); }
    bool Write(FileEntryData& entry, uint64_t, const void*, uint64_t*) override { return Unsupported(entry); }
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, SeekOrigin origin) override;
    uint64_t GetPosition(FileEntryData& entry) override;
    bool SetLength(FileEntryData& entry, uint64_t) override { return Unsupported(entry); }
    uint64_t GetLength(FileEntryData& entry) override;

    bool HandlesPath(const char* path) override;
    EngineString ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override { return HandlesPath(path); }
    void AttachEntry(FileEntryData& entry) override;
    void ReleaseEntry(FileEntryData&) override {}
    const char* GetHandlerName() override { return "AssetCatalog"; }
    bool GetParentPath(const char*, EngineString&) override { return false; }
    const char* LastPathComponent(const char* path) override { return path; }
    bool IsDirectory(FileEntryData&) override { return false; }
    bool Reserved21(FileEntryData& entry) override { return Unsupported(entry); }
    bool IsSymLink(FileEntryData&) override { return false; }
    DateTime GetModificationTime(FileEntryData& entry) override;
    bool IsLocked(FileEntryData&) override { return false; }
    bool Reserved25(FileEntryData& entry, int) override { return Unsupported(entry); }
    bool SetFileFlags(FileEntryData& entry, uint32_t, uint32_t) override { return Unsupported(entry); }
    bool CreateAsFile(FileEntryData& entry) override { return Unsupported(entry); }
    bool CreateAsDirectory(FileEntryData& entry) override { return Unsupported(entry); }
    bool Delete(FileEntryData& entry, bool) override { return Unsupported(entry); }
    bool DeleteTree(FileEntryData& entry) override { return Unsupported(entry); }
    bool ResolveLink(FileEntryData& entry, FileEntryData&) override { return Unsupported(entry); }
    bool Lock(FileEntryData&, int, uint32_t) override { return true; }
    bool Copy(FileEntryData& from, FileEntryData&) override { return Unsupported(from); }
    bool Move(FileEntryData& from, FileEntryData&) override { return Unsupported(from); }
    std::pair<uint64_t, uint64_t> Reserved35(FileEntryData& entry) override;
    bool ExistsWithOptions(FileEntryData& entry, uint32_t) override { return Exists(entry); }
    bool Enumerate(FileEntryData& entry, FileSystemEntryInfoList&, bool, int*, uint32_t) override { return Unsupported(entry); }
    bool Reserved38(FileEntryData& entry) override { return Unsupported(entry); }
    bool Exists(FileEntryData& entry) override;

private:
    static bool Unsupported(FileEntryData& entry)
    {
        entry.m_Error = kFileEntryUnsupported;
        return false;
    }
    /// The named asset's bytes; null when absent.
    std::shared_ptr<const std::vector<unsigned char>> LoadAsset(const char* path) const;

    EngineString m_Prefix;
};

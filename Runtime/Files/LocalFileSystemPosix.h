/*
 * Declares a file handler whose operations all take the entry they work on, so per-file state
 * travels in FileEntryData and the only data declared here is the home folder cache. Entry
 * operations, path queries and folder lookups are virtual, which lets a device subclass replace
 * single folders and inherit the rest. The free functions beside the class turn errno values into
 * entry errors and name two folders that need no handler object.
 */
#pragma once
// The device's own disk through the C library (stdio, stat, rename, opendir, flock).
#include <mutex>

#include "Runtime/Files/LocalFileSystemHandler.h"

/// errno to FileEntryError: 0 -> 0, EPERM/EACCES -> 9, ENOENT -> 1, EXDEV -> 10, else 14.
int FileEntryErrorFromErrno(int error);

// The std::once_flag member makes the handler neither copyable nor movable, so pass it by pointer
// or reference.
class LocalFileSystemPosix : public LocalFileSystemHandler
{
public:
    LocalFileSystemPosix() {}
    ~LocalFileSystemPosix() override {}

    bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags) override;
    bool ReadAt(FileEntryData& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(FileEntryData& entry, uint64_t offset, uint64_t size, const void* data,
                 uint64_t* bytesWritten) override;
    bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t* bytesWritten) override;
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, SeekOrigin origin) override;
    uint64_t GetPosition(FileEntryData& entry) override;
    bool SetLength(FileEntryData& entry, uint64_t length) override;
    uint64_t GetLength(FileEntryData& entry) override;

    // Accepts every path, even null, because the argument is never looked at. Code that asks
    // several handlers in turn has to ask this one last, or the others are never reached.
    bool HandlesPath(const char* path) override { return true; }
    EngineString ToAbsolute(const char* path) override;
    // Only the first character counts: "/var/a" is absolute, "Data/a" and "" are not. Null gives
    // false before any character is read.
    bool IsAbsolute(const char* path) override { return path && path[0] == '/'; }
    void AttachEntry(FileEntryData& entry) override;
    // Releasing an entry does not close its file here; that takes a call to Close. IFileAdapter,
    // by contrast, drops a reference in this call and may delete itself.
    void ReleaseEntry(FileEntryData& entry) override {}
    const char* GetHandlerName() override { return "Local"; }
    bool GetParentPath(const char* path, EngineString& parent) override;
    const char* LastPathComponent(const char* path) override;
    bool IsDirectory(FileEntryData& entry) override;
    bool Reserved21(FileEntryData& entry) override { return false; }
    bool IsSymLink(FileEntryData& entry) override;
    DateTime GetModificationTime(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool Reserved25(FileEntryData& entry, int value) override { return false; }
    // True says nothing about the flags, since mask and flags are both ignored.
    bool SetFileFlags(FileEntryData& entry, uint32_t mask, uint32_t flags) override { return true; }
    bool CreateAsFile(FileEntryData& entry) override;
    bool CreateAsDirectory(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool DeleteTree(FileEntryData& entry) override;
    bool ResolveLink(FileEntryData& entry, FileEntryData& resolved) override;
    bool Lock(FileEntryData& entry, int operation, uint32_t flags) override;
    bool Copy(FileEntryData& from, FileEntryData& to) override;
    bool Move(FileEntryData& from, FileEntryData& to) override;
    std::pair<uint64_t, uint64_t> Reserved35(FileEntryData& entry) override { return {0, 0}; }
    bool ExistsWithOptions(FileEntryData& entry, uint32_t options) override;
    bool Enumerate(FileEntryData& entry, FileSystemEntryInfoList& list, bool recursive, int* context,
                   uint32_t filter) override;
    bool Reserved38(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;

    EngineString GetApplicationFolder() override;
    EngineString GetApplicationContentsFolder() override;
    EngineString GetManagedFolder() override;
    EngineString GetDataFolder() override;
    EngineString GetCachesFolder() override;
    EngineString GetUserDataFolder() override;
    // LocalFileSystemiPhone falls back to this version when its setting names no folder.
    EngineString GetUserConfigFolder() override;
    const char* GetLastErrorText() override { return ""; }
    int Reserved48() override { return 0; }

    /// The cached home folder, filled once on first use.
    const EngineString& GetHomeFolder();

private:
    // Belongs to m_HomeFolder: with std::call_once, threads that race on the first use wait until
    // the one fill has finished.
    std::once_flag m_HomeOnce;
    // GetHomeFolder hands this out by reference, so it must not change after the fill, and callers
    // must not keep the reference longer than the handler lives.
    EngineString m_HomeFolder;
};

/// The relative folder that the asset cache opens.
const char* GetSharedCacheFolderName();
/// The documents folder, created with its parents when missing; "" when that fails.
EngineString GetPersistentDataFolder();

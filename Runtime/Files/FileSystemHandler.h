#pragma once
// The abstract handler behind every path: the local disk, archives, asset bundles, the
// in-memory file system and the asset catalogue are interchangeable behind the root.
// Operations report through their result and the entry's m_Error; an operation a handler
// does not offer sets kFileEntryUnsupported and answers false.
#include <cstdint>
#include <utility>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileSystemEntryInfo.h"

/// The per-file operations of an opened entry.
class FileAccessorHandler
{
public:
    virtual ~FileAccessorHandler() {}

    /// Opens the file; sets the entry's handler, adapter and file pointer, and its error.
    virtual bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags) = 0;
    virtual bool ReadAt(FileEntryData& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    /// False when nothing was read.
    virtual bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool WriteAt(FileEntryData& entry, uint64_t offset, uint64_t size, const void* data,
                         uint64_t* bytesWritten) = 0;
    virtual bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t* bytesWritten) = 0;
    /// True when nothing was open.
    virtual bool Close(FileEntryData& entry) = 0;
    virtual bool Seek(FileEntryData& entry, int64_t offset, SeekOrigin origin) = 0;
    virtual uint64_t GetPosition(FileEntryData& entry) = 0;
    virtual bool SetLength(FileEntryData& entry, uint64_t length) = 0;
    /// 0 when the file cannot be examined.
    virtual uint64_t GetLength(FileEntryData& entry) = 0;
};

class FileSystemHandler : public FileAccessorHandler
{
public:
    virtual bool HandlesPath(const char* path) = 0;
    virtual EngineString ToAbsolute(const char* path) = 0;
    virtual bool IsAbsolute(const char* path) = 0;
    /// Makes this handler the entry's handler and adapter.
    virtual void AttachEntry(FileEntryData& entry) = 0;
    virtual void ReleaseEntry(FileEntryData& entry) = 0;
    virtual const char* GetHandlerName() = 0;
    /// The path without its last component.
    virtual bool GetParentPath(const char* path, EngineString& parent) = 0;
    virtual const char* LastPathComponent(const char* path) = 0;
    virtual bool IsDirectory(FileEntryData& entry) = 0;
    virtual bool Reserved21(FileEntryData& entry) = 0;
    virtual bool IsSymLink(FileEntryData& entry) = 0;
    /// A zero DateTime when the file cannot be examined.
    virtual DateTime GetModificationTime(FileEntryData& entry) = 0;
    /// Another holder locks the file (or a file under the directory).
    virtual bool IsLocked(FileEntryData& entry) = 0;
    virtual bool Reserved25(FileEntryData& entry, int value) = 0;
    virtual bool SetFileFlags(FileEntryData& entry, uint32_t mask, uint32_t flags) = 0;
    virtual bool CreateAsFile(FileEntryData& entry) = 0;
    /// One directory level.
    virtual bool CreateAsDirectory(FileEntryData& entry) = 0;
    virtual bool Delete(FileEntryData& entry, bool recursive) = 0;
    virtual bool DeleteTree(FileEntryData& entry) = 0;
    virtual bool ResolveLink(FileEntryData& entry, FileEntryData& resolved) = 0;
    /// Non-blocking advisory lock (FileLockOperation).
    virtual bool Lock(FileEntryData& entry, int operation, uint32_t flags) = 0;
    /// Copies the bytes of one file.
    virtual bool Copy(FileEntryData& from, FileEntryData& to) = 0;
    /// Renames within the handler; the result code goes to the source entry.
    virtual bool Move(FileEntryData& from, FileEntryData& to) = 0;
    virtual std::pair<uint64_t, uint64_t> Reserved35(FileEntryData& entry) = 0;
    virtual bool ExistsWithOptions(FileEntryData& entry, uint32_t options) = 0;
    /// Appends the directory's entries to the list (recursively when asked).
    virtual bool Enumerate(FileEntryData& entry, FileSystemEntryInfoList& list, bool recursive, int* context,
                           uint32_t filter) = 0;
    virtual bool Reserved38(FileEntryData& entry) = 0;
    virtual bool Exists(FileEntryData& entry) = 0;
};

/// True when both entries are served by the same handler and adapter.
inline bool EntriesShareHandler(const FileEntryData& a, const FileEntryData& b)
{
    return a.m_Handler == b.m_Handler && a.m_Adapter == b.m_Adapter;
}

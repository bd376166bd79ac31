#pragma once
// One open file reached through the virtual file system: the resolved entry plus the
// forwarding of every file operation to the entry's adapter.
#include <cstdint>

#include "Runtime/Files/FileEntryData.h"

class FileAccessor
{
public:
    FileAccessor();
    virtual ~FileAccessor();
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    /// Works on a copy of the entry; the accessor counts as open even when this fails.
    bool Open(const FileEntryData& entry, FileOpenMode mode, uint32_t flags);
    bool Open(const char* path, FileOpenMode mode, uint32_t flags);
    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead);
    bool Write(uint64_t size, const void* data, uint64_t* bytesWritten);
    bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead);
    bool WriteAt(uint64_t offset, uint64_t size, const void* data, uint64_t* bytesWritten);
    bool Seek(int64_t offset, SeekOrigin origin);
    uint64_t GetPosition();
    uint64_t GetLength();
    bool SetLength(uint64_t length);
    /// True when not open; closing twice is harmless.
    bool Close();

    FileEntryData& GetEntry() { return m_Entry; }
    bool IsOpen() const { return m_Open; }

    /// Becomes a copy of a locked entry and takes over its open file, so that the lock is
    /// released (and the file closed) through this accessor.
    void TakeOverEntry(FileEntryData& locked);

private:
    FileEntryData m_Entry;
    bool m_Open;
};

/// Copies the rest of the source's length to the destination through one buffer of at most
/// 64 KiB, then closes the destination. True when every byte arrived and the close succeeded.
bool CopyAccessorContents(FileAccessor& source, FileAccessor& destination);

#pragma once
// An owned, open file with a current position: the asynchronous reader, the archive code
// and the asset cache use it. One thread at a time.
#include <cstdint>

#include "Runtime/Files/FileEntryData.h"

enum FileFlags : uint32_t
{
    kFileFlagRetryOpen = 2, ///< retry a failed open: 5 attempts, 0.2 s apart
};

/// The wait between open attempts; tests replace it so that they never sleep.
typedef void (*FileRetryWaitFunction)(double seconds);
void SetFileRetryWaitFunction(FileRetryWaitFunction wait); ///< null restores Thread::Sleep

class File
{
public:
    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Open(const char* path, FileOpenMode mode, uint32_t flags);
    /// True when closed already; logs when the close fails.
    bool Close();
    /// Bytes read; the position moves past them.
    uint64_t Read(void* buffer, uint64_t size);
    /// Bytes read; the position becomes offset + bytes read.
    uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t size);
    /// True only when every byte was written.
    bool Write(const void* buffer, uint64_t size);
    uint64_t GetLength();
    bool Lock(int operation);
    bool IsOpen() const { return m_Entry && m_Accessor; }
    uint64_t GetPosition() const { return m_Position; }

private:
    FileEntryData* m_Entry;
    FileAccessor* m_Accessor;
    uint64_t m_Position;
};

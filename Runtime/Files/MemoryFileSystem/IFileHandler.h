#pragma once
// The handler side shared by handlers whose open entries hold an IFile: reads, writes and
// positioning go to that file; an entry that is not open answers false (or 0). Handlers
// store the file in FileEntryData::m_File as an IFile*.
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Files/MemoryFileSystem/IFile.h"

class IFileHandler : public FileSystemHandler
{
public:
    bool ReadAt(FileEntryData& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(FileEntryData& entry, uint64_t offset, uint64_t size, const void* data,
                 uint64_t* bytesWritten) override;
    bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t* bytesWritten) override;
    bool Seek(FileEntryData& entry, int64_t offset, SeekOrigin origin) override;
    uint64_t GetPosition(FileEntryData& entry) override;
    bool SetLength(FileEntryData& entry, uint64_t length) override;

protected:
    static IFile* OpenFileOf(FileEntryData& entry) { return static_cast<IFile*>(entry.m_File); }
};

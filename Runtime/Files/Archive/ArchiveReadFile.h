#pragma once
// One node of an archive presented as a read-only file.
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/MemoryFileSystem/IFile.h"

class ArchiveReadFile : public IFile
{
public:
    /// Takes a reference on the reader, released (label File) when the file goes.
    ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode& node);
    ~ArchiveReadFile() override;

    bool Close() override { return true; }
    bool IsValid() override { return true; }
    /// Clipped to the node; false for a position past its end.
    bool ReadAt(uint64_t position, uint64_t length, void* destination, uint64_t* bytesRead) override;
    bool Read(uint64_t length, void* destination, uint64_t* bytesRead) override;
    bool WriteAt(uint64_t position, uint64_t length, const void* source, uint64_t* bytesWritten) override
    {
        return false;
    }
    bool Write(uint64_t length, const void* source, uint64_t* bytesWritten) override { return false; }
    /// A target at or past the node's size is refused.
    bool Seek(int64_t offset, SeekOrigin origin) override;
    uint64_t GetPosition() override { return m_Position; }
    bool SetLength(uint64_t length) override { return false; }
    uint64_t GetLength() override { return m_Node.size; }

private:
    ArchiveStorageReader* m_Reader;
    ArchiveNode m_Node;
    uint64_t m_Position;
};

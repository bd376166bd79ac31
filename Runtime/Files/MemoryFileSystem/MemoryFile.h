#pragma once
// The IFile of a memory file: a position over a shared MemoryFileData.
#include "Runtime/Files/MemoryFileSystem/IFile.h"
#include "Runtime/Files/MemoryFileSystem/MemoryFileData.h"

class MemoryFile : public IFile
{
public:
    static constexpr uint64_t kBlockSize = 8192;

    /// Takes a reference on store; without one makes a new multi-block store under label.
    MemoryFile(MemLabelIdentifier label, MemoryFileData* store, FileOpenMode mode);
    ~MemoryFile() override;

    bool Close() override;
    bool IsValid() override { return m_Store != nullptr; }
    bool ReadAt(uint64_t position, uint64_t length, void* destination, uint64_t* bytesRead) override;
    bool Read(uint64_t length, void* destination, uint64_t* bytesRead) override;
    bool WriteAt(uint64_t position, uint64_t length, const void* source, uint64_t* bytesWritten) override;
    bool Write(uint64_t length, const void* source, uint64_t* bytesWritten) override;
    bool Seek(int64_t offset, SeekOrigin origin) override;
    uint64_t GetPosition() override { return m_Position; }
    bool SetLength(uint64_t length) override;
    uint64_t GetLength() override;

    MemoryFileData* GetStore() const { return m_Store; }

private:
    MemoryFileData* m_Store;
    FileOpenMode m_Mode;
    MemLabelIdentifier m_Label;
    uint64_t m_Position;
};

/// A FileEntryData over a single-block store of buffer (not copied; freed with label at the
/// end only with takeOwnership), served by its own adapter. Open it with a FileAccessor.
FileEntryData CreateMemoryFileEntry(MemLabelIdentifier label, FileOpenMode mode, void* buffer, uint64_t size,
                                    bool takeOwnership);

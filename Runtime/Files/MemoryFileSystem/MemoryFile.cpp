/*
 * Implements a file in memory as a position and an open mode over a reference-counted store, and
 * wraps a caller's buffer as a file entry. Read and Write run through ReadAt and WriteAt at the
 * current position, and those move it. After Close the store is gone, and reads, writes, seeks and
 * length changes fail.
 */
#include "Runtime/Files/MemoryFileSystem/MemoryFile.h"

#include "Runtime/Files/MemoryFileSystem/IFileAdapter.h"

MemoryFile::MemoryFile(MemLabelIdentifier label, MemoryFileData* store, FileOpenMode mode)
    : m_Store(store), m_Mode(mode), m_Label(label), m_Position(0)
{
    // A store passed in gets a reference of its own, while a new one already carries the reference
    // that Close gives back.
    if (m_Store)
        m_Store->Retain();
    else
        m_Store = ORVEX_NEW(MultiBlocksMemoryFileData, label)(label, kBlockSize);
}

MemoryFile::~MemoryFile()
{
    Close();
}

bool MemoryFile::Close()
{
    if (m_Store)
    {
        m_Store->Release(m_Label);
        // Keeps the destructor from releasing the store again after an explicit Close.
        m_Store = nullptr;
    }
    return true;
}

bool MemoryFile::ReadAt(uint64_t position, uint64_t length, void* destination, uint64_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (!m_Store || (m_Mode != kFileOpenRead && m_Mode != kFileOpenReadWrite))
        return false;
    // Reading at or past the end succeeds with 0 bytes and leaves the position alone.
    if (position >= m_Store->GetSize())
        return true;
    uint64_t read = m_Store->Read(position, length, destination);
    if (bytesRead)
        *bytesRead = read;
    // The position moves even for a read at an explicit offset: 10 bytes read at 90 leave it at
    // 100.
    m_Position = position + read;
    return true;
}

bool MemoryFile::Read(uint64_t length, void* destination, uint64_t* bytesRead)
{
    return ReadAt(m_Position, length, destination, bytesRead);
}

bool MemoryFile::WriteAt(uint64_t position, uint64_t length, const void* source, uint64_t* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    if (!m_Store || m_Mode == kFileOpenRead)
        return false;
    uint64_t written = m_Store->Write(position, length, source);
    if (bytesWritten)
        *bytesWritten = written;
    m_Position = position + written;
    return true;
}

bool MemoryFile::Write(uint64_t length, const void* source, uint64_t* bytesWritten)
{
    return WriteAt(m_Position, length, source, bytesWritten);
}

bool MemoryFile::Seek(int64_t offset, SeekOrigin origin)
{
    if (!m_Store)
        return false;
    const int64_t size = int64_t(m_Store->GetSize());
    const int64_t target = SeekTarget(offset, origin, m_Position, uint64_t(size));
    // The end itself is allowed, so a write can append. SeekTarget subtracts the offset for
    // kSeekEnd: with size 100, 10 gives 90, while -10 gives 110 and is refused.
    if (target < 0 || target > size)
        return false;
    m_Position = uint64_t(target);
    return true;
}

bool MemoryFile::SetLength(uint64_t length)
{
    if (!m_Store || m_Mode == kFileOpenRead)
        return false;
    m_Store->SetSize(length);
    return true;
}

uint64_t MemoryFile::GetLength()
{
    return m_Store ? m_Store->GetSize() : 0;
}

FileEntryData CreateMemoryFileEntry(MemLabelIdentifier label, FileOpenMode mode, void* buffer, uint64_t size,
                                    bool takeOwnership)
{
    SingleBlockMemoryFileData* store = ORVEX_NEW(SingleBlockMemoryFileData, label)(label, buffer, size, takeOwnership);
    MemoryFile* file = ORVEX_NEW(MemoryFile, label)(label, store, mode);
    store->Release(label); // the file holds it now
    IFileAdapter* adapter = ORVEX_NEW(IFileAdapter, label)(file, label);
    FileEntryData entry;
    // Takes the adapter's count from 0 to 1; releasing the last entry deletes adapter and file.
    adapter->AttachTo(entry, "");
    return entry;
}

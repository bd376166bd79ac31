/*
 * Maps positions inside one archive node onto the reader's data and keeps a cursor: Read is ReadAt
 * at the cursor, and Seek only moves it.
 */
#include "Runtime/Files/Archive/ArchiveReadFile.h"

#include <algorithm>

ArchiveReadFile::ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode& node)
    : m_Reader(reader), m_Node(node), m_Position(0)
{
    m_Reader->Retain();
}

ArchiveReadFile::~ArchiveReadFile()
{
    m_Reader->Release(kMemFile);
}

bool ArchiveReadFile::ReadAt(uint64_t position, uint64_t length, void* destination, uint64_t* bytesRead)
{
    uint64_t read = 0;
    if (bytesRead)
        *bytesRead = 0;
    // A position equal to the size passes and reads 0 bytes; a larger one would make size -
    // position wrap around.
    if (position > m_Node.size)
        return false;
    bool ok = m_Reader->Read(m_Node.offset + position, std::min(length, m_Node.size - position), destination, &read);
    // ReadAt moves the cursor too: after 20 bytes from position 100, Read continues at 120.
    m_Position = ok ? position + read : position;
    if (bytesRead)
        *bytesRead = ok ? read : 0;
    return ok;
}

bool ArchiveReadFile::Read(uint64_t length, void* destination, uint64_t* bytesRead)
{
    return ReadAt(m_Position, length, destination, bytesRead);
}

bool ArchiveReadFile::Seek(int64_t offset, SeekOrigin origin)
{
    const int64_t size = int64_t(m_Node.size);
    const int64_t target = SeekTarget(offset, origin, m_Position, uint64_t(size));
    if (target < 0 || target >= size)
        return false;
    m_Position = uint64_t(target);
    return true;
}

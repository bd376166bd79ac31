/*
 * Holds a private copy of a resolved entry and sends each file operation to that entry's adapter,
 * which keeps its open-file object in the copy. An entry without an adapter makes the operations
 * answer false or 0. Open and TakeOverEntry both close the earlier file before they replace the
 * entry, because copying an entry clears its file pointer. The copy loop at the end works on two
 * accessors that are already open.
 */
#include "Runtime/Files/FileAccessor.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/FileSystemHandler.h"

FileAccessor::FileAccessor() : m_Open(false)
{
}

FileAccessor::~FileAccessor()
{
    if (m_Open && m_Entry.m_Adapter)
        m_Entry.m_Adapter->Close(m_Entry);
    if (m_Entry.m_Handler)
        m_Entry.m_Handler->ReleaseEntry(m_Entry);
}

bool FileAccessor::Open(const FileEntryData& entry, FileOpenMode mode, uint32_t flags)
{
    // Never leave the file of an earlier open behind.
    if (m_Open && m_Entry.m_Adapter)
        m_Entry.m_Adapter->Close(m_Entry);
    m_Entry.CopyFrom(entry);
    // Set before the attempt, so that Close and the destructor also reach the adapter after an
    // open that failed halfway.
    m_Open = true;
    return m_Entry.m_Adapter && m_Entry.m_Adapter->Open(m_Entry, mode, flags);
}

bool FileAccessor::Open(const char* path, FileOpenMode mode, uint32_t flags)
{
    FileEntryData entry(path);
    // The local entry can go away afterwards, since the accessor attaches a copy of its own.
    return Open(entry, mode, flags);
}

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t* bytesRead)
{
    return m_Entry.m_Adapter && m_Entry.m_Adapter->Read(m_Entry, size, buffer, bytesRead);
}

bool FileAccessor::Write(uint64_t size, const void* data, uint64_t* bytesWritten)
{
    return m_Entry.m_Adapter && m_Entry.m_Adapter->Write(m_Entry, size, data, bytesWritten);
}

bool FileAccessor::ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    return m_Entry.m_Adapter && m_Entry.m_Adapter->ReadAt(m_Entry, offset, size, buffer, bytesRead);
}

bool FileAccessor::WriteAt(uint64_t offset, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    return m_Entry.m_Adapter && m_Entry.m_Adapter->WriteAt(m_Entry, offset, size, data, bytesWritten);
}

bool FileAccessor::Seek(int64_t offset, SeekOrigin origin)
{
    return m_Entry.m_Adapter && m_Entry.m_Adapter->Seek(m_Entry, offset, origin);
}

uint64_t FileAccessor::GetPosition()
{
    return m_Entry.m_Adapter ? m_Entry.m_Adapter->GetPosition(m_Entry) : 0;
}

uint64_t FileAccessor::GetLength()
{
    return m_Entry.m_Adapter ? m_Entry.m_Adapter->GetLength(m_Entry) : 0;
}

bool FileAccessor::SetLength(uint64_t length)
{
    return m_Entry.m_Adapter && m_Entry.m_Adapter->SetLength(m_Entry, length);
}

bool FileAccessor::Close()
{
    if (!m_Open)
        return true;
    return m_Entry.m_Adapter && m_Entry.m_Adapter->Close(m_Entry);
}

void FileAccessor::TakeOverEntry(FileEntryData& locked)
{
    if (m_Open && m_Entry.m_Adapter)
        m_Entry.m_Adapter->Close(m_Entry);
    m_Entry.CopyFrom(locked);
    // CopyFrom has just cleared m_File, so the pointer is handed over separately. Clearing it in
    // the locked entry leaves one owner; otherwise both could close the same file.
    m_Entry.m_File = locked.m_File;
    locked.m_File = nullptr;
    m_Open = true;
}

bool CopyAccessorContents(FileAccessor& source, FileAccessor& destination)
{
    uint64_t length = source.GetLength();
    if (length == 0)
        return true;
    // Small files get a buffer of just their own length.
    const uint64_t bufferSize = length < 65536 ? length : 65536;
    void* buffer = ORVEX_MALLOC(kMemTempAlloc, size_t(bufferSize));
    uint64_t copied = 0;
    bool writeFailed = false;
    while (copied < length)
    {
        // The last round asks only for the remainder: 150000 bytes go as 65536, 65536 and 18928.
        uint64_t wanted = length - copied < bufferSize ? length - copied : bufferSize;
        uint64_t read = 0;
        // A source that ends early or fails leaves copied below length, which makes the final
        // result false.
        if (!source.Read(wanted, buffer, &read) || read == 0)
            break;
        uint64_t written = 0;
        if (!destination.Write(read, buffer, &written))
        {
            writeFailed = true;
            break;
        }
        copied += written;
        // A short write that still reports success would spin forever.
        if (written < read)
            break;
    }
    ORVEX_FREE(kMemTempAlloc, buffer);
    if (writeFailed)
        return false;
    // The close counts towards the result because a file system may report a delayed write error
    // only then.
    bool closed = destination.Close();
    return copied == length && closed;
}

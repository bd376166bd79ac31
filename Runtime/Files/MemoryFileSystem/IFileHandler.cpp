/*
 * Forwards reads, writes, seeks and length changes to the IFile held by the entry, so bounds and
 * mode rules are those of that file. The pointer is fetched anew on each call, so once Close has
 * reset it the next call fails.
 */
#include "Runtime/Files/MemoryFileSystem/IFileHandler.h"

bool IFileHandler::ReadAt(FileEntryData& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    IFile* file = OpenFileOf(entry);
    // With no open file the && stops before *bytesRead is touched, so go by the result before
    // using the count.
    return file && file->ReadAt(offset, size, buffer, bytesRead);
}

bool IFileHandler::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    IFile* file = OpenFileOf(entry);
    return file && file->Read(size, buffer, bytesRead);
}

bool IFileHandler::WriteAt(FileEntryData& entry, uint64_t offset, uint64_t size, const void* data,
                           uint64_t* bytesWritten)
{
    IFile* file = OpenFileOf(entry);
    return file && file->WriteAt(offset, size, data, bytesWritten);
}

bool IFileHandler::Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    IFile* file = OpenFileOf(entry);
    return file && file->Write(size, data, bytesWritten);
}

bool IFileHandler::Seek(FileEntryData& entry, int64_t offset, SeekOrigin origin)
{
    IFile* file = OpenFileOf(entry);
    return file && file->Seek(offset, origin);
}

uint64_t IFileHandler::GetPosition(FileEntryData& entry)
{
    IFile* file = OpenFileOf(entry);
    // 0 is also the start of an open file, so it does not tell the two apart.
    return file ? file->GetPosition() : 0;
}

bool IFileHandler::SetLength(FileEntryData& entry, uint64_t length)
{
    IFile* file = OpenFileOf(entry);
    return file && file->SetLength(length);
}

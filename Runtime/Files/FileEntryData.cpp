/*
 * Binds a path to the handler and adapter that serve it, and forwards path operations to them
 * without searching again. Handlers are told when entries come and go: copying attaches the new
 * entry, and the destructor releases it. The open file belongs to a single entry and is never
 * duplicated by a copy.
 */
#include "Runtime/Files/FileEntryData.h"

#include <cstring>

#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemHandler.h"

void CopyEntryPath(char* destination, const char* source)
{
    // A longer path is cut at 1039 characters without an error, and a null source becomes the
    // empty path.
    size_t length = source ? strnlen(source, kFileEntryPathSize - 1) : 0;
    if (length)
        std::memcpy(destination, source, length);
    destination[length] = '\0';
}

FileEntryData::FileEntryData() : m_Handler(nullptr), m_Adapter(nullptr), m_File(nullptr), m_Error(kFileEntryNoError)
{
    m_Path[0] = '\0';
}

FileEntryData::FileEntryData(const char* path) : FileEntryData()
{
    // Needs a created file system, because GetFileSystem dereferences the global pointer
    // unchecked.
    GetFileSystem().ResolveEntry(*this, path);
}

FileEntryData::FileEntryData(const FileEntryData& other) : FileEntryData()
{
    CopyFrom(other);
}

FileEntryData& FileEntryData::operator=(const FileEntryData& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

FileEntryData::~FileEntryData()
{
    // Only the attachment ends here; this destructor does not itself call the adapter's Close for
    // m_File.
    if (m_Handler)
        m_Handler->ReleaseEntry(*this);
}

void FileEntryData::CopyFrom(const FileEntryData& other)
{
    if (this != &other)
    {
        // The handler this entry leaves may count its entries (the IFile adapter does).
        if (m_Handler)
            m_Handler->ReleaseEntry(*this);
        CopyEntryPath(m_Path, other.m_Path);
    }
    m_Handler = other.m_Handler;
    m_Adapter = other.m_Adapter;
    // Must stay null in the copy, or two entries would close the same open file.
    m_File = nullptr;
    m_Error = kFileEntryNoError;
    if (m_Handler)
        m_Handler->AttachEntry(*this);
}

void FileEntryData::Clear()
{
    // The handler is dropped without ReleaseEntry, so this is meant for an entry that is not
    // attached.
    m_Path[0] = '\0';
    m_Handler = nullptr;
    m_Adapter = nullptr;
    m_File = nullptr;
    m_Error = kFileEntryNoError;
}

void FileEntryData::SetPath(const char* path)
{
    CopyEntryPath(m_Path, path);
}

const char* FileEntryData::GetFileName() const
{
    // A forward slash wins wherever it stands: "a/b\c" gives "b\c", and "dir/" gives an empty
    // name.
    if (const char* slash = std::strrchr(m_Path, '/'))
        return slash + 1;
    if (const char* backslash = std::strrchr(m_Path, '\\'))
        return backslash + 1;
    return m_Path;
}

bool FileEntryData::Exists()
{
    return m_Handler && m_Handler->Exists(*this);
}

bool FileEntryData::IsDirectory()
{
    return m_Handler && m_Handler->IsDirectory(*this);
}

bool FileEntryData::IsExistingDirectory()
{
    return IsDirectory() && Exists();
}

uint64_t FileEntryData::GetLength()
{
    return m_Handler && m_Adapter ? m_Adapter->GetLength(*this) : 0;
}

bool FileEntryData::SetFileFlags(uint32_t mask, uint32_t flags)
{
    return m_Handler && m_Handler->SetFileFlags(*this, mask, flags);
}

bool FileEntryData::CreateAsDirectory()
{
    return m_Handler && m_Handler->CreateAsDirectory(*this);
}

bool FileEntryData::Delete(bool recursive)
{
    return m_Handler && m_Handler->Delete(*this, recursive);
}

bool FileEntryData::IsLocked()
{
    return m_Handler && m_Handler->IsLocked(*this);
}

bool FileEntryData::Lock(int operation, FileAccessor* accessor)
{
    if (!m_Handler || !m_Handler->Lock(*this, operation, 0))
        return false;
    // After the takeover m_File is null here, while path and handler remain usable.
    if (accessor)
        accessor->TakeOverEntry(*this);
    return true;
}

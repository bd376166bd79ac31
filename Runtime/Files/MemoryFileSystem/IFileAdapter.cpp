#include "Runtime/Files/MemoryFileSystem/IFileAdapter.h"

#include "Runtime/Core/Memory/MemoryManager.h"

IFileAdapter::IFileAdapter(IFile* file, MemLabelIdentifier label) : m_File(file), m_Label(label), m_References(0)
{
}

IFileAdapter::~IFileAdapter()
{
    ORVEX_DELETE(m_File, m_Label);
}

void IFileAdapter::AttachTo(FileEntryData& entry, const char* path)
{
    if (entry.m_Handler)
        entry.m_Handler->ReleaseEntry(entry);
    entry.Clear();
    entry.SetPath(path);
    AttachEntry(entry);
}

void IFileAdapter::AttachEntry(FileEntryData& entry)
{
    entry.m_Handler = this;
    entry.m_Adapter = this;
    m_References.fetch_add(1, std::memory_order_relaxed);
}

void IFileAdapter::ReleaseEntry(FileEntryData& entry)
{
    entry.m_Handler = nullptr;
    entry.m_Adapter = nullptr;
    entry.m_File = nullptr;
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ORVEX_DELETE(this, m_Label);
}

bool IFileAdapter::Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags)
{
    // The file was made in its mode; opening only hands it out again from the start.
    if (!m_File || !m_File->IsValid())
    {
        entry.m_Error = kFileEntryOtherError;
        return false;
    }
    m_File->Seek(0, kSeekBegin);
    entry.m_File = m_File;
    entry.m_Error = kFileEntryNoError;
    return true;
}

bool IFileAdapter::Close(FileEntryData& entry)
{
    // The file stays with the adapter for the other entries that refer to it.
    entry.m_File = nullptr;
    return true;
}

uint64_t IFileAdapter::GetLength(FileEntryData& entry)
{
    return m_File ? m_File->GetLength() : 0;
}

/*
 * Keeps a resolved entry and an accessor as a pair that is created by Open and deleted by Close.
 * The accessor opens its own copy of the entry, so reads and writes go through the accessor while
 * length queries and locks go through the entry. The position is counted here from the bytes moved
 * and is never passed down to the accessor.
 */
#include "Runtime/Files/File.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"

namespace
{
const int kOpenAttempts = 5;
const double kOpenRetryWaitSeconds = 0.2;

void SleepBetweenAttempts(double seconds)
{
    Thread::Sleep(seconds);
}

FileRetryWaitFunction g_RetryWait = SleepBetweenAttempts;
}

void SetFileRetryWaitFunction(FileRetryWaitFunction wait)
{
    g_RetryWait = wait ? wait : SleepBetweenAttempts;
}

File::File() : m_Entry(nullptr), m_Accessor(nullptr), m_Position(0)
{
}

File::~File()
{
    Close();
}

bool File::Open(const char* path, FileOpenMode mode, uint32_t flags)
{
    // The earlier file is closed before the new open is tried, so a failed Open leaves this object
    // closed, not on its old file.
    FileEntryData resolved(path);
    Close();

    m_Entry = ORVEX_NEW(FileEntryData, kMemResource)(resolved);
    m_Accessor = ORVEX_NEW(FileAccessor, kMemResource)();
    const int attempts = (flags & kFileFlagRetryOpen) ? kOpenAttempts : 1;
    bool opened = false;
    for (int attempt = 0; attempt < attempts && !opened; ++attempt)
    {
        // The wait comes before each retry, not after the last failure: 5 attempts wait 4 times,
        // 0.8 s in all.
        if (attempt > 0)
            g_RetryWait(kOpenRetryWaitSeconds);
        opened = m_Accessor->Open(*m_Entry, mode, 0);
    }
    if (!opened)
    {
        // Deletes the pair again, so that IsOpen is false after a failed open.
        Close();
        return false;
    }
    return true;
}

bool File::Close()
{
    bool ok = true;
    if (m_Accessor && !m_Accessor->Close())
    {
        EngineString message("Closing file ");
        message += m_Entry ? m_Entry->m_Path : "";
        ErrorString(message.c_str());
        ok = false;
    }
    // A lock taken through Lock holds its own stream in the entry.
    if (m_Entry && m_Entry->m_File && m_Entry->m_Adapter)
        m_Entry->m_Adapter->Close(*m_Entry);
    ORVEX_DELETE(m_Entry, kMemResource);
    ORVEX_DELETE(m_Accessor, kMemResource);
    m_Entry = nullptr;
    m_Accessor = nullptr;
    m_Position = 0;
    return ok;
}

uint64_t File::Read(void* buffer, uint64_t size)
{
    if (!IsOpen())
        return 0;
    uint64_t read = 0;
    m_Accessor->Read(size, buffer, &read);
    m_Position += read;
    return read;
}

uint64_t File::ReadAt(uint64_t offset, void* buffer, uint64_t size)
{
    if (!IsOpen())
        return 0;
    uint64_t read = 0;
    m_Accessor->ReadAt(offset, size, buffer, &read);
    // Set from the offset even when less arrives: 20 bytes read at offset 100 give 120, and none
    // give 100.
    m_Position = offset + read;
    return read;
}

bool File::Write(const void* buffer, uint64_t size)
{
    if (!IsOpen())
        return false;
    uint64_t written = 0;
    bool ok = m_Accessor->Write(size, buffer, &written);
    // A short write still advances the position by what was written, though the result is false.
    m_Position += written;
    return ok && written == size;
}

uint64_t File::GetLength()
{
    return m_Entry ? m_Entry->GetLength() : 0;
}

bool File::Lock(int operation)
{
    // With no accessor to take it over, a file opened by the lock stays in m_Entry until Close.
    return m_Entry && m_Entry->Lock(operation, nullptr);
}

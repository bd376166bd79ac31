#pragma once
// Block source over a file, read through the asynchronous read thread: two block buffers,
// and while one block is parsed the next one is already being read into the other.
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Serialize/CacheReaderBase.h"

class FileCacherRead : public CacheReaderBase
{
public:
    /// The file's size is asked once, here. blockSize must be a multiple of 4.
    FileCacherRead(const char* path, size_t blockSize);
    /// Waits for the reads in flight, frees the buffers and closes the file on the read thread.
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    void ReadUncached(void* destination, size_t position, size_t size) override;
    void AcquireBlock(size_t block, uint8_t** begin, uint8_t** end) override;
    void ReleaseBlock(size_t block) override;
    size_t GetBlockSize() const override { return m_BlockSize; }
    const char* GetSourceName() const override { return m_Path.c_str(); }
    size_t GetLength() const override { return m_FileSize; }

private:
    struct Slot
    {
        uint8_t* buffer = nullptr;
        int64_t block = -1;
        bool locked = false;
        AsyncReadCommand request;
    };

    bool IsPending(const Slot& slot) const { return slot.request.status == kAsyncReadInProgress; }
    void ScheduleBlock(Slot& slot, size_t block);

    EngineString m_Path;
    size_t m_BlockSize;
    size_t m_FileSize;
    Slot m_Slots[2];
    AsyncReadCommand m_DirectRequest;
};

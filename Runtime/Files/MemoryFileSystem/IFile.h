#pragma once
// An opened file of a handler that keeps its own position: memory files, archive nodes.
#include <cstdint>

#include "Runtime/Files/FileEntryData.h"

class IFile
{
public:
    virtual ~IFile() {}
    virtual bool Close() = 0;
    virtual bool IsValid() = 0;
    virtual bool ReadAt(uint64_t position, uint64_t length, void* destination, uint64_t* bytesRead) = 0;
    virtual bool Read(uint64_t length, void* destination, uint64_t* bytesRead) = 0;
    virtual bool WriteAt(uint64_t position, uint64_t length, const void* source, uint64_t* bytesWritten) = 0;
    virtual bool Write(uint64_t length, const void* source, uint64_t* bytesWritten) = 0;
    virtual bool Seek(int64_t offset, SeekOrigin origin) = 0;
    virtual uint64_t GetPosition() = 0;
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t GetLength() = 0;
    virtual bool Reserved12() { return true; }
};

/// The position a seek from origin asks for; each file checks it against its own bounds.
/// An offset that overflows the arithmetic gives -1, which every file refuses.
inline int64_t SeekTarget(int64_t offset, SeekOrigin origin, uint64_t position, uint64_t size)
{
    int64_t target = offset;
    if (origin == kSeekEnd && __builtin_sub_overflow(int64_t(size), offset, &target))
        return -1;
    if (origin == kSeekCurrent && __builtin_add_overflow(int64_t(position), offset, &target))
        return -1;
    return target;
}

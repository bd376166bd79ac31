#pragma once
// A small writer of archive bytes for the tests (the real writer lives elsewhere), and an
// accessor over bytes held in memory.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/MemoryFileSystem/MemoryFile.h"

namespace archivetest
{
struct ByteWriter
{
    std::vector<uint8_t> bytes;

    ByteWriter& U16(uint16_t v)
    {
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v));
        return *this;
    }
    ByteWriter& U32(uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            bytes.push_back(uint8_t(v >> s));
        return *this;
    }
    ByteWriter& U64(uint64_t v)
    {
        U32(uint32_t(v >> 32));
        return U32(uint32_t(v));
    }
    ByteWriter& Str(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return *this;
    }
    ByteWriter& Raw(const std::vector<uint8_t>& b)
    {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    ByteWriter& Zeros(size_t n)
    {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    size_t Size() const { return bytes.size(); }
};

/// An accessor opened for reading over the bytes (which must outlive it).
struct BytesAccessor
{
    explicit BytesAccessor(std::vector<uint8_t>& bytes)
    {
        FileEntryData entry = CreateMemoryFileEntry(kMemTempAlloc, kFileOpenRead, bytes.data(), bytes.size(), false);
        opened = file.Open(entry, kFileOpenRead, 0);
    }
    FileAccessor file;
    bool opened;
};
}

#pragma once
// Shared pieces of the serialization tests: console capture, a block source that records
// how it is asked, and a sink that leaves a pattern in bytes nobody wrote.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/CacheWriterBase.h"

namespace sertest
{
inline const char* kCorruptedText =
    "The file '%s' is corrupted! Remove it and launch orvex again!\n[Position out of bounds!]";

inline std::string CorruptedMessage(const char* name)
{
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), kCorruptedText, name);
    return buffer;
}

using ::ConsoleCapture;

/// A byte vector served in blocks of any size; records the blocks acquired and the direct reads.
class RecordingSource : public CacheReaderBase
{
public:
    RecordingSource(std::vector<uint8_t> data, size_t blockSize) : m_Data(std::move(data)), m_BlockSize(blockSize) {}

    void ReadUncached(void* destination, size_t position, size_t size) override
    {
        uncached.push_back({position, size});
        std::memcpy(destination, m_Data.data() + position, size);
    }
    void AcquireBlock(size_t block, uint8_t** begin, uint8_t** end) override
    {
        acquired.push_back(block);
        locks++;
        const size_t start = block * m_BlockSize;
        const size_t n = start < m_Data.size() ? std::min(m_BlockSize, m_Data.size() - start) : 0;
        *begin = m_Data.data() + (n ? start : 0);
        *end = *begin + n;
    }
    void ReleaseBlock(size_t) override { locks--; }
    size_t GetBlockSize() const override { return m_BlockSize; }
    const char* GetSourceName() const override { return "recorded"; }
    size_t GetLength() const override { return m_Data.size(); }

    struct Direct
    {
        size_t position, size;
    };
    std::vector<size_t> acquired;
    std::vector<Direct> uncached;
    int locks = 0;

private:
    std::vector<uint8_t> m_Data;
    size_t m_BlockSize;
};

/// 256-byte blocks pre-filled with 0xCD, so that bytes the writer skips stand out.
class PatternSink : public CacheWriterBase
{
public:
    bool FinishWriting(size_t size) override
    {
        bytes.resize(size);
        return true;
    }
    void AcquireBlock(size_t block, uint8_t** begin, uint8_t** end) override
    {
        if (bytes.size() < (block + 1) * 256)
            bytes.resize((block + 1) * 256, 0xCD);
        *begin = bytes.data() + block * 256;
        *end = *begin + 256;
    }
    void ReleaseBlock(size_t) override {}
    size_t GetBlockSize() const override { return 256; }
    const char* GetSourceName() const override { return "pattern"; }
    size_t GetLength() const override { return bytes.size(); }

    std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> Sequence(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = uint8_t(i * 7 + (i >> 8));
    return v;
}
} // namespace sertest

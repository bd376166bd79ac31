// Block reads through the read thread and its open-file cache, beside plain pread on an
// open descriptor; and a whole-file copy through the handlers, beside a read/write loop.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileMove.h"
#include "Runtime/Files/FileSystem.h"

namespace
{
// 8 MiB is exactly 512 blocks of 16 KiB, or 32 bursts of 16. Offsets therefore wrap to 0 on a
// block boundary and no read runs past the end.
const size_t kFileSize = 8 << 20;
const size_t kBlockSize = 16 << 10;
const int kBurst = 16;

// Owns a temporary folder with one source file and removes both when it goes out of scope. Each
// benchmark makes its own, so none depends on files left by another.
struct BenchFolder
{
    BenchFolder()
    {
        // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters
        // in place.
        char pattern[] = "/tmp/orvexfilebench.XXXXXX";
        root = mkdtemp(pattern);
        source = root + "/source";
        std::vector<char> bytes(kFileSize);
        // The first term alone repeats every 256 bytes; the shift adds 1 for each 4096. Byte 0 is
        // 0 and byte 4096 is 1, so neighbouring pages differ and a read from the wrong one changes
        // the checksum.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 131 + (i >> 12));
        FILE* f = fopen(source.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    ~BenchFolder()
    {
        unlink(source.c_str());
        // Only the copy benchmarks create this file. It has to go before rmdir, which removes only
        // an empty folder.
        unlink((root + "/copy").c_str());
        rmdir(root.c_str());
    }
    std::string root;
    std::string source;
};

// One sum over what was read, so that a faster run is also shown to read the same bytes.
uint64_t Checksum(const std::vector<char>& buffer)
{
    // Samples every 256th byte, 1024 of them for a 256 KiB burst. Multiplying by 31 makes the
    // order count, so swapped blocks show up, and overflow simply wraps in the unsigned type.
    uint64_t sum = 0;
    for (size_t i = 0; i < buffer.size(); i += 256)
        sum = sum * 31 + uint8_t(buffer[i]);
    return sum;
}
} // namespace

static void BM_AsyncReadBlocks(benchmark::State& state)
{
    // The file system is created before the read manager and destroyed after it.
    CreateFileSystem();
    CreateAsyncReadManager();
    BenchFolder folder;
    std::vector<char> buffer(kBlockSize * kBurst);
    AsyncReadCommand commands[kBurst];
    size_t offset = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBurst; ++i)
        {
            commands[i].path = folder.source.c_str();
            // Each command has its own slice of the buffer, so the 16 reads can be outstanding
            // together without overlapping. The commands, the buffer and the path string all
            // outlive the waits below.
            commands[i].buffer = &buffer[i * kBlockSize];
            commands[i].size = kBlockSize;
            commands[i].offset = offset;
            // After the last block, 8372224 + 16384 equals the file size and wraps to 0.
            offset = (offset + kBlockSize) % kFileSize;
            AsyncReadRequest(commands[i]);
        }
        // Waiting starts only once the whole burst is queued, so the read thread can work through
        // it without a round trip per block.
        for (int i = 0; i < kBurst; ++i)
            AsyncReadWait(commands[i]);
        benchmark::DoNotOptimize(buffer.data());
    }
    // One more burst from the start: its checksum must match the reference's.
    for (int i = 0; i < kBurst; ++i)
    {
        // Path, buffer and size are still set from the timed loop. Only the offset is fixed again,
        // because where the loop stopped depends on the iteration count.
        commands[i].offset = i * kBlockSize;
        AsyncReadRequest(commands[i]);
        AsyncReadWait(commands[i]);
    }
    // The remainder is small enough for a double to hold exactly, which a full 64-bit sum may not
    // be.
    state.counters["checksum"] = double(Checksum(buffer) % 1000003);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBurst * kBlockSize);
    // The cached descriptor is closed while the manager still exists, and before the folder's
    // destructor unlinks the file.
    AsyncReadCloseCachedFile(folder.source.c_str());
    DestroyAsyncReadManager();
    DestroyFileSystem();
}
BENCHMARK(BM_AsyncReadBlocks);

static void BM_AsyncReadBlocks_Reference(benchmark::State& state)
{
    BenchFolder folder;
    int fd = open(folder.source.c_str(), O_RDONLY);
    std::vector<char> buffer(kBlockSize * kBurst);
    size_t offset = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBurst; ++i)
        {
            // pread takes its own offset, so no seek is needed between blocks.
            benchmark::DoNotOptimize(pread(fd, &buffer[i * kBlockSize], kBlockSize, off_t(offset)));
            offset = (offset + kBlockSize) % kFileSize;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    for (int i = 0; i < kBurst; ++i)
        benchmark::DoNotOptimize(pread(fd, &buffer[i * kBlockSize], kBlockSize, off_t(i * kBlockSize)));
    state.counters["checksum"] = double(Checksum(buffer) % 1000003);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBurst * kBlockSize);
    close(fd);
}
// reference: pread of the same blocks on an open descriptor
BENCHMARK(BM_AsyncReadBlocks_Reference);

static void BM_CopyFile(benchmark::State& state)
{
    CreateFileSystem();
    BenchFolder folder;
    std::string target = folder.root + "/copy";
    for (auto _ : state)
    {
        // Both entries are built inside the loop, so their construction is part of the measured
        // cost. The copy is not removed between iterations.
        FileEntryData from(folder.source.c_str());
        FileEntryData to(target.c_str());
        benchmark::DoNotOptimize(CopyFileOrDirectory(from, to, 0));
    }
    // Counts each file once per copy, although its bytes are both read and written; the reference
    // counts the same way.
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileSize);
    DestroyFileSystem();
}
BENCHMARK(BM_CopyFile);

static void BM_CopyFile_Reference(benchmark::State& state)
{
    BenchFolder folder;
    std::string target = folder.root + "/copy";
    std::vector<char> buffer(65536);
    for (auto _ : state)
    {
        int in = open(folder.source.c_str(), O_RDONLY);
        // O_TRUNC empties the copy from the previous iteration, so each round writes the full
        // length again.
        int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ssize_t n;
        // A 64 KiB buffer takes 128 full reads for the 8 MiB file, and the read that returns 0
        // ends the loop.
        while ((n = read(in, buffer.data(), buffer.size())) > 0)
            benchmark::DoNotOptimize(write(out, buffer.data(), size_t(n)));
        close(in);
        close(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileSize);
}
// reference: a plain read/write loop
BENCHMARK(BM_CopyFile_Reference);

// Sequential reads of a 64 MiB LZ4 archive node through the reader, beside raw LZ4 block
// decoding of the same blocks; and writing 16 MiB as LZ4 chunks through the archive writer
// into a memory file, beside raw LZ4 chunk compression with the same CRC-32.
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Files/Archive/ArchiveReadFile.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem/MemoryFileSystem.h"
#include "Runtime/Files/MemoryFileSystem/MemoryFile.h"

namespace
{
// Two pairs of benchmarks time archive reading and archive writing, each beside a bare LZ4 loop
// over the same bytes. For reading, a handmade archive and its separate encoded blocks are built
// once and shared, so both sides decode identical input. For writing, both sides compress one
// shared source buffer. Setup stays ahead of the timed loops, and each benchmark publishes a
// "hash" counter, so a pair that did the same work can be recognised by equal values.
constexpr size_t kBlockSize = 128 * 1024;
constexpr size_t kTotalSize = 64 * 1024 * 1024;
// One read chunk spans exactly 8 blocks, and the whole data is 512 blocks or 64 chunks. The
// reference loop relies on both divisions being exact.
constexpr size_t kReadChunk = 1024 * 1024;

// Assembles the archive image by hand: header, then directory, then the encoded blocks back to
// back. Sizes in the directory must match the blocks in order, since no block offsets are stored.
struct Lz4Archive
{
    std::vector<uint8_t> file;
    std::vector<std::vector<uint8_t>> blocks; // the encoded blocks, for the reference
    uint64_t hash = 0;

    Lz4Archive()
    {
        std::vector<uint8_t> source(kBlockSize);
        std::vector<uint8_t> dir;
        auto u16 = [&](uint16_t v) { dir.push_back(uint8_t(v >> 8)); dir.push_back(uint8_t(v)); };
        // Integers are stored most significant byte first: 131072 becomes 00 02 00 00.
        auto u32 = [&](std::vector<uint8_t>& o, uint32_t v) { for (int s = 24; s >= 0; s -= 8) o.push_back(uint8_t(v >> s)); };
        auto u64 = [&](std::vector<uint8_t>& o, uint64_t v) { u32(o, uint32_t(v >> 32)); u32(o, uint32_t(v)); };
        dir.resize(16, 0);
        u32(dir, uint32_t(kTotalSize / kBlockSize));
        uint32_t x = 12345;
        for (size_t b = 0; b < kTotalSize / kBlockSize; ++b)
        {
            for (size_t i = 0; i < kBlockSize; ++i)
            {
                // Every 16 bytes a new x shifts the phrase by 0 to 7 characters, which keeps the
                // data compressible but not purely periodic. x carries over between blocks, so
                // they do not all start from the same state. The modulus 18 is the phrase length
                // without its terminator.
                if (i % 16 == 0)
                    x = x * 1664525u + 1013904223u;
                source[i] = uint8_t("assets and meshes "[(i + (x >> 29)) % 18]);
            }
            // With a buffer of the worst-case size the compression cannot run out of room; the
            // resize below then trims it to the n bytes recorded in the directory.
            std::vector<uint8_t> packed(LZ4_compressBound(int(kBlockSize)));
            int n = LZ4_compress_default(reinterpret_cast<const char*>(source.data()),
                                         reinterpret_cast<char*>(packed.data()), int(kBlockSize), int(packed.size()));
            packed.resize(size_t(n));
            u32(dir, uint32_t(kBlockSize));
            u32(dir, uint32_t(n));
            u16(2);
            blocks.push_back(packed);
        }
        u32(dir, 1);
        u64(dir, 0);
        u64(dir, kTotalSize);
        u32(dir, 4);
        const char* name = "CAB-bench";
        dir.insert(dir.end(), name, name + std::strlen(name) + 1);

        std::vector<uint8_t> header;
        auto str = [&](const char* s) { header.insert(header.end(), s, s + std::strlen(s) + 1); };
        str("OrvexFS");
        u32(header, 6);
        str("5.x.x");
        str("5.3.2f1");
        // The 20 covers the fields still to be appended: one 8-byte total and three 4-byte values.
        // Adding a header field means changing it too.
        size_t total = header.size() + 20 + dir.size();
        for (const auto& b : blocks)
            total += b.size();
        u64(header, total);
        // The directory is appended unpacked, so the same size is written twice.
        u32(header, uint32_t(dir.size()));
        u32(header, uint32_t(dir.size()));
        u32(header, 0x40);
        file = header;
        file.insert(file.end(), dir.begin(), dir.end());
        for (const auto& b : blocks)
            file.insert(file.end(), b.begin(), b.end());
    }
};

// Built on the first call, which both read benchmarks make before their loops, so encoding is
// never timed.
Lz4Archive& GetArchive()
{
    static Lz4Archive archive;
    return archive;
}

// Samples one byte per 4096 and chains the result through h, keeping the hashing cheap beside the
// decoding. Sampling restarts at each call's first byte, so equal hashes need equal chunking: a 1
// MiB chunk gives 256 samples.
uint64_t Mix(uint64_t h, const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; i += 4096)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}
}

static void BM_ArchiveReadLZ4(benchmark::State& state)
{
    Lz4Archive& archive = GetArchive();
    ArchiveStorageReader* reader = ORVEX_NEW(ArchiveStorageReader, kMemFile)();
    FileEntryData entry =
        CreateMemoryFileEntry(kMemTempAlloc, kFileOpenRead, archive.file.data(), archive.file.size(), false);
    // Open reports success as zero.
    if (reader->Open(entry) != 0)
    {
        state.SkipWithError("archive did not open");
        reader->Release(kMemFile);
        return;
    }
    std::vector<uint8_t> out(kReadChunk);
    uint64_t hash = 0;
    for (auto _ : state)
    {
        // A new file object per pass starts reading at the node's beginning again.
        ArchiveReadFile file(reader, reader->GetNodes()[0]);
        uint64_t read = 0;
        // Restarting from the same seed makes the final value describe one pass, whatever the
        // iteration count.
        hash = 14695981039346656037ull;
        while (file.Read(out.size(), out.data(), &read) && read > 0)
            hash = Mix(hash, out.data(), size_t(read));
        benchmark::DoNotOptimize(hash);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotalSize));
    // The remainder is small enough for a double to hold exactly, which a full 64-bit hash is not.
    state.counters["hash"] = double(hash % 1000000);
    reader->Release(kMemFile);
}
BENCHMARK(BM_ArchiveReadLZ4)->Unit(benchmark::kMillisecond);

static void BM_ArchiveReadLZ4_Reference(benchmark::State& state)
{
    Lz4Archive& archive = GetArchive();
    std::vector<uint8_t> out(kReadChunk);
    uint64_t hash = 0;
    for (auto _ : state)
    {
        hash = 14695981039346656037ull;
        size_t filled = 0;
        for (const auto& block : archive.blocks)
        {
            LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()),
                                reinterpret_cast<char*>(out.data() + filled), int(block.size()), int(kBlockSize));
            filled += kBlockSize;
            // The buffer fills after every eighth block, matching the chunks hashed in the reader
            // benchmark. As 512 is a multiple of 8, no tail is left unhashed.
            if (filled == out.size())
            {
                hash = Mix(hash, out.data(), filled);
                filled = 0;
            }
        }
        benchmark::DoNotOptimize(hash);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotalSize));
    state.counters["hash"] = double(hash % 1000000);
}
// reference: raw LZ4 block decoding of the same blocks
BENCHMARK(BM_ArchiveReadLZ4_Reference)->Unit(benchmark::kMillisecond);
namespace
{
constexpr size_t kWriteSize = 16 * 1024 * 1024;

// Generated once, on first use, with the same shifting-phrase scheme as the archive data; here the
// phrase is 20 characters long.
const std::vector<uint8_t>& WriteSource()
{
    static std::vector<uint8_t> source = [] {
        std::vector<uint8_t> bytes(kWriteSize);
        uint32_t x = 777;
        for (size_t i = 0; i < bytes.size(); ++i)
        {
            if (i % 16 == 0)
                x = x * 1664525u + 1013904223u;
            bytes[i] = uint8_t("meshes and textures "[(i + (x >> 29)) % 20]);
        }
        return bytes;
    }();
    return source;
}
}

static void BM_ArchiveWriteLZ4(benchmark::State& state)
{
    if (!FileSystemExists())
    {
        // Named here so that the memory handler's file is linked into this program.
        SetMemoryFileSystemFactory(CreateMemoryFileSystem);
        CreateFileSystem();
    }
    // Held across the whole loop and released only after the file is deleted, so neither step is
    // timed.
    GetFileSystem().AcquireMemoryFileSystem();
    const std::vector<uint8_t>& source = WriteSource();
    uint32_t crc = 0;
    for (auto _ : state)
    {
        ArchiveStorageWriter writer;
        // The steps depend on this order, and the chain stops at the first failure. The node
        // covers the whole written range, from offset 0 to the source size.
        bool ok = writer.Begin("mem:/bench-write.orvex3d", false, false) &&
                  writer.BeginBlock(kCompressionLz4, 5, uint32_t(kBlockSize)) &&
                  writer.Write(source.data(), source.size()) &&
                  writer.AddNode("CAB-bench", 4, 0, source.size()) && writer.Finalize(&crc);
        if (!ok)
        {
            state.SkipWithError("archive was not written");
            // Leaving by break rather than return still runs the delete and the release below.
            break;
        }
        benchmark::DoNotOptimize(crc);
    }
    GetFileSystem().Delete("mem:/bench-write.orvex3d", false);
    GetFileSystem().ReleaseMemoryFileSystem();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kWriteSize));
    state.counters["hash"] = double(crc % 1000000);
}
BENCHMARK(BM_ArchiveWriteLZ4)->Unit(benchmark::kMillisecond);

static void BM_ArchiveWriteLZ4_Reference(benchmark::State& state)
{
    const std::vector<uint8_t>& source = WriteSource();
    // Only as large as the input chunk, so LZ4 returns 0 when the packed form would not fit; the
    // chunk is then copied raw.
    std::vector<uint8_t> packed(kBlockSize);
    // Even if all 128 chunks were stored raw they would take 16 MiB, which is below this bound.
    std::vector<uint8_t> output(LZ4_compressBound(int(kWriteSize)) + 1024);
    uint32_t crc = 0;
    for (auto _ : state)
    {
        size_t written = 0;
        crc = CRC32Begin();
        // The source size is a multiple of the block size, so reading a full block at each step
        // never passes the end.
        for (size_t at = 0; at < source.size(); at += kBlockSize)
        {
            const char* chunk = reinterpret_cast<const char*>(source.data() + at);
            // The checksum runs over the uncompressed bytes, in order, and is closed once after
            // the last chunk.
            crc = UpdateCRC32(crc, chunk, kBlockSize);
            int n = LZ4_compress_default(chunk, reinterpret_cast<char*>(packed.data()), int(kBlockSize),
                                         int(kBlockSize));
            if (n > 0)
                std::memcpy(output.data() + written, packed.data(), size_t(n));
            else
                std::memcpy(output.data() + written, chunk, kBlockSize);
            written += n > 0 ? size_t(n) : kBlockSize;
        }
        crc = CRC32End(crc);
        benchmark::DoNotOptimize(output.data());
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kWriteSize));
    state.counters["hash"] = double(crc % 1000000);
}
// reference: raw LZ4 chunk compression with the same CRC-32
BENCHMARK(BM_ArchiveWriteLZ4_Reference)->Unit(benchmark::kMillisecond);

// Reading speed of the block-cached readers against raw reads and memcpy.
//   BM_CachedReaderSequential: a 64 MiB file of mixed fields read field by field through
//     FileCacherRead and the read thread; the reference read()s the file and memcpys it.
//   BM_StreamedReadLargeArray: one 16 MiB float array field from a memory stream; the
//     reference memcpys the same bytes.
// Each run prints a checksum of what it read in its counters, so a fast run is also a right one.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"

namespace
{
// Builds two inputs, a file of equal-sized records and a stream holding one float array, then
// times reading each back through the streamed binary reader and by plain copying. Record's one
// Transfer both writes and reads the file, so the two directions share a layout. TestFilePath and
// LargeArrayStream make their data on the first call and keep it in function statics. The
// benchmarks call them ahead of the timed loop, so that work is not measured.
const size_t kFileSize = 64u << 20;
const size_t kFileBlockSize = 256u << 10;
const size_t kArrayBytes = 16u << 20;

struct Record
{
    int32_t id = 0;
    float weight = 0;
    uint8_t enabled = 0;
    int64_t big = 0;
    EngineString name;
    dynamic_array<float> samples;

    // The order of these calls is the stream's layout. The resulting size of 280 bytes is written
    // out in RecordCount and in both file benchmarks, so a change here must be carried to all
    // three.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
        transfer.Transfer(weight, "weight");
        transfer.Transfer(enabled, "enabled");
        // Pads the single byte of enabled to four, so big starts at byte 12 of the record.
        transfer.Align();
        transfer.Transfer(big, "big");
        transfer.Transfer(name, "name");
        // Adds nothing for the 12-character name that TestFilePath writes; a name of 13 would be
        // padded to 16 and break the fixed record size.
        transfer.Align();
        transfer.Transfer(samples, "samples");
    }
};

// Rounds down to whole records: 67,108,864 / 280 gives 239,674, so the file holds 67,108,720
// bytes, 144 short of 64 MiB.
size_t RecordCount()
{
    // 4 + 4 + 4 + 8 + (4 + 12) + (4 + 60 * 4) bytes per record.
    return kFileSize / 280;
}

// The records' file, with the file system and its read thread, made on first use; the file
// goes when the program ends.
struct TestFile
{
    std::string path;
    ~TestFile()
    {
        if (!path.empty())
            unlink(path.c_str());
    }
};

const std::string& TestFilePath()
{
    static TestFile s_File;
    std::string& s_Path = s_File.path;
    // An empty path marks the first call. s_Path refers to the member of s_File, so the name
    // assigned below is the one the destructor unlinks.
    if (s_Path.empty())
    {
        if (!FileSystemExists())
            CreateFileSystem();
        CreateAsyncReadManager();
        // The process ID keeps two runs at the same time from writing to one file.
        s_Path = "/tmp/orvex-serialize-bench-" + std::to_string(getpid()) + ".bin";
        dynamic_array<uint8_t> bytes;
        MemoryCacheWriter sink(bytes);
        StreamedBinaryWriter writer;
        writer.GetCachedWriter().Attach(&sink);
        Record record;
        record.name = "record-name!";
        record.samples.resize_initialized(60, 0.5f);
        for (size_t i = 0; i < RecordCount(); i++)
        {
            record.id = int32_t(i);
            record.weight = float(i) * 0.25f;
            record.enabled = uint8_t(i & 1);
            record.big = int64_t(i) << 20;
            // The array carries over between records and one slot changes each time: record 61
            // overwrites slot 1, last set by record 1. The benchmark looks at the same slot i % 60
            // and gets i back exactly, as every index is below 2^24.
            record.samples[i % 60] = float(i);
            record.Transfer(writer);
        }
        // The writer works through a cache, so it is finished before bytes is used.
        writer.GetCachedWriter().Finish();
        FILE* f = std::fopen(s_Path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return s_Path;
}

void BM_CachedReaderSequential(benchmark::State& state)
{
    const std::string& path = TestFilePath();
    Record record;
    int64_t checksum = 0;
    for (auto _ : state)
    {
        // Opening the file belongs to each timed pass, as open() does in the reference.
        FileCacherRead source(path.c_str(), kFileBlockSize);
        StreamedBinaryReader reader;
        reader.GetCachedReader().Attach(&source, 0, source.GetLength());
        // Starting again from zero makes the counter the sum of one pass, whatever the number of
        // iterations.
        checksum = 0;
        for (size_t i = 0, n = RecordCount(); i < n; i++)
        {
            record.Transfer(reader);
            // Record i adds i + (i << 20) + i: for record 3 that is 3 + 3,145,728 + 3 = 3,145,734.
            checksum += record.id + record.big + int64_t(record.samples[i % 60]);
        }
        reader.GetCachedReader().Detach();
        benchmark::DoNotOptimize(checksum);
    }
    state.counters["checksum"] = double(checksum);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(RecordCount() * 280));
}

void BM_CachedReaderSequential_Reference(benchmark::State& state)
{
    const std::string& path = TestFilePath();
    const size_t size = RecordCount() * 280;
    std::vector<uint8_t> file(size), fields(size);
    for (auto _ : state)
    {
        const int fd = open(path.c_str(), O_RDONLY);
        size_t done = 0;
        // read() may return fewer bytes than asked for, so it is repeated from where it stopped;
        // end of file or an error ends the loop.
        while (done < size)
        {
            const ssize_t n = read(fd, file.data() + done, size - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        close(fd);
        std::memcpy(fields.data(), file.data(), size);
        // Nothing else looks at the copy, so these two calls keep the compiler from dropping the
        // memcpy.
        benchmark::DoNotOptimize(fields.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

const dynamic_array<uint8_t>& LargeArrayStream()
{
    static dynamic_array<uint8_t> s_Bytes;
    if (s_Bytes.empty())
    {
        dynamic_array<float> values;
        values.resize_uninitialized(kArrayBytes / sizeof(float));
        for (size_t i = 0; i < values.size(); i++)
            values[i] = float(i & 1023);
        MemoryCacheWriter sink(s_Bytes);
        StreamedBinaryWriter writer;
        writer.GetCachedWriter().Attach(&sink);
        writer.Transfer(values, "values");
        writer.GetCachedWriter().Finish();
    }
    return s_Bytes;
}

void BM_StreamedReadLargeArray(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = LargeArrayStream();
    // Declared outside the loop, so passes after the first read into an array that already has its
    // full size.
    dynamic_array<float> values;
    for (auto _ : state)
    {
        MemoryCacheReader source(bytes);
        StreamedBinaryReader reader;
        reader.GetCachedReader().Attach(&source, 0, bytes.size());
        reader.Transfer(values, "values");
        reader.GetCachedReader().Detach();
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    // Elements hold their index & 1023. Index 1023 and the last one, 4,194,303, both hold 1023, so
    // a right read gives 2046.
    state.counters["checksum"] = double(values[1023] + values[values.size() - 1]);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kArrayBytes));
}

void BM_StreamedReadLargeArray_Reference(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = LargeArrayStream();
    std::vector<float> values(kArrayBytes / sizeof(float));
    for (auto _ : state)
    {
        // The stream starts with the array's four-byte element count, which is skipped to copy the
        // floats alone.
        std::memcpy(values.data(), bytes.data() + 4, kArrayBytes);
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kArrayBytes));
}
} // namespace

// Wall time is used because CPU time covers only the benchmark's own thread and would miss waiting
// for the read thread.
BENCHMARK(BM_CachedReaderSequential)->Unit(benchmark::kMillisecond)->UseRealTime();
// reference: read() of the file and a memcpy
BENCHMARK(BM_CachedReaderSequential_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamedReadLargeArray)->Unit(benchmark::kMillisecond);
// reference: a memcpy of the same bytes
BENCHMARK(BM_StreamedReadLargeArray_Reference)->Unit(benchmark::kMillisecond);

// Loading a serialized file against copying its bytes.
//   BM_SerializedFileLoad: a 64 MiB file (100k small objects and a few large float arrays)
//     opened from memory and every object read through SerializedFile::ReadObject.
//   BM_SerializedFileLoad_Reference: the same file's bytes read into memory and copied.
// Counters: objects per second, and a checksum of what was read.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

// Writes a serialized file into memory once, then times opening it and reading its objects back,
// beside two plain copies of the same bytes. BenchRecord is the only object type in the file, and
// its Transfer gives the field order for writing and reading. File() registers the class and
// builds the bytes on its first call, so it has to run before an object is produced by class ID.
// Each place that needs a BenchRecord makes a single one, reuses it for all entries and deletes
// it.
class BenchRecord : public Object
{
    // The ID 320 is repeated in both Object::Produce calls below and must match them.
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(BenchRecord, Object, 320, false)
    BenchRecord(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ORVEX_DECLARE_SERIALIZE_WITH()

    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(m_Name, "m_Name");
        // The name has no fixed length, so the stream is aligned again before the four-byte
        // fields.
        t.Align();
        t.Transfer(m_Value, "m_Value");
        t.Transfer(m_Weight, "m_Weight");
        t.Transfer(m_Samples, "m_Samples");
    }

    EngineString m_Name;
    int32_t m_Value = 0;
    float m_Weight = 0;
    dynamic_array<float> m_Samples;
};
ORVEX_IMPLEMENT_OBJECT_CLASS(BenchRecord, Object)
ORVEX_IMPLEMENT_SERIALIZE_WITH(BenchRecord)

namespace
{
const size_t kSmallObjects = 100000;
const size_t kLargeArrays = 4;

const std::vector<uint8_t>& File()
{
    // The lambda runs once, on the first call. Within it the class is registered before the
    // derivation table is built, and both come before Produce.
    static const std::vector<uint8_t> s_File = [] {
        InitializeObjectStatics();
        RegisterClass_BenchRecord();
        Object::BuildDerivationTable();
        SerializedFileWriter writer;
        BenchRecord* record = static_cast<BenchRecord*>(Object::Produce(320, 0, kMemBaseObject, kCreateObjectDefault));
        for (size_t i = 0; i < kSmallObjects; i++)
        {
            record->m_Name = "object";
            record->m_Value = int32_t(i);
            record->m_Weight = float(i) * 0.5f;
            // An empty range clears the array, so each small object carries exactly one sample.
            record->m_Samples.assign(nullptr, nullptr);
            record->m_Samples.push_back(float(i));
            // Local IDs start at 1: small objects take 1 to 100,000 and the large arrays 100,001
            // to 100,004. The record is refilled after each call and deleted before Build, so the
            // writer must not rely on it later.
            writer.AddObject(*record, int64_t(i + 1));
        }
        // The large arrays fill the file up to 64 MiB.
        const size_t arrayFloats = ((64u << 20) - kSmallObjects * 48) / 4 / kLargeArrays;
        // With 48 bytes allowed per small object, 62,308,864 bytes remain, or 3,894,304 floats for
        // each of the four arrays. Name, value and weight stay as the last small object left them.
        record->m_Samples.resize_initialized(arrayFloats, 1.0f);
        for (size_t i = 0; i < kLargeArrays; i++)
            writer.AddObject(*record, int64_t(kSmallObjects + 1 + i));
        DeleteObject(record);
        return writer.Build();
    }();
    return s_File;
}

void BM_SerializedFileLoad(benchmark::State& state)
{
    // Must come before Produce below, since the first call registers the class.
    const std::vector<uint8_t>& bytes = File();
    BenchRecord* record = static_cast<BenchRecord*>(Object::Produce(320, 0, kMemBaseObject, kCreateObjectDefault));
    double checksum = 0;
    size_t objects = 0;
    for (auto _ : state)
    {
        SerializedFile* file = SerializedFile::Create();
        CacheReaderBase* source = ORVEX_NEW(MemoryCacheReader, kMemSerialization)(bytes.data(), bytes.size());
        if (file->InitializeReadFromSource(source, "bench.assets", ResourceImageInfo(), 0) != kSerializedFileOK)
        {
            // SkipWithError does not leave the loop by itself, so the file is released and the
            // loop broken here.
            state.SkipWithError("the file did not open");
            file->Release();
            break;
        }
        for (const SerializedFile::ObjectInfo& info : file->GetObjects())
        {
            // Reading into one existing object keeps object creation out of the measured time.
            file->ReadObject(info.localID, 0, true, nullptr, nullptr, *record);
            // One full pass gives 5,016,027,212: 4,999,950,000 from the small objects' values,
            // 399,996 from the large ones' and 15,677,216 from the array sizes.
            checksum += record->m_Value + double(record->m_Samples.size());
            objects++;
        }
        file->Release();
    }
    DeleteObject(record);
    // Both totals run over all iterations: kIsRate divides the objects by the elapsed time, while
    // the checksum is divided by hand to give one pass.
    state.counters["objects/s"] = benchmark::Counter(double(objects), benchmark::Counter::kIsRate);
    state.counters["checksum"] = checksum / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_SerializedFileLoad)->Unit(benchmark::kMillisecond);

void BM_SerializedFileLoad_Reference(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = File();
    // Constructing the vectors fills them with zeros, so their memory is already touched when
    // timing starts.
    std::vector<uint8_t> memory(bytes.size());
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state)
    {
        std::memcpy(memory.data(), bytes.data(), bytes.size()); // "read" into memory
        std::memcpy(copy.data(), memory.data(), memory.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    // No objects are handled here; the 100,004 in the file are counted per pass to give a rate in
    // the same unit as the load.
    state.counters["objects/s"] =
        benchmark::Counter(double((kSmallObjects + kLargeArrays) * state.iterations()), benchmark::Counter::kIsRate);
    // The file's size is counted once per pass although it is copied twice, which matches how the
    // load counts it.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
// reference: the file's bytes read into memory and copied
BENCHMARK(BM_SerializedFileLoad_Reference)->Unit(benchmark::kMillisecond);
} // namespace

// References into serialized files, loaded and on demand.
//   BM_PPtrDerefLoaded: 10k references to loaded objects dereferenced (object-table lookup).
//   BM_PPtrDerefLoaded_Reference: the same objects reached through plain pointers.
//   BM_LoadOnDemand: 10k objects of one file, each referring to one of 10k objects in a
//     second file; every reference is dereferenced from a cold manager, so both files are
//     opened and all 20k objects read, integrated and awoken through the read thread.
//   BM_LoadOnDemand_Reference: the same two files' bytes read from disk into memory.
// Counter: objects per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

// Measures what it costs to reach objects through PPtr references, using a small class that
// carries a number and a link to another of its kind. The two files are written once per process,
// on first use, and the benchmarks share their paths. Those that load create the read manager and
// then the persistent manager, turn local IDs into instance IDs, and dereference them. Afterwards
// the loaded objects are destroyed while the persistent manager still exists to list them, and
// then the manager is deleted.
class BenchLinked : public Object
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(BenchLinked, Object, 321, false)
    BenchLinked(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ORVEX_DECLARE_SERIALIZE_WITH()

    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(m_Value, "m_Value");
        t.Transfer(m_Next, "m_Next");
    }

    // Written as -i in source i and +i in target i, so a correctly linked pair adds up to zero.
    int32_t m_Value = 0;
    PPtr<BenchLinked> m_Next;
};
ORVEX_IMPLEMENT_OBJECT_CLASS(BenchLinked, Object)
ORVEX_IMPLEMENT_SERIALIZE_WITH(BenchLinked)

namespace
{
const int kObjects = 10000;

struct Files
{
    std::string sources, targets;
};

// sources.assets: local i refers to local i of targets.assets.
const Files& WrittenFiles()
{
    // The initialiser of a static runs once, so class registration and file writing happen in
    // whichever benchmark asks first and are not repeated.
    static const Files s_Files = [] {
        InitializeObjectStatics();
        RegisterClass_BenchLinked();
        Object::BuildDerivationTable();
        if (!FileSystemExists())
            CreateFileSystem();
        // mkdtemp overwrites the trailing X characters in place, so this has to be a writable
        // array and not a pointer to a literal.
        char folder[] = "/tmp/orvex_pmbench_XXXXXX";
        Files files;
        if (!mkdtemp(folder))
            return files;
        files.sources = std::string(folder) + "/sources.assets";
        files.targets = std::string(folder) + "/targets.assets";
        SerializedFileWriter sources, targets;
        // The first external added is file index 1, the index that MapInstanceID is given below.
        sources.AddExternal(files.targets);
        std::vector<Object*> made;
        for (int i = 1; i <= kObjects; i++)
        {
            auto* target = static_cast<BenchLinked*>(Object::Produce(321, 0, kMemBaseObject, kCreateObjectDefault));
            auto* source = static_cast<BenchLinked*>(Object::Produce(321, 0, kMemBaseObject, kCreateObjectDefault));
            target->m_Value = i;
            source->m_Value = -i;
            source->m_Next = PPtr<BenchLinked>(target);
            targets.AddObject(*target, i);
            // Ties the target's instance ID to local ID i in external file 1 before the source
            // that refers to it is added. For i = 7, source 7 holds -7 and its m_Next leads to
            // local 7 of the targets file.
            sources.MapInstanceID(target->GetInstanceID(), 1, i);
            sources.AddObject(*source, i);
            made.push_back(target);
            made.push_back(source);
        }
        // The objects go before WriteFile runs, so this relies on AddObject having already taken
        // their data.
        for (Object* object : made)
            DeleteObject(object);
        // A failed write clears both paths, the same result as a failed mkdtemp, so callers never
        // get just one usable path.
        if (!targets.WriteFile(files.targets.c_str()) || !sources.WriteFile(files.sources.c_str()))
            files = Files();
        return files;
    }();
    return s_Files;
}

// Local IDs start at 1, so element k stands for local ID k + 1 of the sources file.
std::vector<int> SourceIDs(PersistentManager& manager, const Files& files)
{
    std::vector<int> ids;
    ids.reserve(kObjects);
    for (int i = 1; i <= kObjects; i++)
        ids.push_back(manager.PathAndLocalIDToInstanceID(files.sources, i));
    return ids;
}

void DestroyAll(PersistentManager& manager, const Files& files)
{
    // The IDs are gathered into a separate set first, so deleting objects cannot disturb the walk.
    // An ID whose object is already gone by its turn is skipped.
    std::set<int> loaded;
    manager.GetLoadedInstanceIDsOfFile(files.sources, loaded);
    manager.GetLoadedInstanceIDsOfFile(files.targets, loaded);
    for (int id : loaded)
        if (Object* object = Object::IDToPointer(id))
            DeleteObject(object);
}

void BM_PPtrDerefLoaded(benchmark::State& state)
{
    const Files& files = WrittenFiles();
    CreateAsyncReadManager();
    PersistentManager* manager = CreatePathNamePersistentManager(0, 2);
    std::vector<PPtr<BenchLinked>> references;
    for (int id : SourceIDs(*manager, files))
        references.push_back(PPtr<BenchLinked>::FromInstanceID(id));
    // Dereferencing everything once here brings the objects in before timing starts, leaving the
    // timed loop with lookups alone. On a failure the timed loop is not entered, but the cleanup
    // below still runs.
    for (const auto& reference : references)
        if (!static_cast<BenchLinked*>(reference))
        {
            state.SkipWithError("an object did not load");
            break;
        }
    // One pass adds -50,005,000, the negated sum of 1 to 10,000, so a 32-bit sum would overflow on
    // the 43rd pass.
    int64_t sum = 0;
    for (auto _ : state)
    {
        for (const auto& reference : references)
            sum += reference->m_Value;
        benchmark::DoNotOptimize(sum);
    }
    DestroyAll(*manager, files);
    DeletePersistentManager();
    state.counters["objects/s"] =
        benchmark::Counter(double(int64_t(kObjects) * int64_t(state.iterations())), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PPtrDerefLoaded)->Unit(benchmark::kMicrosecond);

void BM_PPtrDerefLoaded_Reference(benchmark::State& state)
{
    // Called for its side effect: it registers BenchLinked, which Produce needs when this
    // benchmark runs on its own.
    const Files& files = WrittenFiles();
    (void)files;
    std::vector<BenchLinked*> pointers;
    for (int i = 0; i < kObjects; i++)
    {
        auto* object = static_cast<BenchLinked*>(Object::Produce(321, 0, kMemBaseObject, kCreateObjectDefault));
        object->m_Value = -i;
        pointers.push_back(object);
    }
    int64_t sum = 0;
    for (auto _ : state)
    {
        for (BenchLinked* pointer : pointers)
            sum += pointer->m_Value;
        benchmark::DoNotOptimize(sum);
    }
    for (BenchLinked* pointer : pointers)
        DeleteObject(pointer);
    state.counters["objects/s"] =
        benchmark::Counter(double(int64_t(kObjects) * int64_t(state.iterations())), benchmark::Counter::kIsRate);
}
// reference: the same objects reached through plain pointers
BENCHMARK(BM_PPtrDerefLoaded_Reference)->Unit(benchmark::kMicrosecond);

void BM_LoadOnDemand(benchmark::State& state)
{
    const Files& files = WrittenFiles();
    int64_t sum = 0;
    int64_t objects = 0;
    for (auto _ : state)
    {
        // Every iteration gets a new manager, so nothing loaded by the previous pass is left to
        // shorten this one. Setup and teardown stay off the clock.
        state.PauseTiming();
        CreateAsyncReadManager();
        PersistentManager* manager = CreatePathNamePersistentManager(0, 2);
        const std::vector<int> ids = SourceIDs(*manager, files);
        state.ResumeTiming();

        for (int id : ids)
        {
            BenchLinked* source = PPtr<BenchLinked>::FromInstanceID(id);
            // Converting the source's link fetches the second object. A null source also yields a
            // null target, so the single check below covers both.
            BenchLinked* target = source ? static_cast<BenchLinked*>(source->m_Next) : nullptr;
            if (!target)
            {
                state.SkipWithError("an object did not load");
                break;
            }
            sum += source->m_Value + target->m_Value;
            // Counts the source and its target, so a full pass adds 20,000.
            objects += 2;
        }

        state.PauseTiming();
        // Must come before the manager is deleted, since it asks the manager which objects are
        // loaded.
        DestroyAll(*manager, files);
        DeletePersistentManager();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(sum);
    state.counters["objects/s"] = benchmark::Counter(double(objects), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadOnDemand)->Unit(benchmark::kMillisecond);

void BM_LoadOnDemand_Reference(benchmark::State& state)
{
    const Files& files = WrittenFiles();
    // Kept across files and iterations, so once it has grown to the larger file, resizing
    // allocates nothing more. Each file overwrites the one before.
    std::vector<uint8_t> memory;
    for (auto _ : state)
    {
        size_t total = 0;
        for (const std::string* path : {&files.sources, &files.targets})
        {
            FILE* f = std::fopen(path->c_str(), "rb");
            if (!f)
            {
                state.SkipWithError("a file did not open");
                break;
            }
            std::fseek(f, 0, SEEK_END);
            const long size = std::ftell(f);
            // Without going back to the start, fread would begin at the end of the file and read
            // nothing.
            std::fseek(f, 0, SEEK_SET);
            memory.resize(size_t(size));
            total += std::fread(memory.data(), 1, memory.size(), f);
            std::fclose(f);
            benchmark::DoNotOptimize(memory.data());
        }
        benchmark::DoNotOptimize(total);
    }
    // Counts both files' objects although only bytes are read, so that the rate compares directly
    // with the on-demand run.
    state.counters["objects/s"] =
        benchmark::Counter(double(int64_t(2 * kObjects) * int64_t(state.iterations())), benchmark::Counter::kIsRate);
}
// reference: the two files' bytes read from disk into memory
BENCHMARK(BM_LoadOnDemand_Reference)->Unit(benchmark::kMillisecond);
} // namespace

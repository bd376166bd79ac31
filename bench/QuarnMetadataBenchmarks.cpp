// Start-up cost of "global-metadata.dat" for the sample game's assemblies (the core
// library, the engine API and the sample scripts): reading, checking and binding the file
// against reading its bytes alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnMetadata.h"
#include "samples/Scripts/SampleScriptsAssembly.h"

namespace
{
// Times loading a metadata file against reading the same bytes with stdio. The constructor
// registers the assemblies, builds their metadata, writes it to a directory of this process and
// points the runtime there; the destructor deletes both. The two benchmarks share one instance
// through Metadata, so the file is built once per run.
struct SampleMetadata
{
    std::string dir;
    std::string path;
    size_t size = 0;

    SampleMetadata()
    {
        quarn_init("Quarn Root Domain");
        RegisterSampleScriptsAssembly();
        const std::vector<uint8_t> bytes = quarn_metadata_build(
            {quarn_corlib_image(), GetOrvexEngineImage(), GetSampleScriptsImage()});
        size = bytes.size();
        // The process ID in the name keeps runs going on at the same time out of each other's
        // files.
        dir = "/tmp/quarn-metadata-bench-" + std::to_string(::getpid());
        ::mkdir(dir.c_str(), 0700);
        path = dir + "/" + kQuarnMetadataFileName;
        quarn_metadata_write_file(path.c_str(), bytes);
        // quarn_load_metadata takes no path, so the directory has to be set before the first load.
        quarn_set_data_dir(dir.c_str());
    }
    ~SampleMetadata()
    {
        // The file goes first, as rmdir removes only an empty directory.
        std::remove(path.c_str());
        ::rmdir(dir.c_str());
    }
};

SampleMetadata& Metadata()
{
    static SampleMetadata m;
    return m;
}

void BM_MetadataLoadSampleAssemblies(benchmark::State& state)
{
    // Builds the file before the loop, so that its cost is not timed.
    Metadata();
    for (auto _ : state)
    {
        const QuarnMetadataStatus status = quarn_load_metadata();
        if (status != kQuarnMetadataLoaded)
        {
            state.SkipWithError("the sample metadata did not load");
            // SkipWithError does not end the loop by itself, so the break is needed.
            break;
        }
        benchmark::DoNotOptimize(status);
        // Unloading lets the next iteration load afresh, and the pause keeps its cost out of the
        // result.
        state.PauseTiming();
        quarn_metadata_unload();
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(Metadata().size);
}
BENCHMARK(BM_MetadataLoadSampleAssemblies)->Unit(benchmark::kMicrosecond);

void BM_MetadataLoadSampleAssemblies_Reference(benchmark::State& state)
{
    const std::string& path = Metadata().path;
    // Allocated once at the file's full size, so the loop times only open, read and close.
    std::vector<uint8_t> bytes(Metadata().size);
    for (auto _ : state)
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        const size_t read = f ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
        if (f)
            std::fclose(f);
        benchmark::DoNotOptimize(read);
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(Metadata().size);
}
// reference: the file's bytes read alone
BENCHMARK(BM_MetadataLoadSampleAssemblies_Reference)->Unit(benchmark::kMicrosecond);
} // namespace

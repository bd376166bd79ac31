// Asset lookups by file name in a bundle's container of 2,000 entries: the bundle's own path
// lookup against a plain std::multimap walk with the same lower-casing and file-name test.
// The CRC check of a 16 MiB LZ4 bundle archive through the reader in 32 KiB pieces, against
// raw LZ4 decoding of its blocks into one buffer and one CRC-32 over it. A 16 MiB LZ4 bundle
// streamed in 64 KiB chunks into "mem:/" through the load operation's converter, against the
// same chunks appended to a "mem:/" file.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Resources/AssetBundles/AssetBundle.h"
#include "Runtime/Resources/AssetBundles/AssetBundleLoadFromStreamOperation.h"
#include "Runtime/Resources/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/Resources/PreloadManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
constexpr int kEntries = 2000;
constexpr int kProbes = 512;

struct BundleContainer
{
    AssetBundle* bundle = nullptr;
    std::multimap<std::string, int> reference;
    std::vector<std::string> probes; ///< file names as a script asks for them, no extension

    BundleContainer()
    {
        RegisterClass_AssetBundle();
        Object::BuildDerivationTable();
        bundle = static_cast<AssetBundle*>(
            Object::Produce(ClassID(AssetBundle), 0, kMemBaseObject, kCreateObjectDefault));
        const char* folders[] = {"assets/models/", "assets/textures/", "assets/prefabs/level/",
                                 "assets/audio/"};
        const char* extensions[] = {".prefab", ".png", ".mat", ".wav"};
        for (int i = 0; i < kEntries; ++i)
        {
            const std::string key =
                std::string(folders[i % 4]) + "item_" + std::to_string(i * 7919 % 10007) + extensions[i % 4];
            AssetInfo info;
            info.asset.SetInstanceID(2 * i + 2);
            bundle->AddEntry(key.c_str(), info);
            reference.emplace(key, 2 * i + 2);
        }
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pick(0, kEntries - 1);
        for (int i = 0; i < kProbes; ++i)
            probes.push_back("Item_" + std::to_string(pick(random) * 7919 % 10007));
    }
};

BundleContainer& GetContainer()
{
    static BundleContainer s_Container;
    return s_Container;
}

void Report(benchmark::State& state, uint64_t checksum)
{
    state.counters["checksum"] = double(checksum % 1000003u);
    state.SetItemsProcessed(int64_t(state.iterations()) * kProbes);
}

void BM_AssetBundleLoadAssetByName(benchmark::State& state)
{
    BundleContainer& c = GetContainer();
    uint64_t checksum = 0;
    for (auto _ : state)
    {
        checksum = 0;
        for (const std::string& name : c.probes)
        {
            const AssetBundle::Range range = c.bundle->GetPathRange(name.c_str());
            checksum += range.first == range.second ? 0 : uint64_t(range.first->second.asset.GetInstanceID());
        }
    }
    Report(state, checksum);
}

void BM_AssetBundleLoadAssetByName_Reference(benchmark::State& state)
{
    BundleContainer& c = GetContainer();
    uint64_t checksum = 0;
    for (auto _ : state)
    {
        checksum = 0;
        for (const std::string& probe : c.probes)
        {
            std::string name = probe;
            for (char& ch : name)
                ch = ch == '\\' ? '/' : ToLowerAscii(ch);
            std::string key = name;
            for (const auto& entry : c.reference)
            {
                std::string_view path(entry.first);
                path = path.substr(path.rfind('/') + 1);
                path = path.substr(0, path.rfind('.'));
                if (path == name)
                {
                    key = entry.first;
                    break;
                }
            }
            auto range = c.reference.equal_range(key);
            checksum += range.first == range.second ? 0 : uint64_t(range.first->second);
        }
    }
    Report(state, checksum);
}
} // namespace

// target: <= 1.2x
BENCHMARK(BM_AssetBundleLoadAssetByName);
// reference: the same lower-casing and a std::multimap walk comparing file names, hand-written
BENCHMARK(BM_AssetBundleLoadAssetByName_Reference);

// ---- the CRC check of a bundle's archive ----

namespace
{
constexpr size_t kArchiveBytes = 16 * 1024 * 1024;

/// Compressible bytes of a bundle's size that still vary with the seed.
std::vector<uint8_t> PatternedBundleData(uint32_t seed)
{
    std::vector<uint8_t> data(kArchiveBytes);
    uint32_t x = seed;
    for (size_t i = 0; i < data.size(); ++i)
    {
        if (i % 16 == 0)
            x = x * 1664525u + 1013904223u;
        data[i] = uint8_t("prefabs, meshes and materials "[(i + (x >> 28)) % 30]);
    }
    return data;
}

struct CRCArchive
{
    std::string path;
    std::vector<uint8_t> file;
    std::vector<ArchiveBlockInfo> blocks;
    uint64_t dataOffset = 0;
    uint32_t crc = 0;
    AssetBundleLoadFromAsyncOperation* operation = nullptr;

    CRCArchive()
    {
        if (!FileSystemExists())
            CreateFileSystem();
        char folder[] = "/tmp/orvex_crc_XXXXXX";
        path = std::string(mkdtemp(folder)) + "/bundle.archive";
        const std::vector<uint8_t> data = PatternedBundleData(99);
        ArchiveStorageWriter writer;
        writer.Begin(path.c_str(), false, false);
        writer.BeginBlock(kCompressionLz4, 5, 128 * 1024);
        writer.Write(data.data(), data.size());
        writer.AddNode("CAB-crc", 4, 0, data.size());
        writer.Finalize(&crc);
        std::ifstream in(path, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        {
            ArchiveStorageReader reader; // closed before the operation opens the file
            reader.Open(path.c_str());
            blocks.assign(reader.GetBlocksInfo().blocks.begin(), reader.GetBlocksInfo().blocks.end());
            dataOffset = GetDataOffset(reader.GetHeader());
        }
        // Opened once without a CRC: each timed pass then runs the check alone. The operation
        // waits in the preload queue, never integrated, for the whole program.
        operation = new AssetBundleLoadFromAsyncOperation(path.c_str());
        operation->OpenArchive(path.c_str(), false);
        operation->SetExpectedCRC(crc);
        if (!operation->HoldsArchive() || !operation->VerifyCRC())
            std::fprintf(stderr, "the archive did not open: %s\n", operation->GetErrorString().c_str());
    }
};

CRCArchive& GetCRCArchive()
{
    static CRCArchive s_Archive;
    return s_Archive;
}

void BM_AssetBundleVerifyCRC(benchmark::State& state)
{
    CRCArchive& a = GetCRCArchive();
    bool ok = true;
    for (auto _ : state)
        ok = a.operation->VerifyCRC() && ok;
    state.counters["crc"] = double(a.crc % 1000003u) * (ok ? 1 : -1);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kArchiveBytes));
}

void BM_AssetBundleVerifyCRC_Reference(benchmark::State& state)
{
    CRCArchive& a = GetCRCArchive();
    std::vector<uint8_t> whole(kArchiveBytes);
    uint32_t crc = 0;
    for (auto _ : state)
    {
        uint64_t in = a.dataOffset, out = 0;
        for (const ArchiveBlockInfo& block : a.blocks)
        {
            LZ4_decompress_safe(reinterpret_cast<const char*>(a.file.data() + in),
                                reinterpret_cast<char*>(whole.data() + out), int(block.compressedSize),
                                int(block.uncompressedSize));
            in += block.compressedSize;
            out += block.uncompressedSize;
        }
        crc = CRC32End(UpdateCRC32(CRC32Begin(), whole.data(), whole.size()));
    }
    state.counters["crc"] = double(crc % 1000003u) * (crc == a.crc ? 1 : -1);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kArchiveBytes));
}
} // namespace

// target: <= 1.15x
BENCHMARK(BM_AssetBundleVerifyCRC)->Unit(benchmark::kMillisecond);
// reference: raw LZ4_decompress_safe of the same blocks into one buffer, then UpdateCRC32 over it
BENCHMARK(BM_AssetBundleVerifyCRC_Reference)->Unit(benchmark::kMillisecond);

// ---- a streamed bundle written into "mem:/" as it arrives ----

namespace
{
constexpr size_t kStreamChunk = 64 * 1024;

struct StreamedArchive
{
    std::vector<uint8_t> file;

    StreamedArchive()
    {
        if (!FileSystemExists())
            CreateFileSystem();
        if (!GetPersistentManagerPtr())
        {
            CreateAsyncReadManager();
            CreatePathNamePersistentManager(0, 2);
        }
        char folder[] = "/tmp/orvex_stream_XXXXXX";
        const std::string path = std::string(mkdtemp(folder)) + "/bundle.archive";
        const std::vector<uint8_t> data = PatternedBundleData(7);
        // LZ4 blocks of 128 KiB with the directory after the header, as a download has it:
        // the stream is copied unchanged.
        ArchiveStorageWriter writer;
        writer.Begin(path.c_str(), true, false);
        writer.BeginBlock(kCompressionLz4, 5, 128 * 1024);
        writer.Write(data.data(), data.size());
        writer.AddNode("CAB-stream", 4, 0, data.size());
        uint32_t crc = 0;
        writer.Finalize(&crc);
        std::ifstream in(path, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::remove(path.c_str());
    }
};

StreamedArchive& GetStreamedArchive()
{
    static StreamedArchive s_Archive;
    return s_Archive;
}

void BM_StreamedBundleCopy(benchmark::State& state)
{
    StreamedArchive& a = GetStreamedArchive();
    bool ok = true;
    for (auto _ : state)
    {
        auto* operation = new AssetBundleLoadFromStreamAsyncOperation("bench.bundle");
        operation->SetConvertInBackground(true);
        for (size_t at = 0; at < a.file.size(); at += kStreamChunk)
            ok = operation->FeedData(a.file.data() + at, std::min(kStreamChunk, a.file.size() - at)) && ok;
        ok = operation->FinishData() && ok;
        state.PauseTiming();
        // The opened archive joins the preload queue: integrated (and its folder freed) untimed.
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        operation->Release();
        operation->Release();
        state.ResumeTiming();
    }
    state.counters["ok"] = ok ? 1 : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.file.size()));
}

void BM_StreamedBundleCopy_Reference(benchmark::State& state)
{
    StreamedArchive& a = GetStreamedArchive();
    bool ok = true;
    for (auto _ : state)
    {
        GetFileSystem().AcquireMemoryFileSystem();
        CreateDirectory("mem:/reference");
        File file;
        ok = file.Open("mem:/reference/__data", kFileOpenWrite, 0) && ok;
        for (size_t at = 0; at < a.file.size(); at += kStreamChunk)
            ok = file.Write(a.file.data() + at, std::min(kStreamChunk, a.file.size() - at)) && ok;
        file.Close();
        DeleteFileOrDirectory("mem:/reference");
        GetFileSystem().ReleaseMemoryFileSystem();
    }
    state.counters["ok"] = ok ? 1 : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.file.size()));
}
} // namespace

// target: <= 1.3x
BENCHMARK(BM_StreamedBundleCopy)->Unit(benchmark::kMillisecond);
// reference: the same 64 KiB chunks appended to a "mem:/" file with the file system's plain write
BENCHMARK(BM_StreamedBundleCopy_Reference)->Unit(benchmark::kMillisecond);

// Asset lookups by file name in a bundle's container of 2,000 entries: the bundle's own path
// lookup against a plain std::multimap walk with the same lower-casing and file-name test.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Resources/AssetBundles/AssetBundle.h"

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
        const char* folders[] = {"assets/models/", "assets/textures/", "assets/prefabs/level/", "assets/audio/"};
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

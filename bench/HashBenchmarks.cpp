// Engine hashes beside xxHash over the same bytes (64 B and 4 KiB inputs). Each run's label
// carries the last hash value, so a faster build is also checked to be a correct one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>
#include <xxhash.h>

#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Hash/MurmurHash2.h"

namespace
{
std::vector<uint8_t> MakeInput(size_t size)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = 0x9E3779B9u;
    for (uint8_t& b : bytes)
    {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

// Hashes the run's input once per iteration; the label carries the last value.
template <typename Hash>
void RunHash(benchmark::State& state, Hash hash)
{
    std::vector<uint8_t> input = MakeInput(size_t(state.range(0)));
    uint64_t h = 0;
    for (auto _ : state)
    {
        // Kept through a const value: the read-write form of DoNotOptimize may hand back a
        // clobbered value under g++ -O1 and above, and the label would print 0.
        const uint64_t value = hash(input.data(), input.size());
        benchmark::DoNotOptimize(value);
        h = value;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    char label[32];
    std::snprintf(label, sizeof(label), "hash=%016llx", static_cast<unsigned long long>(h));
    state.SetLabel(label);
}
} // namespace

static void BM_Hash_MurmurHash2(benchmark::State& state)
{
    RunHash(state, [](const uint8_t* data, size_t size) -> uint64_t { return MurmurHash2(data, size, 0); });
}
BENCHMARK(BM_Hash_MurmurHash2)->Arg(64)->Arg(4096);

static void BM_Hash_MurmurHash2_Reference(benchmark::State& state)
{
    RunHash(state, [](const uint8_t* data, size_t size) -> uint64_t { return XXH32(data, size, 0); });
}
// reference: XXH32 over the same bytes
BENCHMARK(BM_Hash_MurmurHash2_Reference)->Arg(64)->Arg(4096);

static void BM_Hash_CRC32(benchmark::State& state)
{
    RunHash(state,
            [](const uint8_t* data, size_t size) -> uint64_t { return CRC32End(UpdateCRC32(CRC32Begin(), data, size)); });
}
BENCHMARK(BM_Hash_CRC32)->Arg(64)->Arg(4096);

static void BM_Hash_CRC32_Reference(benchmark::State& state)
{
    RunHash(state, [](const uint8_t* data, size_t size) -> uint64_t { return XXH64(data, size, 0); });
}
// reference: XXH64 over the same bytes
BENCHMARK(BM_Hash_CRC32_Reference)->Arg(64)->Arg(4096);

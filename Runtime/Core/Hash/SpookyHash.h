#pragma once
// SpookyHash V2: a 128-bit non-cryptographic hash of 64-bit words. Inputs under 192 bytes
// take the short form; longer ones go through 96-byte blocks.
#include <cstddef>
#include <cstdint>

class SpookyHash
{
public:
    /// seed1 and seed2 go in as the seeds and come out as the two halves of the hash.
    static void Hash128(const void* data, size_t length, uint64_t* seed1, uint64_t* seed2);
    static void Short(const void* data, size_t length, uint64_t* seed1, uint64_t* seed2);
    static uint64_t Hash64(const void* data, size_t length, uint64_t seed);
    static uint32_t Hash32(const void* data, size_t length, uint32_t seed);

    static constexpr size_t kNumVars = 12;
    static constexpr size_t kBlockSize = kNumVars * 8; // 96
    static constexpr size_t kBufferSize = 2 * kBlockSize; // 192
    static constexpr uint64_t kConst = 0xdeadbeefdeadbeefULL;
};

#pragma once
#include <cstddef>
#include <cstdint>

/// 32-bit MurmurHash2A (multiplier 0x5bd1e995, shift 24): words, tail and length are each
/// mixed in, then the final avalanche. Words are read little-endian at any alignment.
uint32_t MurmurHash2(const void* data, size_t length, uint32_t seed);

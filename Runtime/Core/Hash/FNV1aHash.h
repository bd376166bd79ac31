#pragma once
#include <cstdint>

/// FNV-1a over the bytes of a C string, followed by an extra avalanche mix.
uint32_t ComputeFNV1aHash(const char* text);

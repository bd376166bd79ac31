#pragma once
// A 128-bit hash value: two 64-bit halves, zero by default.
#include <cstdint>

struct Hash128
{
    uint64_t u64[2] = {0, 0};

    bool operator==(const Hash128& o) const { return u64[0] == o.u64[0] && u64[1] == o.u64[1]; }
    bool operator!=(const Hash128& o) const { return !(*this == o); }
};
static_assert(sizeof(Hash128) == 16, "Hash128 is stored as 16 bytes");

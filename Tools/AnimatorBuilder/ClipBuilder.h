#pragma once
// Writes the key stream of streamed clip curves, for the clip baker, the tests, the fuzz
// seeds and the benchmarks.
#include <cstdint>
#include <vector>

namespace animatorbuilder
{
/// One cubic segment of a streamed curve from its time on: ((k1·d + k2)·d + k3)·d + k4.
struct StreamedKey
{
    uint32_t curve = 0;
    float time = 0;
    float coefficients[4] = {0, 0, 0, 0};
};

/// The stream of the keys: one frame per distinct time in ascending order (keys of one time
/// in the order given), then a closing frame at +inf without keys.
std::vector<uint32_t> WriteStreamedClipData(const std::vector<StreamedKey>& keys);
} // namespace animatorbuilder

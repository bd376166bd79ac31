// Writes the seed corpus of fuzz/streamed_clip_fuzzer: the curve count, then the key stream
// of a few clips written by the clip builder.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Tools/AnimatorBuilder/ClipBuilder.h"

using animatorbuilder::StreamedKey;

namespace
{
bool WriteSeed(const std::string& path, uint32_t curves, const std::vector<StreamedKey>& keys)
{
    std::vector<uint32_t> words = animatorbuilder::WriteStreamedClipData(keys);
    words.insert(words.begin(), curves);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(words.data(), 4, words.size(), file) == words.size();
    return std::fclose(file) == 0 && ok;
}

/// Every curve keyed at each frame of a clip of the given length: cubic segments of a sine.
std::vector<StreamedKey> SineKeys(uint32_t curves, uint32_t frames, float step)
{
    std::vector<StreamedKey> keys;
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < curves; ++c)
        {
            StreamedKey key;
            key.curve = c;
            key.time = float(f) * step;
            const float phase = key.time + 0.3f * float(c);
            key.coefficients[0] = -0.1f;
            key.coefficients[1] = 0.2f;
            key.coefficients[2] = std::cos(phase);
            key.coefficients[3] = std::sin(phase);
            keys.push_back(key);
        }
    return keys;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<StreamedKey> sparse = SineKeys(3, 4, 2.5f);
    sparse.erase(sparse.begin() + 4); // curve 1 misses its second key
    const bool ok = WriteSeed(folder + "/five_curves", 5, SineKeys(5, 20, 0.5f)) &&
                    WriteSeed(folder + "/sparse", 3, sparse) && WriteSeed(folder + "/one_key", 1, SineKeys(1, 1, 1));
    return ok ? 0 : 1;
}

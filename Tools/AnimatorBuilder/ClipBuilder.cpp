#include "Tools/AnimatorBuilder/ClipBuilder.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace animatorbuilder
{
namespace
{
uint32_t Word(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}
} // namespace

std::vector<uint32_t> WriteStreamedClipData(const std::vector<StreamedKey>& keys)
{
    std::vector<StreamedKey> sorted = keys;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const StreamedKey& a, const StreamedKey& b) { return a.time < b.time; });
    std::vector<uint32_t> words;
    for (size_t i = 0; i < sorted.size();)
    {
        size_t end = i;
        while (end < sorted.size() && sorted[end].time == sorted[i].time)
            ++end;
        words.push_back(Word(sorted[i].time));
        words.push_back(uint32_t(end - i));
        for (; i < end; ++i)
        {
            words.push_back(sorted[i].curve);
            for (float k : sorted[i].coefficients)
                words.push_back(Word(k));
        }
    }
    words.push_back(Word(std::numeric_limits<float>::infinity()));
    words.push_back(0);
    return words;
}
} // namespace animatorbuilder

/*
 * Turns memory labels into their printable names, using a table built from the shared label list
 * and checked for order at compile time.
 */
#include "Runtime/Core/Memory/MemoryLabels.h"

namespace
{
const char* const kLabelNames[kMemLabelCount] = {
#define DO_LABEL(name, value, text) text,
#include "Runtime/Core/Memory/MemoryLabels.def"
#undef DO_LABEL
};

constexpr int CountLabels()
{
    int n = 0;
// A gap or swap sets n to -1000, which later labels cannot match.
#define DO_LABEL(name, value, text) n = (value == n) ? n + 1 : -1000;
#include "Runtime/Core/Memory/MemoryLabels.def"
#undef DO_LABEL
    return n;
}
static_assert(CountLabels() == kMemLabelCount, "labels must be listed densely in value order");
} // namespace

const char* GetMemoryLabelName(int32_t label)
{
    if (label >= 0 && label < kMemLabelCount)
        return kLabelNames[label];
    return "Custom";
}

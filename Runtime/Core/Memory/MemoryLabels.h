#pragma once
// Memory labels: the small integer passed with every allocation that names its owner.
#include <cstdint>

enum MemLabelIdentifier : int32_t
{
#define DO_LABEL(name, value, text) kMem##name = value,
#include "Runtime/Core/Memory/MemoryLabels.def"
#undef DO_LABEL
    kMemLabelCount = 121, ///< labels from here up select custom allocator slots
    kMemFirstCustomLabel = kMemLabelCount,
};

/// Labels 0..3 are the temporary labels.
inline constexpr bool IsTempLabel(int32_t label) { return label >= 0 && label <= kMemTempOverflow; }

/// The name used in the out-of-memory report ("Custom" above 120).
const char* GetMemoryLabelName(int32_t label);

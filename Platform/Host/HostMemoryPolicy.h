#pragma once
// The process's heap policy on Linux. Mesa's software rasteriser frees and re-allocates a
// large block on every draw, and mesh cooking does the same per mesh; with glibc's defaults
// each free hands the pages back to the kernel and the next allocation faults them in
// again. The player keeps freed memory in its heap instead; the benchmark programs start
// the same way so that they measure the player's configuration.
#include <cstddef>

struct HostMemoryPolicy
{
    size_t trimThreshold; ///< free memory kept at the top of the heap before it is returned
    size_t topPad;        ///< extra memory taken from the kernel on every heap growth
    size_t mmapThreshold; ///< blocks from this size up get their own mapping
};

/// The settings ApplyHostMemoryPolicy gives glibc's allocator.
constexpr HostMemoryPolicy kHostMemoryPolicy{size_t(256) << 20, size_t(16) << 20, size_t(32) << 20};

/// Gives the allocator kHostMemoryPolicy, before anything allocates much; later calls do
/// nothing. Returns whether the allocator took every setting (a sanitizer's allocator has
/// none of them and keeps its own).
bool ApplyHostMemoryPolicy();

/// Whether ApplyHostMemoryPolicy has run in this process.
bool IsHostMemoryPolicyApplied();

#include "Platform/Host/HostMemoryPolicy.h"

#include <malloc.h>

#include <atomic>
#include <climits>
#include <mutex>

namespace
{
std::once_flag s_PolicyOnce;
std::atomic<bool> s_PolicyApplied{false};
bool s_PolicyTaken = false;

int AsMalloptValue(size_t value)
{
    return value > size_t(INT_MAX) ? INT_MAX : int(value);
}
} // namespace

bool ApplyHostMemoryPolicy()
{
    std::call_once(s_PolicyOnce, [] {
        // Any one of these switches off glibc's sliding mmap threshold, which would leave
        // blocks from 128 KiB up mapped and unmapped on every allocation: all three are set.
        const bool trim = mallopt(M_TRIM_THRESHOLD, AsMalloptValue(kHostMemoryPolicy.trimThreshold)) == 1;
        const bool pad = mallopt(M_TOP_PAD, AsMalloptValue(kHostMemoryPolicy.topPad)) == 1;
        const bool mmap = mallopt(M_MMAP_THRESHOLD, AsMalloptValue(kHostMemoryPolicy.mmapThreshold)) == 1;
        s_PolicyTaken = trim && pad && mmap;
        s_PolicyApplied.store(true, std::memory_order_release);
    });
    return s_PolicyTaken;
}

bool IsHostMemoryPolicyApplied()
{
    return s_PolicyApplied.load(std::memory_order_acquire);
}

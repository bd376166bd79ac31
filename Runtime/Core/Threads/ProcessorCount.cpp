#include "Runtime/Core/Threads/ProcessorCount.h"

#include <sched.h>
#include <unistd.h>

namespace
{
int QueryCpuCount()
{
    // The affinity mask reflects container and taskset limits, which the online count does not.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
    {
        int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}
} // namespace

int GetCpuCount()
{
    static const int s_Count = QueryCpuCount();
    return s_Count;
}

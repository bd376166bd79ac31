// Linked into every benchmark program: the process starts under the player's heap policy,
// ahead of the benchmarks' own static set-up, so the engine side and its reference both run
// in the player's configuration.
#include "Platform/Host/HostMemoryPolicy.h"

namespace
{
__attribute__((constructor(101))) void StartLikeThePlayer()
{
    ApplyHostMemoryPolicy();
}
} // namespace

#include "Runtime/Core/Startup/RuntimeHooks.h"

namespace
{
// Constant-initialised: zero before any module's static constructor can register.
constinit RuntimeHooks g_RuntimeHooks;
}

RuntimeHooks& GetRuntimeHooks()
{
    return g_RuntimeHooks;
}

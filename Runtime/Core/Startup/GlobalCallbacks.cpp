#include "Runtime/Core/Startup/GlobalCallbacks.h"

#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Startup/StaticContainerHolder.h"

namespace
{
constinit StaticContainerHolder<GlobalCallbacks> s_GlobalCallbacks(kMemManager, 16);
constinit ModuleRegistrationFunction s_ModuleRegistration = nullptr;

[[maybe_unused]] const bool s_Registered =
    (s_GlobalCallbacks.Register("", "", kStaticContainerCreateOnFirstUse, 0), true);
} // namespace

GlobalCallbacks& GetGlobalCallbacks()
{
    return *s_GlobalCallbacks.GetOrCreate();
}

void SetModuleRegistrationFunction(ModuleRegistrationFunction function)
{
    s_ModuleRegistration = function;
}

void GlobalCallbacks::EnsureInitialized()
{
    if (initialized)
        return;
    // Set up front: a hook that reaches EnsureInitialized again must not register the
    // modules a second time.
    initialized = true;
    if (s_ModuleRegistration)
        s_ModuleRegistration();
    ExecuteInitCallbacks();
    initializeOnce.Invoke();
}

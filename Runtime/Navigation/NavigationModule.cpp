// The navigation module's start-up entry. Everything it needs is made on demand by the
// NavMeshSettings class start-up and the NavMeshManager, so its three hooks do nothing; they
// are registered all the same, so the lists keep one entry per module.
#include "Runtime/Core/Startup/GlobalCallbacks.h"

namespace
{
void NavigationModuleHook()
{
}
} // namespace

void RegisterModule_Navigation()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleInitializeGraphics.Register(&NavigationModuleHook);
    callbacks.moduleInitialize.Register(&NavigationModuleHook);
    callbacks.moduleCleanup.Register(&NavigationModuleHook);
}

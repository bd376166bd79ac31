#pragma once
// The module hook lists: each engine module's registration adds its start-up, graphics
// start-up and clean-up hooks here. Created on first use by GetGlobalCallbacks.
#include "Runtime/Core/Startup/CallbackArray.h"

struct GlobalCallbacks
{
    CallbackArray<void()> moduleInitialize;         ///< run by engine initialisation without graphics
    CallbackArray<void()> moduleInitializeGraphics; ///< run by nothing in this system
    CallbackArray<void()> moduleCleanup;            ///< run by engine clean-up
    CallbackArray<void()> initializeOnce;           ///< run once by EnsureInitialized
    bool initialized = false;

    /// Once per record: runs the module registration list, the registry's init pass, then
    /// the initializeOnce list, and sets the flag.
    void EnsureInitialized();
};

GlobalCallbacks& GetGlobalCallbacks();

/// The generated module list installs its registration function here; without one,
/// EnsureInitialized registers no modules.
typedef void (*ModuleRegistrationFunction)();
void SetModuleRegistrationFunction(ModuleRegistrationFunction function);

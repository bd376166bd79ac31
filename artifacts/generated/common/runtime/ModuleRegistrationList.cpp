// Module list. Format: one `void RegisterModule_<Module>();` declaration and one call per
// module, in start-up order; each call adds the module's start-up, second and clean-up
// hooks to GlobalCallbacks.
#include "artifacts/generated/common/runtime/RegistrationLists.h"

void RegisterModule_Loading();

void RunModuleRegistrationList()
{
    RegisterModule_Loading();
}

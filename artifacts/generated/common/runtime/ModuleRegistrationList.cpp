// Module list. Format: one `void RegisterModule_<Module>();` declaration and one call per
// module, in start-up order; each call adds the module's start-up, second and clean-up
// hooks to GlobalCallbacks. No engine module has landed yet, so the list is empty.
#include "artifacts/generated/common/runtime/RegistrationLists.h"

void RunModuleRegistrationList() {}

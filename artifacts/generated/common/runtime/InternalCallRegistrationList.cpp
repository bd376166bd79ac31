// Internal-call list. Format: per managed class a group of registrars, each
//   static void Register_<Namespace>_<Class>_<Method>()
//   { RegisterInternalCall("<Namespace>.<Class>::<Method>", (const void*)&<native function>); }
// followed by one call per registrar in the list function, group by group. RegisterInternalCall
// is declared in Runtime/Mono/InternalCalls.h. No internal call has landed yet, so the list
// is empty.
#include "Runtime/Mono/InternalCalls.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

void RunInternalCallRegistrationList() {}

#pragma once
// The three registration lists: everything the engine contains registers itself from here;
// nothing is discovered. Each list holds one line per real class, module or internal call,
// and grows as the subsystems that own them land.

/// One RegisterClassCallbacks line per class; run by engine initialisation before
/// RegisterAllClasses.
void RunClassRegistrationList();

/// One RegisterModule_<Module> call per module, in start-up order; installed with
/// SetModuleRegistrationFunction so that GlobalCallbacks::EnsureInitialized runs it once.
void RunModuleRegistrationList();

/// One registrar per internal call, grouped by managed class; run once by the scripting
/// runtime's initialisation before any managed code runs.
void RunInternalCallRegistrationList();

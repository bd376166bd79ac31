#pragma once
// The managed runtime's start at process launch and its end at quit.
//
//   if (!InitializeScriptingRuntime(managedDir, managedDir, 1, args, assemblies, count))
//       return ReportScriptingRuntimeFailure(); // prints "Quarn intialization failed", 1
//   ... engine runs ...
//   CleanupScriptingRuntime(); // after the engine's clean-up
#include <cstddef>

#include "Platform/Quarn/QuarnMetadata.h"

/// Registers every internal call, hands the runtime its exception policy (0), command line,
/// configuration and data directories (the data directory holds "global-metadata.dat"),
/// then starts it with the domain "Quarn Root Domain", running each assembly's registration
/// (the engine API assembly first). The internal calls and the registrations run once per
/// process, so a failed start may be retried. False when the runtime cannot run.
bool InitializeScriptingRuntime(const char* configDir, const char* dataDir, int argc, const char* const* argv,
                                const QuarnAssemblyRegistration* assemblies = nullptr, size_t assemblyCount = 0);

/// The player's exit path after a failed start: prints "Quarn intialization failed" on the
/// console and answers the process exit code, 1.
int ReportScriptingRuntimeFailure();

/// Removes the log's stack-trace hook and shuts the runtime down.
void CleanupScriptingRuntime();

#pragma once
// The process entry of the shell, shared by the player program and the end-to-end test:
// broken-pipe signals ignored (before any output), the heap policy, the version flags and
// log sink, the engine's command line and start-up registrations, then the host
// application with the controller.
#include <cstddef>

#include "Platform/Quarn/QuarnMetadata.h"

class OrvexAppController;

/// Runs the application on the calling thread; returns its exit code (1 when the host
/// cannot set the bundle, sandbox, device profile or script up).
int OrvexProcessMain(int argc, char** argv, OrvexAppController& controller, const QuarnAssemblyRegistration* assemblies,
                     size_t assemblyCount);

/// The engine's start-up registrations (file handlers, class and module lists, script
/// assemblies, scripting clean-up); also for programs that start the engine without the
/// host application, as the scene-load fuzz target does.
void OrvexRegisterModules(const QuarnAssemblyRegistration* assemblies, size_t count);

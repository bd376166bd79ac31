#pragma once
// The engine API assembly: every managed class of the engine's script-facing API.
#include "Platform/Quarn/QuarnApi.h"

inline constexpr const char kOrvexEngineAssemblyName[] = "OrvexEngine.dll";

/// Declares the assembly and its classes; after quarn_init, once (later calls do nothing).
void RegisterOrvexEngineAssembly();
/// The assembly's image; null before RegisterOrvexEngineAssembly.
QuarnImage* GetOrvexEngineImage();

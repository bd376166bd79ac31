#pragma once
// The UI toolkit assembly: the event records and receivers, the toolkit's pools and
// collections, its components. Stands on the engine API assembly.
#include "Platform/Quarn/QuarnApi.h"

inline constexpr const char kOrvexEngineUIAssemblyName[] = "OrvexEngine.UI.dll";

/// Declares the engine API assembly when it is not yet, then this one and its classes;
/// after quarn_init, once (later calls do nothing).
void RegisterOrvexEngineUIAssembly();
/// The assembly's image; null before RegisterOrvexEngineUIAssembly.
QuarnImage* GetOrvexEngineUIImage();

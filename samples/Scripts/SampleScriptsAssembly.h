#pragma once
// The sample game's script assembly.
#include "Platform/Quarn/QuarnApi.h"

inline constexpr const char kSampleScriptsAssemblyName[] = "SampleScripts.dll";

/// Declares the assembly and its script classes; after the engine API assembly, once.
void RegisterSampleScriptsAssembly();
/// The assembly's image; null before RegisterSampleScriptsAssembly.
QuarnImage* GetSampleScriptsImage();

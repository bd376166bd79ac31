#pragma once
// The game's scripts: the construction sandbox's build records and, as they come, its parts,
// editor and world.
#include "Platform/Quarn/QuarnApi.h"

inline constexpr const char kGameAssemblyName[] = "Game.dll";

/// Declares the assembly and its classes; after quarn_init, once (later calls do nothing).
void RegisterGameAssembly();
/// The assembly's image; null before RegisterGameAssembly.
QuarnImage* GetGameImage();

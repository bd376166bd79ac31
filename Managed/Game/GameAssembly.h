#pragma once
// The game's script assembly: the construction sandbox's build records, parts, editor and
// world scripts. Stands on the engine API assembly and the UI toolkit.
#include "Platform/Quarn/QuarnApi.h"

inline constexpr const char kGameAssemblyName[] = "Game.dll";

/// Declares the engine API assembly when it is not yet, then this one and its classes;
/// after quarn_init, once (later calls do nothing).
void RegisterGameAssembly();
/// The assembly's image; null before RegisterGameAssembly.
QuarnImage* GetGameImage();

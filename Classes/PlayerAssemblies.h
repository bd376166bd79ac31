#pragma once
// The script assemblies the player declares at start, in its order. The metadata tool writes
// "global-metadata.dat" from this same list and the content tool reads scripts' fields through
// it, so the file the player checks at start always matches what it declares.
#include <cstddef>

#include "Managed/Game/GameAssembly.h"
#include "Managed/OrvexEngine.UI/OrvexEngineUIAssembly.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnMetadata.h"
#include "samples/Scripts/SampleScriptsAssembly.h"

inline const QuarnAssemblyRegistration kPlayerAssemblies[] = {&RegisterOrvexEngineAssembly, &RegisterOrvexEngineUIAssembly,
                                                              &RegisterGameAssembly, &RegisterSampleScriptsAssembly};
inline constexpr size_t kPlayerAssemblyCount = sizeof(kPlayerAssemblies) / sizeof(kPlayerAssemblies[0]);

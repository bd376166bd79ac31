/*
 * Declares an attribute type that adds no data of its own, and the function that registers it.
 */
#pragma once
// OrvexEngine.AssemblyIsEditorAssembly
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct AssemblyIsEditorAssembly : QuarnAttribute
{
};

void DeclareAssemblyIsEditorAssembly(QuarnImage* image);
} // namespace OrvexEngine

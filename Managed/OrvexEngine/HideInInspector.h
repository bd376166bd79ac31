/*
 * Defines an attribute type that carries no data, and declares its registration function.
 */
#pragma once
// OrvexEngine.HideInInspector
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct HideInInspector : QuarnAttribute
{
};

void DeclareHideInInspector(QuarnImage* image);
} // namespace OrvexEngine

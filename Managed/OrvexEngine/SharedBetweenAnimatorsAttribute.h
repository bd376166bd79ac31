/*
 * Declares an attribute type with no data beyond its QuarnAttribute base, and the function that
 * registers it.
 */
#pragma once
// OrvexEngine.SharedBetweenAnimatorsAttribute
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct SharedBetweenAnimatorsAttribute : QuarnAttribute
{
};

void DeclareSharedBetweenAnimatorsAttribute(QuarnImage* image);
} // namespace OrvexEngine

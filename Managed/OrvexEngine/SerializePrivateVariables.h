/*
 * Declares an attribute type whose presence is its only information, together with its
 * registration function.
 */
#pragma once
// OrvexEngine.SerializePrivateVariables
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct SerializePrivateVariables : QuarnAttribute
{
};

void DeclareSerializePrivateVariables(QuarnImage* image);
} // namespace OrvexEngine

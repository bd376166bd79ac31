/*
 * Declares an attribute type that adds no data to its base.
 */
#pragma once
// OrvexEngine.RPC
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct RPC : QuarnAttribute
{
};

void DeclareRPC(QuarnImage* image);
} // namespace OrvexEngine

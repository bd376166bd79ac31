/*
 * Declares a yield instruction that adds no data, so its type alone sets it apart.
 */
#pragma once
// OrvexEngine.WaitForFixedUpdate
#include <cstdint>

#include "Managed/OrvexEngine/YieldInstruction.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct WaitForFixedUpdate : YieldInstruction
{
};

void DeclareWaitForFixedUpdate(QuarnImage* image);
} // namespace OrvexEngine

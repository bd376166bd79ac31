/*
 * Declares a yield instruction that adds no data, so its type alone sets it apart.
 */
#pragma once
// OrvexEngine.WaitForEndOfFrame
#include <cstdint>

#include "Managed/OrvexEngine/YieldInstruction.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct WaitForEndOfFrame : YieldInstruction
{
};

void DeclareWaitForEndOfFrame(QuarnImage* image);
} // namespace OrvexEngine

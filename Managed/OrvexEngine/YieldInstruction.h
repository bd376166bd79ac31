#pragma once
// OrvexEngine.YieldInstruction: base of the objects a coroutine may yield.
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct YieldInstruction : QuarnObject
{
};

void DeclareYieldInstruction(QuarnImage* image);
} // namespace OrvexEngine

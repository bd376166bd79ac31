#pragma once
// OrvexEngine.StackTraceUtility: stack-trace text for the log.
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct StackTraceUtility : QuarnObject
{
};

void DeclareStackTraceUtility(QuarnImage* image);
} // namespace OrvexEngine

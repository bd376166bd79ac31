#pragma once
// OrvexEngine.Display
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Display : QuarnObject
{
    QuarnIntPtr nativeDisplay;
};

void DeclareDisplay(QuarnImage* image);
} // namespace OrvexEngine

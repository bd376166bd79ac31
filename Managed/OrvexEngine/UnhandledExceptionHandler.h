#pragma once
// OrvexEngine.UnhandledExceptionHandler
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct UnhandledExceptionHandler : QuarnObject
{
};

void DeclareUnhandledExceptionHandler(QuarnImage* image);
} // namespace OrvexEngine

#pragma once
// OrvexEngine.OrvexException: the engine's exception class.
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct OrvexException : QuarnException
{
};

void DeclareOrvexException(QuarnImage* image);
} // namespace OrvexEngine

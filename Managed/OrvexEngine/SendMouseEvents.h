#pragma once
// OrvexEngine.SendMouseEvents
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct SendMouseEvents : QuarnObject
{
};

void DeclareSendMouseEvents(QuarnImage* image);
} // namespace OrvexEngine

#pragma once
// OrvexEngine.Application
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Application : QuarnObject
{
};

void DeclareApplication(QuarnImage* image);
} // namespace OrvexEngine

#pragma once
// OrvexEngine.Component
#include <cstdint>

#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Component : Object
{
};

void DeclareComponent(QuarnImage* image);
} // namespace OrvexEngine

#pragma once
// OrvexEngine.Behaviour
#include <cstdint>

#include "Managed/OrvexEngine/Component.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Behaviour : Component
{
};

void DeclareBehaviour(QuarnImage* image);
} // namespace OrvexEngine

#pragma once
// OrvexEngine.GameObject
#include <cstdint>

#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct GameObject : Object
{
};

void DeclareGameObject(QuarnImage* image);
} // namespace OrvexEngine

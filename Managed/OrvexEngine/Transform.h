#pragma once
// OrvexEngine.Transform
#include <cstdint>

#include "Managed/OrvexEngine/Component.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Transform : Component
{
};

void DeclareTransform(QuarnImage* image);
} // namespace OrvexEngine

#pragma once
// OrvexEngine.Camera
#include <cstdint>

#include "Managed/OrvexEngine/Behaviour.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Camera : Behaviour
{
};

void DeclareCamera(QuarnImage* image);
} // namespace OrvexEngine

#pragma once
// OrvexEngine.FlareLayer: the camera component that makes its camera draw lens flares; no
// members of its own.
#include "Managed/OrvexEngine/Behaviour.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct FlareLayer : Behaviour
{
};

void DeclareFlareLayer(QuarnImage* image);
} // namespace OrvexEngine

#pragma once
// OrvexEngine.Animator
#include <cstdint>

#include "Managed/OrvexEngine/Behaviour.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Animator : Behaviour
{
};

void DeclareAnimator(QuarnImage* image);
} // namespace OrvexEngine

#pragma once
// OrvexEngine.MonoBehaviour: base of script components: the script instance is the component's wrapper.
#include <cstdint>

#include "Managed/OrvexEngine/Behaviour.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct MonoBehaviour : Behaviour
{
};

void DeclareMonoBehaviour(QuarnImage* image);
} // namespace OrvexEngine

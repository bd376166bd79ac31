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

// Members whose bodies are internal calls, bound by name on first use.
bool Behaviour_get_enabled(Behaviour* self);
void Behaviour_set_enabled(Behaviour* self, bool value);
bool Behaviour_get_isActiveAndEnabled(Behaviour* self);

void DeclareBehaviour(QuarnImage* image);
} // namespace OrvexEngine

/*
 * Declares a scriptable object type that adds no fields of its own, and its registration function.
 */
#pragma once
// OrvexEngine.StateMachineBehaviour
#include <cstdint>

#include "Managed/OrvexEngine/ScriptableObject.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct StateMachineBehaviour : ScriptableObject
{
};

void DeclareStateMachineBehaviour(QuarnImage* image);
} // namespace OrvexEngine

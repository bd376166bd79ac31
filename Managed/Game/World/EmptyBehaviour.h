#pragma once
// EmptyBehaviour: a script that starts and runs each frame doing nothing; scenes keep it
// where a component must stand.
#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace Game
{
struct EmptyBehaviour : OrvexEngine::MonoBehaviour
{
};

void DeclareEmptyBehaviour(QuarnImage* image);
} // namespace Game

#pragma once
// StartLogger: says in the log, once at Start, that the scene is up.
#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace Game
{
struct StartLogger : OrvexEngine::MonoBehaviour
{
};

void DeclareStartLogger(QuarnImage* image);
} // namespace Game

#pragma once
// InertMarker: marks its object for other scripts' searches; its messages do nothing.
#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace Game
{
struct InertMarker : OrvexEngine::MonoBehaviour
{
};

void DeclareInertMarker(QuarnImage* image);
} // namespace Game

#pragma once
// BareComponent: a script with no fields and no behaviour, kept where the water kit's objects
// name a component.
#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace Game
{
struct BareComponent : OrvexEngine::MonoBehaviour
{
};

void DeclareBareComponent(QuarnImage* image);
} // namespace Game

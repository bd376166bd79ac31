#pragma once
// PressFlag: whether an interface element is held, set and cleared by the element's own
// events. The editor and its camera read it to ignore picks meanwhile; the flag never reads
// itself.
#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace Game
{
struct PressFlag : OrvexEngine::MonoBehaviour
{
    bool pressed;
};

void DeclarePressFlag(QuarnImage* image);
} // namespace Game

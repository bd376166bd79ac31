#pragma once
// ControlRoot: the root of a build. At the first touch that begins it broadcasts the
// command "OnControl" with a pressed flag (boxed true) down the build, as a control button
// does, asking for no receiver; it logs before and after.
#include <cstdint>

#include "Managed/OrvexEngine/MonoBehaviour.h"

struct ControlRoot : OrvexEngine::MonoBehaviour
{
    bool m_Sent;
};

void DeclareControlRoot(QuarnImage* image);

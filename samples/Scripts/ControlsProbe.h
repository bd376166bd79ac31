#pragma once
// ControlsProbe: logs "ControlsProbe: <name> <on|off>" for each change of its two toggles
// (their objects' names) and "ControlsProbe: slider <value>" for each change of its slider, so
// that a run's log shows every value the controls raised, once each.
#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace OrvexEngine::UI
{
struct Toggle;
struct Slider;
} // namespace OrvexEngine::UI

namespace samples
{
struct ControlsProbe : OrvexEngine::MonoBehaviour
{
    OrvexEngine::UI::Toggle* toggleA;
    OrvexEngine::UI::Toggle* toggleB;
    OrvexEngine::UI::Slider* slider;
};
} // namespace samples

void DeclareControlsProbe(QuarnImage* image);

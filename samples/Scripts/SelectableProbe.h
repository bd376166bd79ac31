#pragma once
// SelectableProbe: beside a Selectable, after it on the object, so that each pointer and
// selection event reaches the probe once the selectable has stored its new state; logs
// "SelectableProbe: <event> <stored state>" for its start and every such event.
#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace samples
{
struct SelectableProbe : OrvexEngine::MonoBehaviour
{
};
} // namespace samples

void DeclareSelectableProbe(QuarnImage* image);

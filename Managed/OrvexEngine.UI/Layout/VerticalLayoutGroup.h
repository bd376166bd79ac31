#pragma once
// OrvexEngine.UI.VerticalLayoutGroup ("Layout/Vertical Layout Group"): stacks its children
// top to bottom, each sized and aligned across on its own.
#include "Managed/OrvexEngine.UI/Layout/LinearLayoutGroup.h"

namespace OrvexEngine::UI
{
struct VerticalLayoutGroup : LinearLayoutGroup
{
};

void DeclareVerticalLayoutGroup(QuarnImage* image);
} // namespace OrvexEngine::UI

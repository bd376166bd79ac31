#pragma once
// OrvexEngine.UI.HorizontalLayoutGroup ("Layout/Horizontal Layout Group"): lines its children
// up left to right, each sized and aligned vertically on its own.
#include "Managed/OrvexEngine.UI/Layout/LinearLayoutGroup.h"

namespace OrvexEngine::UI
{
struct HorizontalLayoutGroup : LinearLayoutGroup
{
};

void DeclareHorizontalLayoutGroup(QuarnImage* image);
} // namespace OrvexEngine::UI

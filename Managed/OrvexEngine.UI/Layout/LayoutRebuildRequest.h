#pragma once
// The layout rebuilder's entry point, light enough for every graphic to include: a change of
// a rect transform becomes a queued layout rebuild of its layout root.
#include "Managed/OrvexEngine/RectTransform.h"

namespace OrvexEngine::UI
{
/// Queues the rect's layout root (the highest ancestor reached through parents with an
/// enabled group driver); nothing when neither the rect nor such a parent drives layout.
void RequestLayoutRebuild(RectTransform* rect);
} // namespace OrvexEngine::UI

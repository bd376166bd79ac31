#pragma once
// The layout rebuilder's entry point: a change of a rect transform becomes a queued layout
// rebuild of its layout root.
#include "Managed/OrvexEngine/RectTransform.h"

namespace OrvexEngine::UI
{
/// Queues nothing yet: the layout rebuilder and its layout groups do not exist so far.
void RequestLayoutRebuild(RectTransform* rect);
} // namespace OrvexEngine::UI

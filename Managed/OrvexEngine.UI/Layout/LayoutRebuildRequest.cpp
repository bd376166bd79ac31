#include "Managed/OrvexEngine.UI/Layout/LayoutRebuildRequest.h"

namespace OrvexEngine::UI
{
void RequestLayoutRebuild(RectTransform*)
{
    // Placeholder until the layout rebuilder lands; it replaces this body.
}
} // namespace OrvexEngine::UI

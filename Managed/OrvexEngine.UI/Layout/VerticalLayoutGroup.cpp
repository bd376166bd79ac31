/*
 * Declares the vertical layout group through the shared linear-group template, passing its menu
 * path and a true flag.
 */
#include "Managed/OrvexEngine.UI/Layout/VerticalLayoutGroup.h"

namespace OrvexEngine::UI
{
namespace
{
constexpr char kVerticalMenuPath[] = "Layout/Vertical Layout Group";
} // namespace

void DeclareVerticalLayoutGroup(QuarnImage* image)
{
    DeclareLinearGroupClass<VerticalLayoutGroup, true, kVerticalMenuPath>(image, "VerticalLayoutGroup");
}
} // namespace OrvexEngine::UI

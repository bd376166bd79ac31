/*
 * Registers HorizontalLayoutGroup in the runtime image through the declaration shared by linear
 * groups, passing its menu path; the type adds no fields of its own.
 */
#include "Managed/OrvexEngine.UI/Layout/HorizontalLayoutGroup.h"

namespace OrvexEngine::UI
{
namespace
{
constexpr char kHorizontalMenuPath[] = "Layout/Horizontal Layout Group";
} // namespace

void DeclareHorizontalLayoutGroup(QuarnImage* image)
{
    DeclareLinearGroupClass<HorizontalLayoutGroup, false, kHorizontalMenuPath>(image,
                                                                               "HorizontalLayoutGroup");
}
} // namespace OrvexEngine::UI

/*
 * Registers the tooltip attribute and its string field under the runtime's attribute base class.
 */
#include "Managed/OrvexEngine/TooltipAttribute.h"

namespace OrvexEngine
{
void DeclareTooltipAttribute(QuarnImage* image)
{
    QuarnDeclareClass<TooltipAttribute>(image, "OrvexEngine", "TooltipAttribute")
        .Parent(quarn_corlib().attributeClass)
        .Field("tooltip", &TooltipAttribute::tooltip);
}
} // namespace OrvexEngine

/*
 * Registers the ImageEffectTransformsToLDR class, naming the runtime library's attribute class as
 * its managed parent.
 */
#include "Managed/OrvexEngine/ImageEffectTransformsToLDR.h"

#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine
{
void DeclareImageEffectTransformsToLDR(QuarnImage* image)
{
    QuarnDeclareClass<ImageEffectTransformsToLDR>(image, "OrvexEngine", "ImageEffectTransformsToLDR")
        .Parent(quarn_corlib().attributeClass);
}
} // namespace OrvexEngine

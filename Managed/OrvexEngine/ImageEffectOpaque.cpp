/*
 * Registers the ImageEffectOpaque class with the runtime library's attribute class as its managed
 * parent.
 */
#include "Managed/OrvexEngine/ImageEffectOpaque.h"

#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine
{
void DeclareImageEffectOpaque(QuarnImage* image)
{
    QuarnDeclareClass<ImageEffectOpaque>(image, "OrvexEngine", "ImageEffectOpaque")
        .Parent(quarn_corlib().attributeClass);
}
} // namespace OrvexEngine

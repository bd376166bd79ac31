/*
 * Registers TextAsset with the runtime as a class deriving from Object.
 */
#include "Managed/OrvexEngine/TextAsset.h"

namespace OrvexEngine
{
void DeclareTextAsset(QuarnImage* image)
{
    QuarnDeclareClass<TextAsset>(image, "OrvexEngine", "TextAsset").Parent(QuarnClassOf<Object>);
}
} // namespace OrvexEngine

/*
 * Registers SharedBetweenAnimatorsAttribute as a marker class under the corlib attribute class; it
 * has no fields or methods to bind.
 */
#include "Managed/OrvexEngine/SharedBetweenAnimatorsAttribute.h"

#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine
{
void DeclareSharedBetweenAnimatorsAttribute(QuarnImage* image)
{
    QuarnDeclareClass<SharedBetweenAnimatorsAttribute>(image, "OrvexEngine",
                                                       "SharedBetweenAnimatorsAttribute")
        .Parent(quarn_corlib().attributeClass);
}
} // namespace OrvexEngine

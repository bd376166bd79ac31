/*
 * Registers the samples::Direction enum as a class of the given image.
 */
#include "samples/Scripts/Direction.h"

#include "Platform/Quarn/QuarnRegistration.h"

void DeclareDirection(QuarnImage* image)
{
    QuarnDeclareEnum<samples::Direction>(image, "", "Direction");
}

/*
 * Registers the samples::Difficulty enum as a class of the given image.
 */
#include "samples/Scripts/Difficulty.h"

#include "Platform/Quarn/QuarnRegistration.h"

void DeclareDifficulty(QuarnImage* image)
{
    QuarnDeclareEnum<samples::Difficulty>(image, "", "Difficulty");
}

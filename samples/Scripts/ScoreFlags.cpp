/*
 * Registers the 64-bit enum so that script fields can name it.
 */
#include "samples/Scripts/ScoreFlags.h"

#include "Platform/Quarn/QuarnRegistration.h"

void DeclareScoreFlags(QuarnImage* image)
{
    QuarnDeclareEnum<samples::ScoreFlags>(image, "", "ScoreFlags");
}

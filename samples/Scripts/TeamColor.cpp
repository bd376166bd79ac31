/*
 * Registers the TeamColor enum in the image, with no namespace.
 */
#include "samples/Scripts/TeamColor.h"

#include "Platform/Quarn/QuarnRegistration.h"

void DeclareTeamColor(QuarnImage* image)
{
    QuarnDeclareEnum<samples::TeamColor>(image, "", "TeamColor");
}

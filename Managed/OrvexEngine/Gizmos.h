#pragma once
// OrvexEngine.Gizmos: debug lines and boxes and their colour, by address; the player draws none.
#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Gizmos : QuarnObject
{
};

void Gizmos_DrawLine(Vector3 from, Vector3 to);
void Gizmos_DrawCube(Vector3 center, Vector3 size);
void Gizmos_set_color(Color value);

void DeclareGizmos(QuarnImage* image);
} // namespace OrvexEngine

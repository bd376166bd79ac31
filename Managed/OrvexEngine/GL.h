#pragma once
// OrvexEngine.GL: the device's user-requested inverted culling.
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct GL : QuarnObject
{
};

bool GL_get_invertCulling();
void GL_set_invertCulling(bool value);

void DeclareGL(QuarnImage* image);
} // namespace OrvexEngine

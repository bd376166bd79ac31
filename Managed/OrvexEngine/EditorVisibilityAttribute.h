#pragma once
// OrvexEngine.HideInInspector: the attribute that keeps a serialized field out of the editor's view
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct HideInInspector : QuarnAttribute
{
};

void DeclareHideInInspector(QuarnImage* image);
} // namespace OrvexEngine

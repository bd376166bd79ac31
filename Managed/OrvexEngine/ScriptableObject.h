#pragma once
// OrvexEngine.ScriptableObject
#include <cstdint>

#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct ScriptableObject : Object
{
};

void DeclareScriptableObject(QuarnImage* image);
} // namespace OrvexEngine

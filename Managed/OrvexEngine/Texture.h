#pragma once
// OrvexEngine.Texture
#include <cstdint>

#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Texture : Object
{
};

void DeclareTexture(QuarnImage* image);
} // namespace OrvexEngine

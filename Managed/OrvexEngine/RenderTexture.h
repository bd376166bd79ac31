#pragma once
// OrvexEngine.RenderTexture
#include <cstdint>

#include "Managed/OrvexEngine/Texture.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct RenderTexture : Texture
{
};

void DeclareRenderTexture(QuarnImage* image);
} // namespace OrvexEngine

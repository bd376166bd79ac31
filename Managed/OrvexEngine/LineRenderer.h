#pragma once
// OrvexEngine.LineRenderer: a strip through points set one by one.
#include <cstdint>

#include "Managed/OrvexEngine/Renderer.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct LineRenderer : Renderer
{
};

void LineRenderer_SetVertexCount(LineRenderer* self, int32_t count);
void LineRenderer_SetPosition(LineRenderer* self, int32_t index, Vector3 position);

void DeclareLineRenderer(QuarnImage* image);
} // namespace OrvexEngine

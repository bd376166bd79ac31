#pragma once
// OrvexEngine.UI.PositionAsUV1: a mesh effect that stores each vertex's position in its second
// texture coordinate, for shaders that need it. It runs even while the component is off.
#include "Managed/OrvexEngine.UI/Graphics/Graphic.h"

namespace OrvexEngine::UI
{
struct VertexHelper;

struct PositionAsUV1 : BaseMeshEffect
{
};

void PositionAsUV1_ModifyMesh(PositionAsUV1* self, VertexHelper* vh);

void DeclarePositionAsUV1(QuarnImage* image);
} // namespace OrvexEngine::UI

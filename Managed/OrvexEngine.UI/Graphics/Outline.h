#pragma once
// OrvexEngine.UI.Outline: a shadow drawn four times, offset to each diagonal.
#include "Managed/OrvexEngine.UI/Graphics/Shadow.h"

namespace OrvexEngine::UI
{
struct Outline : Shadow
{
};

/// Four copies in pass order, each over the range the pass before appended, then the mesh.
void Outline_ModifyMesh(Outline* self, VertexHelper* vh);

void DeclareOutline(QuarnImage* image);
} // namespace OrvexEngine::UI

#pragma once
// OrvexEngine.UI.Outline: a shadow drawn four times, offset to each diagonal.
#include "Managed/OrvexEngine.UI/Graphics/Shadow.h"

namespace OrvexEngine::UI
{
struct Outline : Shadow
{
};

/// Four shifted copies in pass order, (d.x, d.y), (d.x, -d.y), (-d.x, d.y), (-d.x, -d.y), then
/// the mesh: what four in-place shadow passes over the range each pass before appended leave.
void Outline_ModifyMesh(Outline* self, VertexHelper* vh);

void DeclareOutline(QuarnImage* image);
} // namespace OrvexEngine::UI

#pragma once
// VertexHelperQuad: ScriptedQuad with the quad built through the UI toolkit's VertexHelper
// (two AddUIVertexQuad calls, one per winding, then FillMesh) instead of the mesh setters;
// it logs the counts it filled and then the same lines as ScriptedQuad.
#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace samples
{
struct VertexHelperQuad : OrvexEngine::MonoBehaviour
{
};
} // namespace samples

void DeclareVertexHelperQuad(QuarnImage* image);

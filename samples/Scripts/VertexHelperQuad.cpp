/*
 * Builds a two-sided quad through a VertexHelper and leaves the rest of the run to ScriptedQuad.
 * Start passes FillThroughVertexHelper to ScriptedQuad_StartWith as the function that fills the
 * mesh. That function has Corners turn four positions at a time into a vertex array, adds both
 * arrays to one helper and fills the mesh from it.
 */
#include "samples/Scripts/VertexHelperQuad.h"

#include <cstdio>
#include <initializer_list>

#include "Managed/OrvexEngine.UI/Graphics/VertexHelper.h"
#include "Managed/OrvexEngine/UIVertex.h"
#include "samples/Scripts/SampleScriptLog.h"
#include "samples/Scripts/ScriptedQuad.h"

namespace M = OrvexEngine;
namespace UI = OrvexEngine::UI;

namespace
{
// ScriptedQuad's corners at z = 0.
constexpr float kHelperQuadHalfSize = 1.0f;

// Each vertex starts as a copy of simpleVert and then gets its own position, so the other
// attributes keep simpleVert's values. The array has four slots and the loop doesn't check, so a
// caller must pass exactly four positions.
QuarnArray* Corners(std::initializer_list<M::Vector3> positions)
{
    QuarnArray* quad = quarn_array_new(QuarnClassOf<M::UIVertex>, 4);
    M::UIVertex* v = quad->Data<M::UIVertex>();
    for (const M::Vector3& p : positions)
    {
        *v = M::UIVertex_Statics()->simpleVert;
        (v++)->position = p;
    }
    return quad;
}

void FillThroughVertexHelper(M::Mesh* mesh)
{
    const M::Vector3 a{-kHelperQuadHalfSize, -kHelperQuadHalfSize, 0}, b{kHelperQuadHalfSize, -kHelperQuadHalfSize, 0}, c{kHelperQuadHalfSize, kHelperQuadHalfSize, 0},
        d{-kHelperQuadHalfSize, kHelperQuadHalfSize, 0};
    UI::VertexHelper* helper = UI::VertexHelper_ctor();
    // Kept outside the try because the counts are read while the helper is still in use and logged
    // after it is disposed.
    int32_t vertices = 0, indices = 0;
    try
    {
        // Both windings, as ScriptedQuad's triangles: the quad shows whichever face is front.
        UI::VertexHelper_AddUIVertexQuad(helper, Corners({a, b, c, d}));
        // With x to the right and y up, a, b, c, d runs counter-clockwise and a, d, c, b
        // clockwise.
        UI::VertexHelper_AddUIVertexQuad(helper, Corners({a, d, c, b}));
        UI::VertexHelper_FillMesh(helper, mesh);
        vertices = UI::VertexHelper_get_currentVertCount(helper);
        indices = UI::VertexHelper_get_currentIndexCount(helper);
    }
    catch (const QuarnExceptionWrapper&)
    {
        // The helper is disposed on this path too; the exception then goes on to the caller and no
        // counts are logged.
        UI::VertexHelper_Dispose(helper);
        throw;
    }
    UI::VertexHelper_Dispose(helper);
    char text[120];
    std::snprintf(text, sizeof text, "VertexHelperQuad: filled %d vertices and %d indices", int(vertices),
                  int(indices));
    LogFromSampleScript(text);
}

void VertexHelperQuad_Start(samples::VertexHelperQuad* self)
{
    samples::ScriptedQuad_StartWith(self, &FillThroughVertexHelper);
}
} // namespace

void DeclareVertexHelperQuad(QuarnImage* image)
{
    QuarnDeclareClass<samples::VertexHelperQuad>(image, "", "VertexHelperQuad")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Method("Start", &VertexHelperQuad_Start, kQuarnMethodPrivate);
}

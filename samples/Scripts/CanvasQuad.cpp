/*
 * Builds one coloured rectangle as a mesh and gives it to the canvas renderer directly, with no UI
 * graphic component in between. All the work is done once in Start, which logs and stops if the
 * renderer is missing, before any mesh is made.
 */
#include "samples/Scripts/CanvasQuad.h"

#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/CanvasRenderer.h"
#include "Managed/OrvexEngine/Color32.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;
using samples::CanvasQuad;

namespace
{
QuarnStringLiteral s_Built("CanvasQuad: a 200 x 100 quad handed to the canvas renderer");
QuarnStringLiteral s_NoRenderer("CanvasQuad: no CanvasRenderer on the object");

// Half sizes, because the corners lie at plus and minus these values around the origin: -100 to
// 100 is 200 wide and -50 to 50 is 100 high.
constexpr float kHalfWidth = 100.0f;
constexpr float kHalfHeight = 50.0f;
const M::Color32 kColour{0, 128, 255, 255};

void CanvasQuad_Start(CanvasQuad* self)
{
    auto* renderer = M::Component_GetComponent<M::CanvasRenderer>(self);
    if (!M::Object_op_Implicit(renderer))
    {
        LogFromSampleScript(s_NoRenderer.Get());
        return;
    }
    M::Mesh* mesh = M::Mesh_ctor();
    QuarnList* vertices = quarn_list_new(quarn_list_class(QuarnClassOf<M::Vector3>), 4);
    QuarnList* colours = quarn_list_new(quarn_list_class(QuarnClassOf<M::Color32>), 4);
    // The corners go round the edge from the bottom left. The triangle indices below rely on this
    // order.
    for (const M::Vector3& v : {M::Vector3{-kHalfWidth, -kHalfHeight, 0}, M::Vector3{kHalfWidth, -kHalfHeight, 0},
                                M::Vector3{kHalfWidth, kHalfHeight, 0}, M::Vector3{-kHalfWidth, kHalfHeight, 0}})
    {
        QuarnListAdd(vertices, v);
        QuarnListAdd(colours, kColour);
    }
    M::Mesh_SetVertices(mesh, vertices);
    M::Mesh_SetColors(mesh, colours);
    QuarnList* triangles = quarn_list_new(quarn_list_class(quarn_corlib().int32Class), 6);
    // Two triangles that share the diagonal from corner 0 to corner 2. Swapping corners above
    // without changing these indices would fold the quad over itself.
    for (int32_t index : {0, 1, 2, 2, 3, 0})
        QuarnListAdd(triangles, index);
    // Set after the vertices, since the indices refer to them.
    M::Mesh_SetTriangles(mesh, triangles, 0);
    M::Mesh_RecalculateBounds(mesh);

    M::CanvasRenderer_SetMesh(renderer, reinterpret_cast<M::Object*>(mesh));
    M::CanvasRenderer_SetMaterial(renderer, M::Canvas_GetDefaultCanvasMaterial(),
                                  M::Texture2D_get_whiteTexture());
    LogFromSampleScript(s_Built.Get());
}
} // namespace

void DeclareCanvasQuad(QuarnImage* image)
{
    for (QuarnStringLiteral* literal : {&s_Built, &s_NoRenderer})
        literal->Declare();
    QuarnDeclareClass<CanvasQuad>(image, "", "CanvasQuad")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Method("Start", &CanvasQuad_Start, kQuarnMethodPrivate);
}

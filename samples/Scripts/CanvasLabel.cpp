/*
 * Draws a fixed word on a canvas without a text component, doing the layout and the mesh by hand.
 * Start checks the font and the components, places the rectangle, has the generator lay the text
 * out in it, and passes the vertices through QuadsToMesh to the renderer. The order matters: the
 * rectangle's size feeds the layout, and the vertices can be read only after Populate. A missing
 * font or component is logged and ends Start before anything is built.
 */
#include "samples/Scripts/CanvasLabel.h"

#include <cstdio>

#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/CanvasRenderer.h"
#include "Managed/OrvexEngine/Color32.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Managed/OrvexEngine/UIVertex.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;
using samples::CanvasLabel;

namespace
{
QuarnStringLiteral s_LabelText("HELLO");
QuarnStringLiteral s_LabelNoFont("CanvasLabel: no font");
QuarnStringLiteral s_LabelNoRenderer("CanvasLabel: no CanvasRenderer");

constexpr int32_t kFontSize = 32;
constexpr int32_t kUpperLeft = 0;
// A rectangle transform keeps no layout in the level: the label places its own, this far in
// from its parent's top left corner and this big.
constexpr float kInset = 20;
constexpr float kWidth = 200;
constexpr float kHeight = 48;

// Splits the generator's combined vertices into the separate lists a mesh takes. Each run of four
// vertices is one quad drawn as two triangles, so 20 vertices make 5 quads and 30 indices. The
// count must not exceed the list's length, since the loop reads its backing array directly.
M::Mesh* QuadsToMesh(QuarnList* vertices, int32_t count)
{
    QuarnList* positions = quarn_list_new(quarn_list_class(QuarnClassOf<M::Vector3>), count);
    QuarnList* colors = quarn_list_new(quarn_list_class(QuarnClassOf<M::Color32>), count);
    QuarnList* uvs = quarn_list_new(quarn_list_class(QuarnClassOf<M::Vector2>), count);
    QuarnList* triangles = quarn_list_new(quarn_list_class(quarn_corlib().int32Class), count / 4 * 6);
    for (int32_t i = 0; i < count; ++i)
    {
        const auto* v =
            static_cast<const M::UIVertex*>(quarn_array_element_address(vertices->items, sizeof(M::UIVertex), i));
        // The three lists grow together, so one index means the same vertex in each.
        QuarnListAdd(positions, v->position);
        QuarnListAdd(colors, v->color);
        QuarnListAdd(uvs, v->uv0);
    }
    // The bound drops an incomplete last quad: with 22 vertices the loop ends after q = 16. For q
    // = 4 the indices are 4, 5, 6 and 6, 7, 4.
    for (int32_t q = 0; q + 3 < count; q += 4)
        for (int32_t corner : {0, 1, 2, 2, 3, 0})
            QuarnListAdd(triangles, q + corner);
    M::Mesh* mesh = M::Mesh_ctor();
    M::Mesh_SetVertices(mesh, positions);
    M::Mesh_SetColors(mesh, colors);
    M::Mesh_SetUVs(mesh, 0, uvs);
    M::Mesh_SetTriangles(mesh, triangles, 0);
    M::Mesh_RecalculateBounds(mesh);
    return mesh;
}

void CanvasLabel_Start(CanvasLabel* self)
{
    if (!M::Object_op_Implicit(self->font))
    {
        LogFromSampleScript(s_LabelNoFont.Get());
        return;
    }
    auto* renderer = M::Component_GetComponent<M::CanvasRenderer>(self);
    auto* rect = M::Component_GetComponent<M::RectTransform>(self);
    if (!M::Object_op_Implicit(renderer) || !M::Object_op_Implicit(rect))
    {
        LogFromSampleScript(s_LabelNoRenderer.Get());
        return;
    }
    // Placed before the rectangle is read, so that the layout gets the size set here and not the
    // one the level left.
    M::RectTransform_SetInsetAndSizeFromParentEdge(rect, M::kEdgeLeft, kInset, kWidth);
    M::RectTransform_SetInsetAndSizeFromParentEdge(rect, M::kEdgeTop, kInset, kHeight);
    const M::Rect area = M::RectTransform_get_rect(rect);
    // The braces zero the whole struct, so settings not assigned below are zero or false.
    M::TextGenerationParams settings{};
    settings.font = self->font;
    settings.color = M::Color{1, 1, 1, 1};
    settings.fontSize = kFontSize;
    settings.lineSpacing = 1;
    settings.scaleFactor = 1;
    settings.textAnchor = kUpperLeft;
    settings.horizontalOverflow = 1;
    settings.verticalOverflow = 1;
    settings.generationExtents = M::Vector2{area.m_Width, area.m_Height};
    settings.pivot = M::RectTransform_get_pivot(rect);

    // Allocation and construction are separate steps, and the constructor has to run before
    // Populate. Holding the generator in a field keeps it referenced after Start returns.
    self->generator = static_cast<M::TextGenerator*>(quarn_object_new(QuarnClassOf<M::TextGenerator>));
    M::TextGenerator_ctor(self->generator);
    M::TextGenerator_Populate(self->generator, s_LabelText.Get(), settings);
    const int32_t count = M::TextGenerator_get_vertexCount(self->generator);
    M::Mesh* mesh = QuadsToMesh(M::TextGenerator_get_verts(self->generator), count);
    M::CanvasRenderer_SetMesh(renderer, mesh);
    auto* fontMaterial = static_cast<M::Material*>(M::Font_get_material(self->font));
    // Only the texture is taken from the font's material; the drawing uses the default canvas
    // material. Without a font material the texture is passed as null.
    M::Texture* texture = M::Object_op_Implicit(fontMaterial) ? M::Material_get_mainTexture(fontMaterial) : nullptr;
    M::CanvasRenderer_SetMaterial(renderer, M::Canvas_GetDefaultCanvasMaterial(), texture);

    char text[120];
    std::snprintf(text, sizeof text, "CanvasLabel: HELLO as %d vertices at size %d", int(count), int(kFontSize));
    LogFromSampleScript(text);
}
} // namespace

void DeclareCanvasLabel(QuarnImage* image)
{
    // Declares all the literals in one loop; a new one has to be added to this list as well.
    for (QuarnStringLiteral* literal : {&s_LabelText, &s_LabelNoFont, &s_LabelNoRenderer})
        literal->Declare();
    QuarnDeclareClass<CanvasLabel>(image, "", "CanvasLabel")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("font", &CanvasLabel::font)
        .Field("generator", &CanvasLabel::generator, kQuarnFieldPrivate | kQuarnFieldNotSerialized)
        .Method("Start", &CanvasLabel_Start, kQuarnMethodPrivate);
}

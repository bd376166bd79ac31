/*
 * Passes what a UI element draws with, such as colour, materials, texture, mesh and clipping, to
 * its native renderer, and converts UI vertex lists to and from per-channel lists. Calls run
 * through accessors generated from the table below, and structs such as Color and Rect cross by
 * address, so small INTERNAL_CALL functions sit between the by-value methods and the native side.
 * Most methods are single forwards. The exceptions are setting a material together with a texture,
 * and splitting a stream with indices, which combine several native calls in a fixed order.
 */
#include "Managed/OrvexEngine/CanvasRenderer.h"

#include <algorithm>

#include "Managed/OrvexEngine/ByAddress.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Texture.h"

namespace OrvexEngine
{
using ListOf7 = void (*)(QuarnObject*, QuarnObject*, QuarnObject*, QuarnObject*, QuarnObject*, QuarnObject*,
                         QuarnObject*);
using ListOf8 = void (*)(QuarnObject*, QuarnObject*, QuarnObject*, QuarnObject*, QuarnObject*, QuarnObject*,
                         QuarnObject*, QuarnObject*);

// slot, name, signature
#define ORVEX_CANVAS_RENDERER_INTERNAL_CALLS(X)                                                              \
    X(InternalCallSetColor,                                                                                  \
      "OrvexEngine.CanvasRenderer::INTERNAL_CALL_SetColor(OrvexEngine.CanvasRenderer,OrvexEngine.Color&)",   \
      void (*)(CanvasRenderer*, Color*))                                                                     \
    X(InternalCallGetColor,                                                                                  \
      "OrvexEngine.CanvasRenderer::INTERNAL_CALL_GetColor(OrvexEngine.CanvasRenderer,OrvexEngine.Color&)",   \
      void (*)(CanvasRenderer*, Color*))                                                                     \
    X(InternalCallEnableRectClipping,                                                                        \
      "OrvexEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping(OrvexEngine.CanvasRenderer,"             \
      "OrvexEngine.Rect&)",                                                                                  \
      void (*)(CanvasRenderer*, Rect*))                                                                      \
    X(DisableClipping, "OrvexEngine.CanvasRenderer::DisableRectClipping()", void (*)(CanvasRenderer*))       \
    X(SetHasPopInstruction, "OrvexEngine.CanvasRenderer::set_hasPopInstruction(System.Boolean)",             \
      void (*)(CanvasRenderer*, bool))                                                                       \
    X(GetMaterialCount, "OrvexEngine.CanvasRenderer::get_materialCount()", int32_t (*)(CanvasRenderer*))     \
    X(SetMaterialCount, "OrvexEngine.CanvasRenderer::set_materialCount(System.Int32)",                       \
      void (*)(CanvasRenderer*, int32_t))                                                                    \
    X(SetMaterialAt, "OrvexEngine.CanvasRenderer::SetMaterial(OrvexEngine.Material,System.Int32)",           \
      void (*)(CanvasRenderer*, Object*, int32_t))                                                           \
    X(SetPopMaterialCount, "OrvexEngine.CanvasRenderer::set_popMaterialCount(System.Int32)",                 \
      void (*)(CanvasRenderer*, int32_t))                                                                    \
    X(SetPopMaterialAt, "OrvexEngine.CanvasRenderer::SetPopMaterial(OrvexEngine.Material,System.Int32)",     \
      void (*)(CanvasRenderer*, Object*, int32_t))                                                           \
    X(SetTextureCall, "OrvexEngine.CanvasRenderer::SetTexture(OrvexEngine.Texture)",                         \
      void (*)(CanvasRenderer*, Texture*))                                                                   \
    X(SetMeshCall, "OrvexEngine.CanvasRenderer::SetMesh(OrvexEngine.Mesh)", void (*)(CanvasRenderer*, Object*)) \
    X(ClearCall, "OrvexEngine.CanvasRenderer::Clear()", void (*)(CanvasRenderer*))                           \
    X(GetCull, "OrvexEngine.CanvasRenderer::get_cull()", bool (*)(CanvasRenderer*))                          \
    X(SetCull, "OrvexEngine.CanvasRenderer::set_cull(System.Boolean)", void (*)(CanvasRenderer*, bool))      \
    X(GetAbsoluteDepth, "OrvexEngine.CanvasRenderer::get_absoluteDepth()", int32_t (*)(CanvasRenderer*))     \
    X(GetHasMoved, "OrvexEngine.CanvasRenderer::get_hasMoved()", bool (*)(CanvasRenderer*))                  \
    X(SplitStreams,                                                                                          \
      "OrvexEngine.CanvasRenderer::SplitUIVertexStreamsInternal(System.Object,System.Object,System.Object,"  \
      "System.Object,System.Object,System.Object,System.Object)",                                            \
      ListOf7)                                                                                               \
    X(SplitIndices, "OrvexEngine.CanvasRenderer::SplitIndiciesStreamsInternal(System.Object,System.Object)", \
      void (*)(QuarnObject*, QuarnObject*))                                                                  \
    X(CreateStream,                                                                                          \
      "OrvexEngine.CanvasRenderer::CreateUIVertexStreamInternal(System.Object,System.Object,System.Object,"  \
      "System.Object,System.Object,System.Object,System.Object,System.Object)",                              \
      ListOf8)

namespace
{
// Defines an accessor for each row. Several slots carry a suffix such as Call or At, which sets
// them apart from the wrapper and managed method names, while the string keeps the exact managed
// signature.
ORVEX_CANVAS_RENDERER_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

void INTERNAL_CALL_SetColor(CanvasRenderer* self, Color* color) { InternalCallSetColor()(self, color); }
// Here the pointer is an output: the native side writes the colour into it. In the setter above,
// the same parameter type is an input.
void INTERNAL_CALL_GetColor(CanvasRenderer* self, Color* color) { InternalCallGetColor()(self, color); }
// The rectangle must stay alive for the length of this call, which the by-value wrapper below
// ensures by passing the address of its own parameter.
void INTERNAL_CALL_EnableRectClipping(CanvasRenderer* self, Rect* rect) { InternalCallEnableRectClipping()(self, rect); }
void SetMaterialWithTexture(CanvasRenderer* self, Object* material, Texture* texture)
{
    // Gives the texture overload a name of its own. The address of an overloaded function is
    // ambiguous when it is handed to a template that deduces its type, so the registration below
    // uses this wrapper.
    CanvasRenderer_SetMaterial(self, material, texture);
}
void SetMaterialAtIndex(CanvasRenderer* self, Object* material, int32_t index)
{
    // The matching wrapper for the index overload. The type of the third argument, int32_t here
    // and Texture* above, selects the function that is called.
    CanvasRenderer_SetMaterial(self, material, index);
}
} // namespace

// The colour arrives by value, so the address handed on is that of a local copy and the caller's
// colour can't be altered through it.
void CanvasRenderer_SetColor(CanvasRenderer* self, Color color) { INTERNAL_CALL_SetColor(self, &color); }
// The helper bridges the two styles: it is given a function that fills a Color through a pointer,
// and returns the result by value.
Color CanvasRenderer_GetColor(CanvasRenderer* self) { return ReadByAddress(&INTERNAL_CALL_GetColor, self); }
void CanvasRenderer_EnableRectClipping(CanvasRenderer* self, Rect rect) { INTERNAL_CALL_EnableRectClipping(self, &rect); }
// Needs no struct argument, so it goes straight to its accessor without an INTERNAL_CALL step.
void CanvasRenderer_DisableRectClipping(CanvasRenderer* self) { DisableClipping()(self); }
void CanvasRenderer_set_hasPopInstruction(CanvasRenderer* self, bool value) { SetHasPopInstruction()(self, value); }
int32_t CanvasRenderer_get_materialCount(CanvasRenderer* self) { return GetMaterialCount()(self); }
// The count is passed on unchecked. A negative number is not caught on this side.
void CanvasRenderer_set_materialCount(CanvasRenderer* self, int32_t value) { SetMaterialCount()(self, value); }
void CanvasRenderer_SetMaterial(CanvasRenderer* self, Object* material, int32_t index)
{
    // The index is not compared with the material count here, so a caller has to make room with
    // set_materialCount first, as the texture overload below does.
    SetMaterialAt()(self, material, index);
}
void CanvasRenderer_SetMaterial(CanvasRenderer* self, Object* material, Texture* texture)
{
    // Makes sure slot 0 exists before it is written, without shrinking a larger count. A count of
    // 0 becomes 1, while a count of 3 stays 3, and slots 1 and 2 then keep the materials they had.
    CanvasRenderer_set_materialCount(self, std::max(CanvasRenderer_get_materialCount(self), 1));
    // The literal 0 could also convert to a null Texture*, but int32_t is an exact match and wins,
    // so this calls the index overload and does not recurse. Writing nullptr here would pick this
    // same function again.
    CanvasRenderer_SetMaterial(self, material, 0);
    // The texture is set by its own native call, separate from the material slots.
    CanvasRenderer_SetTexture(self, texture);
}
// Pop materials have their own count and slots. Changing this number does not touch the ordinary
// material count.
void CanvasRenderer_set_popMaterialCount(CanvasRenderer* self, int32_t value) { SetPopMaterialCount()(self, value); }
void CanvasRenderer_SetPopMaterial(CanvasRenderer* self, Object* material, int32_t index)
{
    // Like SetMaterial, this forwards the index as given, so the pop material count has to cover
    // it beforehand.
    SetPopMaterialAt()(self, material, index);
}
void CanvasRenderer_SetTexture(CanvasRenderer* self, Texture* texture) { SetTextureCall()(self, texture); }
// The mesh is typed as a plain Object*, so the compiler accepts any engine object here and the
// caller must pass a real mesh.
void CanvasRenderer_SetMesh(CanvasRenderer* self, Object* mesh) { SetMeshCall()(self, mesh); }
void CanvasRenderer_Clear(CanvasRenderer* self) { ClearCall()(self); }
bool CanvasRenderer_get_cull(CanvasRenderer* self) { return GetCull()(self); }
void CanvasRenderer_set_cull(CanvasRenderer* self, bool value) { SetCull()(self, value); }
int32_t CanvasRenderer_get_absoluteDepth(CanvasRenderer* self) { return GetAbsoluteDepth()(self); }
bool CanvasRenderer_get_hasMoved(CanvasRenderer* self) { return GetHasMoved()(self); }

void CanvasRenderer_SplitUIVertexStreams(QuarnObject* verts, QuarnObject* positions, QuarnObject* colors,
                                         QuarnObject* uv0S, QuarnObject* uv1S, QuarnObject* normals,
                                         QuarnObject* tangents, QuarnObject* indices)
{
    // Fills the six channel lists first, by way of the variant without indices, so both public
    // methods share one path for the vertex data.
    CanvasRenderer_SplitUIVertexStreamsWithoutIndices(verts, positions, colors, uv0S, uv1S, normals, tangents);
    // A second native call takes the indices from the same vertex list. The list must therefore
    // stay unchanged between the two calls, or channels and indices would describe different
    // vertices.
    SplitIndices()(verts, indices);
}

void CanvasRenderer_CreateUIVertexStream(QuarnObject* verts, QuarnObject* positions, QuarnObject* colors,
                                         QuarnObject* uv0S, QuarnObject* uv1S, QuarnObject* normals,
                                         QuarnObject* tangents, QuarnObject* indices)
{
    // The reverse direction: the channel lists and indices are the sources and verts receives the
    // result. Unlike the split, a single native call handles the channels and indices together.
    // The eight parameters have the same type, so the compiler won't notice two swapped lists, and
    // their order must match the table row.
    CreateStream()(verts, positions, colors, uv0S, uv1S, normals, tangents, indices);
}

void CanvasRenderer_SplitUIVertexStreamsWithoutIndices(QuarnObject* verts, QuarnObject* positions,
                                                       QuarnObject* colors, QuarnObject* uv0S, QuarnObject* uv1S,
                                                       QuarnObject* normals, QuarnObject* tangents)
{
    // For callers that have no use for an index list. The seven lists share one type as well, so
    // here too only their position tells a channel apart.
    SplitStreams()(verts, positions, colors, uv0S, uv1S, normals, tangents);
}

void DeclareCanvasRenderer(QuarnImage* image)
{
    // The two SetMaterial entries share one managed name and differ in their last parameter, an
    // index or a texture. The INTERNAL_CALL functions are registered as private statics that take
    // the renderer as an explicit argument, while the stream methods are public statics that need
    // no renderer at all.
    QuarnDeclareClass<CanvasRenderer>(image, "OrvexEngine", "CanvasRenderer")
        .Parent(QuarnClassOf<Component>)
        .Flags(kQuarnTypePublic | kQuarnTypeSealed)
        .Method("SetColor", &CanvasRenderer_SetColor)
        .StaticMethod("INTERNAL_CALL_SetColor", &INTERNAL_CALL_SetColor, kQuarnMethodPrivate)
        .Method("GetColor", &CanvasRenderer_GetColor)
        .StaticMethod("INTERNAL_CALL_GetColor", &INTERNAL_CALL_GetColor, kQuarnMethodPrivate)
        .Method("EnableRectClipping", &CanvasRenderer_EnableRectClipping)
        .StaticMethod("INTERNAL_CALL_EnableRectClipping", &INTERNAL_CALL_EnableRectClipping, kQuarnMethodPrivate)
        .Method("DisableRectClipping", &CanvasRenderer_DisableRectClipping)
        .Method("set_hasPopInstruction", &CanvasRenderer_set_hasPopInstruction)
        .Method("get_materialCount", &CanvasRenderer_get_materialCount)
        .Method("set_materialCount", &CanvasRenderer_set_materialCount)
        .Method("SetMaterial", &SetMaterialAtIndex)
        .Method("SetMaterial", &SetMaterialWithTexture)
        .Method("set_popMaterialCount", &CanvasRenderer_set_popMaterialCount)
        .Method("SetPopMaterial", &CanvasRenderer_SetPopMaterial)
        .Method("SetTexture", &CanvasRenderer_SetTexture)
        .Method("SetMesh", &CanvasRenderer_SetMesh)
        .Method("Clear", &CanvasRenderer_Clear)
        .Method("get_cull", &CanvasRenderer_get_cull)
        .Method("set_cull", &CanvasRenderer_set_cull)
        .Method("get_absoluteDepth", &CanvasRenderer_get_absoluteDepth)
        .Method("get_hasMoved", &CanvasRenderer_get_hasMoved)
        .StaticMethod("SplitUIVertexStreams", &CanvasRenderer_SplitUIVertexStreams)
        .StaticMethod("CreateUIVertexStream", &CanvasRenderer_CreateUIVertexStream)
        .StaticMethod("SplitUIVertexStreamsWithoutIndices", &CanvasRenderer_SplitUIVertexStreamsWithoutIndices);
}
} // namespace OrvexEngine

#pragma once
// OrvexEngine.CanvasRenderer: what a UI element hands the native canvas (colour, materials,
// texture, mesh, clipping), and the calls that split a list of UI vertices into per-channel
// lists and back.
#include <cstdint>

#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Rect.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Object;
struct Texture;

struct CanvasRenderer : Component
{
};

void CanvasRenderer_SetColor(CanvasRenderer* self, Color color);
Color CanvasRenderer_GetColor(CanvasRenderer* self);
void CanvasRenderer_EnableRectClipping(CanvasRenderer* self, Rect rect);
void CanvasRenderer_DisableRectClipping(CanvasRenderer* self);
void CanvasRenderer_set_hasPopInstruction(CanvasRenderer* self, bool value);
int32_t CanvasRenderer_get_materialCount(CanvasRenderer* self);
void CanvasRenderer_set_materialCount(CanvasRenderer* self, int32_t value);
void CanvasRenderer_SetMaterial(CanvasRenderer* self, Object* material, int32_t index);
/// One material in slot 0 (the count raised to at least 1), then the texture.
void CanvasRenderer_SetMaterial(CanvasRenderer* self, Object* material, Texture* texture);
void CanvasRenderer_set_popMaterialCount(CanvasRenderer* self, int32_t value);
void CanvasRenderer_SetPopMaterial(CanvasRenderer* self, Object* material, int32_t index);
void CanvasRenderer_SetTexture(CanvasRenderer* self, Texture* texture);
void CanvasRenderer_SetMesh(CanvasRenderer* self, Object* mesh);
void CanvasRenderer_Clear(CanvasRenderer* self);
bool CanvasRenderer_get_cull(CanvasRenderer* self);
void CanvasRenderer_set_cull(CanvasRenderer* self, bool value);
int32_t CanvasRenderer_get_absoluteDepth(CanvasRenderer* self);
bool CanvasRenderer_get_hasMoved(CanvasRenderer* self);

// The lists are managed List<T> objects the native side reads and writes in place.
void CanvasRenderer_SplitUIVertexStreams(QuarnObject* verts, QuarnObject* positions, QuarnObject* colors,
                                         QuarnObject* uv0S, QuarnObject* uv1S, QuarnObject* normals,
                                         QuarnObject* tangents, QuarnObject* indices);
void CanvasRenderer_CreateUIVertexStream(QuarnObject* verts, QuarnObject* positions, QuarnObject* colors,
                                         QuarnObject* uv0S, QuarnObject* uv1S, QuarnObject* normals,
                                         QuarnObject* tangents, QuarnObject* indices);
void CanvasRenderer_SplitUIVertexStreamsWithoutIndices(QuarnObject* verts, QuarnObject* positions,
                                                       QuarnObject* colors, QuarnObject* uv0S, QuarnObject* uv1S,
                                                       QuarnObject* normals, QuarnObject* tangents);

void DeclareCanvasRenderer(QuarnImage* image);
} // namespace OrvexEngine

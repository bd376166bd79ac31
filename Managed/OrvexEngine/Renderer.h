#pragma once
// OrvexEngine.Renderer and OrvexEngine.MeshRenderer: enabled state, the first material and
// sorting, each an internal call.
#include <cstdint>

#include "Managed/OrvexEngine/Component.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Material;

struct Renderer : Component
{
};
struct MeshRenderer : Renderer
{
};

bool Renderer_get_enabled(Renderer* self);
void Renderer_set_enabled(Renderer* self, bool value);
/// The renderer's own copy of its first material, made on first use.
Material* Renderer_get_material(Renderer* self);
Material* Renderer_get_sharedMaterial(Renderer* self);
int32_t Renderer_get_sortingLayerID(Renderer* self);
int32_t Renderer_get_sortingOrder(Renderer* self);

void DeclareRenderer(QuarnImage* image);
void DeclareMeshRenderer(QuarnImage* image);
} // namespace OrvexEngine

#pragma once
// OrvexEngine.Mesh: a mesh made or read by scripts; its data calls are internal calls, the
// list forms passing the list itself or its item array and count. OrvexEngine.MeshFilter
// hands out the filter's own mesh.
#include <cstdint>

#include "Managed/OrvexEngine/Bounds.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Mesh : Object
{
};
struct MeshFilter : Component
{
};

/// new Mesh(): the native mesh is made and bound to the new wrapper.
Mesh* Mesh_ctor();
void Mesh_Clear(Mesh* self, bool keepVertexLayout = true);
QuarnArray* Mesh_get_vertices(Mesh* self);
void Mesh_set_vertices(Mesh* self, QuarnArray* value);
void Mesh_SetVertices(Mesh* self, QuarnObject* inVertices);
QuarnArray* Mesh_get_normals(Mesh* self);
void Mesh_set_normals(Mesh* self, QuarnArray* value);
void Mesh_SetNormals(Mesh* self, QuarnObject* inNormals);
QuarnArray* Mesh_get_tangents(Mesh* self);
void Mesh_SetTangents(Mesh* self, QuarnObject* inTangents);
QuarnArray* Mesh_get_uv(Mesh* self);
QuarnArray* Mesh_get_uv2(Mesh* self);
/// SetUVs(channel, List<Vector2>): the item array with the list's count.
void Mesh_SetUVs(Mesh* self, int32_t channel, QuarnObject* uvs);
Bounds Mesh_get_bounds(Mesh* self);
QuarnArray* Mesh_get_colors32(Mesh* self);
void Mesh_SetColors(Mesh* self, QuarnObject* inColors);
void Mesh_RecalculateBounds(Mesh* self);
void Mesh_SetTriangles(Mesh* self, QuarnObject* triangles, int32_t submesh);
QuarnArray* Mesh_GetIndices(Mesh* self, int32_t submesh);

Mesh* MeshFilter_get_mesh(MeshFilter* self);

void DeclareMesh(QuarnImage* image);
void DeclareMeshFilter(QuarnImage* image);
} // namespace OrvexEngine

#pragma once
// The internal calls of OrvexEngine.Mesh and OrvexEngine.MeshFilter. Each resolves the
// wrapper it is called on (the empty NullReferenceException for a null or destroyed one); a
// mesh without CPU data refuses every data access with a logged error naming the mesh.
// Lists are read by their item array and count, never past the array. Main thread only.
#include <cstdint>

#include "Runtime/Math/AABB.h"
#include "Runtime/Mono/ScriptingTypes.h"

// ---- OrvexEngine.MeshFilter ----
ScriptingObjectPtr MeshFilter_Get_Custom_PropMesh(ScriptingObjectPtr self);

// ---- OrvexEngine.Mesh ----
void Mesh_CUSTOM_Internal_Create(ScriptingObjectPtr wrapper);
void Mesh_CUSTOM_Clear(ScriptingObjectPtr self, bool keepVertexLayout);
ScriptingArrayPtr Mesh_Get_Custom_PropVertices(ScriptingObjectPtr self);
void Mesh_Set_Custom_PropVertices(ScriptingObjectPtr self, ScriptingArrayPtr vertices);
void Mesh_CUSTOM_SetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list);
ScriptingArrayPtr Mesh_Get_Custom_PropNormals(ScriptingObjectPtr self);
void Mesh_Set_Custom_PropNormals(ScriptingObjectPtr self, ScriptingArrayPtr normals);
void Mesh_CUSTOM_SetNormalsInternal(ScriptingObjectPtr self, ScriptingObjectPtr list);
ScriptingArrayPtr Mesh_Get_Custom_PropTangents(ScriptingObjectPtr self);
void Mesh_CUSTOM_SetTangentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr list);
ScriptingArrayPtr Mesh_Get_Custom_PropUv(ScriptingObjectPtr self);
ScriptingArrayPtr Mesh_Get_Custom_PropUv2(ScriptingObjectPtr self);
/// The list's item array itself; null for a null list.
ScriptingArrayPtr Mesh_CUSTOM_ExtractListData(ScriptingObjectPtr list);
void Mesh_CUSTOM_SetUVsInternal(ScriptingObjectPtr self, ScriptingArrayPtr uvs, int32_t channel, int32_t dimension,
                                int32_t count);
void Mesh_CUSTOM_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* out);
ScriptingArrayPtr Mesh_Get_Custom_PropColors32(ScriptingObjectPtr self);
void Mesh_CUSTOM_SetColors32Internal(ScriptingObjectPtr self, ScriptingObjectPtr list);
void Mesh_CUSTOM_RecalculateBounds(ScriptingObjectPtr self);
void Mesh_CUSTOM_SetTrianglesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list, int32_t submesh);
ScriptingArrayPtr Mesh_CUSTOM_GetIndices(ScriptingObjectPtr self, int32_t submesh);

#pragma once
// OrvexEngine.UI.VertexHelper: the toolkit's scratch mesh. One pooled list per vertex
// channel plus the index list; graphics append into it, mesh modifiers rewrite it, and
// FillMesh copies it into an engine mesh. Dispose hands the lists back to their pools; any
// use after that raises null-reference.
#include <cstdint>

#include "Managed/OrvexEngine/Color32.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/UIVertex.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Managed/OrvexEngine/Vector4.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::UI
{
struct VertexHelper : QuarnObject
{
    QuarnList* positions; ///< List<Vector3>: the vertex count is its count
    QuarnList* colors;    ///< List<Color32>
    QuarnList* uv0s;      ///< List<Vector2>
    QuarnList* uv1s;      ///< List<Vector2>
    QuarnList* normals;   ///< List<Vector3>
    QuarnList* tangents;  ///< List<Vector4>
    QuarnList* indices;   ///< List<int>: three per triangle
};

struct VertexHelperStatics
{
    Vector4 defaultTangent; ///< (1, 0, 0, -1)
    Vector3 defaultNormal;  ///< (0, 0, -1)
};
VertexHelperStatics* VertexHelper_Statics();

/// The most vertices FillMesh accepts is one fewer than this.
constexpr int32_t kVertexHelperVertexLimit = 65000;

VertexHelper* VertexHelper_ctor();
/// The mesh's channels and sub-mesh 0's indices appended; a null mesh raises null-reference
/// (the lists are taken first).
VertexHelper* VertexHelper_ctor(Mesh* mesh);
/// Empties the seven lists; their capacity stays.
void VertexHelper_Clear(VertexHelper* self);
int32_t VertexHelper_get_currentVertCount(VertexHelper* self);
int32_t VertexHelper_get_currentIndexCount(VertexHelper* self);
/// Vertex i from every channel; out of range raises the list's range error.
void VertexHelper_PopulateUIVertex(VertexHelper* self, UIVertex* vertex, int32_t i);
/// Overwrites vertex i channel by channel; out of range raises the list's range error,
/// which stops the writes at the failing channel.
void VertexHelper_SetUIVertex(VertexHelper* self, UIVertex vertex, int32_t i);
/// Clears the mesh (keeping its layout) and sets every channel and sub-mesh 0's triangles;
/// 65000 vertices or more raise the argument error with the mesh left cleared.
void VertexHelper_FillMesh(VertexHelper* self, Mesh* mesh);
void VertexHelper_Dispose(VertexHelper* self);
void VertexHelper_AddVert(VertexHelper* self, Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1,
                          Vector3 normal, Vector4 tangent);
/// uv1 (0, 0), the default normal and tangent.
void VertexHelper_AddVert(VertexHelper* self, Vector3 position, Color32 color, Vector2 uv0);
void VertexHelper_AddVert(VertexHelper* self, UIVertex vertex);
void VertexHelper_AddTriangle(VertexHelper* self, int32_t idx0, int32_t idx1, int32_t idx2);
/// quads times four vertices of uv1 (0, 0) with the default normal and tangent, each four with
/// the triangles (s, s+1, s+2) and (s+2, s+3, s): what the three-argument AddVert and AddTriangle
/// append for them, with one room test for all of it.
void VertexHelper_AddQuads(VertexHelper* self, const Vector3* positions, Color32 color, const Vector2* uvs,
                           int32_t quads);
/// An axis-aligned quad: corners (min.x, min.y), (min.x, max.y), (max.x, max.y), (max.x, min.y),
/// with the UVs at the same corners of uvMin and uvMax.
struct VertexHelperRectQuad
{
    Vector2 min, max, uvMin, uvMax;
};
/// As AddQuads, for axis-aligned quads.
void VertexHelper_AddRectQuads(VertexHelper* self, const VertexHelperRectQuad* quads, int32_t count, Color32 color);
/// Four vertices and the triangles (s, s+1, s+2) and (s+2, s+3, s); a shorter array raises
/// index-range after the vertices it has.
void VertexHelper_AddUIVertexQuad(VertexHelper* self, QuarnArray* verts);
/// verts (when not null) replaces the channels; indices (when not null) are appended.
void VertexHelper_AddUIVertexStream(VertexHelper* self, QuarnList* verts, QuarnList* indices);
/// A triangle list: its channels replace the helper's, and the indices become 0 .. n-1.
void VertexHelper_AddUIVertexTriangleStream(VertexHelper* self, QuarnList* verts);
/// stream becomes one vertex per index, in index order.
void VertexHelper_GetUIVertexStream(VertexHelper* self, QuarnList* stream);

void DeclareVertexHelper(QuarnImage* image);
} // namespace OrvexEngine::UI

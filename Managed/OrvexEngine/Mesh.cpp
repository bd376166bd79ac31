/*
 * Connects the managed mesh classes to the engine's native mesh code. Each row of the call tables
 * becomes an accessor that returns a function pointer, and the public functions call through it,
 * which is why they read as GetUV()(self): the first call fetches the function, the second runs
 * it. Vertex data leaves as managed arrays and enters as arrays or as list objects, depending on
 * the setter. No mesh data is cached here, so each read goes to the native side again.
 */
#include "Managed/OrvexEngine/Mesh.h"

#include "Managed/OrvexEngine/ByAddress.h"
#include "Managed/OrvexEngine/Color32.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Managed/OrvexEngine/Vector4.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_MESH_INTERNAL_CALLS(X)                                                                         \
    X(InternalCreate, "OrvexEngine.Mesh::Internal_Create(OrvexEngine.Mesh)", void (*)(Mesh*))                \
    X(ClearCall, "OrvexEngine.Mesh::Clear(System.Boolean)", void (*)(Mesh*, bool))                           \
    X(GetVertices, "OrvexEngine.Mesh::get_vertices()", QuarnArray* (*)(Mesh*))                               \
    X(SetVerticesArray, "OrvexEngine.Mesh::set_vertices(OrvexEngine.Vector3[])", void (*)(Mesh*, QuarnArray*)) \
    X(SetVerticesInternal, "OrvexEngine.Mesh::SetVerticesInternal(System.Object)", void (*)(Mesh*, QuarnObject*)) \
    X(GetNormals, "OrvexEngine.Mesh::get_normals()", QuarnArray* (*)(Mesh*))                                 \
    X(SetNormalsArray, "OrvexEngine.Mesh::set_normals(OrvexEngine.Vector3[])", void (*)(Mesh*, QuarnArray*)) \
    X(SetNormalsInternal, "OrvexEngine.Mesh::SetNormalsInternal(System.Object)", void (*)(Mesh*, QuarnObject*)) \
    X(GetTangents, "OrvexEngine.Mesh::get_tangents()", QuarnArray* (*)(Mesh*))                               \
    X(SetTangentsInternal, "OrvexEngine.Mesh::SetTangentsInternal(System.Object)",                           \
      void (*)(Mesh*, QuarnObject*))                                                                           \
    X(GetUV, "OrvexEngine.Mesh::get_uv()", QuarnArray* (*)(Mesh*))                                           \
    X(GetUV2, "OrvexEngine.Mesh::get_uv2()", QuarnArray* (*)(Mesh*))                                         \
    X(ExtractListData, "OrvexEngine.Mesh::ExtractListData(System.Object)", QuarnArray* (*)(QuarnObject*))      \
    X(SetUVsInternal,                                                                                        \
      "OrvexEngine.Mesh::SetUVsInternal(System.Array,System.Int32,System.Int32,System.Int32)",               \
      void (*)(Mesh*, QuarnArray*, int32_t, int32_t, int32_t))                                               \
    X(InternalGetBounds, "OrvexEngine.Mesh::INTERNAL_get_bounds(OrvexEngine.Bounds&)",                       \
      void (*)(Mesh*, Bounds*))                                                                              \
    X(GetColors32, "OrvexEngine.Mesh::get_colors32()", QuarnArray* (*)(Mesh*))                               \
    X(SetColors32Internal, "OrvexEngine.Mesh::SetColors32Internal(System.Object)",                           \
      void (*)(Mesh*, QuarnObject*))                                                                           \
    X(RecalculateBoundsCall, "OrvexEngine.Mesh::RecalculateBounds()", void (*)(Mesh*))                       \
    X(SetTrianglesInternal, "OrvexEngine.Mesh::SetTrianglesInternal(System.Object,System.Int32)",            \
      void (*)(Mesh*, QuarnObject*, int32_t))                                                                  \
    X(GetIndicesCall, "OrvexEngine.Mesh::GetIndices(System.Int32)", QuarnArray* (*)(Mesh*, int32_t))

// A separate table, because its function takes a MeshFilter and belongs to another managed class.
// The columns are the same as above.
#define ORVEX_MESH_FILTER_INTERNAL_CALLS(X)                                                                  \
    X(GetFilterMesh, "OrvexEngine.MeshFilter::get_mesh()", Mesh* (*)(MeshFilter*))

namespace
{
// Expanded inside the unnamed namespace, so the accessors stay private to this source file. The
// signature in a row is the type the function is called with, so it must match the managed name
// beside it; a mismatch would compile.
ORVEX_MESH_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)
ORVEX_MESH_FILTER_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

void Construct(Mesh* self)
{
    // Works on an object that already exists and only attaches the native mesh. That is the form
    // the runtime needs for .ctor, while native callers use Mesh_ctor, which allocates first.
    InternalCreate()(self);
}
// The managed Clear without arguments: it supplies true, so the vertex layout is kept unless the
// caller says otherwise.
void ClearKeepingLayout(Mesh* self)
{
    Mesh_Clear(self, true);
}
// Returns the bounds through a pointer, the shape that ReadByAddress expects in Mesh_get_bounds.
void INTERNAL_get_bounds(Mesh* self, Bounds* value) { InternalGetBounds()(self, value); }
int32_t ListCount(QuarnObject* list)
{
    // The size is read straight from the object, so null has to be caught first and raised as a
    // managed exception. The cast is unchecked: the caller must pass a list.
    if (!list)
        quarn_throw_null_reference();
    return static_cast<QuarnList*>(list)->size;
}
} // namespace

Mesh* Mesh_ctor()
{
    // The managed object has to exist before Construct, since the native call receives it as its
    // argument.
    auto* self = static_cast<Mesh*>(quarn_object_new(QuarnClassOf<Mesh>));
    Construct(self);
    return self;
}
void Mesh_Clear(Mesh* self, bool keepVertexLayout) { ClearCall()(self, keepVertexLayout); }
QuarnArray* Mesh_get_vertices(Mesh* self) { return GetVertices()(self); }
// Takes a managed Vector3 array, whereas SetVertices below takes a list object and uses a
// different internal call. The normals have the same pair.
void Mesh_set_vertices(Mesh* self, QuarnArray* value) { SetVerticesArray()(self, value); }
void Mesh_SetVertices(Mesh* self, QuarnObject* inVertices) { SetVerticesInternal()(self, inVertices); }
QuarnArray* Mesh_get_normals(Mesh* self) { return GetNormals()(self); }
void Mesh_set_normals(Mesh* self, QuarnArray* value) { SetNormalsArray()(self, value); }
void Mesh_SetNormals(Mesh* self, QuarnObject* inNormals) { SetNormalsInternal()(self, inNormals); }
QuarnArray* Mesh_get_tangents(Mesh* self) { return GetTangents()(self); }
// Lists are the only way in for tangents here; there is no array setter to match the getter.
void Mesh_SetTangents(Mesh* self, QuarnObject* inTangents) { SetTangentsInternal()(self, inTangents); }
QuarnArray* Mesh_get_uv(Mesh* self) { return GetUV()(self); }
QuarnArray* Mesh_get_uv2(Mesh* self) { return GetUV2()(self); }
void Mesh_SetUVs(Mesh* self, int32_t channel, QuarnObject* uvs)
{
    // A list's backing array may be longer than the list: five items can sit in an array of eight.
    // The array alone would not tell how many entries are valid, so the count is passed beside it.
    QuarnArray* items = ExtractListData()(uvs);
    // ListCount runs while the arguments are being evaluated, so if it throws for a null list, the
    // mesh has not been touched yet.
    SetUVsInternal()(self, items, channel, 2, ListCount(uvs));
}
// The helper provides the storage, lets the call fill it and returns it by value, so callers never
// handle the address.
Bounds Mesh_get_bounds(Mesh* self) { return ReadByAddress(&INTERNAL_get_bounds, self); }
QuarnArray* Mesh_get_colors32(Mesh* self) { return GetColors32()(self); }
// Goes to the Color32 call despite the shorter name, so it is the counterpart of get_colors32 and
// the list should hold Color32 values.
void Mesh_SetColors(Mesh* self, QuarnObject* inColors) { SetColors32Internal()(self, inColors); }
// None of the setters here calls this on its own. Code that moves vertices and then depends on
// get_bounds can call it after the last change.
void Mesh_RecalculateBounds(Mesh* self) { RecalculateBoundsCall()(self); }
// Sets the indices of one submesh from a list object. The submesh number is passed on without a
// range check here, and GetIndices takes the same number to read them back.
void Mesh_SetTriangles(Mesh* self, QuarnObject* triangles, int32_t submesh)
{
    SetTrianglesInternal()(self, triangles, submesh);
}
QuarnArray* Mesh_GetIndices(Mesh* self, int32_t submesh) { return GetIndicesCall()(self, submesh); }

// Hands back whatever the call returns, with no null check at this level.
Mesh* MeshFilter_get_mesh(MeshFilter* self) { return GetFilterMesh()(self); }

void DeclareMesh(QuarnImage* image)
{
    // Construct is registered as .ctor rather than Mesh_ctor, which would allocate a second
    // object. The two Clear entries differ only in the flag. INTERNAL_get_bounds is static to the
    // runtime, so its mesh is an explicit first parameter and not a receiver.
    QuarnDeclareClass<Mesh>(image, "OrvexEngine", "Mesh")
        .Parent(QuarnClassOf<Object>)
        .Method(".ctor", &Construct)
        .Method("Clear", &Mesh_Clear)
        .Method("Clear", &ClearKeepingLayout)
        .Method("get_vertices", &Mesh_get_vertices)
        .Method("set_vertices", &Mesh_set_vertices)
        .Method("SetVertices", &Mesh_SetVertices)
        .Method("get_normals", &Mesh_get_normals)
        .Method("set_normals", &Mesh_set_normals)
        .Method("SetNormals", &Mesh_SetNormals)
        .Method("get_tangents", &Mesh_get_tangents)
        .Method("SetTangents", &Mesh_SetTangents)
        .Method("get_uv", &Mesh_get_uv)
        .Method("get_uv2", &Mesh_get_uv2)
        .Method("SetUVs", &Mesh_SetUVs)
        .Method("get_bounds", &Mesh_get_bounds)
        .StaticMethod("INTERNAL_get_bounds", &INTERNAL_get_bounds, kQuarnMethodPrivate)
        .Method("get_colors32", &Mesh_get_colors32)
        .Method("SetColors", &Mesh_SetColors)
        .Method("RecalculateBounds", &Mesh_RecalculateBounds)
        .Method("SetTriangles", &Mesh_SetTriangles)
        .Method("GetIndices", &Mesh_GetIndices);
}

void DeclareMeshFilter(QuarnImage* image)
{
    // Derives from Component, while Mesh derives directly from Object: the filter is a component
    // that refers to a mesh, not a kind of mesh.
    QuarnDeclareClass<MeshFilter>(image, "OrvexEngine", "MeshFilter")
        .Parent(QuarnClassOf<Component>)
        .Method("get_mesh", &MeshFilter_get_mesh);
}
} // namespace OrvexEngine

/*
 * Moves mesh data between script objects and the native Mesh. Setters reduce a managed array or
 * list to a pointer and an element count and hand both to the Mesh; getters allocate a managed
 * array and let the Mesh fill it in place. The channel getters share GetChannel, which either
 * refuses or sizes the result through ChannelArray. The wrapper is resolved before the readability
 * test, because the refusal text needs the mesh's name. Creation runs the other way: the native
 * mesh is produced first and then bound to the wrapper that asked for it.
 */
#include "Runtime/Renderers/MeshBindings.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Renderers/MeshFilter.h"

namespace
{
Mesh& Resolve(ScriptingObjectPtr self)
{
    // The dereference relies on ResolveScriptingWrapper raising, not returning, for a wrapper
    // without a live mesh.
    return *ResolveScriptingWrapper<Mesh>(self);
}

/// False, after the refusal naming what was asked and the mesh, when the mesh keeps no CPU data.
bool Readable(const Mesh& mesh, const char* refusal)
{
    if (mesh.GetIsReadable())
        return true;
    // The caller's format must take exactly one string, the mesh name.
    ErrorString(FormatString(refusal, mesh.GetName()).c_str());
    return false;
}

/// A managed List`1: its item array at +16 and its count at +24.
struct ManagedList
{
    // Pads the struct so that items lands at +16. It is laid over live managed memory, so
    // inserting or reordering a field would make the list reads pick up the wrong bytes.
    uint8_t header[16];
    ScriptingArrayPtr items;
    int32_t size;
};

/// The list's first element and how many may be read: the count, never past the item array.
const void* ListItems(ScriptingObjectPtr list, int32_t elementSize, uint32_t& count)
{
    // Set before the first return, since callers pass the count uninitialised and use it even when
    // the pointer is null.
    count = 0;
    if (!list)
        return nullptr;
    const auto* managed = reinterpret_cast<const ManagedList*>(list);
    // The item array is usually longer than the list: 3 items in an array of 8 give 3, so spare
    // slots are not read. A count of 5 over an array of 4 gives 4.
    const int32_t available = std::min(managed->size, GetScriptingArrayLength(managed->items));
    if (available <= 0)
        return nullptr;
    count = uint32_t(available);
    return GetScriptingArrayElementPtr(managed->items, 0, elementSize);
}

// The array counterpart of ListItems, with the same result for no elements: a null pointer and a
// count of 0. A negative length is raised to 0 first, as it would turn into a huge unsigned count.
const void* ArrayItems(ScriptingArrayPtr array, int32_t elementSize, uint32_t& count)
{
    const int32_t length = GetScriptingArrayLength(array);
    count = uint32_t(std::max(length, 0));
    return length > 0 ? GetScriptingArrayElementPtr(array, 0, elementSize) : nullptr;
}

/// Vertex-count elements of the channel, filled by read; empty without the channel or storage.
template <class T, class Read>
ScriptingArrayPtr ChannelArray(const Mesh& mesh, ScriptingClassPtr elementClass, int channel, Read read)
{
    const VertexData& data = mesh.GetVertexData();
    // A channel can be declared in the layout while the vertex data has no storage; both must hold
    // before the mesh is asked to copy anything.
    const bool present = data.HasChannel(channel) && data.GetDataPtr();
    const int32_t count = present ? int32_t(mesh.GetVertexCount()) : 0;
    ScriptingArrayPtr array = NewScriptingArray(elementClass, int32_t(sizeof(T)), count);
    // An empty array has no element 0 to point at, so read runs only when there is something to
    // fill.
    if (count > 0)
        read(static_cast<T*>(GetScriptingArrayElementPtr(array, 0, int32_t(sizeof(T)))));
    return array;
}

// What a refused getter returns: a zero-length array, not null, so script code can loop over the
// result without a null test.
ScriptingArrayPtr EmptyArray(ScriptingClassPtr elementClass, int32_t elementSize)
{
    return NewScriptingArray(elementClass, elementSize, 0);
}

ScriptingClassPtr Int32Class()
{
    // Looked up on the first call and kept for the later ones.
    static const ScriptingClassPtr s_Int32 = FindScriptingClass("mscorlib.dll", "System", "Int32");
    return s_Int32;
}

// Getter and setter of a channel share one text, so the log does not tell a refused read from a
// refused write.
const char kVerticesRefusal[] = "Not allowed to access vertices on mesh '%s'";
const char kNormalsRefusal[] = "Not allowed to access normals on mesh '%s'";
const char kTangentsRefusal[] = "Not allowed to access tangents on mesh '%s'";
const char kUVRefusal[] = "Not allowed to access uv on mesh '%s'";
const char kColorsRefusal[] = "Not allowed to access colors on mesh '%s'";

// The common end of the array and list setters. Empty input is not skipped: it reaches the mesh as
// a null pointer with count 0.
void SetVertices(ScriptingObjectPtr self, const void* items, uint32_t count)
{
    Mesh& mesh = Resolve(self);
    if (Readable(mesh, kVerticesRefusal))
        mesh.SetVertices(static_cast<const Vector3f*>(items), count);
}

void SetNormals(ScriptingObjectPtr self, const void* items, uint32_t count)
{
    Mesh& mesh = Resolve(self);
    if (Readable(mesh, kNormalsRefusal))
        mesh.SetNormals(static_cast<const Vector3f*>(items), count);
}

/// The getters' one shape: the refusal, else the channel's elements read by read.
template <class T, class Read>
ScriptingArrayPtr GetChannel(ScriptingObjectPtr self, const char* refusal, ScriptingClassPtr elementClass, int channel,
                             Read read)
{
    Mesh& mesh = Resolve(self);
    if (!Readable(mesh, refusal))
        return EmptyArray(elementClass, int32_t(sizeof(T)));
    // The lambda adds the mesh to read's arguments. Capturing by reference is sound because
    // ChannelArray calls it before returning.
    return ChannelArray<T>(mesh, elementClass, channel, [&](T* out) { read(mesh, out); });
}

// The index counts from the first UV channel, so 1 selects the second. The mesh writes two floats
// per vertex from &out->x onwards, which treats the Vector2f array as packed floats: 10 vertices
// fill 20 floats.
ScriptingArrayPtr GetUV(ScriptingObjectPtr self, int index)
{
    return GetChannel<Vector2f>(self, kUVRefusal, GetCommonScriptingClasses().vector2, kShaderChannelTexCoord0 + index,
                                [index](const Mesh& mesh, Vector2f* out) { mesh.GetUV(index, &out->x, 2); });
}
} // namespace

ScriptingObjectPtr MeshFilter_Get_Custom_PropMesh(ScriptingObjectPtr self)
{
    // Reading this property can change the filter: a new instance of the mesh is stored in it and
    // passed to the renderer.
    return GetOrCreateScriptingWrapper(ResolveScriptingWrapper<MeshFilter>(self)->GetInstantiatedMesh());
}

void Mesh_CUSTOM_Internal_Create(ScriptingObjectPtr wrapper)
{
    auto* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    // Bound after Reset and before AwakeAfterLoad, so the mesh has its defaults and its script
    // object by the time it awakes.
    BindScriptingWrapper(wrapper, mesh);
    mesh->AwakeAfterLoad(4);
}

void Mesh_CUSTOM_Clear(ScriptingObjectPtr self, bool keepVertexLayout)
{
    Resolve(self).Clear(keepVertexLayout);
}

ScriptingArrayPtr Mesh_Get_Custom_PropVertices(ScriptingObjectPtr self)
{
    return GetChannel<Vector3f>(self, kVerticesRefusal, GetCommonScriptingClasses().vector3, kShaderChannelVertex,
                                [](const Mesh& mesh, Vector3f* out) { mesh.GetVertices(out); });
}

void Mesh_Set_Custom_PropVertices(ScriptingObjectPtr self, ScriptingArrayPtr vertices)
{
    // Left unset because ArrayItems writes it on both of its outcomes.
    uint32_t count;
    const void* items = ArrayItems(vertices, int32_t(sizeof(Vector3f)), count);
    SetVertices(self, items, count);
}

void Mesh_CUSTOM_SetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    uint32_t count;
    // A null list comes back like an empty one, as null items and count 0.
    const void* items = ListItems(list, int32_t(sizeof(Vector3f)), count);
    SetVertices(self, items, count);
}

ScriptingArrayPtr Mesh_Get_Custom_PropNormals(ScriptingObjectPtr self)
{
    return GetChannel<Vector3f>(self, kNormalsRefusal, GetCommonScriptingClasses().vector3, kShaderChannelNormal,
                                [](const Mesh& mesh, Vector3f* out) { mesh.GetNormals(out); });
}

void Mesh_Set_Custom_PropNormals(ScriptingObjectPtr self, ScriptingArrayPtr normals)
{
    uint32_t count;
    const void* items = ArrayItems(normals, int32_t(sizeof(Vector3f)), count);
    SetNormals(self, items, count);
}

void Mesh_CUSTOM_SetNormalsInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    uint32_t count;
    const void* items = ListItems(list, int32_t(sizeof(Vector3f)), count);
    SetNormals(self, items, count);
}

ScriptingArrayPtr Mesh_Get_Custom_PropTangents(ScriptingObjectPtr self)
{
    return GetChannel<Vector4f>(self, kTangentsRefusal, GetCommonScriptingClasses().vector4, kShaderChannelTangent,
                                [](const Mesh& mesh, Vector4f* out) { mesh.GetTangents(out); });
}

void Mesh_CUSTOM_SetTangentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    Mesh& mesh = Resolve(self);
    // Tested before the list is read; the vertex and normal setters read their input first and
    // test in the shared helper.
    if (!Readable(mesh, kTangentsRefusal))
        return;
    uint32_t count;
    const void* items = ListItems(list, int32_t(sizeof(Vector4f)), count);
    mesh.SetTangents(static_cast<const Vector4f*>(items), count);
}

ScriptingArrayPtr Mesh_Get_Custom_PropUv(ScriptingObjectPtr self)
{
    return GetUV(self, 0);
}

ScriptingArrayPtr Mesh_Get_Custom_PropUv2(ScriptingObjectPtr self)
{
    return GetUV(self, 1);
}

ScriptingArrayPtr Mesh_CUSTOM_ExtractListData(ScriptingObjectPtr list)
{
    // This array spans the list's capacity, not its count, so whoever passes it on must carry the
    // count separately.
    return list ? reinterpret_cast<const ManagedList*>(list)->items : nullptr;
}

void Mesh_CUSTOM_SetUVsInternal(ScriptingObjectPtr self, ScriptingArrayPtr uvs, int32_t channel, int32_t dimension,
                                int32_t count)
{
    // Another dimension is dropped without a log, before the wrapper is even resolved.
    if (dimension < 2 || dimension > 4)
        return;
    Mesh& mesh = Resolve(self);
    if (!Readable(mesh, kUVRefusal))
        return;
    if (!uvs)
    {
        // For a null array the count argument is ignored, so this must come before the length
        // check below.
        mesh.SetUV(channel, nullptr, 0);
        return;
    }
    // The count comes from script code apart from the array: never read past the array.
    static const char* const kChannelNames[] = {"uv", "uv2", "uv3", "uv4"};
    // A count below the array's length is accepted: 3 of 4 elements is fine, 5 of 4 is refused.
    if (count < 0 || count > GetScriptingArrayLength(uvs))
    {
        // Keeps the index inside kChannelNames; for another channel the bad count is refused
        // without a log.
        if (channel >= 0 && channel <= 3)
            ErrorStringObject(FormatString("Mesh.%s is out of bounds. The supplied array needs to be the same size as "
                                           "the Mesh.vertices array.",
                                           kChannelNames[channel])
                                  .c_str(),
                              &mesh);
        return;
    }
    // The dimension sets the stride: 3 gives 12 bytes an element.
    const int32_t elementSize = int32_t(sizeof(float)) * dimension;
    const void* items = count > 0 ? GetScriptingArrayElementPtr(uvs, 0, elementSize) : nullptr;
    mesh.SetUVs(channel, static_cast<const float*>(items), dimension, uint32_t(count));
}

// No readability test here: a mesh without CPU data still reports its local bounds.
void Mesh_CUSTOM_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* out)
{
    *out = Resolve(self).GetLocalAABB();
}

ScriptingArrayPtr Mesh_Get_Custom_PropColors32(ScriptingObjectPtr self)
{
    return GetChannel<ColorRGBA32>(self, kColorsRefusal, GetCommonScriptingClasses().color32, kShaderChannelColor,
                                   [](const Mesh& mesh, ColorRGBA32* out) { mesh.GetColors(out); });
}

void Mesh_CUSTOM_SetColors32Internal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    Mesh& mesh = Resolve(self);
    if (!Readable(mesh, kColorsRefusal))
        return;
    uint32_t count;
    const void* items = ListItems(list, int32_t(sizeof(ColorRGBA32)), count);
    mesh.SetColors(static_cast<const ColorRGBA32*>(items), count);
}

void Mesh_CUSTOM_RecalculateBounds(ScriptingObjectPtr self)
{
    Mesh& mesh = Resolve(self);
    if (Readable(mesh, "Not allowed to call RecalculateBounds() on mesh '%s'"))
        mesh.RecalculateBounds();
}

void Mesh_CUSTOM_SetTrianglesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list, int32_t submesh)
{
    Mesh& mesh = Resolve(self);
    if (!Readable(mesh, "Not allowed to call SetTriangles() on mesh '%s'"))
        return;
    uint32_t count;
    const void* items = ListItems(list, int32_t(sizeof(int32_t)), count);
    // The managed ints are read as unsigned without conversion, so a script's -1 arrives as
    // 4294967295.
    mesh.SetTriangles(static_cast<const uint32_t*>(items), count, submesh);
}

ScriptingArrayPtr Mesh_CUSTOM_GetIndices(ScriptingObjectPtr self, int32_t submesh)
{
    Mesh& mesh = Resolve(self);
    if (!Readable(mesh, "Not allowed to call GetIndices() on mesh '%s'"))
        return EmptyArray(Int32Class(), int32_t(sizeof(int32_t)));
    // The number of indices is known only after the mesh has filled this vector, so the managed
    // array is sized from it and the data copied across.
    std::vector<uint32_t> indices;
    mesh.GetIndices(indices, submesh);
    ScriptingArrayPtr array = NewScriptingArray(Int32Class(), int32_t(sizeof(int32_t)), int32_t(indices.size()));
    // The byte copy works because int32_t and uint32_t have the same size; it is skipped when
    // there is no element 0.
    if (!indices.empty())
        std::memcpy(GetScriptingArrayElementPtr(array, 0, int32_t(sizeof(int32_t))), indices.data(),
                    indices.size() * sizeof(uint32_t));
    return array;
}

/*
 * Converts between a managed vertex list and separate managed channel lists by working directly on
 * their backing arrays. Each entry point first rejects null lists, then reads through a clamped
 * count and resizes its outputs before writing elements. Splitting copies vertex i to element i of
 * each channel, while building gathers each vertex through an index list that is validated as a
 * whole first.
 */
#include "Runtime/UI/UIVertexStreams.h"

#include <algorithm>
#include <initializer_list>

#include "Managed/OrvexEngine/UIVertex.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/UI/UIScriptingClasses.h"

namespace M = OrvexEngine;

namespace
{
QuarnList* AsList(ScriptingObjectPtr list)
{
    return static_cast<QuarnList*>(list);
}

/// The readable elements: the count, never past the backing array.
template <class T> const T* Items(ScriptingObjectPtr list, int32_t& count)
{
    QuarnList* l = AsList(list);
    count = std::max(0, std::min(l->size, GetScriptingArrayLength(l->items)));
    return count ? static_cast<const T*>(GetScriptingArrayElementPtr(l->items, 0, int32_t(sizeof(T)))) : nullptr;
}

/// Room for count elements (a new backing array only when the current one is too short),
/// the count set and the version moved on; the elements are the caller's to write.
template <class T> T* Refill(ScriptingObjectPtr list, ScriptingClassPtr elementClass, int32_t count)
{
    QuarnList* l = AsList(list);
    if (GetScriptingArrayLength(l->items) < count)
    {
        // The class matters only when a new array is allocated; a list that is already long enough
        // is refilled without it.
        if (!elementClass)
            RaiseArgumentException("The element class of a UI vertex list is not loaded");
        l->items = NewScriptingArray(elementClass, int32_t(sizeof(T)), count);
    }
    l->size = count;
    // The version moves even when the count stays the same, because the elements are about to
    // change under any managed enumerator.
    ++l->version;
    return count ? static_cast<T*>(GetScriptingArrayElementPtr(l->items, 0, int32_t(sizeof(T)))) : nullptr;
}

void RequireLists(std::initializer_list<ScriptingObjectPtr> lists)
{
    for (ScriptingObjectPtr list : lists)
        RequireScriptingArgument(list);
}

} // namespace

void SplitUIVertexStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
                          ScriptingObjectPtr uv0s, ScriptingObjectPtr uv1s, ScriptingObjectPtr normals,
                          ScriptingObjectPtr tangents)
{
    RequireLists({vertices, positions, colors, uv0s, uv1s, normals, tangents});
    const UIScriptingClasses& classes = GetUIScriptingClasses();
    // The clamped vertex count sizes all six outputs, so the single index in the loop is in range
    // for each of them.
    int32_t n = 0;
    const M::UIVertex* v = Items<M::UIVertex>(vertices, n);
    M::Vector3* p = Refill<M::Vector3>(positions, classes.vector3, n);
    M::Vector3* nrm = Refill<M::Vector3>(normals, classes.vector3, n);
    M::Color32* c = Refill<M::Color32>(colors, classes.color32, n);
    M::Vector2* t0 = Refill<M::Vector2>(uv0s, classes.vector2, n);
    M::Vector2* t1 = Refill<M::Vector2>(uv1s, classes.vector2, n);
    M::Vector4* tan = Refill<M::Vector4>(tangents, classes.vector4, n);
    // One pass over the vertices: a long stream is read once, not once a channel.
    for (int32_t i = 0; i < n; ++i)
    {
        p[i] = v[i].position;
        nrm[i] = v[i].normal;
        c[i] = v[i].color;
        t0[i] = v[i].uv0;
        t1[i] = v[i].uv1;
        tan[i] = v[i].tangent;
    }
}

void SplitIndicesStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr indices)
{
    RequireLists({vertices, indices});
    int32_t n = 0;
    // Called only for the count it stores in n; the element pointer is not needed.
    Items<M::UIVertex>(vertices, n);
    int32_t* out = Refill<int32_t>(indices, GetUIScriptingClasses().int32, n);
    for (int32_t i = 0; i < n; ++i)
        out[i] = i;
}

void CreateUIVertexStream(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
                          ScriptingObjectPtr uv0s, ScriptingObjectPtr uv1s, ScriptingObjectPtr normals,
                          ScriptingObjectPtr tangents, ScriptingObjectPtr indices)
{
    RequireLists({vertices, positions, colors, uv0s, uv1s, normals, tangents, indices});
    int32_t counts[6];
    const M::Vector3* p = Items<M::Vector3>(positions, counts[0]);
    const M::Vector3* nrm = Items<M::Vector3>(normals, counts[1]);
    const M::Color32* c = Items<M::Color32>(colors, counts[2]);
    const M::Vector2* t0 = Items<M::Vector2>(uv0s, counts[3]);
    const M::Vector2* t1 = Items<M::Vector2>(uv1s, counts[4]);
    const M::Vector4* tan = Items<M::Vector4>(tangents, counts[5]);
    // The shortest channel sets the limit: with five lists of 4 and one of 3, index 3 is rejected
    // although most channels have it.
    const int32_t available = *std::min_element(counts, counts + 6);
    int32_t m = 0;
    const int32_t* index = Items<int32_t>(indices, m);
    // Every index is checked before the vertex list is touched, so a bad one leaves it as it was.
    for (int32_t j = 0; j < m; ++j)
        if (index[j] < 0 || index[j] >= available)
            RaiseArgumentException("Index %d (entry %d of the index list) is outside the vertex channel lists, "
                                   "which hold %d elements",
                                   index[j], j, available);
    // The vertex count follows the index list, not the channels. Indices 0, 1, 2, 2, 3, 0 over
    // four elements give six vertices with two repeated, and an empty index list empties the
    // vertex list.
    M::UIVertex* out = Refill<M::UIVertex>(vertices, GetUIScriptingClasses().uiVertex, m);
    for (int32_t j = 0; j < m; ++j)
    {
        const int32_t d = index[j];
        out[j] = M::UIVertex{p[d], nrm[d], c[d], t0[d], t1[d], tan[d]};
    }
}

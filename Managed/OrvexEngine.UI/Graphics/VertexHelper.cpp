/*
 * Collects vertices and triangle indices in seven pooled lists, one per vertex channel and one for
 * the indices, and passes them to an engine mesh or to the canvas renderer's stream functions.
 * Construction takes the lists from the recyclers and Dispose returns them and nulls the fields,
 * so a helper is filled, read and then disposed in that order. The append functions first ask
 * whether the lists they write have room: if so they store straight into the backing arrays and
 * move the counts once at the end, otherwise they append element by element. The two routes must
 * leave the same contents. A new vertex's index is the count of the positions list before it is
 * added.
 */
#include "Managed/OrvexEngine.UI/Graphics/VertexHelper.h"

#include <algorithm>

#include "Managed/OrvexEngine.UI/Utility/ClosedTypeSignature.h"
#include "Managed/OrvexEngine.UI/Utility/ListAppend.h"
#include "Managed/OrvexEngine.UI/Utility/RecyclePool.h"
#include "Managed/OrvexEngine/CanvasRenderer.h"
#include "Managed/OrvexEngine/EngineCallback.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::UI
{
namespace
{
// FillMesh reads this literal through Get, and DeclareVertexHelper declares it along with the
// class.
QuarnStringLiteral s_TooManyVertices("Mesh can not have more than 65000 vertices");

// Registered as the class's static constructor; it fills the defaults that the short AddVert and
// AppendQuads read through VertexHelper_Statics.
void VertexHelper_cctor()
{
    VertexHelperStatics* statics = QuarnStatics<VertexHelperStatics>(QuarnClassOf<VertexHelper>);
    statics->defaultTangent = Vector4{1, 0, 0, -1};
    statics->defaultNormal = Vector3{0, 0, -1};
}

/// A list field of a disposed helper is null: every use raises null-reference.
QuarnList* Live(QuarnList* list)
{
    if (__builtin_expect(!list, 0))
        quarn_throw_null_reference();
    return list;
}

// Positions and normals draw on the same Vector3 recycler, and the two UV lists on the same
// Vector2 one. Dispose has to release each field with the element type used here, so a change to a
// channel's type must be made in both places.
void TakeLists(VertexHelper* self)
{
    self->positions = ListRecycler<Vector3>::Get();
    self->colors = ListRecycler<Color32>::Get();
    self->uv0s = ListRecycler<Vector2>::Get();
    self->uv1s = ListRecycler<Vector2>::Get();
    self->normals = ListRecycler<Vector3>::Get();
    self->tangents = ListRecycler<Vector4>::Get();
    self->indices = ListRecycler<int32_t>::Get();
}

template <class E> void AppendArray(QuarnList* list, QuarnArray* array)
{
    // A null array, as for a channel without data, leaves the list as it was instead of raising.
    if (!array)
        return;
    ListAppendRange(list, array, array->length, int32_t(sizeof(E)));
}

// The reference points into the list's own storage, so use it at once, before an append can move
// the elements to a larger array.
template <class E> E& At(QuarnList* list, int32_t i)
{
    return *static_cast<E*>(quarn_list_element_address(list, i));
}

// Live runs first, so a field that is already null raises before anything reaches the recycler.
// Nulling the field afterwards keeps this helper from writing into a list that the pool may have
// handed to another user.
template <class E> void Release(QuarnList*& field)
{
    ListRecycler<E>::Release(Live(field));
    field = nullptr;
}

void Construct(VertexHelper* self)
{
    TakeLists(self);
}

// Each channel is copied on its own, so the lists end up with whatever lengths the mesh's arrays
// have. Later appends go to each list's own end, while vertex indices follow the positions list
// alone.
void ConstructFromMesh(VertexHelper* self, Mesh* mesh)
{
    TakeLists(self);
    if (!mesh)
        quarn_throw_null_reference();
    AppendArray<Vector3>(self->positions, Mesh_get_vertices(mesh));
    AppendArray<Color32>(self->colors, Mesh_get_colors32(mesh));
    AppendArray<Vector2>(self->uv0s, Mesh_get_uv(mesh));
    AppendArray<Vector2>(self->uv1s, Mesh_get_uv2(mesh));
    AppendArray<Vector3>(self->normals, Mesh_get_normals(mesh));
    AppendArray<Vector4>(self->tangents, Mesh_get_tangents(mesh));
    AppendArray<int32_t>(self->indices, Mesh_GetIndices(mesh, 0));
}

/// Whether every one of the lists has room for count more elements.
template <size_t N> bool HaveRoom(QuarnList* const (&lists)[N], int32_t count)
{
    // A null list or one without a backing array counts as having no room, which sends the caller
    // to its slower route rather than through a bad pointer. The count is subtracted from the
    // capacity, not added to the size, so a large count cannot overflow the sum. With size 6 and
    // capacity 8, a count of 2 passes (6 <= 6) and 3 fails (6 <= 5).
    bool room = true;
    for (QuarnList* list : lists)
        room &= list && list->items && list->size <= list->items->length - count;
    return room;
}

/// Slot k past the list's end; the caller has made sure of the room.
template <class E> E& Past(QuarnList* list, int32_t k)
{
    // The size is read on each call, so k counts from the current end; once Grown has run, the
    // same k means a later slot.
    return list->items->Data<E>()[list->size + k];
}

/// The six channels' first free slots, taken before any store: a colour's byte stores may alias
/// anything, so slots worked out between the stores would reload every list's count.
struct VertexSlots
{
    Vector3* positions;
    Color32* colors;
    Vector2* uv0s;
    Vector2* uv1s;
    Vector3* normals;
    Vector4* tangents;

    // The array is matched by position: positions, colors, uv0s, uv1s, normals, tangents. The
    // lists are untyped here, so a caller with another order would compile and write elements of
    // the wrong type and size.
    explicit VertexSlots(QuarnList* const (&lists)[6])
        : positions(&Past<Vector3>(lists[0], 0)), colors(&Past<Color32>(lists[1], 0)),
          uv0s(&Past<Vector2>(lists[2], 0)), uv1s(&Past<Vector2>(lists[3], 0)),
          normals(&Past<Vector3>(lists[4], 0)), tangents(&Past<Vector4>(lists[5], 0))
    {
    }
};

/// After count stores past each list's end: the count and version move as that many appends.
template <size_t N> void Grown(QuarnList* const (&lists)[N], int32_t count)
{
    // Must follow the stores, because the slots and the quad's start index are worked out from the
    // old size.
    for (QuarnList* list : lists)
        list->size += count, list->version += count;
}

/// The quad's triangles (s, s+1, s+2) and (s+2, s+3, s).
void PutQuadIndices(int32_t* at, int32_t s)
{
    // With s = 8 this writes 8, 9, 10, 10, 11, 8: both triangles share the diagonal from the first
    // corner to the third.
    at[0] = s, at[1] = s + 1, at[2] = s + 2, at[3] = s + 2, at[4] = s + 3, at[5] = s;
}

// This wrapper and the next two give each AddVert overload a name of its own, so that
// DeclareVertexHelper can take its address without a cast.
void AddVertFull(VertexHelper* self, Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal,
                 Vector4 tangent)
{
    VertexHelper_AddVert(self, position, color, uv0, uv1, normal, tangent);
}
void AddVertSimple(VertexHelper* self, Vector3 position, Color32 color, Vector2 uv0)
{
    VertexHelper_AddVert(self, position, color, uv0);
}
void AddVertOfVertex(VertexHelper* self, UIVertex vertex)
{
    VertexHelper_AddVert(self, vertex);
}
} // namespace

VertexHelperStatics* VertexHelper_Statics()
{
    return ReadyStatics<VertexHelperStatics, VertexHelper>();
}

VertexHelper* VertexHelper_ctor()
{
    // Native callers allocate the object here and then run Construct, the same function that is
    // registered as the managed constructor, so both ways of creating a helper set it up alike.
    auto* self = static_cast<VertexHelper*>(quarn_object_new(QuarnClassOf<VertexHelper>));
    Construct(self);
    return self;
}

VertexHelper* VertexHelper_ctor(Mesh* mesh)
{
    auto* self = static_cast<VertexHelper*>(quarn_object_new(QuarnClassOf<VertexHelper>));
    ConstructFromMesh(self, mesh);
    return self;
}

void VertexHelper_Clear(VertexHelper* self)
{
    // The backing arrays survive, so refilling a cleared helper with no more than it held before
    // finds room and takes the direct-store routes.
    for (QuarnList* list :
         {self->positions, self->colors, self->uv0s, self->uv1s, self->normals, self->tangents, self->indices})
        ListClearValues(list);
}

int32_t VertexHelper_get_currentVertCount(VertexHelper* self)
{
    // The positions list stands for all the channels. Callers that build triangles read this
    // before adding their vertices, to learn the index the first one will get.
    return Live(self->positions)->size;
}

int32_t VertexHelper_get_currentIndexCount(VertexHelper* self)
{
    return Live(self->indices)->size;
}

// The channels are read one after another, each with its own range check, so if one list is
// shorter than the others the error comes after the earlier fields of the vertex have already been
// overwritten.
void VertexHelper_PopulateUIVertex(VertexHelper* self, UIVertex* vertex, int32_t i)
{
    vertex->position = At<Vector3>(Live(self->positions), i);
    vertex->color = At<Color32>(Live(self->colors), i);
    vertex->uv0 = At<Vector2>(Live(self->uv0s), i);
    vertex->uv1 = At<Vector2>(Live(self->uv1s), i);
    vertex->normal = At<Vector3>(Live(self->normals), i);
    vertex->tangent = At<Vector4>(Live(self->tangents), i);
}

void VertexHelper_SetUIVertex(VertexHelper* self, UIVertex vertex, int32_t i)
{
    QuarnListSet(Live(self->positions), i, vertex.position);
    QuarnListSet(Live(self->colors), i, vertex.color);
    QuarnListSet(Live(self->uv0s), i, vertex.uv0);
    QuarnListSet(Live(self->uv1s), i, vertex.uv1);
    QuarnListSet(Live(self->normals), i, vertex.normal);
    QuarnListSet(Live(self->tangents), i, vertex.tangent);
}

void VertexHelper_FillMesh(VertexHelper* self, Mesh* mesh)
{
    if (!mesh)
        quarn_throw_null_reference();
    Mesh_Clear(mesh, true);
    // The test sits after the clear, so a refused mesh ends up empty rather than keeping its old
    // geometry. A count of 64999 passes and 65000 raises.
    if (Live(self->positions)->size >= kVertexHelperVertexLimit)
    {
        char* message = quarn_string_to_utf8(s_TooManyVertices.Get());
        QuarnException* e = quarn_argument_exception(nullptr, message);
        // The UTF-8 copy is freed before the raise, since control does not come back here
        // afterwards.
        quarn_free(message);
        quarn_raise_exception(e);
    }
    // The positions list needs no second null test, as the size check above already went through
    // Live. The triangles follow the channels they index, and the bounds are recalculated once the
    // positions are in place.
    Mesh_SetVertices(mesh, self->positions);
    Mesh_SetColors(mesh, Live(self->colors));
    Mesh_SetUVs(mesh, 0, Live(self->uv0s));
    Mesh_SetUVs(mesh, 1, Live(self->uv1s));
    Mesh_SetNormals(mesh, Live(self->normals));
    Mesh_SetTangents(mesh, Live(self->tangents));
    Mesh_SetTriangles(mesh, Live(self->indices), 0);
    Mesh_RecalculateBounds(mesh);
}

void VertexHelper_Dispose(VertexHelper* self)
{
    // A second Dispose raises null-reference here, at the first field, because the first call
    // nulled it.
    Release<Vector3>(self->positions);
    Release<Color32>(self->colors);
    Release<Vector2>(self->uv0s);
    Release<Vector2>(self->uv1s);
    Release<Vector3>(self->normals);
    Release<Vector4>(self->tangents);
    Release<int32_t>(self->indices);
}

void VertexHelper_AddVert(VertexHelper* self, Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1,
                          Vector3 normal, Vector4 tangent)
{
    // The common case, every list with room, in one test: six separate appends each load and
    // test their list again after the stores before them.
    QuarnList* const lists[6] = {self->positions, self->colors, self->uv0s, self->uv1s, self->normals, self->tangents};
    // One full or missing list is enough to send the whole vertex to the separate appends, so the
    // direct stores never cover just some of the channels.
    if (__builtin_expect(HaveRoom(lists, 1), 1))
    {
        const VertexSlots at(lists);
        *at.positions = position;
        *at.colors = color;
        *at.uv0s = uv0;
        *at.uv1s = uv1;
        *at.normals = normal;
        *at.tangents = tangent;
        // All six counts move together after the last store, keeping the channels in step.
        Grown(lists, 1);
        return;
    }
    // Each list grows on its own here if it is full; those that still have room simply take the
    // element.
    ListAppend(self->positions, position);
    ListAppend(self->colors, color);
    ListAppend(self->uv0s, uv0);
    ListAppend(self->uv1s, uv1);
    ListAppend(self->normals, normal);
    ListAppend(self->tangents, tangent);
}

void VertexHelper_AddVert(VertexHelper* self, Vector3 position, Color32 color, Vector2 uv0)
{
    // The statics are fetched for each vertex on this path; AppendQuads fetches them once for a
    // whole batch.
    const VertexHelperStatics* statics = VertexHelper_Statics();
    VertexHelper_AddVert(self, position, color, uv0, Vector2{0, 0}, statics->defaultNormal, statics->defaultTangent);
}

void VertexHelper_AddVert(VertexHelper* self, UIVertex vertex)
{
    VertexHelper_AddVert(self, vertex.position, vertex.color, vertex.uv0, vertex.uv1, vertex.normal, vertex.tangent);
}

// The indices are stored as given, with no check against the vertex count, so a triangle may be
// added before its vertices.
void VertexHelper_AddTriangle(VertexHelper* self, int32_t idx0, int32_t idx1, int32_t idx2)
{
    QuarnList* indices = self->indices;
    // With 3 indices in an array of 6 the triangle fits exactly (3 + 3 <= 6); in an array of 5 it
    // goes through the appends, which can enlarge it.
    if (__builtin_expect(indices && indices->items && indices->size + 3 <= indices->items->length, 1))
    {
        int32_t* at = indices->items->Data<int32_t>() + indices->size;
        at[0] = idx0, at[1] = idx1, at[2] = idx2;
        indices->size += 3;
        // Moves by three to match what three single appends would do, so code that watches the
        // version sees the same change on either route.
        indices->version += 3;
        return;
    }
    ListAppend(self->indices, idx0);
    ListAppend(self->indices, idx1);
    ListAppend(self->indices, idx2);
}

namespace
{
/// quads times four vertices of the defaults' uv1, normal and tangent, corners(q, positions, uvs)
/// writing quad q's four positions and UVs, and each quad's two triangles.
template <class Corners> void AppendQuads(VertexHelper* self, int32_t quads, Color32 color, Corners corners)
{
    // Returns before any list is looked at, so an empty batch does nothing even on a disposed
    // helper. It also keeps a negative count away from HaveRoom, which would accept it too
    // readily.
    if (quads <= 0)
        return;
    QuarnList* const lists[6] = {self->positions, self->colors, self->uv0s, self->uv1s, self->normals, self->tangents};
    QuarnList* const indices[1] = {self->indices};
    const int32_t vertices = quads * 4;
    // The room test covers the whole batch: 3 quads need 12 free slots in each of the six channels
    // and 18 in the index list. If any list falls short, the batch is added quad by quad.
    if (__builtin_expect(!HaveRoom(lists, vertices) || !HaveRoom(indices, quads * 6), 0))
    {
        for (int32_t q = 0; q < quads; ++q)
        {
            // Read afresh for each quad and before its vertices go in, so that the triangles below
            // refer to this quad's first corner. It also raises null-reference on a disposed
            // helper before corners is called.
            const int32_t start = VertexHelper_get_currentVertCount(self);
            Vector3 positions[4];
            Vector2 uvs[4];
            // The corners go to local arrays because an append may replace a list's backing array,
            // so no slot pointer could be kept across the loop.
            corners(q, positions, uvs);
            for (int32_t i = 0; i < 4; ++i)
                VertexHelper_AddVert(self, positions[i], color, uvs[i]);
            VertexHelper_AddTriangle(self, start, start + 1, start + 2);
            VertexHelper_AddTriangle(self, start + 2, start + 3, start);
        }
        return;
    }
    const VertexHelperStatics* statics = VertexHelper_Statics();
    const Vector3 normal = statics->defaultNormal;
    const Vector4 tangent = statics->defaultTangent;
    // The index of the batch's first vertex. With start = 8, quad 1 begins at vertex 12 and its
    // triangles are (12, 13, 14) and (14, 15, 12).
    const int32_t start = lists[0]->size;
    const VertexSlots at(lists);
    int32_t* triangles = &Past<int32_t>(indices[0], 0);
    // Here corners writes straight into the lists' free slots, four positions and four UVs per
    // quad, so it must fill all of them: nothing else sets these two channels.
    for (int32_t q = 0; q < quads; ++q)
        corners(q, at.positions + q * 4, at.uv0s + q * 4);
    // The shared channels, each a plain run of stores.
    std::fill(at.colors, at.colors + vertices, color);
    std::fill(at.uv1s, at.uv1s + vertices, Vector2{0, 0});
    std::fill(at.normals, at.normals + vertices, normal);
    std::fill(at.tangents, at.tangents + vertices, tangent);
    for (int32_t q = 0; q < quads; ++q)
        PutQuadIndices(triangles + q * 6, start + q * 4);
    // Until this point the lists still report their old sizes, and the new elements lie beyond
    // them.
    Grown(lists, vertices);
    Grown(indices, quads * 6);
}
} // namespace

void VertexHelper_AddQuads(VertexHelper* self, const Vector3* positions, Color32 color, const Vector2* uvs,
                           int32_t quads)
{
    AppendQuads(self, quads, color,
                [positions, uvs](int32_t q, Vector3* p, Vector2* t)
                {
                    // Both input arrays hold four entries per quad, so quad q reads entries q * 4
                    // to q * 4 + 3 and each array needs quads * 4 of them.
                    std::copy(positions + q * 4, positions + q * 4 + 4, p);
                    std::copy(uvs + q * 4, uvs + q * 4 + 4, t);
                });
}

void VertexHelper_AddRectQuads(VertexHelper* self, const VertexHelperRectQuad* quads, int32_t count, Color32 color)
{
    AppendQuads(self, count, color,
                [quads](int32_t i, Vector3* p, Vector2* t)
                {
                    // The quad is copied out before the stores. For min (0, 0) and max (2, 1) the
                    // corners come out as (0, 0), (0, 1), (2, 1), (2, 0), the order around the
                    // edge that PutQuadIndices relies on. Every z is 0.
                    const VertexHelperRectQuad q = quads[i];
                    p[0] = {q.min.x, q.min.y, 0}, p[1] = {q.min.x, q.max.y, 0};
                    p[2] = {q.max.x, q.max.y, 0}, p[3] = {q.max.x, q.min.y, 0};
                    t[0] = {q.uvMin.x, q.uvMin.y}, t[1] = {q.uvMin.x, q.uvMax.y};
                    t[2] = {q.uvMax.x, q.uvMax.y}, t[3] = {q.uvMax.x, q.uvMin.y};
                });
}

void VertexHelper_AddUIVertexQuad(VertexHelper* self, QuarnArray* verts)
{
    if (!verts)
        quarn_throw_null_reference();
    QuarnList* const lists[6] = {self->positions, self->colors, self->uv0s, self->uv1s, self->normals, self->tangents};
    QuarnList* const indices[1] = {self->indices};
    // An array longer than four is accepted, and the entries past the fourth are ignored. A
    // shorter one fails this test, so the direct reads below never run past its end.
    if (__builtin_expect(verts->length >= 4 && HaveRoom(lists, 4) && HaveRoom(indices, 6), 1))
    {
        const UIVertex* v = verts->Data<UIVertex>();
        const int32_t start = lists[0]->size;
        const VertexSlots at(lists);
        int32_t* triangles = &Past<int32_t>(indices[0], 0);
        for (int32_t i = 0; i < 4; ++i)
        {
            at.positions[i] = v[i].position;
            at.colors[i] = v[i].color;
            at.uv0s[i] = v[i].uv0;
            at.uv1s[i] = v[i].uv1;
            at.normals[i] = v[i].normal;
            at.tangents[i] = v[i].tangent;
        }
        PutQuadIndices(triangles, start);
        Grown(lists, 4);
        Grown(indices, 6);
        return;
    }
    // Taken before the loop, as the appends change the count and the triangles need the first
    // corner's index.
    const int32_t start = VertexHelper_get_currentVertCount(self);
    for (int32_t i = 0; i < 4; ++i)
    {
        // Tested per vertex, so an array of three appends three vertices and then raises, before
        // either triangle is added.
        if (i >= verts->length)
            quarn_raise_exception(quarn_index_out_of_range_exception());
        VertexHelper_AddVert(self, verts->Data<UIVertex>()[i]);
    }
    VertexHelper_AddTriangle(self, start, start + 1, start + 2);
    VertexHelper_AddTriangle(self, start + 2, start + 3, start);
}

void VertexHelper_AddUIVertexStream(VertexHelper* self, QuarnList* verts, QuarnList* indices)
{
    // With null vertices the channels stay as they are, and the call only adds indices over the
    // vertices already present.
    if (verts)
        CanvasRenderer_SplitUIVertexStreamsWithoutIndices(verts, Live(self->positions), Live(self->colors),
                                                          Live(self->uv0s), Live(self->uv1s), Live(self->normals),
                                                          Live(self->tangents));
    // The indices go in unchanged, with no offset for existing vertices. The length passed is the
    // list's size, because its backing array may be longer than the part in use.
    if (indices)
        ListAppendRange(Live(self->indices), indices->items, indices->size, int32_t(sizeof(int32_t)));
}

void VertexHelper_AddUIVertexTriangleStream(VertexHelper* self, QuarnList* verts)
{
    // Each target list goes through Live as an argument, so a disposed helper raises before the
    // renderer function is entered.
    CanvasRenderer_SplitUIVertexStreams(verts, Live(self->positions), Live(self->colors), Live(self->uv0s),
                                        Live(self->uv1s), Live(self->normals), Live(self->tangents),
                                        Live(self->indices));
}

// Pairs with AddUIVertexTriangleStream for modifiers that work on plain triangle lists. Shared
// corners are not merged on the way back: a quad of 4 vertices and 6 indices leaves as 6 vertices
// and returns as 6 vertices with indices 0 to 5.
void VertexHelper_GetUIVertexStream(VertexHelper* self, QuarnList* stream)
{
    CanvasRenderer_CreateUIVertexStream(stream, Live(self->positions), Live(self->colors), Live(self->uv0s),
                                        Live(self->uv1s), Live(self->normals), Live(self->tangents),
                                        Live(self->indices));
}

void DeclareVertexHelper(QuarnImage* image)
{
    s_TooManyVertices.Declare();
    // Builds the closed list type for an element class. The native fields are all plain QuarnList
    // pointers, so the element type has to be supplied here.
    auto listOf = [](QuarnClass* element) { return QuarnTypeRefOfClass(quarn_list_class(element)); };
    const QuarnTypeRef vertexList = listOf(QuarnClassOf<UIVertex>);
    const QuarnTypeRef intList = listOf(quarn_corlib().int32Class);
    const QuarnTypeRef none{};
    // The methods taking lists or arrays are added with a ClosedTypeSignature, since their native
    // parameter types do not tell the element type. AddQuads and AddRectQuads are not declared
    // here; they take raw pointers and serve native callers. A field added to VertexHelper needs
    // an entry in this chain, a Get in TakeLists and a Release in Dispose.
    QuarnDeclareClass<VertexHelper>(image, "OrvexEngine.UI", "VertexHelper")
        .Flags(kQuarnTypePublic | kQuarnTypeSealed)
        .Interface(quarn_corlib().disposableInterface)
        .Field("positions", QUARN_OFFSETOF(VertexHelper, positions), listOf(QuarnClassOf<Vector3>), kQuarnFieldPrivate)
        .Field("colors", QUARN_OFFSETOF(VertexHelper, colors), listOf(QuarnClassOf<Color32>), kQuarnFieldPrivate)
        .Field("uv0s", QUARN_OFFSETOF(VertexHelper, uv0s), listOf(QuarnClassOf<Vector2>), kQuarnFieldPrivate)
        .Field("uv1s", QUARN_OFFSETOF(VertexHelper, uv1s), listOf(QuarnClassOf<Vector2>), kQuarnFieldPrivate)
        .Field("normals", QUARN_OFFSETOF(VertexHelper, normals), listOf(QuarnClassOf<Vector3>), kQuarnFieldPrivate)
        .Field("tangents", QUARN_OFFSETOF(VertexHelper, tangents), listOf(QuarnClassOf<Vector4>), kQuarnFieldPrivate)
        .Field("indices", QUARN_OFFSETOF(VertexHelper, indices), intList, kQuarnFieldPrivate)
        .StaticField("defaultTangent", &VertexHelperStatics::defaultTangent, kQuarnFieldPrivate)
        .StaticField("defaultNormal", &VertexHelperStatics::defaultNormal, kQuarnFieldPrivate)
        .StaticConstructor(&VertexHelper_cctor)
        .Method(".ctor", &Construct, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method(".ctor", &ConstructFromMesh, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("Clear", &VertexHelper_Clear)
        .Method("get_currentVertCount", &VertexHelper_get_currentVertCount)
        .Method("get_currentIndexCount", &VertexHelper_get_currentIndexCount)
        .Method("PopulateUIVertex", &VertexHelper_PopulateUIVertex)
        .Method("SetUIVertex", &VertexHelper_SetUIVertex)
        .Method("FillMesh", &VertexHelper_FillMesh)
        .Virtual("Dispose", &VertexHelper_Dispose, kQuarnMethodPublic | kQuarnMethodFinal)
        .Method("AddVert", &AddVertFull)
        .Method("AddVert", &AddVertSimple)
        .Method("AddVert", &AddVertOfVertex)
        .Method("AddTriangle", &VertexHelper_AddTriangle)
        .AddMethod("AddUIVertexQuad",
                   ClosedTypeSignature(&VertexHelper_AddUIVertexQuad, true, none,
                                       {QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<UIVertex>, 1))}),
                   kQuarnMethodPublic)
        .AddMethod("AddUIVertexStream",
                   ClosedTypeSignature(&VertexHelper_AddUIVertexStream, true, none, {vertexList, intList}),
                   kQuarnMethodPublic)
        .AddMethod("AddUIVertexTriangleStream",
                   ClosedTypeSignature(&VertexHelper_AddUIVertexTriangleStream, true, none, {vertexList}),
                   kQuarnMethodPublic)
        .AddMethod("GetUIVertexStream",
                   ClosedTypeSignature(&VertexHelper_GetUIVertexStream, true, none, {vertexList}),
                   kQuarnMethodPublic);
}
} // namespace OrvexEngine::UI

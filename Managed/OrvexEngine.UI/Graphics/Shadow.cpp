/*
 * Doubles a graphic's mesh so that shifted, recoloured vertices come first and the untouched ones
 * after them, which paints the mesh over its shadow. There are two routes: Shadow_ModifyMesh has
 * Shadow_FillShadowedMesh rewrite the vertex helper's channels, while Shadow_AddShadowCopy and
 * Shadow_AddShadowCopyInPlace do the same to a range of a vertex list. Both routes build their
 * shadow vertices with Shadow_ShiftedCopy. The setters only store a value and mark the graphic's
 * vertices dirty, so a change shows once the mesh is built again.
 */
#include "Managed/OrvexEngine.UI/Graphics/Shadow.h"

#include "Managed/OrvexEngine.UI/Graphics/VertexHelper.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine.UI/Utility/ListAppend.h"
#include "Managed/OrvexEngine.UI/Utility/RecyclePool.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/SerializeField.h"
#include "Managed/OrvexEngine/UIVertex.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::UI
{
namespace
{
constexpr char kShadowMenuPath[] = "UI/Effects/Shadow";
constexpr float kMaxEffectDistance = 600;

// Does nothing when the effect has no graphic, so the setters can be called before there is one.
void MarkShadowGraphic(Shadow* self)
{
    Graphic* graphic = BaseMeshEffect_get_graphic(self);
    if (!IsNullObject(graphic))
        Graphic_MarkVerticesDirty(graphic);
}
} // namespace

void Shadow_ctor(Shadow* self)
{
    self->m_EffectColor = Color{0, 0, 0, 0.5f};
    self->m_EffectDistance = Vector2{1, -1};
    self->m_UseGraphicAlpha = true;
}

Color Shadow_get_effectColor(Shadow* self)
{
    return self->m_EffectColor;
}
void Shadow_set_effectColor(Shadow* self, Color value)
{
    // There is no equality test here, unlike in the distance setter, so each write marks the
    // vertices dirty.
    self->m_EffectColor = value;
    MarkShadowGraphic(self);
}
Vector2 Shadow_get_effectDistance(Shadow* self)
{
    return self->m_EffectDistance;
}
void Shadow_set_effectDistance(Shadow* self, Vector2 value)
{
    // Clamping comes before the comparison: with 600 stored, a request for 700 becomes 600, counts
    // as equal and causes no rebuild.
    value.x = Mathf_Clamp(value.x, -kMaxEffectDistance, kMaxEffectDistance);
    value.y = Mathf_Clamp(value.y, -kMaxEffectDistance, kMaxEffectDistance);
    if (Vector2_op_Equality(self->m_EffectDistance, value))
        return;
    self->m_EffectDistance = value;
    MarkShadowGraphic(self);
}
bool Shadow_get_useGraphicAlpha(Shadow* self)
{
    return self->m_UseGraphicAlpha;
}
void Shadow_set_useGraphicAlpha(Shadow* self, bool value)
{
    self->m_UseGraphicAlpha = value;
    MarkShadowGraphic(self);
}

// For the list a b c with start 0 and end 3, the result is a' b' c' a b c: the copies take the old
// places and the originals move to the tail. A second pass over 0..3 would therefore shift the
// copies again, not the originals.
void Shadow_AddShadowCopyInPlace(Shadow* self, UIVertexList* verts, Color32 color, int32_t start, int32_t end, float x,
                                 float y)
{
    if (!verts)
        quarn_throw_null_reference();
    // An empty or reversed range leaves the list and its version as they were.
    if (end <= start)
        return;
    // A range outside the list raises the indexer's error before anything is written.
    quarn_list_element_address(verts, start);
    // As start is below end, valid first and last indices make each index between them valid, so
    // the loop can use the raw array.
    quarn_list_element_address(verts, end - 1);
    // Room for what this pass appends, so that the loop writes into the array without growing it.
    ListReserve(verts, verts->size + (end - start), sizeof(UIVertex));
    // Taken after the reserve, since growing the list can replace its array and leave an earlier
    // pointer on the old one.
    UIVertex* data = verts->items->Data<UIVertex>();
    int32_t tail = verts->size;
    const bool foldAlpha = self->m_UseGraphicAlpha;
    for (int32_t i = start; i < end; ++i)
    {
        // The original must go to the tail before the next line overwrites its slot.
        data[tail++] = data[i];
        data[i] = Shadow_ShiftedCopy(data[i], color, foldAlpha, x, y);
    }
    // Raw writes bypass the list's own methods, so its count and version are brought up to date by
    // hand.
    verts->size = tail;
    ++verts->version;
}

void Shadow_AddShadowCopy(Shadow* self, UIVertexList* verts, Color32 color, int32_t start, int32_t end, float x, float y)
{
    if (!verts)
        quarn_throw_null_reference();
    // A valid range is no longer than the list, so this room also covers the inner call's own
    // reserve.
    ListReserve(verts, verts->size * 2, sizeof(UIVertex));
    Shadow_AddShadowCopyInPlace(self, verts, color, start, end, x, y);
}

// With 6 stream vertices and one offset, 12 are written: the shadow in 0..5 and the mesh in 6..11.
// With four offsets it would be 30, the mesh in 24..29.
void Shadow_FillShadowedMesh(Shadow* self, VertexHelper* vh, const Vector2* offsets, int32_t count)
{
    // The stream is a list of its own, so the helper's channels can be overwritten while the mesh
    // is still being read.
    PooledList stream(ListRecycler<UIVertex>::Pool());
    VertexHelper_GetUIVertexStream(vh, stream.list);
    const int32_t n = stream.list->size;
    // With n at 0 the pointer stays null and is not read, as both loops below run zero times.
    const UIVertex* mesh = n ? stream.list->items->Data<UIVertex>() : nullptr;
    // Multiplied in 64 bits so that the product cannot wrap before it meets the limit; past that
    // check the cast to int32_t loses nothing.
    const int64_t total = int64_t(n) * (count + 1);
    if (total > 0x7FFFFFC7)
        quarn_raise_exception(quarn_overflow_exception(nullptr));
    const int32_t size = int32_t(total);
    ListReserve(vh->positions, size, sizeof(Vector3));
    ListReserve(vh->normals, size, sizeof(Vector3));
    ListReserve(vh->colors, size, sizeof(Color32));
    ListReserve(vh->uv0s, size, sizeof(Vector2));
    ListReserve(vh->uv1s, size, sizeof(Vector2));
    ListReserve(vh->tangents, size, sizeof(Vector4));
    ListReserve(vh->indices, size, sizeof(int32_t));
    // The array pointers are fetched only after all seven reserves, for the same reason as in the
    // in-place version.
    Vector3* positions = vh->positions->items->Data<Vector3>();
    Vector3* normals = vh->normals->items->Data<Vector3>();
    Color32* colors = vh->colors->items->Data<Color32>();
    Vector2* uv0s = vh->uv0s->items->Data<Vector2>();
    Vector2* uv1s = vh->uv1s->items->Data<Vector2>();
    Vector4* tangents = vh->tangents->items->Data<Vector4>();
    int32_t* indices = vh->indices->items->Data<int32_t>();
    int32_t at = 0;
    const auto put = [&](const UIVertex& v) {
        positions[at] = v.position;
        normals[at] = v.normal;
        colors[at] = v.color;
        uv0s[at] = v.uv0;
        uv1s[at] = v.uv1;
        tangents[at] = v.tangent;
        // The stream already holds three vertices for each triangle, so the indices simply count
        // up.
        indices[at] = at;
        ++at;
    };
    const Color32 color = Color32_op_Implicit(self->m_EffectColor);
    const bool foldAlpha = self->m_UseGraphicAlpha;
    for (int32_t pass = 0; pass < count; ++pass)
        for (int32_t i = 0; i < n; ++i)
            put(Shadow_ShiftedCopy(mesh[i], color, foldAlpha, offsets[pass].x, offsets[pass].y));
    for (int32_t i = 0; i < n; ++i)
        put(mesh[i]);
    // The channels run in parallel, so all of them must end with the same count.
    for (QuarnList* list : {vh->positions, vh->normals, vh->colors, vh->uv0s, vh->uv1s, vh->tangents, vh->indices})
    {
        list->size = size;
        ++list->version;
    }
    ListClearValues(stream.list);
}

void Shadow_ModifyMesh(Shadow* self, VertexHelper* vh)
{
    if (!UIComponent_IsActive(self))
        return;
    // The single distance is passed as an array of one offset.
    Shadow_FillShadowedMesh(self, vh, &self->m_EffectDistance, 1);
}

void DeclareShadow(QuarnImage* image)
{
    const uint32_t hidden = kQuarnFieldPrivate;
    // Set before the class is declared, because two of the methods below take a UIVertexList.
    QuarnClassOf<UIVertexList> = quarn_list_class(QuarnClassOf<UIVertex>);
    QuarnDeclareClass<Shadow>(image, "OrvexEngine.UI", "Shadow")
        .Parent(QuarnClassOf<BaseMeshEffect>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<kShadowMenuPath>)
        .Field("m_EffectColor", &Shadow::m_EffectColor, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_EffectDistance", &Shadow::m_EffectDistance, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_UseGraphicAlpha", &Shadow::m_UseGraphicAlpha, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Method(".ctor", &Shadow_ctor, kQuarnMethodFamily | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("get_effectColor", &Shadow_get_effectColor)
        .Method("set_effectColor", &Shadow_set_effectColor)
        .Method("get_effectDistance", &Shadow_get_effectDistance)
        .Method("set_effectDistance", &Shadow_set_effectDistance)
        .Method("get_useGraphicAlpha", &Shadow_get_useGraphicAlpha)
        .Method("set_useGraphicAlpha", &Shadow_set_useGraphicAlpha)
        .Method("AddShadowCopyInPlace", &Shadow_AddShadowCopyInPlace, kQuarnMethodFamily)
        .Method("AddShadowCopy", &Shadow_AddShadowCopy, kQuarnMethodFamily)
        .Virtual("ModifyMesh", &Shadow_ModifyMesh, kQuarnMethodPublic);
}
} // namespace OrvexEngine::UI

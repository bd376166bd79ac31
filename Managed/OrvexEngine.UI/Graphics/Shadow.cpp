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
    self->m_EffectColor = value;
    MarkShadowGraphic(self);
}
Vector2 Shadow_get_effectDistance(Shadow* self)
{
    return self->m_EffectDistance;
}
void Shadow_set_effectDistance(Shadow* self, Vector2 value)
{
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

void Shadow_AddShadowCopyInPlace(Shadow* self, UIVertexList* verts, Color32 color, int32_t start, int32_t end, float x,
                                 float y)
{
    if (!verts)
        quarn_throw_null_reference();
    if (end <= start)
        return;
    // A range outside the list raises the indexer's error before anything is written.
    quarn_list_element_address(verts, start);
    quarn_list_element_address(verts, end - 1);
    // Room for what this pass appends, so that the loop writes into the array without growing it.
    ListReserve(verts, verts->size + (end - start), sizeof(UIVertex));
    UIVertex* data = verts->items->Data<UIVertex>();
    int32_t tail = verts->size;
    const bool foldAlpha = self->m_UseGraphicAlpha;
    for (int32_t i = start; i < end; ++i)
    {
        UIVertex& v = data[i];
        data[tail++] = v;
        v.position.x += x;
        v.position.y += y;
        const uint8_t alpha = foldAlpha ? uint8_t((int32_t(color.a) * int32_t(v.color.a)) / 255) : color.a;
        v.color = color;
        v.color.a = alpha;
    }
    verts->size = tail;
    ++verts->version;
}

void Shadow_AddShadowCopy(Shadow* self, UIVertexList* verts, Color32 color, int32_t start, int32_t end, float x, float y)
{
    if (!verts)
        quarn_throw_null_reference();
    ListReserve(verts, verts->size * 2, sizeof(UIVertex));
    Shadow_AddShadowCopyInPlace(self, verts, color, start, end, x, y);
}

void Shadow_ModifyMesh(Shadow* self, VertexHelper* vh)
{
    if (!UIComponent_IsActive(self))
        return;
    PooledList stream(ListRecycler<UIVertex>::Pool());
    VertexHelper_GetUIVertexStream(vh, stream.list);
    Shadow_AddShadowCopy(self, static_cast<UIVertexList*>(stream.list), Color32_op_Implicit(self->m_EffectColor), 0, stream.list->size,
                         self->m_EffectDistance.x, self->m_EffectDistance.y);
    VertexHelper_Clear(vh);
    VertexHelper_AddUIVertexTriangleStream(vh, stream.list);
}

void DeclareShadow(QuarnImage* image)
{
    const uint32_t hidden = kQuarnFieldPrivate;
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

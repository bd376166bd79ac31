#include "Managed/OrvexEngine.UI/Graphics/Outline.h"

#include "Managed/OrvexEngine.UI/Graphics/VertexHelper.h"
#include "Managed/OrvexEngine.UI/Utility/ListAppend.h"
#include "Managed/OrvexEngine.UI/Utility/RecyclePool.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/UIVertex.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::UI
{
namespace
{
constexpr char kOutlineMenuPath[] = "UI/Effects/Outline";
constexpr int32_t kOutlineCopies = 5; ///< four offset copies and the mesh

void Outline_ctor(Outline* self)
{
    Shadow_ctor(self);
}
} // namespace

void Outline_ModifyMesh(Outline* self, VertexHelper* vh)
{
    if (!UIComponent_IsActive(self))
        return;
    PooledList stream(ListRecycler<UIVertex>::Pool());
    auto* verts = static_cast<UIVertexList*>(stream.list);
    VertexHelper_GetUIVertexStream(vh, verts);
    const int32_t n = verts->size;
    ListReserve(verts, n * kOutlineCopies, sizeof(UIVertex));
    const Color32 color = Color32_op_Implicit(self->m_EffectColor);
    const Vector2 d = self->m_EffectDistance;
    const Vector2 offsets[4] = {{d.x, d.y}, {d.x, -d.y}, {-d.x, d.y}, {-d.x, -d.y}};
    for (int32_t pass = 0; pass < 4; ++pass)
        Shadow_AddShadowCopyInPlace(self, verts, color, pass * n, (pass + 1) * n, offsets[pass].x, offsets[pass].y);
    VertexHelper_Clear(vh);
    VertexHelper_AddUIVertexTriangleStream(vh, verts);
}

void DeclareOutline(QuarnImage* image)
{
    QuarnDeclareClass<Outline>(image, "OrvexEngine.UI", "Outline")
        .Parent(QuarnClassOf<Shadow>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<kOutlineMenuPath>)
        .Method(".ctor", &Outline_ctor, kQuarnMethodFamily | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Virtual("ModifyMesh", &Outline_ModifyMesh, kQuarnMethodPublic);
}
} // namespace OrvexEngine::UI

#pragma once
// OrvexEngine.UI.Shadow: a mesh effect that draws a recoloured copy of its graphic's mesh,
// offset by a distance, behind the mesh itself.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Graphics/Graphic.h"
#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/Color32.h"
#include "Managed/OrvexEngine/UIVertex.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Platform/Quarn/QuarnCollections.h"

namespace OrvexEngine::UI
{
struct VertexHelper;

/// List<UIVertex>, named so that the operations taking one declare themselves.
struct UIVertexList : QuarnList
{
};

struct Shadow : BaseMeshEffect
{
    Color m_EffectColor;
    Vector2 m_EffectDistance; ///< each component within ±600
    bool m_UseGraphicAlpha;
};

void Shadow_ctor(Shadow* self);
Color Shadow_get_effectColor(Shadow* self);
void Shadow_set_effectColor(Shadow* self, Color value);
Vector2 Shadow_get_effectDistance(Shadow* self);
/// Clamps each component; a result equal to the current distance changes nothing.
void Shadow_set_effectDistance(Shadow* self, Vector2 value);
bool Shadow_get_useGraphicAlpha(Shadow* self);
void Shadow_set_useGraphicAlpha(Shadow* self, bool value);

/// A shadow copy of v: moved by (x, y), in the colour, whose alpha is folded with v's when the
/// graphic's alpha is used.
inline UIVertex Shadow_ShiftedCopy(const UIVertex& v, Color32 color, bool foldAlpha, float x, float y)
{
    UIVertex copy = v;
    copy.position.x += x;
    copy.position.y += y;
    copy.color = color;
    if (foldAlpha)
        copy.color.a = uint8_t((int32_t(color.a) * int32_t(v.color.a)) / 255);
    return copy;
}

/// Appends the unshifted vertices start..end-1 to the list and turns those indices into the
/// shifted, recoloured copies, so that the originals are drawn last, on top.
void Shadow_AddShadowCopyInPlace(Shadow* self, UIVertexList* verts, Color32 color, int32_t start, int32_t end, float x,
                                 float y);
/// The same after making room for twice the list's count.
void Shadow_AddShadowCopy(Shadow* self, UIVertexList* verts, Color32 color, int32_t start, int32_t end, float x, float y);
/// The vertex helper's mesh as its triangle stream, drawn once shifted by each of the count
/// offsets, in order, as a shadow, then as it is, with indices 0, 1, 2, ...: what the shadow
/// passes over the stream and AddUIVertexTriangleStream leave, written straight into the
/// helper's channels.
void Shadow_FillShadowedMesh(Shadow* self, VertexHelper* vh, const Vector2* offsets, int32_t count);
void Shadow_ModifyMesh(Shadow* self, VertexHelper* vh);

void DeclareShadow(QuarnImage* image);
} // namespace OrvexEngine::UI

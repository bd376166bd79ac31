/*
 * Shows a texture as a single quad whose texture coordinates come from a UV rectangle. The setters
 * only store a value and mark the graphic dirty; the quad itself is built later in OnPopulateMesh.
 * Mesh building and native sizing both go through get_mainTexture, so they agree on the texture
 * even when it comes from the material or is the white fallback.
 */
#include "Managed/OrvexEngine.UI/Graphics/RawImage.h"

#include "Managed/OrvexEngine.UI/Graphics/VertexHelper.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/Color32.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Managed/OrvexEngine/SerializeField.h"
#include "Managed/OrvexEngine/Serialization/FormerlySerializedAsAttribute.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::UI
{
namespace
{
constexpr char kRawImageMenuPath[] = "UI/Raw Image";
} // namespace

void RawImage_ctor(RawImage* self)
{
    // The full texture by default: a zeroed rectangle would make every corner sample the same
    // point.
    self->m_UVRect = Rect{0, 0, 1, 1};
    MaskAwareGraphic_ctor(self);
    // Set after the base constructor, so that this value stands whatever the base wrote.
    self->m_UseLegacyMeshGeneration = false;
}

Texture* RawImage_get_mainTexture(RawImage* self)
{
    // Uses the engine's null test rather than a plain pointer test, here and for the material's
    // texture, so that each source is passed over when it counts as null.
    if (!IsNullObject(self->m_Texture))
        return self->m_Texture;
    Material* material = Graphic_get_material(self);
    if (!IsNullObject(material))
        if (Texture* texture = Material_get_mainTexture(material); !IsNullObject(texture))
            return texture;
    return Graphic_WhiteTexture();
}

Texture* RawImage_get_texture(RawImage* self)
{
    return self->m_Texture;
}
void RawImage_set_texture(RawImage* self, Texture* value)
{
    // Compares references, so a different texture with the same content still counts as a change.
    if (self->m_Texture == value)
        return;
    self->m_Texture = value;
    // The vertices are marked as well as the material because OnPopulateMesh depends on the main
    // texture.
    Graphic_MarkVerticesDirty(self);
    Graphic_MarkMaterialDirty(self);
}
Rect RawImage_get_uvRect(RawImage* self)
{
    return self->m_UVRect;
}
void RawImage_set_uvRect(RawImage* self, Rect value)
{
    // An exact comparison of all four fields; even a tiny difference rebuilds the mesh. Only
    // vertices are marked, since the material does not depend on the UV rectangle.
    const Rect& r = self->m_UVRect;
    if (r.m_XMin == value.m_XMin && r.m_YMin == value.m_YMin && r.m_Width == value.m_Width &&
        r.m_Height == value.m_Height)
        return;
    self->m_UVRect = value;
    Graphic_MarkVerticesDirty(self);
}

void RawImage_SetNativeSize(RawImage* self)
{
    Texture* tex = RawImage_get_mainTexture(self);
    if (IsNullObject(tex))
        return;
    // The UV size scales the texture size: a 256 by 128 texture with a UV rectangle 0.5 wide and 1
    // high gives 128 by 128.
    const int32_t w = Mathf_RoundToInt(float(Texture_get_width(tex)) * self->m_UVRect.m_Width);
    const int32_t h = Mathf_RoundToInt(float(Texture_get_height(tex)) * self->m_UVRect.m_Height);
    RectTransform* rect = Graphic_get_rectTransform(self);
    // The size delta is measured against the anchors, so they are brought together first; with
    // them apart, the parent's size would be added to the result.
    RectTransform_set_anchorMax(rect, RectTransform_get_anchorMin(rect));
    RectTransform_set_sizeDelta(rect, Vector2{float(w), float(h)});
}

void RawImage_OnPopulateMesh(RawImage* self, VertexHelper* vh)
{
    Texture* tex = RawImage_get_mainTexture(self);
    // Cleared before the texture test, so that a graphic without a texture ends with an empty mesh
    // and not its previous quad.
    VertexHelper_Clear(vh);
    if (IsNullObject(tex))
        return;
    const Rect r = Graphic_GetPixelAdjustedRect(self);
    const float x0 = r.m_XMin, y0 = r.m_YMin, x1 = r.m_XMin + r.m_Width, y1 = r.m_YMin + r.m_Height;
    const Rect& uv = self->m_UVRect;
    // Both rectangles are turned from origin and size into opposite corners. A UV rectangle at x
    // 0.25 with width 0.5 samples u from 0.25 to 0.75.
    const float u0 = uv.m_XMin, v0 = uv.m_YMin, u1 = uv.m_XMin + uv.m_Width, v1 = uv.m_YMin + uv.m_Height;
    const Color32 c = Color32_op_Implicit(self->m_Color);
    const VertexHelperRectQuad quad{{x0, y0}, {x1, y1}, {u0, v0}, {u1, v1}};
    VertexHelper_AddRectQuads(vh, &quad, 1, c);
}

void DeclareRawImage(QuarnImage* image)
{
    const uint32_t overrides = kQuarnMethodFamily;
    QuarnDeclareClass<RawImage>(image, "OrvexEngine.UI", "RawImage")
        .Parent(QuarnClassOf<MaskAwareGraphic>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<kRawImageMenuPath>)
        .Field("m_Texture", &RawImage::m_Texture, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .MemberAttribute(QuarnClassOf<Serialization::FormerlySerializedAsAttribute>,
                         [](QuarnObject* a) {
                             // Lets data saved under the field's former name still load into
                             // m_Texture.
                             static_cast<Serialization::FormerlySerializedAsAttribute*>(a)->m_oldName =
                                 quarn_string_new("m_Tex");
                         })
        .Field("m_UVRect", &RawImage::m_UVRect, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Method(".ctor", &RawImage_ctor, kQuarnMethodFamily | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("get_texture", &RawImage_get_texture)
        .Method("set_texture", &RawImage_set_texture)
        .Method("get_uvRect", &RawImage_get_uvRect)
        .Method("set_uvRect", &RawImage_set_uvRect)
        .Virtual("get_mainTexture", &RawImage_get_mainTexture)
        .Virtual("SetNativeSize", &RawImage_SetNativeSize)
        .Virtual("OnPopulateMesh", &RawImage_OnPopulateMesh, overrides);
}
} // namespace OrvexEngine::UI

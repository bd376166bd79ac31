/*
 * Turns a mask's own graphic into a stencil writer and has it drawn again to undo the marks.
 * Enabling and disabling only mark the graphic's material dirty and report the change through
 * MaskSearch. Mask_AdjustMaterial does the real work: it measures the nesting depth, takes two
 * materials from StencilMaterialCache, gives the unmask one to the canvas renderer and returns the
 * mask one. The mask holds both until a new pair replaces them or it is disabled.
 */
#include "Managed/OrvexEngine.UI/Graphics/Mask.h"

#include "Managed/OrvexEngine.UI/Graphics/MaskSearch.h"
#include "Managed/OrvexEngine.UI/Graphics/StencilMaterialCache.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine.UI/Utility/ObsoleteNote.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/RectTransformUtility.h"
#include "Managed/OrvexEngine/Serialization/FormerlySerializedAsAttribute.h"
#include "Managed/OrvexEngine/SerializeField.h"

namespace OrvexEngine::UI
{
namespace
{
QuarnStringLiteral s_UseEnabled("use Mask.enabled instead");
QuarnStringLiteral s_SiblingNotUsed("Not used anymore.");
// A named array rather than a literal in place, because its address is a template argument of
// ComponentMenuAt.
constexpr char kMenuPath[] = "UI/Mask";
// The 8 in this text repeats kMaxStencilDepth and has to change with it.
QuarnStringLiteral s_TooDeep("Mask nesting is limited to 8 levels; this mask is drawn without stencil");

/// The new material is taken before the old one goes, so that a shared copy survives.
void Replace(Material*& held, Material* next)
{
    StencilMaterialCache_Remove(held);
    held = next;
}

void MaskOnEnable(Mask* self)
{
    Graphic* graphic = Mask_get_graphic(self);
    if (!IsNullObject(graphic))
    {
        // Mask_AdjustMaterial does not set this flag for an outermost mask, so that case relies on
        // it being set here.
        CanvasRenderer_set_hasPopInstruction(Graphic_get_canvasRenderer(graphic), true);
        Graphic_MarkMaterialDirty(graphic);
    }
    MaskSearch_OnStencilMaskChanged(self);
}

void MaskOnDisable(Mask* self)
{
    Graphic* graphic = Mask_get_graphic(self);
    if (!IsNullObject(graphic))
    {
        Graphic_MarkMaterialDirty(graphic);
        CanvasRenderer* renderer = Graphic_get_canvasRenderer(graphic);
        CanvasRenderer_set_hasPopInstruction(renderer, false);
        // The renderer's pop slot is emptied before the material that filled it is released below.
        CanvasRenderer_set_popMaterialCount(renderer, 0);
    }
    StencilMaterialCache_Remove(self->m_MaskMaterial);
    // Cleared so that the next Replace or disable does not release the same material twice.
    self->m_MaskMaterial = nullptr;
    StencilMaterialCache_Remove(self->m_UnmaskMaterial);
    self->m_UnmaskMaterial = nullptr;
    MaskSearch_OnStencilMaskChanged(self);
}

// Has no return statement because it leaves by raising; the text is therefore freed before the
// raise, once the exception has been built from it.
bool MaskEnabled(Mask*)
{
    char* text = quarn_string_to_utf8(s_UseEnabled.Get());
    QuarnException* e = quarn_not_supported_exception(text);
    quarn_free(text);
    quarn_raise_exception(e);
}
void SiblingGraphicToggled(Mask*) {}
} // namespace

void Mask_ctor(Mask* self)
{
    self->m_ShowMaskGraphic = true;
}

RectTransform* Mask_get_rectTransform(Mask* self)
{
    if (IsNullObject(self->m_RectTransform))
        self->m_RectTransform = Component_GetComponent<RectTransform>(self);
    return self->m_RectTransform;
}

// Looked up on first use and kept. The result can still be null when the object has no graphic, so
// callers test it.
Graphic* Mask_get_graphic(Mask* self)
{
    if (IsNullObject(self->m_Graphic))
        self->m_Graphic = Component_GetComponent<Graphic>(self);
    return self->m_Graphic;
}

bool Mask_get_showMaskGraphic(Mask* self)
{
    return self->m_ShowMaskGraphic;
}

void Mask_set_showMaskGraphic(Mask* self, bool value)
{
    if (self->m_ShowMaskGraphic == value)
        return;
    // The flag takes effect only when Mask_AdjustMaterial next picks the colour mask, hence the
    // dirty mark below.
    self->m_ShowMaskGraphic = value;
    Graphic* graphic = Mask_get_graphic(self);
    if (!IsNullObject(graphic))
        Graphic_MarkMaterialDirty(graphic);
}

bool Mask_AcceptsRaycastAt(Mask* self, Vector2 screenPoint, Camera* eventCamera)
{
    if (!UIComponent_IsActive(self))
        return true;
    // Tests the rectangle, not the graphic's drawn shape: a point over a transparent corner still
    // counts as inside.
    return RectTransformUtility_RectangleContainsScreenPoint(Mask_get_rectTransform(self), screenPoint,
                                                             eventCamera);
}

Material* Mask_AdjustMaterial(Mask* self, Material* baseMaterial)
{
    // A mask switched off draws its graphic as it is.
    Graphic* graphic = Mask_get_graphic(self);
    if (IsNullObject(graphic) || !UIComponent_IsActive(self))
        return baseMaterial;
    Transform* t = Component_get_transform(self);
    // Counts the masks above this one, so the outermost has depth 0.
    const int32_t depth = MaskSearch_StencilDepthOf(t, MaskSearch_FindSortingRootCanvas(t));
    // Each level owns one stencil bit. Depth 7 writes 2 * 128 - 1 = 255, which fills eight bits;
    // depth 8 would need 511.
    if (depth >= kMaxStencilDepth)
    {
        Debug_LogError(s_TooDeep.Get(), Component_get_gameObject(self));
        return baseMaterial;
    }
    // With no colour channels written the graphic is invisible but still marks the stencil.
    const int32_t colorMask = self->m_ShowMaskGraphic ? kColorMaskAll : kColorMaskNone;
    CanvasRenderer* renderer = Graphic_get_canvasRenderer(graphic);
    if (depth == 0)
    {
        // No mask above restricts this one, so it writes 1 wherever it draws, and the unmask
        // material puts those pixels back to 0.
        Replace(self->m_MaskMaterial, StencilMaterialCache_Add(baseMaterial, 1, StencilOp::Replace,
                                                               StencilCompare::Always, colorMask));
        Replace(self->m_UnmaskMaterial, StencilMaterialCache_Add(baseMaterial, 1, StencilOp::Zero,
                                                                 StencilCompare::Always, kColorMaskNone));
    }
    else
    {
        const int32_t bit = 1 << depth;
        // Draws only where all masks above have marked the pixel, then adds its own bit. At depth
        // 2, bit is 4: the reference 7 is compared under read mask 3, so pixels holding 3 pass and
        // become 7.
        Replace(self->m_MaskMaterial,
                StencilMaterialCache_Add(baseMaterial, 2 * bit - 1, StencilOp::Replace, StencilCompare::Equal,
                                         colorMask, bit - 1, 2 * bit - 1));
        CanvasRenderer_set_hasPopInstruction(renderer, true);
        // Same test, but the reference lacks this mask's bit while the write mask includes it: at
        // depth 2 a 7 passes on its low bits and goes back to 3.
        Replace(self->m_UnmaskMaterial,
                StencilMaterialCache_Add(baseMaterial, bit - 1, StencilOp::Replace, StencilCompare::Equal,
                                         kColorMaskNone, bit - 1, 2 * bit - 1));
    }
    // The count comes first so that slot 0 exists when the material is set.
    CanvasRenderer_set_popMaterialCount(renderer, 1);
    CanvasRenderer_SetPopMaterial(renderer, self->m_UnmaskMaterial, 0);
    // The mask keeps its hold on this material; the caller only borrows it.
    return self->m_MaskMaterial;
}

void DeclareMask(QuarnImage* image)
{
    for (QuarnStringLiteral* literal : {&s_UseEnabled, &s_SiblingNotUsed, &s_TooDeep})
        literal->Declare();
    const uint32_t hidden = kQuarnFieldPrivate;
    // Each MemberAttribute applies to the field or method declared just before it, so the order of
    // this chain matters. Some managed names differ from the functions bound to them, such as
    // ModifyRenderMaterial for Mask_AdjustMaterial.
    QuarnDeclareClass<Mask>(image, "OrvexEngine.UI", "Mask")
        .Parent(QuarnClassOf<UIComponent>)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<kMenuPath>)
        .Interface(QuarnClassOf<IRaycastLocationFilter>)
        .Interface(QuarnClassOf<IRenderMaterialModifier>)
        .Field("m_RectTransform", &Mask::m_RectTransform, hidden)
        .Field("m_ShowMaskGraphic", &Mask::m_ShowMaskGraphic, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .MemberAttribute(QuarnClassOf<Serialization::FormerlySerializedAsAttribute>,
                         [](QuarnObject* a)
                         {
                             // Lets data saved under the field name m_ShowGraphic still load into
                             // m_ShowMaskGraphic.
                             static_cast<Serialization::FormerlySerializedAsAttribute*>(a)->m_oldName =
                                 quarn_string_new("m_ShowGraphic");
                         })
        .Field("m_Graphic", &Mask::m_Graphic, hidden)
        .Field("m_MaskMaterial", &Mask::m_MaskMaterial, hidden)
        .Field("m_UnmaskMaterial", &Mask::m_UnmaskMaterial, hidden)
        .Method(".ctor", &Mask_ctor, kQuarnMethodFamily | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("get_rectTransform", &Mask_get_rectTransform)
        .Method("get_graphic", &Mask_get_graphic)
        .Method("get_showMaskGraphic", &Mask_get_showMaskGraphic)
        .Method("set_showMaskGraphic", &Mask_set_showMaskGraphic)
        .Virtual("AcceptsRaycastAt", &Mask_AcceptsRaycastAt, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("ModifyRenderMaterial", &Mask_AdjustMaterial, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("OnEnable", &MaskOnEnable, kQuarnMethodFamily)
        .Virtual("OnDisable", &MaskOnDisable, kQuarnMethodFamily)
        .Virtual("MaskEnabled", &MaskEnabled, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .MemberAttribute(quarn_corlib().obsoleteAttributeClass, &ObsoleteNote<s_UseEnabled>)
        .Virtual("OnSiblingGraphicEnabledDisabled", &SiblingGraphicToggled,
                 kQuarnMethodPublic | kQuarnMethodNewSlot)
        .MemberAttribute(quarn_corlib().obsoleteAttributeClass, &ObsoleteNote<s_SiblingNotUsed>);
}
} // namespace OrvexEngine::UI

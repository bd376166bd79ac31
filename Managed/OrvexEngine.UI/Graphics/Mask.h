#pragma once
// OrvexEngine.UI.Mask: draws its object's graphic into the stencil buffer (visible or not)
// so that everything below it draws only inside that shape; after its children the graphic
// is drawn again with the unmask material, which restores the stencil. Up to eight nest.
#include "Managed/OrvexEngine.UI/Events/UIComponent.h"
#include "Managed/OrvexEngine.UI/Graphics/Graphic.h"

namespace OrvexEngine::UI
{
struct Mask : UIComponent
{
    RectTransform* m_RectTransform;
    bool m_ShowMaskGraphic;
    Graphic* m_Graphic;
    Material* m_MaskMaterial;   ///< held through StencilMaterialCache
    Material* m_UnmaskMaterial; ///< held through StencilMaterialCache
};

/// Masks nested deeper than this draw without stencil.
constexpr int32_t kMaxStencilDepth = 8;

void Mask_ctor(Mask* self);
RectTransform* Mask_get_rectTransform(Mask* self);
Graphic* Mask_get_graphic(Mask* self);
bool Mask_get_showMaskGraphic(Mask* self);
void Mask_set_showMaskGraphic(Mask* self, bool value);
/// Everywhere while the mask is off; else only inside its rect.
bool Mask_AcceptsRaycastAt(Mask* self, Vector2 screenPoint, Camera* eventCamera);
/// The stencil-writing material for the graphic; also sets the graphic's unmask material.
Material* Mask_AdjustMaterial(Mask* self, Material* baseMaterial);

void DeclareMask(QuarnImage* image);
} // namespace OrvexEngine::UI

#pragma once
// OrvexEngine.UI.Image: the graphic that draws a sprite as a plain quad, a nine-slice, a
// tiled fill or a partly filled quad (cut along an edge or swept radially). It reports
// layout sizes from its sprite, sizes itself to it and can refuse rays on clear pixels.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Graphics/MaskAwareGraphic.h"
#include "Managed/OrvexEngine/Sprite.h"

namespace OrvexEngine::UI
{
enum class ImageType : int32_t
{
    Simple = 0,
    Sliced = 1,
    Tiled = 2,
    Filled = 3,
};

enum class FillKind : int32_t
{
    Horizontal = 0,
    Vertical = 1,
    Radial90 = 2,
    Radial180 = 3,
    Radial360 = 4,
};

/// A tiled image draws at most this many quads; a tiny tile in a large rectangle stops here.
constexpr int32_t kMaxTiledQuads = 16384;

struct Image : MaskAwareGraphic
{
    Sprite* m_Sprite;
    Sprite* m_ReplacementSprite;
    int32_t m_ImageType; ///< an ImageType
    bool m_KeepAspect;
    bool m_DrawCentre;
    int32_t m_FillKind; ///< a FillKind
    float m_FillFraction;
    bool m_ClockwiseFill;
    int32_t m_FillStart;
    float m_AlphaHitThreshold;
};

void Image_ctor(Image* self);
/// The replacement sprite when set, else the own one.
Sprite* Image_get_shownSprite(Image* self);
Sprite* Image_get_sprite(Image* self);
void Image_set_sprite(Image* self, Sprite* value);
Sprite* Image_get_replacementSprite(Image* self);
void Image_set_replacementSprite(Image* self, Sprite* value);
ImageType Image_get_imageType(Image* self);
void Image_set_imageType(Image* self, ImageType value);
bool Image_get_keepAspect(Image* self);
void Image_set_keepAspect(Image* self, bool value);
bool Image_get_drawCentre(Image* self);
void Image_set_drawCentre(Image* self, bool value);
FillKind Image_get_fillKind(Image* self);
/// Resets fillStart only when the method changes.
void Image_set_fillKind(Image* self, FillKind value);
float Image_get_fillFraction(Image* self);
void Image_set_fillFraction(Image* self, float value);
bool Image_get_clockwiseFill(Image* self);
void Image_set_clockwiseFill(Image* self, bool value);
int32_t Image_get_fillStart(Image* self);
void Image_set_fillStart(Image* self, int32_t value);

Texture* Image_get_mainTexture(Image* self);
bool Image_get_spriteHasBorder(Image* self);
/// The own sprite's pixels per unit over the canvas's reference pixels per unit.
float Image_get_pixelsPerUnit(Image* self);
float Image_get_preferredWidth(Image* self);
float Image_get_preferredHeight(Image* self);
/// Sizes the rect transform to the shown sprite at its pixels per unit.
void Image_MatchNativeSize(Image* self);
void Image_OnPopulateMesh(Image* self, VertexHelper* vh);
bool Image_AcceptsRaycastAt(Image* self, Vector2 screenPoint, Camera* eventCamera);
void Image_OnAfterDeserialize(Image* self);

void DeclareImage(QuarnImage* image);
} // namespace OrvexEngine::UI

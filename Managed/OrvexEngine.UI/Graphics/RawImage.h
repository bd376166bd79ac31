#pragma once
// OrvexEngine.UI.RawImage: draws any texture as one quad over its rect, sampling the part of
// the texture that a UV rectangle names. It takes part in masking and clipping.
#include "Managed/OrvexEngine.UI/Graphics/MaskAwareGraphic.h"
#include "Managed/OrvexEngine/Rect.h"
#include "Managed/OrvexEngine/Texture.h"

namespace OrvexEngine::UI
{
struct VertexHelper;

struct RawImage : MaskAwareGraphic
{
    Texture* m_Texture;
    Rect m_UVRect;
};

void RawImage_ctor(RawImage* self);
/// The texture; else the material's main texture; else the shared white texture.
Texture* RawImage_get_mainTexture(RawImage* self);
Texture* RawImage_get_texture(RawImage* self);
/// The same object again dirties nothing.
void RawImage_set_texture(RawImage* self, Texture* value);
Rect RawImage_get_uvRect(RawImage* self);
void RawImage_set_uvRect(RawImage* self, Rect value);
/// Sizes the rect to the sampled texels, unstretched.
void RawImage_SetNativeSize(RawImage* self);
/// One quad over the pixel-adjusted rect; nothing without a main texture.
void RawImage_OnPopulateMesh(RawImage* self, VertexHelper* vh);

void DeclareRawImage(QuarnImage* image);
} // namespace OrvexEngine::UI

#pragma once
// OrvexEngine.RenderTexture: made by scripts, its size and formats set before it is created.
#include <cstdint>

#include "Managed/OrvexEngine/Texture.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct RenderTexture : Texture
{
};

/// RenderTextureReadWrite: Default follows the project's colour space.
enum RenderTextureReadWrite : int32_t
{
    kRenderTextureReadWriteDefault = 0,
    kRenderTextureReadWriteLinear = 1,
    kRenderTextureReadWriteSRGB = 2,
};

RenderTexture* RenderTexture_ctor(int32_t width, int32_t height, int32_t depth, int32_t format = 7,
                                  int32_t readWrite = kRenderTextureReadWriteDefault);
int32_t RenderTexture_get_width(RenderTexture* self);
void RenderTexture_set_width(RenderTexture* self, int32_t value);
int32_t RenderTexture_get_height(RenderTexture* self);
void RenderTexture_set_height(RenderTexture* self, int32_t value);
void RenderTexture_set_depth(RenderTexture* self, int32_t value);
void RenderTexture_set_isPowerOfTwo(RenderTexture* self, bool value);
void RenderTexture_set_format(RenderTexture* self, int32_t value);

void DeclareRenderTexture(QuarnImage* image);
} // namespace OrvexEngine

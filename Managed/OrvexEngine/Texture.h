#pragma once
// OrvexEngine.Texture with its sizes; OrvexEngine.Texture2D: textures made by scripts, their
// pixels and image bytes. Each member's body is an internal call.
#include <cstdint>

#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Rect.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Texture : Object
{
};
struct Texture2D : Texture
{
};

int32_t Texture_get_width(Texture* self);
int32_t Texture_get_height(Texture* self);
/// A texture's size cannot be set: both raise OrvexException (render textures override them).
void Texture_set_width(Texture* self, int32_t value);
void Texture_set_height(Texture* self, int32_t value);

/// TextureFormat values scripts pass most.
enum TextureFormat : int32_t
{
    kTextureFormatRGB24 = 3,
    kTextureFormatRGBA32 = 4,
    kTextureFormatARGB32 = 5,
};

/// new Texture2D(width, height): ARGB32 with mipmaps, sRGB.
Texture2D* Texture2D_ctor(int32_t width, int32_t height);
/// new Texture2D(width, height, format, mipmap): never linear, never over an existing native texture.
Texture2D* Texture2D_ctor(int32_t width, int32_t height, int32_t format, bool mipmap);
Texture2D* Texture2D_get_whiteTexture();
Color Texture2D_GetPixelBilinear(Texture2D* self, float u, float v);
bool Texture2D_LoadImage(Texture2D* self, QuarnArray* data, bool markNonReadable = false);
void Texture2D_Apply(Texture2D* self, bool updateMipmaps = true, bool makeNoLongerReadable = false);
void Texture2D_ReadPixels(Texture2D* self, Rect source, int32_t destX, int32_t destY, bool recalculateMipMaps = true);
QuarnArray* Texture2D_EncodeToJPG(Texture2D* self, int32_t quality = 75);
QuarnArray* Texture2D_EncodeToPNG(Texture2D* self);

void DeclareTexture(QuarnImage* image);
void DeclareTexture2D(QuarnImage* image);
} // namespace OrvexEngine

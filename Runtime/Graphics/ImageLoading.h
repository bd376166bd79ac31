#pragma once
// PNG and JPEG bytes decoded into a Texture2D. Data that is neither, or fails to decode,
// turns the texture into the 8×8 fallback picture and still counts as loaded. Images wider
// or taller than 16,384 are refused before anything is allocated.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

class ImageView;
class Texture2D;

/// Decodes into the texture; false only when the texture cannot be re-initialised or
/// compression to DXT5 was asked of a device with DXT support (nothing compresses here).
bool LoadImageIntoTexture(Texture2D& texture, const void* data, size_t size, bool compressRequest,
                          bool markNonReadable);
bool LoadJpegIntoTexture(Texture2D& texture, const void* data, size_t size, bool compress, TextureFormat target,
                         dynamic_array<uint8_t>& buffer);
bool LoadPngIntoTexture(Texture2D& texture, const void* data, size_t size, bool compress, TextureFormat target,
                        dynamic_array<uint8_t>& buffer);
/// The view to decode into: the texture's level 0 (re-initialised unless size and format
/// already match), or with compress an RGBA32 view over buffer.
bool PrepareTextureForDecode(Texture2D& texture, TextureFormat format, int width, int height, bool compress,
                             ImageView& out, dynamic_array<uint8_t>& buffer);

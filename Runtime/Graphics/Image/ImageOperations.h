#pragma once
// Mip chains built in place and the padding of plain and block-compressed images.
#include "Runtime/Graphics/Image/Image.h"

/// Fills levels 1 … n − 1 behind level 0 of a contiguous chain (n from CalculateMipMapCount3D);
/// each level is halved bilinearly, a volume level averaging pairs of halved slices.
void CreateMipMap(uint8_t* pixels, int width, int height, int depth, TextureFormat format);
/// Repeats column validWidth − 1 to the right and row validHeight − 1 downwards.
void PadImageEdges(const ImageView& view, int validWidth, int validHeight);
/// Copies the block rows of a 4×4-block image into a wider and taller block grid; with
/// clear, the destination's blocks beyond the copied ones become zero.
void CopyCompressedImagePadded(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight,
                               uint8_t* dest, int destWidth, int destHeight, bool clear);

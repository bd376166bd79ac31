#pragma once
// Software decoding of the block-compressed formats a device cannot sample: PVRTC 2 and
// 4 bpp, ETC and ETC2 with EAC alpha, and ASTC through the ASTC codec. Output is RGBA32.
#include <cstddef>
#include <cstdint>

#include "Runtime/Graphics/Image/TextureFormat.h"

/// True for a block-compressed format the device's caps do not list as sampled.
bool TextureFormatNeedsDecompression(TextureFormat format);
/// Prints the family's "not supported, decompressing texture" line on the console.
void ReportTextureDecompression(TextureFormat format);

/// Decodes a width × height image of format from sourceBytes bytes into RGBA32 rows of
/// destWidth pixels (destWidth ≥ width), writing at most destHeight rows. A block that lies
/// outside the source bytes decodes as zero bytes. False, writing nothing, for the formats
/// without a decoder (DXT, Crunch, ATC, EAC R/RG).
bool DecompressTextureImage(TextureFormat format, int width, int height, const void* source, size_t sourceBytes,
                            int destWidth, int destHeight, uint32_t* dest);
/// The same; the trailing argument is ignored.
bool DecompressTextureImage(TextureFormat format, int width, int height, const void* source, size_t sourceBytes,
                            int destWidth, int destHeight, uint32_t* dest, int unused);

/// The square footprint of an ASTC format (4 … 12), 0 for other formats.
int GetASTCFootprint(int format);

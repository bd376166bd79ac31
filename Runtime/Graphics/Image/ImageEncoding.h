#pragma once
// PNG and JPEG encoding of CPU images. Memory row 0 is the bottom of the picture: the
// last memory row is written first.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Graphics/Image/Image.h"

/// RGBA PNG for formats with alpha, RGB otherwise; false on a library error or no output.
bool EncodeImageToPNG(const ImageView& image, dynamic_array<uint8_t>& out);
/// Baseline-quality JPEG of the image as RGB24; false on a library error or no output.
bool EncodeImageToJPG(const ImageView& image, dynamic_array<uint8_t>& out, int quality);
/// The PNG bytes written to path; false when encoding or writing fails.
bool SaveImageAsPNG(const ImageView& image, const char* path);

/// The picture shown for image data that neither decodes as JPEG nor as PNG: a red
/// question mark on white. Fills an 8×8 RGB24 view; other views are left alone.
void FillFallbackImage(const ImageView& image);

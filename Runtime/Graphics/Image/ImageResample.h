#pragma once
// BlitImage mode 3: filtered resampling through stb_image_resize, in one working format.
#include "Runtime/Graphics/Image/Image.h"

/// The format both sides are resampled in; kTexFormatNone when there is none.
TextureFormat GetResampleFormat(TextureFormat src, TextureFormat dst);
/// Both views hold pixels; converts through temporaries where a side is not in the working format.
void BlitImageResample(const ImageView& dst, const ImageView& src);

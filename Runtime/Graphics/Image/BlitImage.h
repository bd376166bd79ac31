#pragma once
// The one CPU pixel copy: converts formats and, on request, scales.
#include "Runtime/Graphics/Image/Image.h"

enum BlitMode
{
    kBlitCopy = 0,            ///< convert without scaling: the top-left overlap
    kBlitPointScale = 1,      ///< scale by point sampling
    kBlitBilinearScale = 2,   ///< scale bilinearly
    kBlitFilteredResample = 3 ///< resample with filters
};

/// Nothing unless both views hold pixels; modes 1 and 2 copy as mode 0 when the sizes are equal.
void BlitImage(const ImageView& dst, const ImageView& src, int mode);
/// Copies src with its first pixel at (x, y) of dst, clipped to dst (x and y may be negative).
void BlitImageRegion(const ImageView& dst, int x, int y, const ImageView& src);

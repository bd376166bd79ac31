// PNG decoding over libpng. Library errors long-jump back into the function that armed
// the jump; nothing with a destructor lives in those functions.
#include <png.h>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"

namespace
{
// libpng calls this for its input bytes. A short read becomes png_error, which does not return: it
// long-jumps to the setjmp armed last, in ReadHeader or DecodeRows.
void PngReadCallback(png_structp png, png_bytep data, size_t count)
{
    ImageDecoder* decoder = static_cast<ImageDecoder*>(png_get_io_ptr(png));
    if (decoder->Read(data, count) != count)
        png_error(png, "Read Error");
}
} // namespace

PngDecoder::~PngDecoder() { ReleaseLibrary(); }

// Clears the pointers it has freed, so a second call does nothing. Decode relies on that: it
// releases on success and the destructor releases again.
void PngDecoder::ReleaseLibrary()
{
    if (m_Rows)
        ORVEX_FREE(kMemNewDelete, m_Rows);
    m_Rows = nullptr;
    if (m_LibraryState)
    {
        png_structp png = static_cast<png_structp>(m_LibraryState);
        png_infop info = static_cast<png_infop>(m_LibraryAux);
        // info is null when png_create_info_struct failed, and then the read struct is destroyed
        // alone.
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    m_LibraryState = m_LibraryAux = nullptr;
}

bool PngDecoder::ReadHeader()
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return Fail();
    // Stored before the next step that can fail, so that ReleaseLibrary can reach the struct after
    // any failure or jump.
    m_LibraryState = png;
    png_infop info = png_create_info_struct(png);
    m_LibraryAux = info;
    if (!info)
        return Fail();
    if (setjmp(png_jmpbuf(png)))
        return Fail();
    // libpng itself refuses larger headers while reading them.
    png_set_user_limits(png, uint32_t(m_MaxDimension), uint32_t(m_MaxDimension));
    // Has to precede png_read_info, which pulls its bytes through the callback.
    png_set_read_fn(png, this, PngReadCallback);
    png_read_info(png, info);
    const uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (!AcceptsSize(width, height))
        return Fail();
    m_Width = int(width);
    m_Height = int(height);
    return true;
}

bool PngDecoder::Decode(uint8_t* pixels, int rowBytes, int flip, TextureFormat format)
{
    if (RejectsDestination(pixels, rowBytes, 4))
        return false;
    if (format != kTexFormatBGRA32 && format != kTexFormatARGB32 && format != kTexFormatRGBA32)
        return Fail();
    // One pointer per image row, held in a member so that a long jump out of DecodeRows does not
    // lose the block.
    m_Rows = static_cast<uint8_t**>(ORVEX_MALLOC(kMemNewDelete, sizeof(uint8_t*) * size_t(m_Height)));
    if (!DecodeRows(pixels, rowBytes, flip, format))
        return Fail();
    ReleaseLibrary();
    return true;
}

bool PngDecoder::DecodeRows(uint8_t* pixels, int rowBytes, int flip, TextureFormat format)
{
    png_structp png = static_cast<png_structp>(m_LibraryState);
    png_infop info = static_cast<png_infop>(m_LibraryAux);
    // Armed anew because the jump set in ReadHeader points into a stack frame that has since
    // returned.
    if (setjmp(png_jmpbuf(png)))
        return false;
    const int bitDepth = png_get_bit_depth(png, info);
    const int colorType = png_get_color_type(png, info);
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    switch (format)
    {
    case kTexFormatBGRA32:
        png_set_bgr(png);
        if (!hasAlpha)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        break;
    case kTexFormatARGB32:
        if (!hasAlpha)
            png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
        // libpng swaps rows that carry real alpha; for the others the filler has already put 0xFF
        // in front.
        png_set_swap_alpha(png);
        break;
    default:
        if (!hasAlpha)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        break;
    }
    png_set_strip_16(png);
    png_set_packing(png);
    // Damaged chunk checksums are ignored: the data is used as it stands.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    // hasAlpha comes from the colour type alone, so a tRNS image also had a filler requested;
    // libpng adds it just to rows without alpha.
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    double fileGamma;
    // Without a gAMA chunk the samples stay unchanged. A file gamma of 0.5 times 2.0 is 1, which
    // needs no correction either.
    if (png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, 2.0, fileGamma);
    const int passes = png_set_interlace_handling(png);
    // Applies the transformations requested above, so they must all come first; png_get_rowbytes
    // then reports the converted row size.
    png_read_update_info(png, info);
    // Every row must fit the destination's pixels of this width.
    if (png_get_rowbytes(png, info) > size_t(m_Width) * 4)
        return false;
    for (int y = 0; y < m_Height; ++y)
        m_Rows[y] = pixels + int64_t(flip & 1 ? m_Height - 1 - y : y) * rowBytes;
    // Interlaced images take several passes over the same rows, each adding pixels to what the
    // earlier ones left there.
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, m_Rows, nullptr, uint32_t(m_Height));
    png_read_end(png, nullptr);
    return true;
}

// Contents: the growing append shared by both encoders; PNG; JPEG with its error manager
// and destination; SaveImageAsPNG; the fallback picture.
#include "Runtime/Graphics/Image/ImageEncoding.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Graphics/Image/BlitImage.h"
#include "Runtime/Graphics/Image/JpegErrorManager.h"

namespace
{
// Adds to the end and keeps what out already holds. Growing by at least half keeps many small
// library writes from reallocating each time: at capacity 4096, needing 4200 bytes reserves 6144.
void AppendBytes(dynamic_array<uint8_t>& out, const void* data, size_t count)
{
    const size_t needed = out.size() + count;
    if (needed > out.capacity())
        out.reserve(std::max(needed, out.capacity() + out.capacity() / 2));
    const size_t at = out.size();
    out.resize_uninitialized(needed);
    std::memcpy(out.data() + at, data, count);
}

// Either the image itself, or a copy of it converted into format.
class ImageInFormat
{
public:
    // The view starts on the caller's pixels and moves to m_Converted only when the formats
    // differ. Without a conversion the caller's image must therefore outlive this object.
    ImageInFormat(const ImageView& image, TextureFormat format) : m_View(image)
    {
        if (image.GetFormat() != format)
        {
            m_Converted.Reformat(image.GetWidth(), image.GetHeight(), format, true);
            BlitImage(m_Converted, image, kBlitCopy);
            m_View = m_Converted;
        }
    }
    const ImageView& Get() const { return m_View; }

private:
    ImageView m_View;
    ImageBuffer m_Converted;
};

// The io pointer is the output array that WritePng registered with png_set_write_fn.
void PngWriteCallback(png_structp png, png_bytep data, size_t count)
{
    AppendBytes(*static_cast<dynamic_array<uint8_t>*>(png_get_io_ptr(png)), data, count);
}
// Bytes go straight into the array, so there is nothing to flush.
void PngFlushCallback(png_structp) {}

// Under the library's long jump: nothing here has a destructor.
bool WritePng(png_structp png, png_infop info, const ImageView& image, dynamic_array<uint8_t>& out)
{
    // A libpng error in any call below jumps back here. The caller destroys the structs, and bytes
    // already appended stay in out.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &out, PngWriteCallback, PngFlushCallback);
    // Level 1 is zlib's fastest compression, trading file size for speed.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, uint32_t(image.GetWidth()), uint32_t(image.GetHeight()), 8,
                 image.GetFormat() == kTexFormatRGB24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // PNG stores the top row first, so a 3-row image is written as rows 2, 1, 0.
    for (int y = image.GetHeight() - 1; y >= 0; --y)
        png_write_row(png, image.GetRowPtr(y));
    png_write_end(png, info);
    return true;
}

const size_t kJpegOutputBufferSize = 65535;

// pub has to stay the first member, because the callbacks cast cinfo->dest back to this struct.
struct JpegDestination
{
    jpeg_destination_mgr pub;
    dynamic_array<uint8_t>* out;
    JOCTET* buffer;
    size_t pending; ///< bytes left in the buffer at termination
};

// EncodeImageToJPG sets the buffer pointer and free count before compression starts, so nothing is
// left to do here.
void InitDestination(j_compress_ptr) {}

// libjpeg calls this when the buffer is full. The whole buffer is taken, whatever free_in_buffer
// says at that moment, as the library's contract demands; TRUE tells it to go on writing from the
// start.
boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
    JpegDestination* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    AppendBytes(*dest->out, dest->buffer, kJpegOutputBufferSize);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJpegOutputBufferSize;
    return TRUE;
}

// Records how much of the last, partly filled buffer is used, for WriteJpeg to append: with 65000
// bytes free, 535 are pending.
void TermDestination(j_compress_ptr cinfo)
{
    JpegDestination* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    dest->pending = kJpegOutputBufferSize - dest->pub.free_in_buffer;
}

bool WriteJpeg(jpeg_compress_struct& cinfo, JpegErrorManager& err, JpegDestination& dest, const ImageView& image,
               int quality)
{
    // Set before jpeg_create_compress, so that an error during creation also lands here.
    if (setjmp(err.jump))
        return false;
    jpeg_create_compress(&cinfo);
    // Has to follow jpeg_create_compress, which clears the struct apart from the error manager and
    // client data.
    cinfo.dest = &dest.pub;
    cinfo.image_width = uint32_t(image.GetWidth());
    cinfo.image_height = uint32_t(image.GetHeight());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Chooses the JPEG's own colour space from in_color_space, so that field must be set first.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, FALSE);
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = image.GetHeight() - 1; y >= 0; --y)
    {
        JSAMPROW row = image.GetRowPtr(y);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Runs TermDestination, so dest.pending holds the tail's size only after this call.
    jpeg_finish_compress(&cinfo);
    AppendBytes(*dest.out, dest.buffer, dest.pending);
    return true;
}

// libjpeg requires that error_exit does not return. The library's default ends the process; this
// one prints the message and jumps to the setjmp in err.jump.
void JpegErrorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}
} // namespace

// jpeg_std_error fills in every handler, so error_exit is replaced after it. The caller must arm
// err.jump with setjmp before a library call can fail.
jpeg_error_mgr* InstallJpegErrorManager(JpegErrorManager& err)
{
    jpeg_error_mgr* mgr = jpeg_std_error(&err.pub);
    mgr->error_exit = JpegErrorExit;
    return mgr;
}

// The PNG is appended after whatever out already holds. Conversion, if needed, happens before
// libpng starts, so the code under its long jump only reads finished rows.
bool EncodeImageToPNG(const ImageView& image, dynamic_array<uint8_t>& out)
{
    if (!image.HasPixels())
        return false;
    const ImageInFormat source(image, HasAlphaTextureFormat(image.GetFormat()) ? kTexFormatRGBA32 : kTexFormatRGB24);
    if (!source.Get().HasPixels())
        return false;
    out.reserve(out.size() + 4096);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    const bool written = info && WritePng(png, info, source.Get(), out);
    // Reached after success and failure alike; info is left out when its creation failed.
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return written && !out.empty();
}

bool EncodeImageToJPG(const ImageView& image, dynamic_array<uint8_t>& out, int quality)
{
    if (!image.HasPixels())
        return false;
    const ImageInFormat source(image, kTexFormatRGB24);
    if (!source.Get().HasPixels())
        return false;
    jpeg_compress_struct cinfo;
    // Zeroed so that jpeg_destroy_compress finds no memory manager to release if creation itself
    // fails.
    std::memset(&cinfo, 0, sizeof(cinfo));
    JpegErrorManager err;
    std::memset(&err, 0, sizeof(err));
    cinfo.err = InstallJpegErrorManager(err);
    JpegDestination dest;
    std::memset(&dest, 0, sizeof(dest));
    dest.out = &out;
    dest.buffer = static_cast<JOCTET*>(ORVEX_MALLOC(kMemMallocFree, kJpegOutputBufferSize));
    dest.pub.next_output_byte = dest.buffer;
    dest.pub.free_in_buffer = kJpegOutputBufferSize;
    dest.pub.init_destination = InitDestination;
    dest.pub.empty_output_buffer = EmptyOutputBuffer;
    dest.pub.term_destination = TermDestination;
    // The buffer and cinfo belong to this function, not to WriteJpeg, so both are released after
    // an error jump as well.
    const bool written = WriteJpeg(cinfo, err, dest, source.Get(), quality);
    jpeg_destroy_compress(&cinfo);
    ORVEX_FREE(kMemMallocFree, dest.buffer);
    return written && !out.empty();
}

// The whole PNG is built in memory first, so a failed encode never touches the file at path.
bool SaveImageAsPNG(const ImageView& image, const char* path)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!EncodeImageToPNG(image, bytes))
        return false;
    return WriteBytesToFile(bytes.data(), bytes.size(), path);
}

void FillFallbackImage(const ImageView& image)
{
    if (!image.HasPixels() || image.GetFormat() != kTexFormatRGB24 || image.GetWidth() != 8 || image.GetHeight() != 8)
        return;
    // Bit 7 is pixel 0; set bits are red, memory row 0 first (the bottom of the picture).
    static const uint8_t kRedPixels[8] = {0x18, 0x18, 0x00, 0x18, 0x0C, 0x66, 0x66, 0x3C};
    for (int y = 0; y < 8; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        for (int x = 0; x < 8; ++x)
        {
            const bool red = (kRedPixels[y] >> (7 - x)) & 1;
            // Red is 255 in both colours; only green and blue tell red (255, 0, 0) from white
            // (255, 255, 255).
            row[3 * x + 0] = 255;
            row[3 * x + 1] = red ? 0 : 255;
            row[3 * x + 2] = red ? 0 : 255;
        }
    }
}

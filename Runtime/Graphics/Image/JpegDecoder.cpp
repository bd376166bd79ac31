// JPEG decoding over libjpeg-turbo. Library errors print their message and long-jump
// back into the function that armed the jump.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/JpegErrorManager.h"

namespace
{
// A read shorter than this is taken as the end of the stream.
const size_t kJpegSourceBufferSize = 65536;

// pub must stay the first member: the library holds a pointer to it, and FillInputBuffer casts
// that back to the whole struct.
struct JpegSource
{
    jpeg_source_mgr pub;
    ImageDecoder* decoder;
    // Two spare bytes for the end-of-image marker after a short read.
    JOCTET buffer[kJpegSourceBufferSize + 2];
};

// The library calls both hooks unconditionally, so they must exist; InstallSource has already
// filled the buffer and there is nothing to close.
void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// Always returns TRUE, so the library never suspends for lack of data. Once the stream is
// exhausted, each further call supplies just the two marker bytes.
boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
    size_t n = src->decoder->Read(src->buffer, kJpegSourceBufferSize);
    if (n < kJpegSourceBufferSize)
    {
        // A stream that ends early still ends with a marker, so truncated files decode.
        src->buffer[n++] = 0xFF;
        src->buffer[n++] = JPEG_EOI;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* src = cinfo->src;
    size_t remaining = size_t(count);
    // A skip may cross several buffers: with 100 bytes left, skipping 300 drops those, refills and
    // advances 200 more. Every refill yields at least two bytes, so the loop ends even past the
    // end of the stream.
    while (remaining > src->bytes_in_buffer)
    {
        remaining -= src->bytes_in_buffer;
        FillInputBuffer(cinfo);
    }
    src->next_input_byte += remaining;
    src->bytes_in_buffer -= remaining;
}

void InstallSource(j_decompress_ptr cinfo, ImageDecoder* decoder)
{
    // Memory from the library's permanent pool lives until jpeg_destroy_decompress, so it is never
    // freed separately. The pool exists only after jpeg_create_decompress.
    JpegSource* src = static_cast<JpegSource*>(
        (*cinfo->mem->alloc_large)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegSource)));
    src->decoder = decoder;
    src->pub.init_source = InitSource;
    src->pub.fill_input_buffer = FillInputBuffer;
    src->pub.skip_input_data = SkipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = TermSource;
    cinfo->src = &src->pub;
    FillInputBuffer(cinfo);
}

int OutputColorSpace(TextureFormat format, int& bytesPerPixel)
{
    // Set before the switch so that Decode has the pixel size for its destination test even when
    // −1 reports a format without a matching colour space.
    bytesPerPixel = GetBytesPerPixel(format);
    switch (format)
    {
    case kTexFormatRGB24: return JCS_RGB;
    case kTexFormatRGBA32: return JCS_EXT_RGBA;
    case kTexFormatARGB32: return JCS_EXT_ARGB;
    case kTexFormatBGR24: return JCS_EXT_BGR;
    case kTexFormatBGRA32: return JCS_EXT_BGRA;
    default: return -1;
    }
}
} // namespace

JpegDecoder::~JpegDecoder() { ReleaseLibrary(); }

// May be called repeatedly, as the pointers are nulled: Decode calls it on success and the
// destructor again. The library is destroyed before the error manager is freed, because cinfo->err
// points into it.
void JpegDecoder::ReleaseLibrary()
{
    if (m_LibraryState)
    {
        jpeg_decompress_struct* cinfo = static_cast<jpeg_decompress_struct*>(m_LibraryState);
        jpeg_destroy_decompress(cinfo);
        ORVEX_FREE(kMemNewDelete, cinfo);
    }
    if (m_LibraryAux)
        ORVEX_FREE(kMemNewDelete, m_LibraryAux);
    m_LibraryState = m_LibraryAux = nullptr;
}

bool JpegDecoder::ReadHeader()
{
    jpeg_decompress_struct* cinfo =
        static_cast<jpeg_decompress_struct*>(ORVEX_MALLOC(kMemNewDelete, sizeof(jpeg_decompress_struct)));
    // A zeroed struct has no memory manager, so destroying it after an early failure does nothing
    // harmful.
    std::memset(cinfo, 0, sizeof(*cinfo));
    JpegErrorManager* err = static_cast<JpegErrorManager*>(ORVEX_MALLOC(kMemNewDelete, sizeof(JpegErrorManager)));
    std::memset(err, 0, sizeof(*err));
    // Stored before any library call can fail, so that ReleaseLibrary can find both blocks after a
    // jump.
    m_LibraryState = cinfo;
    m_LibraryAux = err;
    // The error manager and the jump must be ready before jpeg_create_decompress, which can itself
    // report an error.
    cinfo->err = InstallJpegErrorManager(*err);
    if (setjmp(err->jump))
        return Fail();
    jpeg_create_decompress(cinfo);
    InstallSource(cinfo, this);
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK || cinfo->image_height == 0)
        return Fail();
    // The unsigned header sizes are tested before being narrowed to int.
    if (!AcceptsSize(cinfo->image_width, cinfo->image_height))
        return Fail();
    m_Width = int(cinfo->image_width);
    m_Height = int(cinfo->image_height);
    return true;
}

// Needs a successful ReadHeader and works once, since success releases the library state.
bool JpegDecoder::Decode(uint8_t* pixels, int rowBytes, int flip, TextureFormat format)
{
    int bytesPerPixel;
    const int colorSpace = OutputColorSpace(format, bytesPerPixel);
    if (RejectsDestination(pixels, rowBytes, bytesPerPixel))
        return false;
    if (colorSpace < 0 || !DecodeRows(pixels, rowBytes, flip, colorSpace))
        return Fail();
    ReleaseLibrary();
    return true;
}

bool JpegDecoder::DecodeRows(uint8_t* pixels, int rowBytes, int flip, int colorSpace)
{
    jpeg_decompress_struct* cinfo = static_cast<jpeg_decompress_struct*>(m_LibraryState);
    JpegErrorManager* err = static_cast<JpegErrorManager*>(m_LibraryAux);
    // Armed anew because the jump set in ReadHeader became invalid when that function returned.
    // Keeping it in a function of its own lets Decode handle a library error like any other false
    // result.
    if (setjmp(err->jump))
        return false;
    // The output colour space takes effect only if set between reading the header and starting
    // decompression.
    cinfo->out_color_space = J_COLOR_SPACE(colorSpace);
    jpeg_start_decompress(cinfo);
    // Scaling is off, so the output matches the header; anything else would overrun the rows.
    if (cinfo->output_width != uint32_t(m_Width) || cinfo->output_height != uint32_t(m_Height) ||
        int64_t(cinfo->output_width) * cinfo->output_components > rowBytes)
        return false;
    while (cinfo->output_scanline < cinfo->output_height)
    {
        const int line = int(cinfo->output_scanline);
        JSAMPROW row = pixels + int64_t(flip & 1 ? m_Height - 1 - line : line) * rowBytes;
        // output_scanline is advanced by the library, which is what moves the loop on.
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

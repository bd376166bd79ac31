// Image conversion beside a memcpy of the same bytes; PNG encode and decode and JPEG
// decode through the engine's coders beside the same library calls made directly.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "Runtime/Graphics/Image/BlitImage.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/ImageEncoding.h"

namespace
{
// One 2048 x 2048 image at four bytes a pixel is 16,777,216 bytes, the amount each conversion or
// memcpy iteration moves.
const int kConvertSide = 2048;
// Side of the codec pictures and of the images they decode into, and the length of the row table
// handed to RawPngDecode, so these have to change together.
const int kCodecSide = 1024;

// Samples every 509th byte, so hashing stays cheap beside the work measured. 509 leaves 1 when
// divided by 4 and 2 when divided by 3, so successive samples move through the channels of both
// pixel sizes. A difference confined to the bytes in between does not show.
uint64_t Mix(const uint8_t* p, size_t n)
{
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < n; i += 509)
        h = (h ^ p[i]) * 1099511628211ull;
    // Below 1000003 the value is exact once a counter stores it as a double; a full 64-bit hash
    // would be rounded.
    return h % 1000003;
}

// A picture with smooth areas and some noise, as photographs and screenshots have.
void Paint(const ImageView& image)
{
    // A fixed seed gives the same pixels on each run, so hashes and encoded sizes can be compared
    // between runs.
    uint32_t seed = 12345;
    const int bpp = GetBytesPerPixel(image.GetFormat());
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        for (int x = 0; x < image.GetWidth(); ++x)
            for (int c = 0; c < bpp; ++c)
            {
                seed = seed * 1664525u + 1013904223u;
                // The noise is two high bits of the generator, 0 to 3. At x = 80, y = 8, c = 1 the
                // ramp is (160 + 16) / 8 = 22, so the byte lies between 22 and 25. Larger sums
                // wrap to their low 8 bits, which puts a few sharp edges into the ramps.
                row[x * bpp + c] = uint8_t((x * (c + 1) + y * (3 - c)) / 8 + ((seed >> 28) & 3));
            }
    }
}

// Both pictures are painted on the first call and then shared by the encode benchmarks and
// EncodedPicture; writing through the returned reference would change the input of whatever runs
// later. Any format but RGBA32 gets the RGB24 picture.
ImageBuffer& CodecPicture(TextureFormat format)
{
    static ImageBuffer rgba(kCodecSide, kCodecSide, kTexFormatRGBA32);
    static ImageBuffer rgb(kCodecSide, kCodecSide, kTexFormatRGB24);
    static bool painted = false;
    if (!painted)
    {
        Paint(rgba);
        Paint(rgb);
        painted = true;
    }
    return format == kTexFormatRGBA32 ? rgba : rgb;
}

// Encodes on first use and keeps the bytes, so an engine decoder and its reference read the same
// stream. Callers fetch it before their timed loop, which keeps the encoding out of the result.
const std::vector<uint8_t>& EncodedPicture(bool jpeg)
{
    static std::vector<uint8_t> png, jpg;
    std::vector<uint8_t>& bytes = jpeg ? jpg : png;
    if (bytes.empty())
    {
        dynamic_array<uint8_t> out;
        if (jpeg)
            EncodeImageToJPG(CodecPicture(kTexFormatRGB24), out, 90);
        else
            EncodeImageToPNG(CodecPicture(kTexFormatRGBA32), out);
        bytes.assign(out.begin(), out.end());
    }
    return bytes;
}

// ---- the raw library calls, with the engine's settings ----------------------------------

void AppendToVector(png_structp png, png_bytep data, size_t count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

bool RawPngEncode(const ImageView& image, std::vector<uint8_t>& out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so this has to stand before the calls that can
    // fail; the structs are freed on that path too.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, AppendToVector, nullptr);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, image.GetWidth(), image.GetHeight(), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The last row goes out first, so the file is upside down relative to the image's memory;
    // RawPngDecode turns it back.
    for (int y = image.GetHeight() - 1; y >= 0; --y)
        png_write_row(png, image.GetRowPtr(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// A cursor over bytes it does not own; the encoded vector has to outlive the decode.
struct MemoryReader
{
    const uint8_t* data;
    size_t left;
};

void ReadFromMemory(png_structp png, png_bytep data, size_t count)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the setjmp in RawPngDecode, so a short stream never
    // reaches the memcpy.
    if (count > reader->left)
        png_error(png, "Read Error");
    std::memcpy(data, reader->data, count);
    reader->data += count;
    reader->left -= count;
}

// rows needs at least as many entries as the picture has rows. It belongs to the caller, so an
// error jump out of libpng skips no vector destructor here.
bool RawPngDecode(const std::vector<uint8_t>& bytes, const ImageView& image, std::vector<png_bytep>& rows)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    MemoryReader reader{bytes.data(), bytes.size()};
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    const int height = int(png_get_image_height(png, info));
    png_set_strip_16(png);
    png_set_packing(png);
    // A checksum mismatch neither warns nor stops the decode, for critical and ancillary chunks
    // alike.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_interlace_handling(png);
    // The transformations have to be requested before this call, which fixes the row layout that
    // the reads then use.
    png_read_update_info(png, info);
    // With a height of 1024, file row 0 lands in image row 1023 and file row 1023 in image row 0.
    for (int y = 0; y < height; ++y)
        rows[y] = image.GetRowPtr(height - 1 - y);
    png_read_rows(png, rows.data(), nullptr, height);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool RawJpegDecode(const std::vector<uint8_t>& bytes, const ImageView& image)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    // The error manager has to be in place before the decompressor is created, since creation can
    // already report errors. The standard one exits the process on a fatal error, so reaching the
    // return means success.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    // Set after the header, which fills in the defaults, and before decompression starts; three
    // bytes a pixel match the RGB24 target.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height)
    {
        // jpeg_read_scanlines advances output_scanline, so the row is worked out afresh each time,
        // from the last image row up to row 0.
        JSAMPROW row = image.GetRowPtr(int(cinfo.output_height - 1 - cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}
} // namespace

static void BM_ImageConvertARGB32ToRGBA32(benchmark::State& state)
{
    ImageBuffer src(kConvertSide, kConvertSide, kTexFormatARGB32);
    ImageBuffer dst(kConvertSide, kConvertSide, kTexFormatRGBA32);
    Paint(src);
    for (auto _ : state)
    {
        BlitImage(dst, src, kBlitCopy);
        benchmark::DoNotOptimize(dst.GetImageData());
    }
    // The leading int64_t keeps the whole product in 64 bits; 128 iterations already come to 2^31
    // bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * kConvertSide * kConvertSide * 4);
    state.counters["hash"] = double(Mix(dst.GetImageData(), size_t(kConvertSide) * kConvertSide * 4));
}
BENCHMARK(BM_ImageConvertARGB32ToRGBA32)->Unit(benchmark::kMillisecond);

static void BM_ImageConvertARGB32ToRGBA32_Reference(benchmark::State& state)
{
    ImageBuffer src(kConvertSide, kConvertSide, kTexFormatARGB32);
    ImageBuffer dst(kConvertSide, kConvertSide, kTexFormatRGBA32);
    Paint(src);
    for (auto _ : state)
    {
        // The bytes keep their ARGB order, so a hash here would not be comparable with the
        // conversion's.
        std::memcpy(dst.GetImageData(), src.GetImageData(), size_t(kConvertSide) * kConvertSide * 4);
        benchmark::DoNotOptimize(dst.GetImageData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kConvertSide * kConvertSide * 4);
}
// reference: a memcpy of the same bytes
BENCHMARK(BM_ImageConvertARGB32ToRGBA32_Reference)->Unit(benchmark::kMillisecond);

static void BM_PngEncode(benchmark::State& state)
{
    const ImageBuffer& image = CodecPicture(kTexFormatRGBA32);
    size_t size = 0;
    for (auto _ : state)
    {
        // A new buffer each iteration, so its growth is part of the time, as it is in the
        // reference.
        dynamic_array<uint8_t> out;
        EncodeImageToPNG(image, out);
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_PngEncode)->Unit(benchmark::kMillisecond);

static void BM_PngEncode_Reference(benchmark::State& state)
{
    const ImageBuffer& image = CodecPicture(kTexFormatRGBA32);
    size_t size = 0;
    for (auto _ : state)
    {
        std::vector<uint8_t> out;
        out.reserve(4096);
        RawPngEncode(image, out);
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(size);
}
// reference: libpng called directly
BENCHMARK(BM_PngEncode_Reference)->Unit(benchmark::kMillisecond);

// The engine's decoder from memory into a flipped view, as textures load.
template <class Decoder>
void DecodeThroughEngine(benchmark::State& state, const std::vector<uint8_t>& bytes, TextureFormat format)
{
    ImageBuffer image(kCodecSide, kCodecSide, format);
    for (auto _ : state)
    {
        // Built anew each iteration, so the decoder's setup and teardown are timed, as the
        // library's are in the references.
        Decoder decoder;
        decoder.OpenMemory(bytes.data(), bytes.size());
        if (!decoder.DecodeInto(image, 1))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.GetImageData());
    }
    // Taking the row size from the image lets one template serve both the four-byte and the
    // three-byte format.
    state.counters["hash"] = double(Mix(image.GetImageData(), size_t(image.GetRowBytes()) * kCodecSide));
}

static void BM_PngDecode(benchmark::State& state)
{
    DecodeThroughEngine<PngDecoder>(state, EncodedPicture(false), kTexFormatRGBA32);
}
BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond);

static void BM_PngDecode_Reference(benchmark::State& state)
{
    const std::vector<uint8_t>& png = EncodedPicture(false);
    ImageBuffer image(kCodecSide, kCodecSide, kTexFormatRGBA32);
    for (auto _ : state)
    {
        // Allocated inside the loop, so the reference also pays for its row table.
        std::vector<png_bytep> rows(kCodecSide);
        if (!RawPngDecode(png, image, rows))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.GetImageData());
    }
    state.counters["hash"] = double(Mix(image.GetImageData(), size_t(kCodecSide) * kCodecSide * 4));
}
// reference: libpng called directly
BENCHMARK(BM_PngDecode_Reference)->Unit(benchmark::kMillisecond);

static void BM_JpegDecode(benchmark::State& state)
{
    DecodeThroughEngine<JpegDecoder>(state, EncodedPicture(true), kTexFormatRGB24);
}
BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond);

static void BM_JpegDecode_Reference(benchmark::State& state)
{
    const std::vector<uint8_t>& jpeg = EncodedPicture(true);
    ImageBuffer image(kCodecSide, kCodecSide, kTexFormatRGB24);
    for (auto _ : state)
    {
        RawJpegDecode(jpeg, image);
        benchmark::DoNotOptimize(image.GetImageData());
    }
    state.counters["hash"] = double(Mix(image.GetImageData(), size_t(kCodecSide) * kCodecSide * 3));
}
// reference: libjpeg-turbo called directly
BENCHMARK(BM_JpegDecode_Reference)->Unit(benchmark::kMillisecond);

/*
 * Runs pictures through the PNG and JPEG encoders and decoders and checks pixels, sizes, row order
 * and the way failures are reported. Input bytes come from Encode, which uses the project's
 * encoders, or from WritePng, which drives libpng directly; DecodeBytes then opens and decodes
 * them in one step and returns a Decoded. The encoders store the last memory row first, so
 * decoding with flip 1 gives back the memory order and flip 0 gives the file order. PNG results
 * are compared byte for byte, JPEG colours against thresholds because the format is lossy. Tests
 * that provoke library errors capture stderr around the call, and the last test checks the
 * built-in fallback picture.
 */
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/Image/BlitImage.h"
#include "Runtime/Graphics/Image/HalfConversion.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/ImageEncoding.h"

namespace
{
// A PNG written straight with libpng, for inputs our encoder never makes.
struct PngLayout
{
    PngLayout(int w, int h, int depth, int type) : width(w), height(h), bitDepth(depth), colorType(type) {}
    int width, height, bitDepth, colorType;
    bool interlaced = false;
    double gamma = 0;                 ///< a gAMA chunk when non-zero
    std::vector<png_color> palette;   ///< PLTE
    std::vector<png_byte> paletteAlpha; ///< tRNS for palette images
};

// libpng calls this with each piece of finished output, in file order. The io pointer is the
// vector that WritePng registered, so that vector has to stay alive until the write struct is
// destroyed.
void AppendToVector(png_structp png, png_bytep data, size_t count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

// rows: top row first, each packed as libpng expects for the layout.
std::vector<uint8_t> WritePng(const PngLayout& layout, const std::vector<std::vector<uint8_t>>& rows)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error callback given, libpng reports a fatal error by jumping back here, where
    // setjmp then returns non-zero. The branch frees both structs and returns an empty vector
    // instead of the bytes gathered in out so far.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng refused the test image";
        return {};
    }
    png_set_write_fn(png, &out, AppendToVector, nullptr);
    // The header has to be set before the palette, because libpng checks the palette length
    // against the colour type and bit depth stored here.
    png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colorType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!layout.palette.empty())
        png_set_PLTE(png, info, layout.palette.data(), int(layout.palette.size()));
    if (!layout.paletteAlpha.empty())
        png_set_tRNS(png, info, layout.paletteAlpha.data(), int(layout.paletteAlpha.size()), nullptr);
    if (layout.gamma != 0)
        png_set_gAMA(png, info, layout.gamma);
    // This writes the chunks that come before the image data, so palette, transparency and gamma
    // must already be set.
    png_write_info(png, info);
    // png_write_image takes one pointer per image row, so rows needs layout.height entries, each
    // as long as the width and depth demand. The pointers borrow the caller's data. For an
    // interlaced layout libpng walks the same full rows once per pass, so callers don't split
    // them.
    std::vector<png_bytep> pointers;
    for (const auto& row : rows)
        pointers.push_back(const_cast<png_bytep>(row.data()));
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Outcome of one DecodeBytes call. If opening fails, pixels stays empty; the sizes are those the
// decoder reports at the end, so a failed decode shows up as 0.
struct Decoded
{
    bool ok;
    int width, height;
    std::vector<uint8_t> pixels;
};

// Opens and decodes in one go for either decoder class, as both offer the same calls. The size is
// read twice: after opening, to allocate the buffer, and after decoding, because a failed decode
// resets it and tests check for that.
template <class Decoder>
Decoded DecodeBytes(const std::vector<uint8_t>& bytes, TextureFormat format, int flip = 0)
{
    Decoder decoder;
    // The return value can be dropped here, since HasError below reports the same failure.
    decoder.OpenMemory(bytes.data(), bytes.size());
    Decoded result{false, decoder.GetWidth(), decoder.GetHeight(), {}};
    if (decoder.HasError())
        return result;
    // Rows are packed without padding, so a 64 pixel wide RGBA32 image gets 256 bytes a row and
    // can be compared with a plain vector.
    const int rowBytes = decoder.GetWidth() * GetBytesPerPixel(format);
    // A fill of 0xCD makes bytes that the decoder leaves untouched stand out, where zeros could
    // pass for black.
    result.pixels.assign(size_t(rowBytes) * decoder.GetHeight(), 0xCD);
    result.ok = decoder.Decode(result.pixels.data(), rowBytes, flip, format);
    // Ties the return value to the error state in each test that decodes through this helper.
    EXPECT_EQ(result.ok, !decoder.HasError());
    result.width = decoder.GetWidth();
    result.height = decoder.GetHeight();
    return result;
}

// Gives every channel its own formula, so swapped channels, rows or columns change the bytes.
// Pixel (1, 2) is 4, 10, 3, 252. At 64 × 48, the largest size used here, red ends at 252 and green
// at 235, so nothing wraps, and alpha stays at 145 or more.
std::vector<uint8_t> TestPicture(int width, int height)
{
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 5);
            p[2] = uint8_t(x ^ y);
            p[3] = uint8_t(255 - x - y);
        }
    return rgba;
}

// Copies the result into a std::vector so that it compares directly with other vectors. A failed
// encode is recorded, but the test goes on with whatever bytes there are. The quality matters for
// JPEG only.
std::vector<uint8_t> Encode(const ImageView& image, bool jpeg = false, int quality = 90)
{
    dynamic_array<uint8_t> out;
    EXPECT_TRUE(jpeg ? EncodeImageToJPG(image, out, quality) : EncodeImageToPNG(image, out));
    return std::vector<uint8_t>(out.begin(), out.end());
}

// PNG's colour type byte in the header.
int PngColorType(const std::vector<uint8_t>& png) { return png.size() > 25 ? png[25] : -1; }

// The picture's alpha varies, so the file must be RGBA. Since PNG is lossless, flip 1 has to
// return the very bytes that went in.
TEST(PngCoding, EncodeThenDecodeIsExactAndKeepsRowOrder)
{
    std::vector<uint8_t> picture = TestPicture(64, 48);
    const ImageView image(64, 48, 256, kTexFormatRGBA32, picture.data());
    const std::vector<uint8_t> png = Encode(image);
    EXPECT_EQ(PngColorType(png), PNG_COLOR_TYPE_RGBA);

    const Decoded flipped = DecodeBytes<PngDecoder>(png, kTexFormatRGBA32, 1);
    ASSERT_TRUE(flipped.ok);
    EXPECT_EQ(flipped.width, 64);
    EXPECT_EQ(flipped.height, 48);
    EXPECT_EQ(flipped.pixels, picture);

    // Unflipped, the file's first row (our last memory row) comes first.
    const Decoded straight = DecodeBytes<PngDecoder>(png, kTexFormatRGBA32, 0);
    ASSERT_TRUE(straight.ok);
    // Memory row 47 starts at byte 47 × 256 = 12032 and must be the first decoded row.
    EXPECT_EQ(std::memcmp(straight.pixels.data(), picture.data() + 47 * 256, 256), 0);
}

// Two pixels with six different values show both the channel order and the step from one pixel to
// the next in each layout.
TEST(PngCoding, DecodesIntoEachTargetLayout)
{
    // A 2×1 RGB image: no alpha in the file, so each layout gets 255.
    const std::vector<uint8_t> png = WritePng(PngLayout(2, 1, 8, PNG_COLOR_TYPE_RGB), {{10, 20, 30, 40, 50, 60}});
    struct Case
    {
        TextureFormat format;
        std::vector<uint8_t> pixels;
    };
    const Case cases[] = {{kTexFormatRGBA32, {10, 20, 30, 255, 40, 50, 60, 255}},
                          {kTexFormatARGB32, {255, 10, 20, 30, 255, 40, 50, 60}},
                          {kTexFormatBGRA32, {30, 20, 10, 255, 60, 50, 40, 255}}};
    for (const Case& c : cases)
    {
        const Decoded d = DecodeBytes<PngDecoder>(png, c.format);
        ASSERT_TRUE(d.ok) << c.format;
        EXPECT_EQ(d.pixels, c.pixels) << c.format;
    }
    // Formats the decoder has no layout for fail.
    const Decoded rgb = DecodeBytes<PngDecoder>(png, kTexFormatRGB24);
    EXPECT_FALSE(rgb.ok);
    // A refused format is a decode failure like the others: the decoder drops its size, though the
    // header was read correctly.
    EXPECT_EQ(rgb.width, 0);
}

TEST(PngCoding, PaletteTransparencyGreyInterlaceAndGamma)
{
    PngLayout palette{2, 1, 8, PNG_COLOR_TYPE_PALETTE};
    // Entry 0 is red with alpha 128 and entry 1 opaque blue. The row holds indices 0 and 1, so in
    // ARGB order the output is 128, 255, 0, 0 and then 255, 0, 0, 255.
    palette.palette = {{255, 0, 0}, {0, 0, 255}};
    palette.paletteAlpha = {128, 255};
    Decoded d = DecodeBytes<PngDecoder>(WritePng(palette, {{0, 1}}), kTexFormatARGB32);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, (std::vector<uint8_t>{128, 255, 0, 0, 255, 0, 0, 255}));

    // 16-bit grey: the high bytes in red, green and blue, alpha 255.
    d = DecodeBytes<PngDecoder>(WritePng(PngLayout(2, 1, 16, PNG_COLOR_TYPE_GRAY), {{0x12, 0x34, 0xAB, 0xCD}}), kTexFormatRGBA32);
    ASSERT_TRUE(d.ok);
    // PNG stores 16-bit samples with the high byte first, so 0x1234 gives 0x12 and 0xABCD gives
    // 0xAB.
    EXPECT_EQ(d.pixels, (std::vector<uint8_t>{0x12, 0x12, 0x12, 255, 0xAB, 0xAB, 0xAB, 255}));

    // 1-bit grey unpacks to 0 and 255.
    d = DecodeBytes<PngDecoder>(WritePng(PngLayout(3, 1, 1, PNG_COLOR_TYPE_GRAY), {{0xA0}}), kTexFormatRGBA32);
    ASSERT_TRUE(d.ok);
    // 0xA0 is 1010 0000 in binary. PNG packs pixels from the top bit down, so the three pixels are
    // 1, 0, 1: white, black, white. The other five bits are padding.
    EXPECT_EQ(d.pixels, (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}));

    // Interlaced: every pass lands in its pixels.
    PngLayout interlaced{9, 9, 8, PNG_COLOR_TYPE_RGB_ALPHA};
    // With sides of 9, each of the seven Adam7 passes has pixels, and the 8 × 8 pattern is cut off
    // at the right and bottom edges. Red and green hold x and y, so a pixel put in the wrong place
    // gives itself away.
    interlaced.interlaced = true;
    std::vector<std::vector<uint8_t>> rows(9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            rows[y].insert(rows[y].end(), {uint8_t(x), uint8_t(y), uint8_t(x * y), uint8_t(200 + x)});
    d = DecodeBytes<PngDecoder>(WritePng(interlaced, rows), kTexFormatRGBA32);
    ASSERT_TRUE(d.ok);
    std::vector<uint8_t> expected;
    for (const auto& row : rows)
        expected.insert(expected.end(), row.begin(), row.end());
    EXPECT_EQ(d.pixels, expected);

    // A gamma chunk of 1/2.0 against screen gamma 2.0 leaves values as they are; 1/1.0
    // brightens mid grey.
    PngLayout neutral{1, 1, 8, PNG_COLOR_TYPE_GRAY};
    neutral.gamma = 0.5;
    d = DecodeBytes<PngDecoder>(WritePng(neutral, {{100}}), kTexFormatRGBA32);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels[0], 100);
    PngLayout linear{1, 1, 8, PNG_COLOR_TYPE_GRAY};
    // The exponent is 1 / (1.0 × 2.0) = 0.5, which takes 64 to about 127.7. The tolerance of 1
    // leaves room for rounding inside libpng.
    linear.gamma = 1.0;
    d = DecodeBytes<PngDecoder>(WritePng(linear, {{64}}), kTexFormatRGBA32);
    ASSERT_TRUE(d.ok);
    EXPECT_NEAR(d.pixels[0], 128, 1); // 255 × (64 / 255) ^ (1 / 2)
}

TEST(PngCoding, BadInputFailsCleanly)
{
    std::vector<uint8_t> picture = TestPicture(32, 32);
    const std::vector<uint8_t> png = Encode(ImageView(32, 32, 128, kTexFormatRGBA32, picture.data()));

    // Ends inside the image data: libpng's "Read Error", size 0.
    std::vector<uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
    PngDecoder decoder;
    // The header lies in the first half of the file, so opening succeeds and the missing data is
    // noticed only by Decode.
    EXPECT_TRUE(decoder.OpenMemory(truncated.data(), truncated.size()));
    std::vector<uint8_t> pixels(32 * 32 * 4);
    // Capturing keeps the library's message out of the test output and lets the next check search
    // it.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(decoder.Decode(pixels.data(), 128, 1, kTexFormatRGBA32));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Read Error"), std::string::npos);
    EXPECT_TRUE(decoder.HasError());
    EXPECT_EQ(decoder.GetWidth(), 0);
    EXPECT_EQ(decoder.GetHeight(), 0);
    EXPECT_FALSE(decoder.Decode(pixels.data(), 128, 1, kTexFormatRGBA32)); // later steps do nothing

    PngDecoder header;
    testing::internal::CaptureStderr();
    // 20 bytes hold the 8-byte signature, the chunk length and type and the width, and stop before
    // the height, so even the header is incomplete.
    EXPECT_FALSE(header.OpenMemory(png.data(), 20));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(header.GetWidth(), 0);

    PngDecoder none;
    // A null pointer is refused although the size is not zero.
    EXPECT_FALSE(none.OpenMemory(nullptr, 10));
    EXPECT_TRUE(none.HasError());

    // Larger than the caller's limit: refused at the header.
    PngDecoder limited(16);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(limited.OpenMemory(png.data(), png.size()));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(limited.GetWidth(), 0);

    // Rows too short for the image are refused before anything is written.
    PngDecoder narrow;
    ASSERT_TRUE(narrow.OpenMemory(png.data(), png.size()));
    // A row of 32 RGBA32 pixels needs 128 bytes, and 64 is half of that.
    EXPECT_FALSE(narrow.Decode(pixels.data(), 64, 1, kTexFormatRGBA32));
    PngDecoder small;
    ASSERT_TRUE(small.OpenMemory(png.data(), png.size()));
    // The stride of 128 would hold a full row here, so it is the width of 31 against 32 that makes
    // DecodeInto refuse.
    EXPECT_FALSE(small.DecodeInto(ImageView(31, 32, 128, kTexFormatRGBA32, pixels.data()), 1));
}

TEST(PngCoding, EncodesOpaqueFormatsAsRGBAndOthersAsRGBA)
{
    // 0xF800 sets just the five red bits. Widening 31 to eight bits must reach 255, not 248.
    std::vector<uint16_t> rgb565(4 * 2, uint16_t(0xF800));
    const std::vector<uint8_t> rgb = Encode(ImageView(4, 2, 8, kTexFormatRGB565, rgb565.data()));
    EXPECT_EQ(PngColorType(rgb), PNG_COLOR_TYPE_RGB);
    const Decoded red = DecodeBytes<PngDecoder>(rgb, kTexFormatRGBA32);
    ASSERT_TRUE(red.ok);
    EXPECT_EQ(std::vector<uint8_t>(red.pixels.begin(), red.pixels.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));

    // Three pixels of four 2-byte halves make the 24-byte rows. In eight bits 0.5 becomes 127.5,
    // rounded to 128, and 0.25 becomes 63.75, rounded to 64.
    std::vector<uint16_t> halves(3 * 3 * 4);
    for (size_t i = 0; i < halves.size(); i += 4)
    {
        halves[i] = FloatToHalfRounded(1.0f);
        halves[i + 1] = FloatToHalfRounded(0.5f);
        halves[i + 2] = 0;
        halves[i + 3] = FloatToHalfRounded(0.25f);
    }
    const std::vector<uint8_t> rgba = Encode(ImageView(3, 3, 24, kTexFormatRGBAHalf, halves.data()));
    EXPECT_EQ(PngColorType(rgba), PNG_COLOR_TYPE_RGBA);
    const Decoded d = DecodeBytes<PngDecoder>(rgba, kTexFormatRGBA32);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(std::vector<uint8_t>(d.pixels.begin(), d.pixels.begin() + 4), (std::vector<uint8_t>{255, 128, 0, 64}));

    dynamic_array<uint8_t> out;
    // An empty view is an ordinary failure: false comes back and the output stays empty.
    EXPECT_FALSE(EncodeImageToPNG(ImageView(), out));
    EXPECT_TRUE(out.empty());
}

TEST(PngCoding, SaveImageAsPNGWritesTheEncodedBytes)
{
    // The player writes through its file system; a test that finds none makes one.
    const bool ownsFileSystem = !FileSystemExists();
    // Creation is remembered so that the test destroys a file system only if it made it; one set
    // up elsewhere stays in place.
    if (ownsFileSystem)
        CreateFileSystem();
    std::vector<uint8_t> picture = TestPicture(5, 3);
    const ImageView image(5, 3, 20, kTexFormatRGBA32, picture.data());
    char folder[] = "/tmp/orvex-image-XXXXXX";
    // mkdtemp overwrites the six X characters in place, which is why folder is a writable array
    // and not a string literal.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/shot.png";
    ASSERT_TRUE(SaveImageAsPNG(image, path.c_str()));
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> bytes(4096);
    // The buffer is far larger than a 5 × 3 picture needs, and fread's count cuts it down to the
    // real file length.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    // Encoding the same image again must give the same bytes, so the file can be checked against a
    // fresh encode.
    EXPECT_EQ(bytes, Encode(image));
    std::remove(path.c_str());
    // The parent folder does not exist, so the save must report failure.
    EXPECT_FALSE(SaveImageAsPNG(image, (std::string(folder) + "/missing/shot.png").c_str()));
    // A directory can be removed only when empty, so the picture was deleted first.
    std::remove(folder);
    if (ownsFileSystem)
        DestroyFileSystem();
}

// Rows of solid colour: the top half of the memory image red, the bottom half blue.
std::vector<uint8_t> Bands(int width, int height)
{
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            // For an odd height the division rounds down, and the middle row counts as blue.
            const bool low = y < height / 2;
            p[0] = low ? 255 : 0;
            p[1] = 0;
            p[2] = low ? 0 : 255;
        }
    return rgb;
}

TEST(JpegCoding, WritesTheLastMemoryRowFirst)
{
    std::vector<uint8_t> rgb = Bands(16, 16);
    const std::vector<uint8_t> jpeg = Encode(ImageView(16, 16, 48, kTexFormatRGB24, rgb.data()), true);
    ASSERT_GE(jpeg.size(), 4u);
    const Decoded straight = DecodeBytes<JpegDecoder>(jpeg, kTexFormatRGB24, 0);
    ASSERT_TRUE(straight.ok);
    EXPECT_EQ(straight.width, 16);
    EXPECT_GT(straight.pixels[2], 200); // first scanline: memory row 15, blue
    EXPECT_LT(straight.pixels[0], 60);
    const Decoded flipped = DecodeBytes<JpegDecoder>(jpeg, kTexFormatRGB24, 1);
    ASSERT_TRUE(flipped.ok);
    EXPECT_GT(flipped.pixels[0], 200); // flipped back: memory row 0 red again
    EXPECT_LT(flipped.pixels[2], 60);
}

// After the flip the first pixel is memory row 0, red. Its red byte must be high and its blue byte
// low wherever the format puts them, and alpha, which the file lacks, must be filled with 255.
TEST(JpegCoding, DecodesIntoEachTargetLayout)
{
    std::vector<uint8_t> rgb = Bands(8, 8);
    const std::vector<uint8_t> jpeg = Encode(ImageView(8, 8, 24, kTexFormatRGB24, rgb.data()), true, 100);
    struct Case
    {
        TextureFormat format;
        int red, blue, alpha; ///< byte offsets in a pixel; alpha −1 when absent
    };
    const Case cases[] = {{kTexFormatRGB24, 0, 2, -1},
                          {kTexFormatBGR24, 2, 0, -1},
                          {kTexFormatRGBA32, 0, 2, 3},
                          {kTexFormatARGB32, 1, 3, 0},
                          {kTexFormatBGRA32, 2, 0, 3}};
    for (const Case& c : cases)
    {
        const Decoded d = DecodeBytes<JpegDecoder>(jpeg, c.format, 1);
        ASSERT_TRUE(d.ok) << c.format;
        EXPECT_GT(d.pixels[c.red], 200) << c.format;
        EXPECT_LT(d.pixels[c.blue], 60) << c.format;
        if (c.alpha >= 0)
        {
            EXPECT_EQ(d.pixels[c.alpha], 255) << c.format;
        }
    }
    // RGB565 has no layout in this decoder, while RGB24, which the PNG decoder refuses, works
    // above.
    EXPECT_FALSE(DecodeBytes<JpegDecoder>(jpeg, kTexFormatRGB565).ok);
}

TEST(JpegCoding, OnePixelImageIsComplete)
{
    uint8_t argb[4] = {255, 10, 200, 30};
    const std::vector<uint8_t> jpeg = Encode(ImageView(1, 1, 4, kTexFormatARGB32, argb), true, 75);
    ASSERT_GE(jpeg.size(), 4u);
    // FF D8 opens a JPEG stream and FF D9 closes it. Finding the end marker in the last two bytes
    // shows that the encoder's remaining output was flushed even for so small an image.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
    const Decoded d = DecodeBytes<JpegDecoder>(jpeg, kTexFormatRGB24);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 1);
    // Green was 200 in the ARGB source; the margin of 12 covers the loss at quality 75.
    EXPECT_NEAR(d.pixels[1], 200, 12);
}

TEST(JpegCoding, TruncatedDataStillDecodesAndGarbageFails)
{
    // Noise, so that the scan data is most of the file and the cut falls inside it.
    std::vector<uint8_t> rgb(64 * 64 * 3);
    // A fixed seed keeps the noise the same on each run. The top byte is used because the low bits
    // of this kind of generator repeat after short periods.
    uint32_t seed = 1;
    for (uint8_t& b : rgb)
        b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    const std::vector<uint8_t> jpeg = Encode(ImageView(64, 64, 192, kTexFormatRGB24, rgb.data()), true);
    const std::vector<uint8_t> truncated(jpeg.begin(), jpeg.begin() + jpeg.size() * 2 / 3);
    const Decoded d = DecodeBytes<JpegDecoder>(truncated, kTexFormatRGB24);
    // Where a cut PNG fails, a cut JPEG is accepted and keeps its full size.
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.width, 64);

    // Library errors long-jump out: error set, size 0.
    const std::vector<uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x03, 0x01, 0x02, 0x03};
    JpegDecoder decoder;
    testing::internal::CaptureStderr();
    // The bytes are a start marker and a frame marker whose length field says 3, too short for a
    // frame header, so the error arises while opening.
    EXPECT_FALSE(decoder.OpenMemory(garbage.data(), garbage.size()));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(decoder.HasError());
    EXPECT_EQ(decoder.GetHeight(), 0);

    // The picture is 64 pixels wide, twice this limit, so opening is refused and the size reads 0.
    JpegDecoder limited(32);
    EXPECT_FALSE(limited.OpenMemory(jpeg.data(), jpeg.size()));
    EXPECT_EQ(limited.GetWidth(), 0);
}

TEST(JpegCoding, EncoderErrorsReturnFalseInsteadOfEndingTheProcess)
{
    // JPEG sides stop at 65,500: the library raises an error, which must come back as false.
    const ImageView tooWide(70000, 1, 70000 * 3, kTexFormatRGB24, std::vector<uint8_t>(70000 * 3).data());
    dynamic_array<uint8_t> out;
    testing::internal::CaptureStderr();
    // libjpeg's stock error handler prints its message and calls exit. If the encoder fell back to
    // that, the whole test program would stop here instead of one check failing.
    EXPECT_FALSE(EncodeImageToJPG(tooWide, out, 75));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Maximum supported image dimension"), std::string::npos);
}

TEST(FallbackImage, IsTheRedQuestionMarkOnWhite)
{
    ImageBuffer image(8, 8, kTexFormatRGB24);
    FillFallbackImage(image);
    // Indexed by memory row, so the mark looks upside down: its dot is in rows 0 and 1 and the top
    // of its curve in row 7.
    const char* rows[8] = {"WWWRRWWW", "WWWRRWWW", "WWWWWWWW", "WWWRRWWW",
                           "WWWWRRWW", "WRRWWRRW", "WRRWWRRW", "WWRRRRWW"};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const uint8_t* p = image.GetRowPtr(y) + 3 * x;
            const bool red = rows[y][x] == 'R';
            // Red and white both have 255 in the red channel, so green and blue alone tell them
            // apart.
            EXPECT_EQ(p[0], 255) << x << "," << y;
            EXPECT_EQ(p[1], red ? 0 : 255) << x << "," << y;
            EXPECT_EQ(p[2], red ? 0 : 255) << x << "," << y;
        }
}
} // namespace

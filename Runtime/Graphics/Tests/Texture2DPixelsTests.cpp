// Pixel access of a Texture2D: the pixel-data check, reads of plain and compressed levels,
// read-backs from the render target with their clipping, encoding, and PNG or JPEG bytes
// loaded into a texture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/ImageEncoding.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/ImageLoading.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A printf format: the first test puts the texture's name in place of %s, so the expected text has
// to follow the name given by SetName.
const char* const kNotReadable = "Texture '%s' is not readable, the texture memory can not be accessed from scripts. "
                                 "You can make the texture readable in the Texture Import Settings.";

// Walks one texture through three states, each of which fails the check with its own message. The
// second call in the first state repeats a text already logged and adds nothing, so four failing
// calls leave three messages.
TEST_F(TextureTest, MissingPixelDataIsReportedOncePerMessage)
{
    // Forgets the messages already reported, since one logged before this point would otherwise be
    // held back and be absent from the capture.
    ClearLogMessageOnceSet();
    Texture2D& texture = Make<Texture2D>();
    texture.SetName("empty");
    LogCapture log;
    EXPECT_FALSE(texture.CheckHasPixelData());
    EXPECT_FALSE(texture.CheckHasPixelData());
    // The texture still has no data here, yet the not-readable message is expected: that check has
    // to win over the missing data.
    texture.SetIsReadable(false);
    EXPECT_FALSE(texture.CheckHasPixelData());
    // A width of 0 passes InitTexture, and from then on the degenerate size is what the check
    // reports.
    ASSERT_TRUE(texture.InitTexture(0, 4, kTexFormatRGBA32, 0, 1, -1));
    EXPECT_FALSE(texture.CheckHasPixelData());
    char notReadable[512];
    std::snprintf(notReadable, sizeof(notReadable), kNotReadable, "empty");
    EXPECT_EQ(log.Get(), (std::vector<std::string>{"Texture 'empty' has no data", notReadable,
                                                    "Texture 'empty' is degenerate (dimensions 0x4)"}));
    // The rectangle is 0 wide and 5 high, so one element is enough for the pointer to be valid.
    // Success is expected even though CheckHasPixelData has just failed on the same texture.
    ColorRGBAf none[1];
    EXPECT_TRUE(texture.GetPixels(0, 0, 0, 5, 0, none, 0)) << "a zero rectangle succeeds without pixels";
}

TEST_F(TextureTest, GetPixels32ConvertsALevelAndNamesTheSizeItNeeds)
{
    Texture2D& texture = MakeTexture(4, 4, kTexFormatARGB32, true);
    // Holds four colours, enough for mip 1 of a 4 × 4 texture (2 × 2) but not for level 0. The
    // call that claims 15 must therefore be refused before it writes, or it would run past the
    // vector.
    std::vector<ColorRGBA32> colors(4, ColorRGBA32(1, 2, 3, 4));
    LogCapture log;
    EXPECT_FALSE(texture.GetPixels32(0, colors.data(), 15));
    EXPECT_EQ(log.Get(), std::vector<std::string>{
                             "GetPixels32 failed: insufficent pixel buffer size (15), must be at least 4 x 4"});
    ASSERT_TRUE(texture.GetPixels32(1, colors.data(), 4));
    // ARGB32 keeps alpha in byte 0 and red, green and blue in bytes 1 to 3, hence the shifted
    // indices when compared with an RGBA colour.
    const uint8_t* argb = texture.GetSharedTextureData()->GetMipData(0, 1);
    EXPECT_EQ(colors[0], ColorRGBA32(argb[1], argb[2], argb[3], argb[0]));
}

// Mip 1 of a 6 × 6 texture is 3 × 3, but ETC stores whole 4 × 4 blocks. The caller must offer 16
// colours, and 15 are refused although 9 would cover the level itself.
TEST_F(TextureTest, ACompressedLevelBelowItsMinimumComesAtTheMinimumSize)
{
    Texture2D& texture = MakeTexture(6, 6, kTexFormatETC_RGB4, true);
    const SharedTextureData& data = *texture.GetSharedTextureData();
    std::vector<uint32_t> expected(16);
    // Decodes the level's single block of 8 bytes directly, which gives 16 pixels (64 bytes) to
    // hold against what GetPixels32 returns.
    ASSERT_TRUE(DecompressTextureImage(kTexFormatETC_RGB4, 4, 4, data.GetMipData(0, 1), 8, 4, 4, expected.data()));
    std::vector<ColorRGBA32> colors(16);
    LogCapture log;
    EXPECT_FALSE(texture.GetPixels32(1, colors.data(), 15));
    EXPECT_TRUE(log.Contains("must be at least 4 x 4"));
    ASSERT_TRUE(texture.GetPixels32(1, colors.data(), 16));
    EXPECT_EQ(std::memcmp(colors.data(), expected.data(), 64), 0);
}

TEST_F(TextureTest, FormatsWithoutADecoderLeaveTheBufferAlone)
{
    Texture2D& texture = MakeTexture(8, 8, kTexFormatDXT5, false);
    // The value 9 here and the 5 further down are marks: if a failing call had cleared or partly
    // filled its target, they would be gone.
    std::vector<ColorRGBA32> colors(64, ColorRGBA32(9, 9, 9, 9));
    EXPECT_FALSE(texture.GetPixels32(0, colors.data(), 64));
    EXPECT_EQ(colors, std::vector<ColorRGBA32>(64, ColorRGBA32(9, 9, 9, 9)));
    ImageBuffer out(8, 8, kTexFormatRGBA32);
    std::memset(out.GetImageData(), 5, 8 * 8 * 4);
    EXPECT_FALSE(texture.ExtractImage(out, 0, false, 0));
    EXPECT_EQ(out.GetImageData()[0], 5);
}

TEST_F(TextureTest, ExtractImagePadsAModeZeroCopyAndChoosesTheClosestMip)
{
    Texture2D& texture = MakeTexture(8, 8, kTexFormatRGBA32, true);
    ImageBuffer out(6, 6, kTexFormatRGBA32);
    ASSERT_TRUE(texture.ExtractImage(out, 0, true, 0)); // 8 → 6: still mip 0, cut to 6 × 6
    // Compares the first row alone: source rows are 8 pixels long and those of the copy 6, so a
    // longer run of bytes would fall out of step after 24.
    EXPECT_EQ(std::memcmp(out.GetImageData(), texture.GetSharedTextureData()->GetMipData(0, 0), 6 * 4), 0);
    ImageBuffer wide(6, 2, kTexFormatRGBA32);
    ASSERT_TRUE(texture.ExtractImage(wide, 0, true, 0)); // heights 8 → 2: mip 2 (2 × 2), padded
    // Mip 2 has rows of 2 pixels, 8 bytes each. Output pixel 5 starts at byte 20 and must equal
    // the level's column 1, which starts at byte 4.
    const uint8_t* mip2 = texture.GetSharedTextureData()->GetMipData(0, 2);
    EXPECT_EQ(std::memcmp(wide.GetImageData(), mip2, 8), 0);
    EXPECT_EQ(std::memcmp(wide.GetImageData() + 20, mip2 + 4, 4), 0) << "the last column repeated";
}

TEST_F(TextureTest, ReadPixelsClipsToTheTextureAndToTheSource)
{
    Texture2D& texture = MakeTexture(64, 32, kTexFormatARGB32, false);
    // Without an open frame a read of the system frame buffer logs a complaint, as the next test
    // shows.
    device.SetInsideFrame(true);
    texture.ReadPixels(0, 0, 0, 20, 4, 54, 0, 0);
    // Starts five columns left of the source, so 20 columns shrink to 15 and the read begins at 0.
    texture.ReadPixels(0, -5, 0, 20, 4, 0, 10, 0);
    ASSERT_EQ(device.readbacks.size(), 2u);
    EXPECT_EQ(device.readbacks[0].width, 10) << "from x = 54 ten columns remain";
    EXPECT_EQ(device.readbacks[1].left, 0);
    EXPECT_EQ(device.readbacks[1].width, 15);
    // The clipped columns do not shift the target: columns 0 to 14 of row 10 are written. Had the
    // start moved to column 5, column 15 would hold 0xAB as well.
    const uint8_t* row10 = texture.GetSharedTextureData()->GetImage(0, 0).GetRowPtr(10);
    EXPECT_EQ(row10[14 * 4], 0xAB);
    EXPECT_NE(row10[15 * 4 + 1], 0xAB);
}

TEST_F(TextureTest, ReadPixelsRefusesWhatItCannotWrite)
{
    struct Case
    {
        TextureFormat format;
        int destX, width;
        const char* message;
    };
    // The textures are 64 wide, so a target x of 64 is the first column outside and -1 the last
    // one before the image. RGBA32 is refused although ARGB32, with the same channels in another
    // order, is accepted.
    const Case cases[] = {
        {kTexFormatARGB32, 64, 4, "Trying to read pixels out of bounds"},
        {kTexFormatARGB32, -1, 4, "Trying to read pixels out of bounds"},
        {kTexFormatARGB32, 0, -4, "Negative read pixels rectangle width|height"},
        {kTexFormatRGBA32, 0, 4,
         "Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf"},
    };
    device.SetInsideFrame(true);
    for (const Case& c : cases)
    {
        Texture2D& texture = MakeTexture(64, 8, c.format, false);
        // A new capture for each case, so the comparison proves that its message is the sole one.
        LogCapture log;
        texture.ReadPixels(0, 0, 0, c.width, 4, c.destX, 0, 0);
        EXPECT_EQ(log.Get(), std::vector<std::string>{c.message});
    }
    // None of the four refusals may get as far as the device.
    EXPECT_TRUE(device.readbacks.empty());
    // Outside a frame the call complains but is not refused, in contrast to the cases above.
    device.SetInsideFrame(false);
    Texture2D& texture = MakeTexture(8, 8, kTexFormatRGB24, false);
    LogCapture log;
    texture.ReadPixels(0, 0, 0, 4, 4, 0, 0, 0);
    EXPECT_TRUE(log.Contains("ReadPixels was called to read pixels from system frame buffer, while not inside "
                             "drawing frame."));
    EXPECT_EQ(device.readbacks.size(), 1u) << "the read goes on";
}

// A quality outside the range must give the same bytes as the nearest limit: 250 encodes like 100,
// and -3 like 0.
TEST_F(TextureTest, JpegQualityIsClampedToTheLibrarysRange)
{
    Texture2D& texture = MakeTexture(16, 16, kTexFormatRGB24, false);
    const ImageView image = texture.GetSharedTextureData()->GetImage(0, 0);
    for (auto [asked, used] : {std::pair{250, 100}, std::pair{-3, 0}})
    {
        dynamic_array<uint8_t> ours, direct;
        ASSERT_TRUE(texture.EncodeToJPG(ours, asked));
        ASSERT_TRUE(EncodeImageToJPG(image, direct, used));
        // The sizes are compared first, which keeps memcmp from reading past the shorter buffer.
        EXPECT_TRUE(ours.size() == direct.size() && std::memcmp(ours.data(), direct.data(), ours.size()) == 0)
            << asked;
    }
    Texture2D& compressed = MakeTexture(8, 8, kTexFormatETC_RGB4, false);
    dynamic_array<uint8_t> out;
    LogCapture log;
    EXPECT_FALSE(compressed.EncodeTo(out, 0, 0));
    EXPECT_EQ(log.Get(), std::vector<std::string>{"Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, "
                                                  "Alpha8 or one of float formats"});
}

// The texture starts as 4 × 4 RGBA32 with mips, so size, format and mip chain must all be replaced
// by those of the 8 × 8 RGB24 picture.
TEST_F(TextureTest, BytesThatAreNoImageGiveTheFallbackPicture)
{
    Texture2D& texture = MakeTexture(4, 4, kTexFormatRGBA32, true);
    // Success is reported even for bytes that cannot be decoded, so a caller cannot tell the
    // fallback from a real image by the result.
    ASSERT_TRUE(texture.LoadImage("abc", 3, false, false));
    EXPECT_EQ(texture.GetDataWidth(), 8);
    EXPECT_EQ(texture.GetDataHeight(), 8);
    EXPECT_EQ(texture.GetTextureFormat(), kTexFormatRGB24);
    EXPECT_FALSE(texture.HasMipMap());
    ImageBuffer expected(8, 8, kTexFormatRGB24);
    FillFallbackImage(expected);
    // 192 bytes are 8 × 8 pixels of three bytes.
    EXPECT_EQ(std::memcmp(texture.GetSharedTextureData()->GetData().data(), expected.GetImageData(), 192), 0);
    ASSERT_FALSE(device.uploads.empty()) << "loaded images go up";
    EXPECT_EQ(device.uploads.back().width, 8);
}

TEST_F(TextureTest, AJpegOfTheSameSizeKeepsTheStorage)
{
    Texture2D& source = MakeTexture(24, 16, kTexFormatRGB24, false);
    dynamic_array<uint8_t> jpeg;
    ASSERT_TRUE(source.EncodeToJPG(jpeg, 90));
    Texture2D& texture = MakeTexture(24, 16, kTexFormatRGB24, false);
    const uint8_t* storage = texture.GetSharedTextureData()->GetData().data();
    ASSERT_TRUE(texture.LoadImage(jpeg.data(), jpeg.size(), false, true));
    EXPECT_EQ(texture.GetSharedTextureData(), nullptr) << "marked non-readable: dropped at the upload";
    ASSERT_FALSE(device.uploads.empty());
    EXPECT_EQ(device.uploads.back().width, 24);

    // A second texture is needed because the first has given up its pixels. This one stays
    // readable, so its storage can be compared before and after the load.
    Texture2D& kept = MakeTexture(24, 16, kTexFormatRGB24, false);
    storage = kept.GetSharedTextureData()->GetData().data();
    ASSERT_TRUE(LoadImageIntoTexture(kept, jpeg.data(), jpeg.size(), false, false));
    EXPECT_EQ(kept.GetSharedTextureData()->GetData().data(), storage);
    JpegDecoder decoder;
    ASSERT_TRUE(decoder.OpenMemory(jpeg.data(), jpeg.size()));
    ImageBuffer decoded(24, 16, kTexFormatRGB24);
    ASSERT_TRUE(decoder.DecodeInto(decoded, 1));
    // An unchanged pointer would also be seen if nothing had been written. Matching a separate
    // decode of the same bytes shows that the image really landed in the old storage.
    EXPECT_EQ(std::memcmp(storage, decoded.GetImageData(), 24 * 16 * 3), 0);
}

TEST_F(TextureTest, APngOverTheSideLimitIsRefusedBeforeAllocation)
{
    // A header of 16,385 × 1: the decoder refuses it, the texture shows the fallback.
    ImageBuffer wide(16385, 1, kTexFormatRGB24);
    dynamic_array<uint8_t> png;
    ASSERT_TRUE(EncodeImageToPNG(wide, png));
    Texture2D& texture = Make<Texture2D>();
    // The side is one past the 16,384 that InitTexture accepts. The load still returns true, and
    // the width of 8 gives the fallback away.
    ASSERT_TRUE(LoadImageIntoTexture(texture, png.data(), png.size(), false, false));
    EXPECT_EQ(texture.GetDataWidth(), 8);
}

TEST_F(TextureTest, TheScreenReadingPermissionStartsGranted)
{
    // No call in the test body sets the permission, so this pins the state a test begins with.
    EXPECT_TRUE(IsScreenReadingAllowed());
}
} // namespace

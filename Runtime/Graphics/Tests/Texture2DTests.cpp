// Texture2D: initialisation, the stored form and its checks, the upload with its main and
// padded copies, copy-on-write, Apply and the dropped CPU copy.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Graphics/Image/BlitImage.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"

using namespace transfertest;

namespace
{
/// A horizontal and vertical ramp: red 2x, green 4y.
void FillRamp(Texture2D& texture)
{
    // Writes go through the view straight into the texture's own level 0; smaller mips keep what
    // they had. The texture must be RGBA32, as a pixel is taken to be four bytes. For 100 × 60 the
    // peaks are 2 × 99 = 198 and 4 × 59 = 236, while beyond 128 columns or 64 rows the values
    // would wrap around.
    const ImageView level = texture.GetSharedTextureData()->GetImage(0, 0);
    for (int y = 0; y < level.GetHeight(); ++y)
        for (int x = 0; x < level.GetWidth(); ++x)
        {
            uint8_t* p = level.GetRowPtr(y) + x * 4;
            p[0] = uint8_t(2 * x), p[1] = uint8_t(4 * y), p[2] = 9, p[3] = 255;
        }
}

// Finds a pixel in level 0 of a recorded upload, which starts at byte 0. It expects four bytes a
// pixel and rows without gaps, and checks no bounds. In an upload 128 wide, pixel (50, 30) lies at
// (30 × 128 + 50) × 4 = 15,560.
const uint8_t* Pixel(const TextureRecordingDevice::Upload& up, int x, int y)
{
    return up.bytes.data() + (size_t(y) * up.width + x) * 4;
}

TEST_F(TextureTest, InitTextureRefusesBadParametersWithTheirMessages)
{
    LogCapture log;
    Texture2D& texture = Make<Texture2D>();
    EXPECT_FALSE(texture.InitTexture(16385, 4, kTexFormatRGBA32, 0, 1, -1));
    EXPECT_FALSE(texture.InitTexture(-1, 4, kTexFormatRGBA32, 0, 1, -1));
    EXPECT_FALSE(texture.InitTexture(4, 4, TextureFormat(99), 0, 1, -1));
    EXPECT_EQ(log.Get(), (std::vector<std::string>{"Texture has out of range width / height",
                                                    "Texture has out of range width / height",
                                                    "TextureFormat is invalid!"}));
    // Both sides are within the limit, but 16384 × 16384 pixels of 16 bytes make exactly 2^32, one
    // more than 32 bits can hold. The refusal comes without a message, so the count stays at
    // three.
    EXPECT_FALSE(texture.InitTexture(16384, 16384, kTexFormatRGBAFloat, 0, 1, -1)) << "4 GiB overflows silently";
    EXPECT_EQ(log.Count(), 3u);
    EXPECT_EQ(texture.GetSharedTextureData(), nullptr);

    // The full chain of 16 × 16 has five levels (16, 8, 4, 2, 1). Asking for 20 falls back to a
    // single level, not to five, while -1 below asks for the whole chain.
    ASSERT_TRUE(texture.InitTexture(16, 16, kTexFormatRGBA32, Texture2D::kMipMapFlag, 1, 20));
    EXPECT_EQ(texture.GetMipmapCount(), 1) << "a count above the chain keeps 1";
    ASSERT_TRUE(texture.InitTexture(16, 16, kTexFormatRGBA32, Texture2D::kMipMapFlag, 1, -1));
    EXPECT_EQ(texture.GetMipmapCount(), 5);
    // The block is four bytes longer than the chain: 1024 + 256 + 64 + 16 + 4 = 1364 bytes of
    // pixels, 1368 held.
    EXPECT_EQ(texture.GetSharedTextureData()->GetData().size(), size_t(CalculateImageFullMipMapSize(16, 16, 4) + 4));
}

TEST_F(TextureTest, ANonPowerOfTwoTextureWithMipsGoesUpAsAResampledAndAPaddedCopy)
{
    // With this level of support, mips need power-of-two sides: 100 goes up to 128 and 60 to 64.
    GetGraphicsCaps().npotSupport = 1;
    Texture2D& texture = MakeTexture(100, 60, kTexFormatRGBA32, true);
    FillRamp(texture);
    EXPECT_EQ(texture.GetGLWidth(), 128);
    EXPECT_EQ(texture.GetGLHeight(), 64);
    texture.UploadTexture(false);

    ASSERT_EQ(device.uploads.size(), 2u);
    const TextureRecordingDevice::Upload& main = device.uploads[0];
    const TextureRecordingDevice::Upload& padded = device.uploads[1];
    EXPECT_EQ(main.id, texture.GetTextureID().m_ID);
    EXPECT_EQ(padded.id, texture.GetUnscaledTextureID().m_ID);
    EXPECT_NE(main.id, padded.id);
    for (const TextureRecordingDevice::Upload* up : {&main, &padded})
    {
        EXPECT_EQ(up->width, 128);
        EXPECT_EQ(up->height, 64);
        // Eight levels lead from 128 down to 1, counted from the enlarged size and not from the
        // 100 × 60 source.
        EXPECT_EQ(up->mipCount, 8);
    }
    // The padded copy keeps the pixels and repeats the last column and row.
    EXPECT_EQ(Pixel(padded, 50, 30)[0], 100);
    EXPECT_EQ(Pixel(padded, 50, 30)[1], 120);
    // Column 127 repeats source column 99 (2 × 99 = 198), and row 63 below repeats source row 59
    // (4 × 59 = 236).
    EXPECT_EQ(Pixel(padded, 127, 10)[0], 198);
    EXPECT_EQ(Pixel(padded, 10, 63)[1], 236);
    // The main copy is stretched over the whole size: its middle is the source's middle.
    EXPECT_NEAR(Pixel(main, 64, 32)[0], 100, 3);
    // Green climbs by 4 a row and red by 2 a column, so tolerances of 6 and 3 both allow one and a
    // half source pixels of difference from the resampling.
    EXPECT_NEAR(Pixel(main, 64, 32)[1], 120, 6);
    EXPECT_NEAR(Pixel(main, 127, 63)[0], 198, 3);
    // The second ID must lead back to the same texture too, although it names another device
    // texture.
    EXPECT_EQ(Texture::FindTextureByID(texture.GetUnscaledTextureID()), &texture);
}

// The same size and support as above, but no mips: neither a resampled nor a padded copy is
// needed, and both IDs are the same.
TEST_F(TextureTest, ANonPowerOfTwoTextureWithoutMipsGoesUpOnceAsItIsAndClamps)
{
    GetGraphicsCaps().npotSupport = 1;
    Texture2D& texture = MakeTexture(100, 60, kTexFormatRGBA32, false);
    // The wrap mode is already 1 before the upload, so it comes from the initialisation; the
    // device receives it later with the parameters.
    EXPECT_EQ(texture.GetSettings().m_WrapMode, 1);
    texture.UploadTexture(false);
    ASSERT_EQ(device.uploads.size(), 1u);
    EXPECT_EQ(device.uploads[0].width, 100);
    EXPECT_EQ(device.uploads[0].height, 60);
    // Bit 16 goes with a readable texture: the unreadable one at the end of the file goes up with
    // 3 alone.
    EXPECT_EQ(device.uploads[0].flags, 3u | 16u);
    EXPECT_EQ(texture.GetUnscaledTextureID(), texture.GetTextureID());
    ASSERT_FALSE(device.params.empty());
    EXPECT_EQ(device.params.back().params.wrapMode, 1);
}

// Blocks can be padded without decoding them, resampling cannot. The padded copy therefore keeps
// its DXT1 blocks, while the main copy becomes RGBA32 filled with zeros.
TEST_F(TextureTest, DXTWithSidesNotMultiplesOfFourGetsAZeroMainCopyAndItsBlocksPadded)
{
    Texture2D& texture = MakeTexture(30, 30, kTexFormatDXT1, false);
    texture.UploadTexture(false);
    ASSERT_EQ(device.uploads.size(), 2u);
    const TextureRecordingDevice::Upload& main = device.uploads[0];
    const TextureRecordingDevice::Upload& padded = device.uploads[1];
    EXPECT_EQ(main.format, kTexFormatRGBA32);
    EXPECT_EQ(main.width, 32);
    EXPECT_EQ(main.bytes, std::vector<uint8_t>(32 * 32 * 4, 0)) << "no software DXT decoder";
    EXPECT_EQ(padded.id, texture.GetUnscaledTextureID().m_ID);
    EXPECT_EQ(padded.format, kTexFormatDXT1);
    // 30 pixels take 8 blocks a side, the last of them partly used, which makes 8 × 8 blocks of 8
    // bytes, 512 in all.
    ASSERT_EQ(padded.bytes.size(), 8u * 8 * 8);
    const uint8_t* source = texture.GetSharedTextureData()->GetData().data();
    EXPECT_TRUE(std::equal(source, source + 8 * 8, padded.bytes.begin())) << "the first block row";
}

// The texture is the one that gave two uploads above; mode 6 leaves out the resampled copy. The
// padded one takes the main ID, and the texel size follows the padded width of 128, not 100.
TEST_F(TextureTest, UsageModeSixUploadsOnlyThePaddedCopyUnderTheMainID)
{
    GetGraphicsCaps().npotSupport = 1;
    Texture2D& texture = MakeTexture(100, 60, kTexFormatRGBA32, true);
    texture.SetLightmapFormat(6);
    texture.UploadTexture(false);
    ASSERT_EQ(device.uploads.size(), 1u);
    EXPECT_EQ(device.uploads[0].id, texture.GetTextureID().m_ID);
    EXPECT_EQ(device.uploads[0].width, 128);
    EXPECT_EQ(texture.GetGLWidth(), 128);
    EXPECT_FLOAT_EQ(texture.GetTexelSizeX(), 1.0f / 128);
    EXPECT_FALSE(texture.IsUnscaledUploaded());
    // A count left at 2 would make the next write copy the pixels for no reason, since shared data
    // is copied before it is changed.
    EXPECT_EQ(texture.GetSharedTextureData()->GetRefCount(), 1) << "the CPU copy's second reference went back";
}

TEST_F(TextureTest, WritesCopyTheSharedPixelsFirst)
{
    Texture2D& texture = MakeTexture(4, 4, kTexFormatRGBA32, false);
    // Takes a second reference, which is what makes the data shared. The write below has to move
    // the texture to its own copy and leave the held bytes as they were.
    SharedTextureData* held = texture.AcquireSharedTextureData();
    const std::vector<uint8_t> before(held->GetData().begin(), held->GetData().end());
    const std::vector<ColorRGBA32> red(16, ColorRGBA32(255, 0, 0, 255));
    ASSERT_TRUE(texture.SetPixels32(0, red.data(), 16));
    EXPECT_NE(texture.GetSharedTextureData(), held);
    EXPECT_EQ(std::vector<uint8_t>(held->GetData().begin(), held->GetData().end()), before);
    EXPECT_EQ(texture.GetSharedTextureData()->GetData()[0], 255);
    // Gives back the reference taken above; the pointer must not be used after this.
    held->Release(kMemTexture);
    EXPECT_FALSE(texture.SetPixels32(0, red.data(), 15)) << "the count must match";
}

TEST_F(TextureTest, ApplyWithNoLongerReadableDropsTheCopyForGood)
{
    Texture2D& texture = MakeTexture(16, 16, kTexFormatRGBA32, true);
    ImageView level;
    ASSERT_TRUE(texture.GetWriteImageReference(level, 0, 0));
    // Fills level 0 alone, 1024 bytes. The 200 found at byte 1024 of the upload, where mip 1
    // starts, can then come from nothing but the rebuild in Apply.
    std::memset(level.GetImageData(), 200, 16 * 16 * 4);
    texture.Apply(true, true);
    ASSERT_EQ(device.uploads.size(), 1u);
    EXPECT_EQ(device.uploads[0].bytes[16 * 16 * 4], 200) << "mip 1 rebuilt from level 0";
    EXPECT_EQ(texture.GetSharedTextureData(), nullptr);
    EXPECT_TRUE(texture.IsUnreloadable());
    // A changed limit would call for another upload, but the pixels are gone. The existing device
    // texture must stay, because once deleted it could not be made again.
    Texture::SetMasterTextureLimit(1, true);
    EXPECT_EQ(device.uploads.size(), 1u);
    EXPECT_TRUE(device.deleted.empty());
}

TEST_F(TextureTest, RebuildingMipsOfACompressedTextureIsRefused)
{
    Texture2D& texture = MakeTexture(16, 16, kTexFormatETC_RGB4, true);
    LogCapture log;
    texture.RebuildMipMap();
    EXPECT_EQ(log.Get(), std::vector<std::string>{"Rebuilding mipmaps of compressed textures is not supported"});
}

// Comparing the written bytes covers every stored field at once. Filter mode and colour space are
// set beforehand so that their values take part in the trip.
TEST_F(TextureTest, TheStoredFormRoundTripsInEveryReader)
{
    Texture2D& written = MakeTexture(8, 4, kTexFormatRGB565, true);
    written.GetSettings().m_FilterMode = 2;
    written.SetStoredColorSpace(1);
    Texture2D& scratch = Make<Texture2D>();
    const Bytes bytes = Write(written);
    ASSERT_TRUE(Read<StreamedBinaryReader>(bytes, scratch));
    EXPECT_EQ(Write(scratch), bytes) << "streamed";
    TypeTree tree;
    BuildTypeTreeOfObject(written, tree, 0);
    ASSERT_TRUE(SafeRead(tree, bytes, scratch));
    EXPECT_EQ(Write(scratch), bytes) << "tree-driven";
    // This pass goes through the same Transfer function to visit references and must leave the
    // other fields as they are.
    PPtrRemapper remapper(0, false);
    scratch.Transfer(remapper);
    EXPECT_EQ(Write(scratch), bytes) << "remapper";
    // 8 × 4, 4 × 2, 2 × 1 and 1 × 1 make four levels: the longer side decides.
    EXPECT_EQ(scratch.GetMipmapCount(), 4);
    EXPECT_EQ(scratch.GetSettings().m_FilterMode, 2);
    EXPECT_EQ(scratch.GetSharedTextureData()->GetData()[1], written.GetSharedTextureData()->GetData()[1]);
}

// Version one stores a yes or no for mips instead of a count, so the count follows from the size:
// 64, 32, 16, 8, 4, 2, 1 gives seven.
TEST_F(TextureTest, VersionOneTakesTheMipCountFromItsFlag)
{
    StoredTexture stored;
    stored.version = 1;
    stored.width = 64, stored.height = 32, stored.mipMap = true;
    // The image size must cover the full chain, or the texture would load without pixels like
    // those in the next test.
    stored.imageSize = CalculateImageFullMipMapSize(64, 32, kTexFormatRGBA32);
    stored.bytes.assign(size_t(stored.imageSize), 3);
    Texture2D& texture = Make<Texture2D>();
    ASSERT_TRUE(SafeReadFrom(stored, "Texture2D", texture));
    EXPECT_EQ(texture.GetMipmapCount(), 7);
    ASSERT_NE(texture.GetSharedTextureData(), nullptr);
    EXPECT_EQ(texture.GetSharedTextureData()->GetMipCount(), 7);
    EXPECT_EQ(texture.GetStoredColorSpace(), 1);
}

// Bad counts are no read error: both readers still return true, and the texture just ends up
// without pixel data.
TEST_F(TextureTest, StoredCountsThatDoNotHoldLoadWithoutPixels)
{
    struct Case
    {
        const char* what;
        void (*damage)(StoredTexture&);
    };
    // Each entry breaks a form that is otherwise valid, 4 × 4 RGBA32 with 64 bytes. Its chain has
    // three levels, so a count of 4 is too many. In the last entry the product of size and count
    // would wrap to 1 in 32 bits and seem to fit, so it has to be checked in a wider type.
    const Case cases[] = {
        {"zero width", [](StoredTexture& s) { s.width = 0; }},
        {"too wide", [](StoredTexture& s) { s.width = 16385; }},
        {"bad format", [](StoredTexture& s) { s.format = 99; }},
        {"mip count past the chain", [](StoredTexture& s) { s.mipCount = 4; }},
        {"a mip count no chain has", [](StoredTexture& s) { s.mipCount = 0x7FFFFFFF; }},
        {"chain larger than the image size", [](StoredTexture& s) { s.imageSize = 63; }},
        {"images past the stored bytes", [](StoredTexture& s) { s.imageCount = 2; }},
        {"no image", [](StoredTexture& s) { s.imageCount = 0; }},
        {"no bytes, not readable", [](StoredTexture& s) { s.bytes.clear(), s.readable = false; }},
        {"huge image size", [](StoredTexture& s) { s.imageSize = 0x7FFFFFFF, s.imageCount = 0x7FFFFFFF; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StoredTexture stored;
        c.damage(stored);
        Texture2D& texture = Make<Texture2D>();
        EXPECT_TRUE(Read<StreamedBinaryReader>(Write(stored), texture));
        EXPECT_EQ(texture.GetSharedTextureData(), nullptr);
        Texture2D& safe = Make<Texture2D>();
        EXPECT_TRUE(SafeReadFrom(stored, "Texture2D", safe));
        EXPECT_EQ(safe.GetSharedTextureData(), nullptr);
        // Starts after both reads, so it judges just the awakening and the upload, which together
        // must log a single message.
        LogCapture log;
        safe.AwakeAfterLoad(0);
        safe.UploadTexture(false);
        EXPECT_EQ(log.Get(), std::vector<std::string>{"No texture data available to upload"});
    }
    EXPECT_TRUE(device.uploads.empty());

    // The opposite case: 80 bytes for an image of 64. The surplus does not matter, and the block
    // again has four bytes beyond its pixels.
    StoredTexture longer;
    longer.bytes.resize(80, 7);
    Texture2D& texture = Make<Texture2D>();
    EXPECT_TRUE(Read<StreamedBinaryReader>(Write(longer), texture));
    ASSERT_NE(texture.GetSharedTextureData(), nullptr) << "bytes past the image are dropped";
    EXPECT_EQ(texture.GetSharedTextureData()->GetData().size(), 64u + 4u);
}

TEST_F(TextureTest, ABigEndianFileSwapsSixteenBitPixels)
{
    StoredTexture stored;
    stored.format = kTexFormatRGB565;
    stored.imageSize = 32;
    stored.bytes.assign(32, 0);
    // The first pixel is the one with two different bytes; the zeros after it would look the same
    // swapped or not.
    stored.bytes[0] = 0x12, stored.bytes[1] = 0x34;
    Texture2D& texture = Make<Texture2D>();
    // Writer and reader must be the swapping pair, or the counts in front of the pixels would be
    // misread.
    ASSERT_TRUE(Read<SwappingStreamedBinaryReader>(Write<SwappedWriter>(stored), texture));
    ASSERT_NE(texture.GetSharedTextureData(), nullptr);
    EXPECT_EQ(texture.GetSharedTextureData()->GetData()[0], 0x34);
    EXPECT_EQ(texture.GetSharedTextureData()->GetData()[1], 0x12);
}

TEST_F(TextureTest, AnUnreadableTextureDropsItsPixelsAtItsFirstUpload)
{
    StoredTexture stored;
    stored.readable = false;
    Texture2D& texture = Make<Texture2D>();
    ASSERT_TRUE(Read<StreamedBinaryReader>(Write(stored), texture));
    ASSERT_NE(texture.GetSharedTextureData(), nullptr);
    // There is no call to UploadTexture here: awakening does the upload itself, and then the CPU
    // copy goes. Before it, the pixels have to be present.
    texture.AwakeAfterLoad(0);
    ASSERT_EQ(device.uploads.size(), 1u);
    EXPECT_EQ(device.uploads[0].flags, 3u) << "not readable: no flag 16";
    EXPECT_EQ(texture.GetSharedTextureData(), nullptr);
    EXPECT_TRUE(texture.IsUploaded());
}
} // namespace

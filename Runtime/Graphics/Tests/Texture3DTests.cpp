// Texture3D: initialisation and its checks, the whole upload, mips, and the stored form
// whose data size must hold the chain.
#include <gtest/gtest.h>

#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"

using namespace transfertest;

namespace
{
/// The stored layout written by hand.
struct StoredVolume
{
    // The defaults form a valid volume: 4 × 4 × 4 texels of one byte are 64 bytes, and there is
    // one level. The data size is kept apart from the bytes so that a case can make the two
    // disagree.
    std::string name = "volume";
    int32_t width = 4, height = 4, depth = 4, format = kTexFormatAlpha8, mipCount = 1;
    uint32_t dataSize = 64;
    GLTextureSettings settings;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(64, 9);

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of the calls below is the layout itself, so it has to match what Texture3D
        // reads. The alignment after the name is needed because a string can end at any byte.
        transfer.SetVersion(2);
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(depth, "m_Depth");
        transfer.Transfer(format, "m_Format");
        transfer.Transfer(mipCount, "m_MipCount");
        transfer.Align();
        transfer.Transfer(dataSize, "m_DataSize");
        transfer.Transfer(settings, "m_TextureSettings");
        // Writes the true number of bytes, not dataSize, so that a false data size reaches the
        // reader as such.
        uint32_t count = uint32_t(bytes.size());
        transfer.TransferTypelessData(count, bytes.data(), 0, "image data");
        transfer.TransferTypelessDataContent(count, bytes.data());
    }
};

class Texture3DTest : public TextureTest
{
protected:
    // The base set-up runs first, so nothing it does to the capabilities can undo the support
    // switched on here.
    void SetUp() override
    {
        TextureTest::SetUp();
        GetGraphicsCaps().has3DTextures = true;
    }
};

TEST_F(Texture3DTest, InitTextureFillsTheBlockWithCD)
{
    Texture3D& volume = Make<Texture3D>();
    ASSERT_TRUE(volume.InitTexture(4, 4, 16, kTexFormatAlpha8, false));
    ASSERT_EQ(volume.GetDataSize(), 256u);
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(volume.GetImageDataPointer()[i], 0xCD) << i;
    EXPECT_EQ(volume.GetMipmapCount(), 1);
    EXPECT_FLOAT_EQ(volume.GetTexelSizeX(), 0.25f);

    ASSERT_TRUE(volume.InitTexture(4, 4, 16, kTexFormatAlpha8, true));
    EXPECT_EQ(volume.GetMipmapCount(), 5);
    // Each level halves every side down to 1: 4 × 4 × 16, 2 × 2 × 8, 1 × 1 × 4, 1 × 1 × 2 and 1 ×
    // 1 × 1. The depth sets the number of levels here.
    EXPECT_EQ(volume.GetDataSize(), 256u + 32 + 4 + 2 + 1);
}

TEST_F(Texture3DTest, InitTextureRefusesWithItsMessages)
{
    struct Case
    {
        int width, height, depth;
        TextureFormat format;
        const char* message;
    };
    // A depth of 0 is reported as a size that is no power of two. 2048 passes the side check, but
    // 2048 cubed at four bytes a texel is 2^35 bytes, so the total has to be checked as well.
    const Case cases[] = {
        {4096, 4, 4, kTexFormatAlpha8, "Texture3D has out of range width / height / depth"},
        {6, 4, 4, kTexFormatAlpha8, "Texture3D has non-power of two size"},
        {4, 4, 0, kTexFormatAlpha8, "Texture3D has non-power of two size"},
        {4, 4, 4, kTexFormatDXT1, "Invalid texture format for Texture3D"},
        {2048, 2048, 2048, kTexFormatRGBA32, "Texture3D is too large"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        Texture3D& volume = Make<Texture3D>();
        EXPECT_FALSE(volume.InitTexture(c.width, c.height, c.depth, c.format, false));
        EXPECT_EQ(log.Get(), std::vector<std::string>{c.message}) << c.width << "x" << c.height << "x" << c.depth;
        EXPECT_EQ(volume.GetImageDataPointer(), nullptr);
    }
}

TEST_F(Texture3DTest, UploadsTheWholeBlockOnlyWithVolumeSupport)
{
    Texture3D& volume = Make<Texture3D>();
    ASSERT_TRUE(volume.InitTexture(4, 4, 4, kTexFormatAlpha8, true));
    volume.SetName("fog");
    volume.UpdateImageData(false);
    ASSERT_EQ(device.volumeUploads.size(), 1u);
    const TextureRecordingDevice::VolumeUpload& up = device.volumeUploads[0];
    // The first upload carries flag 2 to create the device texture, a later update carries 0, and
    // UploadToGfxDevice goes back to 2.
    EXPECT_EQ(up.flags, 2u);
    EXPECT_EQ(up.mipCount, 3);
    EXPECT_EQ(up.bytes.size(), volume.GetDataSize());
    EXPECT_EQ(up.depth, 4);
    EXPECT_EQ(device.names.back().second, "fog");
    EXPECT_TRUE(volume.IsUploaded());
    volume.UpdateImageData(false);
    EXPECT_EQ(device.volumeUploads.back().flags, 0u);
    volume.UploadToGfxDevice();
    EXPECT_EQ(device.volumeUploads.back().flags, 2u) << "a reload re-creates";

    // Without volume support the update is skipped, so the count stays at the three uploads made
    // so far.
    GetGraphicsCaps().has3DTextures = false;
    volume.UpdateImageData(false);
    EXPECT_EQ(device.volumeUploads.size(), 3u);
}

TEST_F(Texture3DTest, RebuildingMipsAveragesTheVolume)
{
    Texture3D& volume = Make<Texture3D>();
    ASSERT_TRUE(volume.InitTexture(2, 2, 2, kTexFormatAlpha8, true));
    const uint8_t level0[8] = {0, 16, 32, 48, 64, 80, 96, 112};
    std::memcpy(volume.GetImageDataPointer(), level0, 8);
    volume.UpdateImageData(true);
    // Level 0 takes bytes 0 to 7, so byte 8 is the single texel of mip 1: the eight values add up
    // to 448, and 448 / 8 = 56.
    EXPECT_EQ(volume.GetImageDataPointer()[8], 56);
}

// Reads an intact volume first, so that the refusals below can be put down to the damage and not
// to the layout.
TEST_F(Texture3DTest, TheStoredFormIsCheckedAgainstItsChain)
{
    StoredVolume stored;
    Texture3D& volume = Make<Texture3D>();
    ASSERT_TRUE(Read<StreamedBinaryReader>(Write(stored), volume));
    ASSERT_NE(volume.GetImageDataPointer(), nullptr);
    EXPECT_EQ(volume.GetImageDataPointer()[63], 9);
    EXPECT_EQ(volume.GetDepth(), 4);

    struct Case
    {
        const char* what;
        void (*damage)(StoredVolume&);
    };
    // In the first case size and bytes agree, but 63 is one short of the 64 needed. Three levels
    // would need 64 + 8 + 1 = 73 bytes, more than the 64 declared.
    const Case cases[] = {
        {"a data size short of the chain", [](StoredVolume& s) { s.dataSize = 63, s.bytes.resize(63); }},
        {"mips the data size does not hold", [](StoredVolume& s) { s.mipCount = 3; }},
        {"a data size above the bytes", [](StoredVolume& s) { s.dataSize = 128; }},
        {"a side out of range", [](StoredVolume& s) { s.width = 4096; }},
        {"a compressed format", [](StoredVolume& s) { s.format = kTexFormatDXT1; }},
        {"a negative depth", [](StoredVolume& s) { s.depth = -4; }},
    };
    for (const Case& c : cases)
    {
        StoredVolume damaged;
        c.damage(damaged);
        LogCapture log;
        Texture3D& refused = Make<Texture3D>();
        // As with Texture2D, the read itself succeeds; the refusal shows in the missing data and
        // in one logged message.
        EXPECT_TRUE(Read<StreamedBinaryReader>(Write(damaged), refused)) << c.what;
        EXPECT_EQ(refused.GetImageDataPointer(), nullptr) << c.what;
        EXPECT_EQ(log.Count(), 1u) << c.what;
        // Awakening a refused volume must not upload. The list can be expected empty because the
        // intact volume was read but not awakened.
        refused.AwakeAfterLoad(0);
        EXPECT_TRUE(device.volumeUploads.empty()) << c.what;
    }
}

TEST_F(Texture3DTest, TheStoredFormRoundTrips)
{
    Texture3D& written = Make<Texture3D>();
    // Three different sides would expose any two of them being swapped. The longest, 8, gives four
    // levels.
    ASSERT_TRUE(written.InitTexture(2, 4, 8, kTexFormatRGBA32, true));
    Texture3D& scratch = Make<Texture3D>();
    const Bytes bytes = Write(written);
    ASSERT_TRUE(Read<StreamedBinaryReader>(bytes, scratch));
    EXPECT_EQ(Write(scratch), bytes);
    EXPECT_EQ(scratch.GetMipmapCount(), 4);
}
} // namespace

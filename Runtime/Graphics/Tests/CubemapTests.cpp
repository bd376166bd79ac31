// Cubemap: face checks, the cube upload of all mips with clamped wrapping, mip rebuilding,
// the stored form and its asynchronous-upload description.
#include <gtest/gtest.h>

#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"

using namespace transfertest;

namespace
{
class CubemapTest : public TextureTest
{
protected:
    Cubemap& MakeCube(int size, bool mips)
    {
        Cubemap& cube = Make<Cubemap>();
        // A gtest ASSERT needs a function that returns void, so a failed set-up is recorded here
        // and the test carries on.
        EXPECT_TRUE(cube.InitTexture(size, size, kTexFormatRGBA32, mips ? uint32_t(Texture2D::kMipMapFlag) : 0u, 1, -1));
        dynamic_array<uint8_t>& bytes = cube.GetSharedTextureData()->GetData();
        // The period of 251 makes the faces differ: with 64 bytes a face they start at 0, 64, 128,
        // 192, 5 and 69.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i % 251);
        return cube;
    }
};

TEST_F(CubemapTest, InitTextureWantsSquarePowerOfTwoFaces)
{
    struct Case
    {
        int width, height;
        const char* message;
    };
    // Each case breaks one rule. 64 × 32 has power-of-two sides but is not square; 48 × 48 and 0 ×
    // 0 are square and fail the second check.
    const Case cases[] = {{64, 32, "Cubemap faces must be square"},
                          {48, 48, "Texture has non-power of two size"},
                          {0, 0, "Texture has non-power of two size"}};
    for (const Case& c : cases)
    {
        LogCapture log;
        Cubemap& cube = Make<Cubemap>();
        // The failed call must log exactly one message, as the whole log is compared.
        EXPECT_FALSE(cube.InitTexture(c.width, c.height, kTexFormatRGBA32, 0, 1, -1));
        EXPECT_EQ(log.Get(), std::vector<std::string>{c.message}) << c.width << "x" << c.height;
    }
    Cubemap& cube = MakeCube(16, true);
    EXPECT_EQ(cube.GetImageCount(), 6) << "the image count asked for is ignored";
    EXPECT_EQ(cube.GetDimension(), kTexDimCUBE);
    EXPECT_EQ(cube.GetSourceTextures().size(), 6u);
}

TEST_F(CubemapTest, UploadsEveryMipOfAllSixFacesWhateverTheLimitAndClamps)
{
    // A limit of 2 is set so that an upload honouring it would start below the top mip; the cube
    // must still arrive at 32 with its full chain.
    Texture::SetMasterTextureLimit(2, false);
    Cubemap& cube = MakeCube(32, true);
    cube.GetSettings().m_WrapMode = 0;
    cube.SetName("sky");
    cube.UpdateImageDataDontTouchMipmap();
    ASSERT_EQ(device.cubeUploads.size(), 1u);
    const TextureRecordingDevice::CubeUpload& up = device.cubeUploads[0];
    // The six mips from 32 down to 1 hold 1365 pixels, or 5460 bytes a face and 32760 for the
    // cube.
    const uint32_t face = uint32_t(CalculateImageFullMipMapSize(32, 32, kTexFormatRGBA32));
    EXPECT_EQ(up.size, 32);
    EXPECT_EQ(up.mipCount, 6);
    EXPECT_EQ(up.faceSize, face);
    EXPECT_EQ(up.bytes.size(), size_t(face) * 6);
    EXPECT_EQ(up.flags, 3u);
    // A byte from the sixth face shows that the data reaches past the first faces and keeps its
    // order.
    EXPECT_EQ(up.bytes[face * 5 + 1], cube.GetSharedTextureData()->GetData()[face * 5 + 1]);
    // The repeat mode set above is replaced in the cube's own settings as well as in the
    // parameters sent to the device.
    EXPECT_EQ(cube.GetSettings().m_WrapMode, 1);
    ASSERT_FALSE(device.params.empty());
    EXPECT_EQ(device.params.back().params.wrapMode, 1);
    ASSERT_FALSE(device.names.empty());
    EXPECT_EQ(device.names.back().second, "sky");
    EXPECT_TRUE(device.uploads.empty()) << "no 2D upload";

    cube.UpdateImageDataDontTouchMipmap();
    // The first upload passed 3; once the texture exists on the device, the bit of value 2 is
    // gone.
    EXPECT_EQ(device.cubeUploads.back().flags, 1u) << "a second upload updates";
}

TEST_F(CubemapTest, RebuildsEachFaceAndRefusesWhatItCannot)
{
    Cubemap& cube = MakeCube(4, true);
    SharedTextureData& data = *cube.GetSharedTextureData();
    // Each face gets one value, at most 200, over its 4 × 4 × 4 = 64 bytes. Averaging equal values
    // changes nothing, so the 1 × 1 mip must hold the same value unless faces are mixed.
    for (int face = 0; face < 6; ++face)
        std::memset(data.GetMipData(face, 0), face * 40, 64);
    cube.RebuildMipMap();
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(cube.GetSharedTextureData()->GetMipData(face, 2)[0], face * 40) << face;

    LogCapture log;
    Cubemap& compressed = Make<Cubemap>();
    ASSERT_TRUE(compressed.InitTexture(8, 8, kTexFormatETC_RGB4, Texture2D::kMipMapFlag, 1, -1));
    compressed.RebuildMipMap();
    Cubemap& empty = Make<Cubemap>();
    // Without a CPU copy there are no pixels to rebuild from, and the refusal is the message about
    // six faces.
    ASSERT_TRUE(empty.InitTexture(8, 8, kTexFormatRGBA32, Texture2D::kMipMapFlag | Texture2D::kNoCPUCopyFlag, 1, -1));
    empty.RebuildMipMap();
    EXPECT_EQ(log.Get(), (std::vector<std::string>{"Rebuilding mipmaps of compressed textures is not supported",
                                                    "Cubemap must have 6 faces"}));
}

/// The cube's own field, as it follows the 2D fields.
struct StoredSources
{
    // Six default references stand in for the face textures, matching the count that a cube
    // reports after InitTexture.
    std::vector<PPtr<Texture2D>> sources = std::vector<PPtr<Texture2D>>(6);
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sources, "m_SourceTextures");
    }
};

TEST_F(CubemapTest, AStoredCubeWithTooFewFacesIsNotUploaded)
{
    Texture2D& flat = Make<Texture2D>();
    ASSERT_TRUE(flat.InitTexture(8, 8, kTexFormatRGBA32, 0, 2, -1));
    // A 2D texture is written without the cube's source list, so those bytes are appended to form
    // a complete cube record.
    Bytes bytes = Write(flat);
    StoredSources sources;
    const Bytes tail = Write(sources);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    Cubemap& cube = Make<Cubemap>();
    ASSERT_TRUE(Read<StreamedBinaryReader>(bytes, cube));
    // Reading accepts the two images; the refusal comes at upload. Two 8 × 8 faces are 512 bytes,
    // where six would need 1536.
    ASSERT_EQ(cube.GetImageCount(), 2);
    LogCapture log;
    cube.UpdateImageDataDontTouchMipmap();
    EXPECT_TRUE(device.cubeUploads.empty()) << "two faces' bytes cannot hold six";
    EXPECT_EQ(log.Get(), std::vector<std::string>{"GetGLWidth() != GetGLHeight() || GetImageCount() != 6"});
}

TEST_F(CubemapTest, TheStoredFormRoundTrips)
{
    Cubemap& written = MakeCube(4, false);
    Cubemap& scratch = Make<Cubemap>();
    const Bytes bytes = Write(written);
    ASSERT_TRUE(Read<StreamedBinaryReader>(bytes, scratch));
    // Writing the copy again and comparing the bytes covers the stored fields together, without
    // naming them one by one.
    EXPECT_EQ(Write(scratch), bytes);
    EXPECT_EQ(scratch.GetImageCount(), 6);
    EXPECT_EQ(scratch.GetSourceTextures().size(), 6u);
}

TEST_F(CubemapTest, ItsAsyncRequestCarriesAllFacesAsOneImageAndClamps)
{
    Cubemap& cube = MakeCube(16, true);
    cube.GetSettings().m_WrapMode = 0;
    AsyncUploadRequest request;
    // The description goes into a local request, so neither a manager nor a file is needed.
    cube.FillAsyncUploadRequest(request);
    // The five mips from 16 down to 1 hold 341 pixels, so a face is 1364 bytes and the whole image
    // 8184.
    const uint32_t face = uint32_t(CalculateImageFullMipMapSize(16, 16, kTexFormatRGBA32));
    EXPECT_EQ(request.faceSize, face);
    EXPECT_EQ(request.imageSize, uint64_t(face) * 6);
    EXPECT_EQ(request.imageCount, 1);
    EXPECT_EQ(request.width, 16u);
    EXPECT_EQ(AsyncUploadSettings::Dimension(request.settings), uint32_t(kTexDimCUBE));
    EXPECT_EQ(AsyncUploadSettings::WrapMode(request.settings), 1u);
    EXPECT_FALSE(AsyncUploadSettings::NeedsConversion(request.settings));
    EXPECT_FALSE(AsyncUploadSettings::UploadsPadded(request.settings));
    EXPECT_EQ(AsyncUploadSettings::MipCount(request.settings), 5u);
    // Filling the request also changes the cube: its own wrap mode becomes 1, in step with the
    // packed settings.
    EXPECT_EQ(cube.GetSettings().m_WrapMode, 1);
}
} // namespace

// Texture uploads on Mesa's OpenGL ES 3: textures go up through the GLES texture functions
// and their levels are drawn texel for texel (texelFetch) into an RGBA8 framebuffer and read
// back: the placeholder of an image too large for the device, and the main and padded
// copies of a non-power-of-two texture under their two IDs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Platform/GL/Tests/Support/GLTestContext.h"
#include "Runtime/GfxDevice/opengles/ContextCacheGLES.h"
#include "Runtime/GfxDevice/Tests/opengles/TexelFetchReader.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/Graphics/Tests/GLESTextureUploadDevice.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Swaps the recording device of the base fixture for one that uploads to GL, so a test checks what
// the GL texture holds and not what was passed in.
class TextureMesaTest : public TextureTest
{
protected:
    void SetUp() override
    {
        ASSERT_NE(AcquireSharedGLTestContext(), nullptr) << "Mesa's surfaceless EGL";
        // Comes before the device swap because the base set-up saves the caps and the main device
        // that its tear-down puts back.
        TextureTest::SetUp();
        {
            ConsoleCapture quiet;
            int level = kGfxLevelES3;
            api.Init(level);
            contexts.MakeContextCurrent(api, &contexts);
        }
        reader = std::make_unique<TexelFetchReader>(api);
        gl = std::make_unique<GLESTextureUploadDevice>(api);
        SetGfxDevice(gl.get());
        SetRealGfxDevice(gl.get());
    }
    void TearDown() override
    {
        // Destroys the test's textures while gl is still installed, since a dying texture frees
        // its ID through the real device. The base tear-down applies sampler settings to loaded
        // textures, so none may be left once gl is gone.
        ProducedObjectsTest::TearDown();
        gl.reset();
        reader.reset();
        contexts.Destroy(api);
        PublishDeviceStateGLES(nullptr);
        TextureTest::TearDown();
    }

    // The texels of one level of the GL texture behind the ID, as RGBA8 rows.
    std::vector<uint8_t> ReadLevel(TextureID id, int level, int width, int height)
    {
        const GLuint texture = GLESTextureUploadDevice::NameOf(id);
        EXPECT_NE(texture, 0u) << "a GL texture behind ID " << id.m_ID;
        return reader->Read(texture, level, width, height);
    }

    ApiLayerGLES api;
    ContextCacheGLES contexts;
    std::unique_ptr<TexelFetchReader> reader;
    std::unique_ptr<GLESTextureUploadDevice> gl;
};

// Rows are tightly packed at 4 bytes a texel: (64, 32) in a width of 128 starts at byte (32 * 128
// + 64) * 4 = 16640. The caller keeps x and y in range.
const uint8_t* Texel(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    return pixels.data() + (size_t(y) * width + x) * 4;
}

TEST_F(TextureMesaTest, AnImageTooLargeForTheDeviceSamplesAsThePlaceholder)
{
    GetGraphicsCaps().maxTextureSize = 2048;
    Texture2D& texture = MakeTexture(4096, 4096, kTexFormatRGBA32, false);
    texture.UploadTexture(false);
    const std::vector<uint8_t> texel = ReadLevel(texture.GetTextureID(), 0, 1, 1);
    // The placeholder is stored as ARGB bytes FF 80 80 FF; read as RGBA, its alpha moves to the
    // end.
    EXPECT_EQ(texel, (std::vector<uint8_t>{128, 128, 255, 255}));
}

TEST_F(TextureMesaTest, ThePaddedAndTheResampledCopiesSampleUnderTheirIDs)
{
    GetGraphicsCaps().npotSupport = 1;
    Texture2D& texture = MakeTexture(100, 60, kTexFormatRGBA32, true);
    const ImageView source = texture.GetSharedTextureData()->GetImage(0, 0);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
        {
            uint8_t* p = source.GetRowPtr(y) + x * 4;
            // Red rises by 2 a column up to 198 and green by 4 a row up to 236, so a sampled
            // colour tells its place in the source.
            p[0] = uint8_t(2 * x), p[1] = uint8_t(4 * y), p[2] = uint8_t(x ^ y), p[3] = 255;
        }
    texture.UpdateImageData();
    ASSERT_NE(texture.GetUnscaledTextureID(), texture.GetTextureID());

    const std::vector<uint8_t> padded = ReadLevel(texture.GetUnscaledTextureID(), 0, 128, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
        {
            // Padding repeats the last column and row: texel (127, 63) must equal source texel
            // (99, 59).
            const uint8_t* expected = source.GetRowPtr(std::min(y, 59)) + std::min(x, 99) * 4;
            ASSERT_EQ(std::memcmp(Texel(padded, 128, x, y), expected, 4), 0) << x << "," << y;
        }
    const std::vector<uint8_t> main = ReadLevel(texture.GetTextureID(), 0, 128, 64);
    // Column 64 of 128 falls on source column 64 * 100 / 128 = 50, whose red is 100. Below, the
    // last row falls on source row 59, whose green is 4 * 59 = 236. The tolerances leave room for
    // filtering.
    EXPECT_NEAR(Texel(main, 128, 64, 32)[0], 100, 3) << "stretched: the middle is the source's middle";
    EXPECT_NEAR(Texel(main, 128, 127, 63)[1], 236, 6);
    // 128x64 halves down to 1x1 at level 7, the last of 8. Alpha is 255 all over the source, so
    // averaging keeps it.
    const std::vector<uint8_t> mip = ReadLevel(texture.GetTextureID(), 7, 1, 1);
    EXPECT_EQ(mip[3], 255) << "the whole chain went up";
}
TEST_F(TextureMesaTest, EachFaceOfAnUploadedCubeReadsBackThroughAFramebuffer)
{
    Cubemap& cube = Make<Cubemap>();
    ASSERT_TRUE(cube.InitTexture(8, 8, kTexFormatRGBA32, 0, 1, -1));
    SharedTextureData& data = *cube.GetSharedTextureData();
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i < 64; ++i)
        {
            uint8_t* p = data.GetMipData(face, 0) + i * 4;
            // Red marks the face, green and blue the texel, so swapped faces or shifted rows fail
            // the comparison.
            p[0] = uint8_t(40 * face), p[1] = uint8_t(i), p[2] = uint8_t(255 - i), p[3] = 255;
        }
    cube.UpdateImageDataDontTouchMipmap();
    const GLuint name = GLESTextureUploadDevice::NameOf(cube.GetTextureID());
    ASSERT_NE(name, 0u);
    const GLESEntryPoints& egl = api.gl;
    GLuint framebuffer = 0;
    egl.glGenFramebuffers(1, &framebuffer);
    // Both bindings are needed: GL_FRAMEBUFFER attaches to the draw framebuffer, while
    // glReadPixels reads from the read framebuffer.
    api.BindFramebuffer(kGLESDrawFramebuffer, framebuffer);
    api.BindFramebuffer(kGLESReadFramebuffer, framebuffer);
    for (int face = 0; face < 6; ++face)
    {
        // The six face targets are consecutive enum values, so the face index can be added to the
        // first.
        egl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, name,
                                   0);
        ASSERT_TRUE(api.CheckFramebufferStatus()) << face;
        std::vector<uint8_t> pixels(64 * 4);
        egl.glReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(std::memcmp(pixels.data(), data.GetMipData(face, 0), pixels.size()), 0) << "face " << face;
    }
    api.BindFramebuffer(kGLESDrawFramebuffer, 0);
    api.BindFramebuffer(kGLESReadFramebuffer, 0);
    egl.glDeleteFramebuffers(1, &framebuffer);
}
} // namespace

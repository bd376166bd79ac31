// Uploads on Mesa's OpenGL ES 3: each texture goes up through UploadTextureGLES, is drawn
// texel for texel (texelFetch) into an RGBA8 framebuffer and read back, and must equal its
// source converted to RGBA32 (compressed ones: the colours their hand-made blocks encode;
// black where the context lacks a format that has no software decoder). Formats the context
// lacks go up decoded, and must sample as the native upload or our decoder's texels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Platform/GL/Tests/Support/GLTestContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/ContextCacheGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/GfxDevice/Tests/opengles/TexelFetchReader.h"
#include "Runtime/Graphics/Image/BlitImage.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
class TextureGLESMesaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(AcquireSharedGLTestContext(), nullptr) << "Mesa's surfaceless EGL";
        Start(kGfxLevelES3);
    }
    void TearDown() override
    {
        Stop();
        InitializeGraphicsCaps();
    }

    // The API layer at a feature level, with the texel-fetch program.
    void Start(int level)
    {
        InitializeGraphicsCaps();
        {
            ConsoleCapture quiet;
            api.Init(level);
            contexts.MakeContextCurrent(api, &contexts);
        }
        reader = std::make_unique<TexelFetchReader>(api);
    }
    void Stop()
    {
        reader.reset();
        contexts.Destroy(api);
        PublishDeviceStateGLES(nullptr);
    }

    // Uploads one level and returns its texels as RGBA8.
    std::vector<uint8_t> UploadAndRead(TextureFormat format, const std::vector<uint8_t>& data, int width, int height)
    {
        GLuint texture = 0;
        api.gl.glGenTextures(1, &texture);
        TextureUnitsGLES units;
        UploadTextureGLES(api, units, texture, 2, format, data.data(), data.size(), 0, width, height, 1, false);
        std::vector<uint8_t> pixels = reader->Read(texture, 0, width, height, true);
        api.DeleteTexture(texture);
        return pixels;
    }

    ApiLayerGLES api;
    ContextCacheGLES contexts;
    std::unique_ptr<TexelFetchReader> reader;
};

void ExpectNear(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, int tolerance, int format)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        if (std::abs(int(actual[i]) - int(expected[i])) > tolerance)
        {
            ADD_FAILURE() << "format " << format << " byte " << i << ": " << int(actual[i]) << " vs "
                          << int(expected[i]);
            return;
        }
}

TEST_F(TextureGLESMesaTest, UncompressedFormatsReadBackAsTheirRGBAConversion)
{
    const int width = 8, height = 4;
    const TextureFormat formats[] = {kTexFormatRGBA32,   kTexFormatARGB32,   kTexFormatBGRA32, kTexFormatRGB24,
                                     kTexFormatBGR24,    kTexFormatRGBA4444, kTexFormatARGB4444, kTexFormatRGB565};
    int tested = 0;
    for (TextureFormat format : formats)
    {
        if (!GetGraphicsCaps().supportsTextureFormat[format] && format != kTexFormatARGB32 &&
            format != kTexFormatBGR24 && format != kTexFormatARGB4444)
            continue;
        std::vector<uint8_t> source(size_t(CalculateImageSize(width, height, format)));
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = uint8_t(i * 37 + 11);
        std::vector<uint8_t> expected(size_t(width) * height * 4);
        BlitImage(ImageView(width, height, width * 4, kTexFormatRGBA32, expected.data()),
                  ImageView(width, height, CalculateImageSize(width, 1, format), format, source.data()), kBlitCopy);
        ExpectNear(UploadAndRead(format, source, width, height), expected, format == kTexFormatRGB565 ? 1 : 0, format);
        ++tested;
    }
    EXPECT_GE(tested, 6);
}

TEST_F(TextureGLESMesaTest, CompressedBlocksReadBackAsTheColoursTheyEncode)
{
    struct Case
    {
        TextureFormat format;
        std::vector<uint8_t> block;
        uint8_t rgba[4];
        bool decodable; ///< a software decoder exists when the context lacks the format
    };
    const Case cases[] = {
        // Colour 0 pure red, every index 0.
        {kTexFormatDXT1, {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}, {255, 0, 0, 255}, false},
        // Alpha 0 = 128 for every texel, then the DXT1 block.
        {kTexFormatDXT5, {0x80, 0x00, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}, {255, 0, 0, 128}, false},
        // EAC alpha 200 with multiplier 0; individual-mode colour nibbles 8, 4, 2 with modifier +2.
        {kTexFormatETC2_RGBA8, {200, 0x00, 0, 0, 0, 0, 0, 0, 0x88, 0x44, 0x22, 0x00, 0, 0, 0, 0}, {138, 70, 36, 200}, true},
        // A void-extent block: one LDR colour for the whole block.
        {kTexFormatASTC_RGBA_4x4,
         {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x80, 0x00, 0x00, 0xFF, 0xFF},
         {255, 128, 0, 255},
         true},
    };
    for (const Case& c : cases)
    {
        const bool black = !GetGraphicsCaps().supportsTextureFormat[c.format] && !c.decodable;
        std::vector<uint8_t> expected;
        for (int i = 0; i < 16; ++i)
            for (int k = 0; k < 4; ++k)
                expected.push_back(black ? 0 : c.rgba[k]);
        ConsoleCapture quiet;
        ExpectNear(UploadAndRead(c.format, c.block, 4, 4), expected, 1, c.format);
    }
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    std::mt19937 random(seed);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

// Level 1 lacks ETC2, so the same blocks take the software decoder there and the native
// path at level 2: what the shader samples must not tell them apart.
TEST_F(TextureGLESMesaTest, SoftwareETC2AtLevelOneReadsBackAsTheNativeUploadAtLevelTwo)
{
    const int width = 64, height = 32;
    const std::vector<uint8_t> blocks = RandomBytes(size_t(width / 4) * (height / 4) * 16, 7);
    ASSERT_FALSE(TextureFormatNeedsDecompression(kTexFormatETC2_RGBA8));
    const std::vector<uint8_t> native = UploadAndRead(kTexFormatETC2_RGBA8, blocks, width, height);
    ASSERT_NE(std::memcmp(native.data(), native.data() + 4, native.size() - 4), 0) << "a read that drew nothing";

    Stop();
    Start(kGfxLevelES2);
    ASSERT_TRUE(TextureFormatNeedsDecompression(kTexFormatETC2_RGBA8));
    ConsoleCapture console;
    const std::vector<uint8_t> software = UploadAndRead(kTexFormatETC2_RGBA8, blocks, width, height);
    EXPECT_TRUE(console.Contains("WARNING: ETC2 texture format is not supported, decompressing texture\n"));
    ExpectNear(software, native, 0, kTexFormatETC2_RGBA8);
}

// Mesa has no PVRTC: the upload decodes it, and the sampled texels are the decoder's.
TEST_F(TextureGLESMesaTest, PVRTCReadsBackAsTheDecodersTexels)
{
    const int width = 32, height = 16;
    const TextureFormat formats[] = {kTexFormatPVRTC_RGB2, kTexFormatPVRTC_RGBA2, kTexFormatPVRTC_RGB4,
                                     kTexFormatPVRTC_RGBA4};
    for (TextureFormat format : formats)
    {
        ASSERT_TRUE(TextureFormatNeedsDecompression(format)) << format;
        const std::vector<uint8_t> blocks = RandomBytes(size_t(CalculateImageSize(width, height, format)), format);
        std::vector<uint32_t> texels(size_t(width) * height);
        ASSERT_TRUE(DecompressTextureImage(format, width, height, blocks.data(), blocks.size(), width, height,
                                           texels.data()));
        std::vector<uint8_t> expected(texels.size() * 4);
        std::memcpy(expected.data(), texels.data(), expected.size());
        ConsoleCapture console;
        ExpectNear(UploadAndRead(format, blocks, width, height), expected, 0, format);
        EXPECT_TRUE(console.Contains("WARNING: PVRTC texture format is not supported, decompressing texture\n"));
    }
}
} // namespace

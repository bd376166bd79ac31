// Our decoders against Mesa's: compressed blocks uploaded natively, drawn texel for texel
// into an RGBA8 framebuffer and read back, must equal what DecompressTextureImage writes.
// PVRTC has no native path on Mesa: its properties are checked beside the decoders, and the
// texture upload tests read a software-decoded PVRTC texture back against the decoder.
#include <GLES3/gl32.h>
#include <astcenc.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Platform/GL/Tests/Support/GLTestContext.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"

namespace
{
// An extension enum that the core ES 3.2 header doesn't declare, hence the local constant.
const GLenum kETC1 = 0x8D64; // GL_ETC1_RGB8_OES

// SetUp builds one program that copies texels unfiltered. NativeTexels uploads blocks and draws
// with it, and ExpectSameTexels compares the result with the software decoder. The context is
// shared between tests, so each helper sets the GL state it depends on and deletes the objects it
// makes.
class DecompressionMesaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure leaves SetUp before the first GL call, and gtest then skips the test
        // body.
        ASSERT_NE(AcquireSharedGLTestContext(), nullptr) << "Mesa's surfaceless EGL";
        // Vertices 0, 1 and 2 land on (−1, −1), (3, −1) and (−1, 3): one triangle that covers the
        // whole viewport, without any vertex buffer.
        const char* vs = "#version 300 es\n"
                         "void main() {\n"
                         "  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);\n"
                         "  gl_Position = vec4(p, 0.0, 1.0);\n"
                         "}\n";
        // Fragment centres lie at half coordinates, so the cast to ivec2 turns (5.5, 2.5) into
        // texel (5, 2). texelFetch applies no filtering, so each pixel holds one decoded texel.
        const char* fs = "#version 300 es\n"
                         "precision highp float;\n"
                         "uniform highp sampler2D t;\n"
                         "out vec4 c;\n"
                         "void main() { c = texelFetch(t, ivec2(gl_FragCoord.xy), 0); }\n";
        m_Program = glCreateProgram();
        for (auto [type, source] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vs}, {GL_FRAGMENT_SHADER, fs}})
        {
            const GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(m_Program, shader);
            // Deletion is deferred while the shader is attached, so the program can still link
            // with it.
            glDeleteShader(shader);
        }
        glLinkProgram(m_Program);
        GLint linked = 0;
        glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
        ASSERT_TRUE(linked);
        glGenVertexArrays(1, &m_VertexArray);
    }
    void TearDown() override
    {
        glDeleteVertexArrays(1, &m_VertexArray);
        glDeleteProgram(m_Program);
    }

    // Names are compared whole, one entry at a time, so an extension whose name merely begins with
    // the wanted one doesn't match.
    bool HasExtension(const char* name) const
    {
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i)
            if (std::string(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)))) == name)
                return true;
        return false;
    }

    // The texels Mesa samples from a natively uploaded image, as RGBA32 rows.
    std::vector<uint32_t> NativeTexels(GLenum internalFormat, int width, int height, const std::vector<uint8_t>& data)
    {
        GLuint texture = 0, framebuffer = 0, colour = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // The default minification filter expects mipmaps. With level 0 alone the texture would be
        // incomplete and would not sample the uploaded data.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // GL rejects a byte count that differs from what the format and size require, so the error
        // check below also catches a wrongly sized data vector.
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GLsizei(data.size()), data.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, width, height);
        // Blending left on by other users of the context would mix alpha into the colours that are
        // read back.
        glDisable(GL_BLEND);
        glUseProgram(m_Program);
        glUniform1i(glGetUniformLocation(m_Program, "t"), 0);
        glBindVertexArray(m_VertexArray);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        std::vector<uint32_t> texels(size_t(width) * height);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Framebuffer row 0 was drawn from texel row 0, so the rows come back in upload order and
        // need no flip. Bytes arrive as R, G, B, A, which puts red in the low byte of each
        // uint32_t on a little-endian machine.
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &colour);
        glDeleteTextures(1, &texture);
        return texels;
    }

    // tolerance: the largest difference allowed in one channel.
    void ExpectSameTexels(TextureFormat format, GLenum internalFormat, int width, int height,
                          const std::vector<uint8_t>& data, int tolerance = 0)
    {
        std::vector<uint32_t> ours(size_t(width) * height);
        // ASSERT is possible here because the function returns void; NativeTexels returns a vector
        // and has to use EXPECT. A decoder that refuses the format ends the comparison before
        // anything is drawn.
        ASSERT_TRUE(DecompressTextureImage(format, width, height, data.data(), data.size(), width, height, ours.data()));
        const std::vector<uint32_t> native = NativeTexels(internalFormat, width, height, data);
        int mismatches = 0;
        // Reporting stops after eight bad texels, since a broken mode could otherwise print up to
        // 65,536 of them.
        for (size_t i = 0; i < ours.size() && mismatches < 8; ++i)
        {
            int worst = 0;
            // Alpha is compared as well, so for formats without alpha both sides must give the
            // same opaque value.
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(int((ours[i] >> (8 * c)) & 255) - int((native[i] >> (8 * c)) & 255)));
            if (worst > tolerance)
            {
                ++mismatches;
                ADD_FAILURE() << "format " << format << " texel " << i % width << "," << i / width << std::hex
                              << ": ours " << ours[i] << " Mesa " << native[i];
            }
        }
    }

    // Zero until SetUp has created them; GL ignores a delete of name 0.
    GLuint m_Program = 0, m_VertexArray = 0;
};

// 4,096 random blocks: a 256 × 256 image.
std::vector<uint8_t> RandomBlocks(size_t bytes, uint32_t seed)
{
    // 4,096 blocks take 32,768 bytes at 8 bytes each and 65,536 at 16. The standard fixes
    // mt19937's sequence for a given seed, so a failing block comes back on the next run.
    std::vector<uint8_t> data(bytes);
    std::mt19937 random(seed);
    for (uint8_t& b : data)
        b = uint8_t(random());
    return data;
}

TEST_F(DecompressionMesaTest, RandomETCBlocksEqualMesasTexels)
{
    const int side = 256;
    // ETC1 data never lets a differential sum leave 0 … 31: such blocks become individual.
    std::vector<uint8_t> etc1 = RandomBlocks(size_t(side / 4) * (side / 4) * 8, 1);
    for (size_t b = 0; b < etc1.size(); b += 8)
    {
        bool overflow = false;
        for (int c = 0; c < 3; ++c)
        {
            // Each of the first three bytes holds a 5-bit base and a 3-bit signed delta, where 4 …
            // 7 mean −4 … −1. Byte 0xF9 gives 31 + 1 = 32 and overflows, while 0xFF gives 31 − 1 =
            // 30 and does not.
            const int base = etc1[b + c] >> 3, delta = (etc1[b + c] & 7) >= 4 ? (etc1[b + c] & 7) - 8 : etc1[b + c] & 7;
            overflow |= base + delta < 0 || base + delta > 31;
        }
        // Bit 1 of byte 3 is the differential bit. Clearing it makes the same bytes two 4-bit
        // bases; left set, an ETC2 decoder would take the overflow as T, H or planar mode.
        if (overflow)
            etc1[b + 3] &= ~2;
    }
    if (HasExtension("GL_OES_compressed_ETC1_RGB8_texture"))
        ExpectSameTexels(kTexFormatETC_RGB4, kETC1, side, side, etc1);
    // ETC2 decodes overflow-free ETC1 data identically, so this comparison runs even where the
    // ETC1 extension is absent.
    ExpectSameTexels(kTexFormatETC_RGB4, GL_COMPRESSED_RGB8_ETC2, side, side, etc1);
    // These blocks keep their overflows, which is how the T, H and planar modes get covered.
    ExpectSameTexels(kTexFormatETC2_RGB, GL_COMPRESSED_RGB8_ETC2, side, side, RandomBlocks(etc1.size(), 2));
    ExpectSameTexels(kTexFormatETC2_RGBA1, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, side, side,
                     RandomBlocks(etc1.size(), 3));
    // Twice the bytes: each block has 8 bytes of alpha ahead of its 8 bytes of colour.
    ExpectSameTexels(kTexFormatETC2_RGBA8, GL_COMPRESSED_RGBA8_ETC2_EAC, side, side, RandomBlocks(etc1.size() * 2, 4));
}

// A picture with gradients, edges and noise, compressed by the ASTC codec.
std::vector<uint8_t> CompressASTC(int footprint, int side)
{
    std::vector<uint8_t> rgba(size_t(side) * side * 4);
    std::mt19937 random(footprint);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            uint8_t* p = &rgba[(size_t(y) * side + x) * 4];
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 4);
            // Squares of 8 texels line up with 8×8 blocks but cut through 6×6 ones, so some of
            // those blocks contain hard edges.
            p[2] = uint8_t((x / 8 + y / 8) % 2 ? 230 : 20);
            p[3] = uint8_t(128 + int(random() % 128));
        }
    astcenc_config config;
    EXPECT_EQ(astcenc_config_init(ASTCENC_PRF_LDR, footprint, footprint, 1, ASTCENC_PRE_FASTEST, 0, &config),
              ASTCENC_SUCCESS);
    astcenc_context* context = nullptr;
    // The context is made for one thread, so the compress call below passes thread index 0.
    EXPECT_EQ(astcenc_context_alloc(&config, 1, &context), ASTCENC_SUCCESS);
    void* slices[1] = {rgba.data()};
    astcenc_image image{unsigned(side), unsigned(side), 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    // Rounds up so that partial blocks at the edge are stored too: 64 texels at footprint 6 need
    // 11 blocks per axis, which makes 11 × 11 × 16 = 1,936 bytes.
    const int blocks = (side + footprint - 1) / footprint;
    std::vector<uint8_t> data(size_t(blocks) * blocks * 16);
    EXPECT_EQ(astcenc_compress_image(context, &image, &identity, data.data(), data.size(), 0), ASTCENC_SUCCESS);
    astcenc_context_free(context);
    return data;
}

// The codec's 8-bit output rounds its interpolated values, while Mesa keeps their top
// eight bits: channels may differ by one, never by more.
TEST_F(DecompressionMesaTest, ASTCImagesFromTheCodecsCompressorMatchMesasTexels)
{
    if (!HasExtension("GL_KHR_texture_compression_astc_ldr"))
        GTEST_SKIP() << "no ASTC on this Mesa";
    const int side = 64;
    ExpectSameTexels(kTexFormatASTC_RGBA_4x4, GL_COMPRESSED_RGBA_ASTC_4x4, side, side, CompressASTC(4, side), 1);
    // 64 isn't a multiple of 6, so this size also checks that the last column and row of blocks
    // are cropped to the image.
    ExpectSameTexels(kTexFormatASTC_RGBA_6x6, GL_COMPRESSED_RGBA_ASTC_6x6, side, side, CompressASTC(6, side), 1);
    ExpectSameTexels(kTexFormatASTC_RGBA_8x8, GL_COMPRESSED_RGBA_ASTC_8x8, side, side, CompressASTC(8, side), 1);
}
} // namespace

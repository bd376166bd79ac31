// The enum and format tables as Init fills them from chosen capabilities: format records,
// swizzles, sRGB partners, the level and extension variants, and the fixed lookups.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/EnumTablesGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceLevelGLES.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

namespace
{
// What an ES 3 context guarantees, as the probe leaves it.
GraphicsCaps ES3Caps()
{
    // Fields left unset keep their GraphicsCaps defaults; the tests copy this baseline and change
    // single fields to reach a variant.
    GraphicsCaps caps;
    caps.has3DTextures = true;
    caps.gles.hasTextureStorage = true;
    caps.gles.hasTextureSRGB = true;
    // Class 2 is what makes Alpha8 resolve to GL_R8 read through a swizzle in the first test; with
    // class 0 the same format falls back to GL_ALPHA.
    caps.gles.swizzleClass = 2;
    caps.gles.hasPackedDepthStencil = true;
    caps.gles.hasDepth24 = true;
    caps.gles.hasSeparateReadDrawFramebuffers = true;
    return caps;
}

// Each call fills a fresh table, so no record from one set of capabilities can leak into the next
// variant a test builds.
EnumTablesGLES Fill(const GraphicsCaps& caps, int level)
{
    EnumTablesGLES tables;
    FillEnumTablesGLES(tables, caps, level);
    return tables;
}

TEST(EnumTablesGLES, TextureFormatsResolveToTheirRecordsAndSwizzles)
{
    const EnumTablesGLES t = Fill(ES3Caps(), kGfxLevelES3);
    // FormatOf gives an index into formats and RecordOf gives the record at that index; the
    // literal indices here and below pin the order of the format table.
    EXPECT_EQ(t.FormatOf(kTexFormatARGB32, false), 9u);
    EXPECT_EQ(t.RecordOf(kTexFormatARGB32, false).swizzle, 8u);
    EXPECT_EQ(t.RecordOf(kTexFormatBGRA32, false).swizzle, 6u);
    EXPECT_EQ(t.RecordOf(kTexFormatRGB565, false).type, GLenum(GL_UNSIGNED_SHORT_5_6_5));

    const GLFormatRecordGLES& alpha = t.RecordOf(kTexFormatAlpha8, false);
    EXPECT_EQ(alpha.internalFormat, GLenum(GL_R8));
    EXPECT_EQ(alpha.externalFormat, GLenum(GL_RED));
    EXPECT_EQ(alpha.swizzle, 7u) << "alpha from red";
    EXPECT_EQ(alpha.flags, uint32_t(kGLFormatImmutable));
    // Element 3 of a swizzle is the source for alpha, so reading GL_RED there is what lets a
    // one-channel red texture stand in for an alpha texture.
    EXPECT_EQ(kGLESSwizzles[alpha.swizzle][3], GLenum(GL_RED));

    // Only the swizzle class differs from the first table. The record then has to use GL_ALPHA on
    // both sides, and it also loses the immutable flag although texture storage is still
    // available.
    GraphicsCaps noSwizzle = ES3Caps();
    noSwizzle.gles.swizzleClass = 0;
    const EnumTablesGLES plainTables = Fill(noSwizzle, kGfxLevelES3);
    const GLFormatRecordGLES& plain = plainTables.RecordOf(kTexFormatAlpha8, false);
    EXPECT_EQ(plain.internalFormat, GLenum(GL_ALPHA));
    EXPECT_EQ(plain.externalFormat, GLenum(GL_ALPHA));
    EXPECT_EQ(plain.flags, 0u);

    // The loop relies on the six RGB and the six RGBA block sizes being numbered consecutively and
    // in the same order. Both kinds must land on one record, because the GL formats, such as the
    // 12x12 one checked below, exist only as RGBA.
    for (int size = 0; size < 6; ++size)
        EXPECT_EQ(t.FormatOf(kTexFormatASTC_RGB_4x4 + size, false), t.FormatOf(kTexFormatASTC_RGBA_4x4 + size, false))
            << size;
    EXPECT_EQ(t.formats[t.FormatOf(kTexFormatASTC_RGB_12x12, false)].internalFormat, GLenum(GL_COMPRESSED_RGBA_ASTC_12x12));

    // Format 0, some named formats without a GL counterpart, a negative value and 62 must all come
    // back as record 0, so a caller can treat 0 as unsupported.
    for (int unsupported : {0, int(kTexFormatTwoBytes21), int(kTexFormatCrunch28), int(kTexFormatOpaque61), -1, 62})
        EXPECT_EQ(t.FormatOf(unsupported, false), 0u) << unsupported;
}

TEST(EnumTablesGLES, SRGBLookupsTakeThePartner)
{
    const EnumTablesGLES t = Fill(ES3Caps(), kGfxLevelES3);
    // With the sRGB argument set, the lookup returns the partner's index: RGB24 gives 2, and
    // record 2 is checked below to hold GL_SRGB8.
    EXPECT_EQ(t.FormatOf(kTexFormatRGB24, true), 2u);
    EXPECT_EQ(t.FormatOf(kTexFormatDXT1, true), 34u);
    // A format with no sRGB form keeps its own index, so asking for sRGB never turns a usable
    // format into an unsupported one here.
    EXPECT_EQ(t.FormatOf(kTexFormatRGB565, true), 15u);
    EXPECT_EQ(t.FormatOf(kTexFormatETC2_RGBA8, true), 56u);
    EXPECT_EQ(t.FormatOf(kTexFormatASTC_RGB_6x6, true), 66u);
    EXPECT_EQ(t.FormatOf(kTexFormatATC_RGB4, true), 47u) << "ATC has no sRGB form";
    EXPECT_EQ(t.formats[2].internalFormat, GLenum(GL_SRGB8));
    EXPECT_EQ(t.formats[34].internalFormat, GLenum(GL_COMPRESSED_RGB_S3TC_DXT1_EXT)) << "no sRGB S3TC formats";
    // Taking the partner twice must change nothing: 2, 34 and 56 are already results of the
    // lookups above, while 15 and 47 have no partner to move to.
    for (GLFormatGLES partner : {2u, 10u, 34u, 56u, 72u, 15u, 47u})
        EXPECT_EQ(SRGBPartnerGLES(partner), partner);

    EXPECT_EQ(t.FormatOfRenderTexture(0, true), 4u);
    // Render texture format 21 answers all ones in either colour space, which is no index into
    // formats, whereas 22 answers 0. The two results need separate handling before anything is
    // indexed.
    EXPECT_EQ(t.FormatOfRenderTexture(21, false), 0xFFFFFFFFu);
    EXPECT_EQ(t.FormatOfRenderTexture(21, true), 0xFFFFFFFFu);
    EXPECT_EQ(t.FormatOfRenderTexture(22, false), 0u);
    EXPECT_EQ(t.FormatOfRenderTexture(20, false), 7u);
}

TEST(EnumTablesGLES, LevelOneWithoutStorageUsesUnsizedFormats)
{
    // Storage support stays unset here, which is why the records below carry no immutable flag and
    // use unsized internal formats.
    GraphicsCaps caps;
    caps.gles.hasTextureSRGB = true;
    const EnumTablesGLES t = Fill(caps, kGfxLevelES2);
    EXPECT_EQ(t.formats[4].internalFormat, GLenum(GL_SRGB_ALPHA_EXT));
    // OpenGL ES 2 wants the external format to equal the unsized internal one, so the sRGB enum
    // appears on both sides; the ES 3 test expects plain GL_RGBA here.
    EXPECT_EQ(t.formats[4].externalFormat, GLenum(GL_SRGB_ALPHA_EXT));
    EXPECT_EQ(t.formats[4].flags, 0u);
    EXPECT_EQ(t.formats[2].internalFormat, GLenum(GL_SRGB_EXT));
    EXPECT_EQ(t.formats[10].internalFormat, GLenum(GL_SRGB_ALPHA_EXT));
    // GL_HALF_FLOAT_OES and the ES 3 GL_HALF_FLOAT are different values, so both the texture type
    // and the vertex type have to follow the level.
    EXPECT_EQ(t.formats[19].type, GLenum(GL_HALF_FLOAT_OES));
    EXPECT_EQ(t.formats[49].internalFormat, GLenum(GL_ETC1_RGB8_OES));
    EXPECT_EQ(t.formats[50].internalFormat, GLenum(GL_ETC1_RGB8_OES));
    EXPECT_EQ(t.vertexTypes[1], GLenum(GL_HALF_FLOAT_OES));
    EXPECT_EQ(t.textureTargets[1], kGLESInvalidEnum) << "no 3D textures";
    // Without separate read and draw framebuffers both entries collapse to GL_FRAMEBUFFER, so code
    // that indexes by purpose needs no special case.
    EXPECT_EQ(t.framebufferTargets[0], GLenum(GL_FRAMEBUFFER));
    EXPECT_EQ(t.framebufferTargets[1], GLenum(GL_FRAMEBUFFER));
    EXPECT_EQ(t.formats[7].internalFormat, GLenum(GL_RGBA)) << "BGRA without the BGRA extension";

    caps.gles.hasTextureSRGB = false;
    // Class 1 switches record 7 from GL_RGBA to GL_BGRA_EXT, and internal and external format must
    // change together.
    caps.gles.swizzleClass = 1;
    const EnumTablesGLES linear = Fill(caps, kGfxLevelES2);
    EXPECT_EQ(linear.formats[4].internalFormat, GLenum(GL_RGBA));
    EXPECT_EQ(linear.formats[7].internalFormat, GLenum(GL_BGRA_EXT));
    EXPECT_EQ(linear.formats[7].externalFormat, GLenum(GL_BGRA_EXT));
}

TEST(EnumTablesGLES, ES3TablesAndDepthVariants)
{
    GraphicsCaps caps = ES3Caps();
    const EnumTablesGLES t = Fill(caps, kGfxLevelES3);
    EXPECT_EQ(t.formats[4].internalFormat, GLenum(GL_SRGB8_ALPHA8));
    EXPECT_EQ(t.formats[4].externalFormat, GLenum(GL_RGBA));
    EXPECT_EQ(t.formats[19].type, GLenum(GL_HALF_FLOAT));
    EXPECT_TRUE(t.formats[19].IsFloatingPoint());
    EXPECT_TRUE(t.formats[26].IsInteger());
    EXPECT_EQ(t.formats[49].internalFormat, GLenum(GL_COMPRESSED_RGB8_ETC2));
    EXPECT_EQ(t.formats[49].flags, uint32_t(kGLFormatImmutable | kGLFormatCompressed | kGLFormatBlock4x4));
    EXPECT_EQ(t.textureTargets[1], GLenum(GL_TEXTURE_3D));
    EXPECT_EQ(t.TextureTarget(kTexDimCUBE), GLenum(GL_TEXTURE_CUBE_MAP));
    EXPECT_EQ(t.framebufferTargets[0], GLenum(GL_DRAW_FRAMEBUFFER));
    EXPECT_EQ(t.framebufferTargets[1], GLenum(GL_READ_FRAMEBUFFER));
    EXPECT_EQ(t.bufferTargets[kGLESBufferParameter], 0x80EEu);
    EXPECT_EQ(t.bufferTargets[kGLESBufferAtomicCounter], GLenum(GL_ATOMIC_COUNTER_BUFFER));
    EXPECT_EQ(t.labelNamespaces[0], GLenum(GL_BUFFER_OBJECT_EXT));
    EXPECT_EQ(t.labelNamespaces[10], GLenum(GL_FRAMEBUFFER));

    const GLFormatRecordGLES& packed = t.formats[t.depthFormats[2]];
    EXPECT_EQ(packed.internalFormat, GLenum(GL_DEPTH24_STENCIL8));
    EXPECT_TRUE(packed.IsDepthWithStencil());
    // The capabilities are taken away one after another on the same caps: packed depth-stencil
    // falls back to 24-bit depth, and without that to the 16-bit nonlinear format.
    caps.gles.hasPackedDepthStencil = false;
    EXPECT_EQ(Fill(caps, kGfxLevelES3).formats[30].internalFormat, GLenum(GL_DEPTH_COMPONENT24));
    caps.gles.hasDepth24 = false;
    caps.gles.hasNonLinearDepth16 = true;
    const EnumTablesGLES shallow = Fill(caps, kGfxLevelES3);
    EXPECT_EQ(shallow.formats[30].internalFormat, GLenum(GL_DEPTH_COMPONENT16_NONLINEAR_NV));
    EXPECT_EQ(shallow.formats[30].type, GLenum(GL_UNSIGNED_SHORT));
    EXPECT_TRUE(shallow.formats[30].IsDepthWithStencil()) << "flags stay those of the depth-stencil record";
}

TEST(EnumTablesGLES, FixedTables)
{
    // A disabled comparison maps to GL_ALWAYS, so the test passes every fragment even if it is
    // left enabled in GL.
    EXPECT_EQ(kGLESCompareFunction[kFuncDisabled], GLenum(GL_ALWAYS));
    EXPECT_EQ(kGLESCompareFunction[kFuncGEqual], GLenum(GL_GEQUAL));
    EXPECT_EQ(kGLESStencilOp[kStencilOpDecrWrap], GLenum(GL_DECR_WRAP));
    EXPECT_EQ(kGLESBlendFactor[kBlendOneMinusSrcAlpha], GLenum(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(kGLESBlendOp[kBlendOpMax], GLenum(GL_MAX));
    // Logical operations have no blend equation, so their entry holds the invalid marker and must
    // not be passed to GL.
    EXPECT_EQ(kGLESBlendOp[kBlendOpLogicalLast], kGLESInvalidEnum);
    EXPECT_EQ(kGLESBlendOp[kBlendOpHSLLuminosity], GLenum(GL_HSL_LUMINOSITY_KHR));
    // One entry per operation keeps every index below kBlendOpCount inside the array.
    EXPECT_EQ(sizeof(kGLESBlendOp) / sizeof(kGLESBlendOp[0]), size_t(kBlendOpCount));
    EXPECT_EQ(kGLESCapabilityEnum[kGLESCapStencilTest], GLenum(GL_STENCIL_TEST));
    EXPECT_EQ(kGLESCapabilityEnum[kGLESCapProgramPointSize], 0x8642u);
    // Colour attachment 7 sits at index 10, so an index into this table is not an attachment
    // number.
    EXPECT_EQ(kGLESReadBuffer[10], GLenum(GL_COLOR_ATTACHMENT7));
    EXPECT_EQ(kGLESBlitMask[3], 0x4100u);
    EXPECT_EQ(kGLESMinFilterNoMips[2], kGLESInvalidEnum);
    EXPECT_EQ(kGLESMemoryBarrier[12], 0x2000u);
}
TEST(EnumTablesGLES, StateObjectsInGLForm)
{
    struct Case
    {
        uint8_t colorOp, alphaOp, blendClass;
    };
    // The class follows the more demanding of the two operations: Max for colour with HSLColor for
    // alpha gives 3, and Max on either side of Add gives 1. The logical operation stays in class
    // 0.
    const Case cases[] = {
        {kBlendOpAdd, kBlendOpSub, 0},
        {kBlendOpMin, kBlendOpAdd, 1},
        {kBlendOpAdd, kBlendOpMax, 1},
        {kBlendOpScreen, kBlendOpAdd, 2},
        {kBlendOpMax, kBlendOpHSLColor, 3},
        {kBlendOpLogicalFirst, kBlendOpAdd, 0},
    };
    for (const Case& c : cases)
    {
        GfxBlendState blend;
        blend.srcBlend = kBlendSrcAlpha;
        blend.dstBlend = kBlendOneMinusSrcAlpha;
        blend.blendOp = c.colorOp;
        blend.blendOpAlpha = c.alphaOp;
        const DeviceBlendStateGLES gl = MakeBlendStateGLES(blend);
        EXPECT_TRUE(GfxDescriptorEqual(gl.sourceState, blend));
        EXPECT_EQ(gl.srcFactor, GL_SRC_ALPHA);
        EXPECT_EQ(gl.dstFactor, GL_ONE_MINUS_SRC_ALPHA);
        // The alpha factors are never set above, so this checks that their default reaches GL as
        // GL_ONE.
        EXPECT_EQ(gl.srcFactorAlpha, GL_ONE);
        // The table value is narrowed to 16 bits before comparing, as the device state is expected
        // to hold it in that width.
        EXPECT_EQ(gl.colorOp, uint16_t(kGLESBlendOp[c.colorOp]));
        EXPECT_EQ(gl.blendClass, c.blendClass) << int(c.colorOp) << " " << int(c.alphaOp);
    }

    // Front and back get different settings so that a mix-up of faces would show. In the GL form,
    // element 0 is the comparison, 2 the fail operation and 3 the depth-fail operation; front
    // element 1 shows an untouched default of GL_KEEP.
    GfxStencilState stencil;
    stencil.stencilFuncFront = kFuncLess;
    stencil.stencilZFailOpFront = kStencilOpIncrWrap;
    stencil.stencilFuncBack = kFuncDisabled;
    stencil.stencilFailOpBack = kStencilOpZero;
    const DeviceStencilStateGLES gl = MakeStencilStateGLES(stencil);
    EXPECT_EQ(gl.front[0], GL_LESS);
    EXPECT_EQ(gl.front[1], GL_KEEP);
    EXPECT_EQ(gl.front[3], GL_INCR_WRAP);
    EXPECT_EQ(gl.back[0], GL_ALWAYS);
    EXPECT_EQ(gl.back[2], GL_ZERO);
}
} // namespace

/*
 * Translates the engine's texture formats, blend states and stencil states into GL values that
 * suit the device's capabilities and level. FillEnumTablesGLES copies the fixed index tables into
 * an EnumTablesGLES, picks targets and label names, and finally has BuildGLFormatTableGLES write
 * the format records. A format lookup takes two steps: the engine value gives a GLFormatGLES
 * index, and that index selects a record. The numbers in the index tables, the ranges in
 * SRGBPartnerGLES and the order of the records therefore depend on one another and must change
 * together.
 */
#include "Runtime/GfxDevice/opengles/EnumTablesGLES.h"

#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceLevelGLES.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

namespace
{
// TextureFormat to format index; values not listed are unsupported (0).
constexpr GLFormatGLES kTextureFormatToGL[kTexFormatCount] = {
    /* 0 */ 0, 13, 18, 1, 3, 9, 25, 15, 5, 14,
    /* 10 */ 33, 35, 37, 17, 7, 19, 20, 21, 22, 23,
    /* 20 */ 25, 0, 0, 24, 0, 0, 0, 0, 0, 0,
    /* 30 */ 39, 43, 41, 45, 49, 47, 48, 0, 0, 0,
    /* 40 */ 0, 57, 58, 59, 60, 51, 53, 55, 61, 63,
    /* 50 */ 65, 67, 69, 71, 61, 63, 65, 67, 69, 71,
    /* 60 */ 0, 0};

// Indexed by render texture format; the numbers are positions in the record table, so value 0
// gives record 3 (GL_RGBA8) and value 2 gives record 21 (GL_RGBA16F). A 0 marks a value without a
// GL format. The last entry, 0xFFFFFFFF, lies outside the record table and has to be caught before
// it is used as an index.
constexpr GLFormatGLES kRenderTextureFormatToGL[22] = {3,  0,  21, 0,  15, 17, 16, 0,  11, 0,          0,
                                                       25, 23, 20, 22, 19, 12, 28, 27, 26, 7, 0xFFFFFFFF};

// 29 and 30 are the positions of the 16-bit and 24-bit depth rows in the record table; moving
// those rows means changing these numbers.
constexpr GLFormatGLES kDepthFormatToGL[3] = {0, 29, 30};
} // namespace

namespace
{
// Looks a state value up in a GL table whose length is deduced from the argument, so a value past
// the end gives the invalid marker instead of a read outside the table. The result is cut to 16
// bits: GL's own values in these tables fit, but kGLESInvalidEnum arrives as 0xBEEF and must be
// compared in that form.
template <size_t N>
uint16_t Translate(const uint32_t (&table)[N], uint8_t value)
{
    return uint16_t(value < N ? table[value] : kGLESInvalidEnum);
}
} // namespace

DeviceBlendStateGLES MakeBlendStateGLES(const GfxBlendState& state)
{
    DeviceBlendStateGLES result;
    result.sourceState = state;
    result.srcFactor = Translate(kGLESBlendFactor, state.srcBlend);
    result.dstFactor = Translate(kGLESBlendFactor, state.dstBlend);
    result.srcFactorAlpha = Translate(kGLESBlendFactor, state.srcBlendAlpha);
    result.dstFactorAlpha = Translate(kGLESBlendFactor, state.dstBlendAlpha);
    result.colorOp = Translate(kGLESBlendOp, state.blendOp);
    result.alphaOp = Translate(kGLESBlendOp, state.blendOpAlpha);
    // Both tests look at the engine's operation, not the translated one. The advanced test is a
    // range check, so the operations from kBlendOpMultiply to kBlendOpHSLLuminosity must stay
    // contiguous in the enumeration.
    auto minMax = [](uint8_t op) { return op == kBlendOpMin || op == kBlendOpMax; };
    auto advanced = [](uint8_t op) { return op >= kBlendOpMultiply && op <= kBlendOpHSLLuminosity; };
    // The two bits are independent: a minimum for colour with a multiply for alpha gives 1 | 2 =
    // 3.
    result.blendClass = uint8_t((minMax(state.blendOp) || minMax(state.blendOpAlpha) ? 1 : 0) |
                                (advanced(state.blendOp) || advanced(state.blendOpAlpha) ? 2 : 0));
    return result;
}

// Gathers the four values of a face in the order function, pass, fail, depth fail, then translates
// them. That order differs from the arguments of glStencilOpSeparate, which takes fail, depth
// fail, pass, so code that sends these arrays must pick the elements by index.
DeviceStencilStateGLES MakeStencilStateGLES(const GfxStencilState& state)
{
    DeviceStencilStateGLES result;
    result.sourceState = state;
    const uint8_t front[4] = {state.stencilFuncFront, state.stencilPassOpFront, state.stencilFailOpFront,
                              state.stencilZFailOpFront};
    const uint8_t back[4] = {state.stencilFuncBack, state.stencilPassOpBack, state.stencilFailOpBack,
                             state.stencilZFailOpBack};
    // Element 0 is a comparison and needs its own table; the loop below starts at 1 because the
    // other three are stencil operations.
    result.front[0] = Translate(kGLESCompareFunction, front[0]);
    result.back[0] = Translate(kGLESCompareFunction, back[0]);
    for (int i = 1; i < 4; ++i)
    {
        result.front[i] = Translate(kGLESStencilOp, front[i]);
        result.back[i] = Translate(kGLESStencilOp, back[i]);
    }
    return result;
}

// In the listed ranges the odd indices are linear and the next even index is the sRGB twin: 3
// becomes 4 and 33 becomes 34. An even index comes back unchanged, so applying the function twice
// does no harm. The gaps matter: 11 to 32, 47 and 48, and 57 to 60 hold records whose neighbour is
// a different format, not an sRGB version.
GLFormatGLES SRGBPartnerGLES(GLFormatGLES format)
{
    // Linear RGB and RGBA bytes, S3TC, PVRTC, ETC and ASTC: each partner follows its format.
    if ((format >= 1 && format <= 9 && (format & 1)) || (format >= 33 && format <= 45 && (format & 1)) ||
        (format >= 49 && format <= 55 && (format & 1)) || (format >= 61 && format <= 71 && (format & 1)))
        return format + 1;
    return format;
}

GLFormatGLES EnumTablesGLES::FormatOf(int textureFormat, bool sRGB) const
{
    // Index 0 is the all-zero record, so a value out of range reads as unsupported and RecordOf
    // can still index the table with it.
    if (textureFormat < 0 || textureFormat >= kTexFormatCount)
        return 0;
    const GLFormatGLES format = textureFormats[textureFormat];
    return sRGB ? SRGBPartnerGLES(format) : format;
}

GLFormatGLES EnumTablesGLES::FormatOfRenderTexture(int renderTextureFormat, bool sRGB) const
{
    if (renderTextureFormat < 0 || renderTextureFormat >= kRenderTextureFormatCount)
        return 0;
    const GLFormatGLES format = renderTextureFormats[renderTextureFormat];
    // The marker 0xFFFFFFFF is handed on as it is, so callers must compare the result with
    // kGLFormatCountGLES before indexing the records.
    return sRGB && format < kGLFormatCountGLES ? SRGBPartnerGLES(format) : format;
}

void BuildGLFormatTableGLES(GLFormatRecordGLES (&formats)[kGLFormatCountGLES], const GraphicsCaps& caps, int level)
{
    const CapsGLES& g = caps.gles;
    const bool S = g.hasTextureStorage;
    // With texture storage available, the uncompressed and compressed rows alike carry the
    // immutable flag through F, C and C4; the alpha-only row decides for itself.
    const uint32_t F = S ? uint32_t(kGLFormatImmutable) : 0u;
    // True where sized internal formats are used: above ES 2, or with texture storage, whose
    // allocation calls accept sized formats only.
    const bool X = level > kGfxLevelES2 || S;
    // The OES half-float constant has a different value from the core one, so the level must
    // choose between them.
    const uint32_t H16 = level == kGfxLevelES2 ? uint32_t(GL_HALF_FLOAT_OES) : uint32_t(GL_HALF_FLOAT);
    const int W = g.swizzleClass;

    uint32_t srgbRGBInternal, srgbRGBExternal, srgbRGBAInternal, srgbRGBAExternal;
    // Without sRGB textures the sRGB rows are filled with the linear formats, so asking for an
    // sRGB partner still yields a usable record. In the unsized sRGB form the external format must
    // equal the internal one, hence GL_SRGB_EXT on both sides.
    if (g.hasTextureSRGB)
    {
        srgbRGBInternal = X ? GL_SRGB8 : GL_SRGB_EXT;
        srgbRGBExternal = X ? GL_RGB : GL_SRGB_EXT;
        srgbRGBAInternal = X ? GL_SRGB8_ALPHA8 : GL_SRGB_ALPHA_EXT;
        srgbRGBAExternal = X ? GL_RGBA : GL_SRGB_ALPHA_EXT;
    }
    else
    {
        srgbRGBInternal = X ? GL_RGB8 : GL_RGB;
        srgbRGBExternal = GL_RGB;
        srgbRGBAInternal = X ? GL_RGBA8 : GL_RGBA;
        srgbRGBAExternal = GL_RGBA;
    }
    // Swizzle class 1 uploads BGRA bytes under their own GL format; the other classes declare them
    // as RGBA.
    const uint32_t bgraInternal = W == 1 ? (S ? GL_BGRA8_EXT : GL_BGRA_EXT) : (X ? GL_RGBA8 : GL_RGBA);
    const uint32_t bgraExternal = W == 1 ? GL_BGRA_EXT : GL_RGBA;

    const uint32_t depth16 = g.hasNonLinearDepth16 ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16;
    GLFormatRecordGLES depth24;
    // Falls back from packed depth and stencil to plain 24-bit depth and then to the 16-bit format
    // chosen above. The flags stay 0 in the three branches and are set once after them.
    if (g.hasPackedDepthStencil)
        depth24 = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 0, 4};
    else if (g.hasDepth24)
        depth24 = {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 0, 4};
    else
        depth24 = {depth16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 0, 4};
    depth24.flags = F | kGLFormatDepth | kGLFormatStencil;

    // Where the sRGB variants of S3TC or PVRTC are missing, the sRGB row repeats the linear
    // format, which keeps the index pairs intact.
    const bool T2 = g.hasSRGBS3TC, T3 = g.hasSRGBPVRTC;
    const uint32_t C = F | kGLFormatCompressed, C4 = F | kGLFormatCompressed | kGLFormatBlock4x4;
    // The position of a row is its GLFormatGLES index, and its fields are internal format,
    // external format, type, flags and swizzle index. Inserting or moving a row shifts the indices
    // that the tables at the top and SRGBPartnerGLES rely on. Compressed rows leave external
    // format and type at 0, since compressed uploads take neither. On ES 2 rows 49 and 50 both
    // hold ETC1, which has no sRGB form.
    const GLFormatRecordGLES fixed[61] = {
        {0, 0, 0, 0, 0},
        {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, F, 3},
        {srgbRGBInternal, srgbRGBExternal, GL_UNSIGNED_BYTE, F, 3},
        {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, F, 4},
        {srgbRGBAInternal, srgbRGBAExternal, GL_UNSIGNED_BYTE, F, 4},
        {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, F, 5},
        {srgbRGBInternal, srgbRGBExternal, GL_UNSIGNED_BYTE, F, 5},
        {bgraInternal, bgraExternal, GL_UNSIGNED_BYTE, F, 6},
        {srgbRGBAInternal, bgraExternal, GL_UNSIGNED_BYTE, F, 6},
        {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, F, 8},
        {X ? GLenum(GL_SRGB8_ALPHA8) : GLenum(GL_SRGB_ALPHA_EXT), GL_RGBA, GL_UNSIGNED_BYTE, F, 8},
        {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, F, 4},
        {GL_R8, GL_RED, GL_UNSIGNED_BYTE, F, 1},
        {W == 2 ? GLenum(GL_R8) : GLenum(GL_ALPHA), W == 2 ? GLenum(GL_RED) : GLenum(GL_ALPHA), GL_UNSIGNED_BYTE,
         level > kGfxLevelES2 && S && W != 0 ? uint32_t(kGLFormatImmutable) : 0u, 7},
        {GL_R16_EXT, GL_RED, GL_UNSIGNED_SHORT, F, 7},
        {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, F, 3},
        {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, F, 4},
        {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, F, 4},
        {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, F, 6},
        {GL_R16F, GL_RED, H16, F | kGLFormatHalf, 1},
        {GL_RG16F, GL_RG, H16, F | kGLFormatHalf, 2},
        {GL_RGBA16F, GL_RGBA, H16, F | kGLFormatHalf, 4},
        {GL_R32F, GL_RED, GL_FLOAT, F | kGLFormatFloat, 1},
        {GL_RG32F, GL_RG, GL_FLOAT, F | kGLFormatFloat, 2},
        {GL_RGB32F, GL_RGB, GL_FLOAT, F | kGLFormatFloat, 3},
        {GL_RGBA32F, GL_RGBA, GL_FLOAT, F | kGLFormatFloat, 4},
        {GL_R32I, GL_RED_INTEGER, GL_INT, F | kGLFormatInteger, 1},
        {GL_RG32I, GL_RG_INTEGER, GL_INT, F | kGLFormatInteger, 2},
        {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, F | kGLFormatInteger, 4},
        {depth16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, F | kGLFormatDepth, 4},
        depth24,
        {GL_STENCIL_INDEX8, 0, 0, F | kGLFormatStencil, 4},
        {GL_COVERAGE_COMPONENT4_NV, 0, 0, F, 4},
        {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, C, 3},
        {T2 ? GLenum(GL_COMPRESSED_SRGB_S3TC_DXT1_NV) : GLenum(GL_COMPRESSED_RGB_S3TC_DXT1_EXT), 0, 0, C, 3},
        {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, C, 4},
        {T2 ? GLenum(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_NV) : GLenum(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT), 0, 0, C, 4},
        {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, C, 4},
        {T2 ? GLenum(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_NV) : GLenum(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT), 0, 0, C, 4},
        {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0, C, 3},
        {T3 ? GLenum(GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT) : GLenum(GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG), 0, 0, C, 3},
        {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0, C, 3},
        {T3 ? GLenum(GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT) : GLenum(GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG), 0, 0, C, 3},
        {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, C, 4},
        {T3 ? GLenum(GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT) : GLenum(GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG), 0, 0, C, 4},
        {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, C, 4},
        {T3 ? GLenum(GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT) : GLenum(GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG), 0, 0, C, 4},
        {GL_ATC_RGB_AMD, 0, 0, C, 3},
        {GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 0, 0, C, 4},
        {level == kGfxLevelES2 ? GLenum(GL_ETC1_RGB8_OES) : GLenum(GL_COMPRESSED_RGB8_ETC2), 0, 0, C4, 3},
        {level == kGfxLevelES2 ? GLenum(GL_ETC1_RGB8_OES) : GLenum(GL_COMPRESSED_SRGB8_ETC2), 0, 0, C4, 3},
        {GL_COMPRESSED_RGB8_ETC2, 0, 0, C4, 3},
        {GL_COMPRESSED_SRGB8_ETC2, 0, 0, C4, 3},
        {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, C4, 4},
        {GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, C4, 4},
        {GL_COMPRESSED_RGBA8_ETC2_EAC, 0, 0, C4, 4},
        {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 0, 0, C4, 4},
        {GL_COMPRESSED_R11_EAC, 0, 0, C4, 1},
        {GL_COMPRESSED_SIGNED_R11_EAC, 0, 0, C4, 1},
        {GL_COMPRESSED_RG11_EAC, 0, 0, C4, 2},
        {GL_COMPRESSED_SIGNED_RG11_EAC, 0, 0, C4, 2},
    };
    for (int i = 0; i < 61; ++i)
        formats[i] = fixed[i];
    static constexpr uint32_t kASTC[6][2] = {
        {GL_COMPRESSED_RGBA_ASTC_4x4, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4},
        {GL_COMPRESSED_RGBA_ASTC_5x5, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5},
        {GL_COMPRESSED_RGBA_ASTC_6x6, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6},
        {GL_COMPRESSED_RGBA_ASTC_8x8, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8},
        {GL_COMPRESSED_RGBA_ASTC_10x10, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10},
        {GL_COMPRESSED_RGBA_ASTC_12x12, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12},
    };
    // Continues the table at index 61 with linear and sRGB alternating: the 6x6 block (i = 2) in
    // sRGB (s = 1) lands at 61 + 4 + 1 = 66, and the last record at 72. Texture formats 48 to 53
    // and 54 to 59 both map to these linear entries.
    for (int i = 0; i < 6; ++i)
        for (int s = 0; s < 2; ++s)
            formats[61 + 2 * i + s] = {kASTC[i][s], 0, 0, C, 4};
}

void FillEnumTablesGLES(EnumTablesGLES& tables, const GraphicsCaps& caps, int level)
{
    const CapsGLES& g = caps.gles;
    // The lengths come from the destination arrays, so a source table must not be shorter than its
    // counterpart in EnumTablesGLES.
    std::memcpy(tables.textureFormats, kTextureFormatToGL, sizeof(tables.textureFormats));
    std::memcpy(tables.renderTextureFormats, kRenderTextureFormatToGL, sizeof(tables.renderTextureFormats));
    std::memcpy(tables.depthFormats, kDepthFormatToGL, sizeof(tables.depthFormats));

    tables.textureTargets[0] = GL_TEXTURE_2D;
    // Without 3D textures the slot holds the invalid marker, which callers of TextureTarget have
    // to expect.
    tables.textureTargets[1] = caps.has3DTextures ? GL_TEXTURE_3D : kGLESInvalidEnum;
    tables.textureTargets[2] = GL_TEXTURE_CUBE_MAP;

    const uint32_t vertexTypes[5] = {GL_FLOAT, level == kGfxLevelES2 ? GLenum(GL_HALF_FLOAT_OES) : GLenum(GL_HALF_FLOAT),
                                     GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_INT};
    std::memcpy(tables.vertexTypes, vertexTypes, sizeof(vertexTypes));

    // Follows the order of GLESBufferKind, the ten shadowed kinds first and then the indexed
    // targets; a new kind needs its target at the same position.
    static constexpr uint32_t kBufferTargets[kGLESBufferTargetCount] = {
        GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER,     GL_COPY_WRITE_BUFFER,           GL_COPY_READ_BUFFER,
        GL_PIXEL_PACK_BUFFER,    GL_PIXEL_UNPACK_BUFFER, GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER,
        GL_PARAMETER_BUFFER,     GL_QUERY_BUFFER,     GL_UNIFORM_BUFFER,              GL_TRANSFORM_FEEDBACK_BUFFER,
        GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER};
    std::memcpy(tables.bufferTargets, kBufferTargets, sizeof(kBufferTargets));

    static constexpr uint32_t kCore[] = {GL_BUFFER, GL_SHADER, GL_PROGRAM, GL_VERTEX_ARRAY, GL_QUERY, GL_PROGRAM_PIPELINE};
    static constexpr uint32_t kLabelExt[] = {GL_BUFFER_OBJECT_EXT,       GL_SHADER_OBJECT_EXT, GL_PROGRAM_OBJECT_EXT,
                                             GL_VERTEX_ARRAY_OBJECT_EXT, GL_QUERY_OBJECT_EXT,  GL_PROGRAM_PIPELINE_OBJECT_EXT};
    static constexpr uint32_t kShared[] = {GL_TRANSFORM_FEEDBACK, GL_SAMPLER, GL_TEXTURE, GL_RENDERBUFFER, GL_FRAMEBUFFER};
    // The two debug extensions name the first six object kinds differently and share the other
    // five. The shared ones follow at offset 6, so GL_TEXTURE, third in its list, lands at 8,
    // which is kGLESLabelTexture.
    const uint32_t* first = g.hasDebugKHR ? kCore : kLabelExt;
    for (int i = 0; i < 6; ++i)
        tables.labelNamespaces[i] = first[i];
    for (int i = 0; i < 5; ++i)
        tables.labelNamespaces[6 + i] = kShared[i];

    // Without separate read and draw bindings both slots name the single GL_FRAMEBUFFER target, so
    // binding for reading also changes where drawing goes.
    const bool separate = g.hasSeparateReadDrawFramebuffers;
    tables.framebufferTargets[0] = separate ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    tables.framebufferTargets[1] = separate ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;

    // Rebuilt for every device: a later device may run at another level than the first.
    BuildGLFormatTableGLES(tables.formats, caps, level);
}

/*
 * Sets up render surfaces and the GL storage behind them, which is either a texture or a
 * renderbuffer. The colour and depth entry points share one path: it settles format and sample
 * count, makes sure a texture record exists, then allocates storage unless the surface is a dummy.
 * Dummy surfaces carry only a description, and external ones wrap GL objects handed in by the
 * caller. The remaining functions translate between GL internal formats, the engine's format
 * numbers and channel layouts.
 */
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

#include <algorithm>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

namespace
{
constexpr uint32_t kFormatRGBA8 = 3;
constexpr uint32_t kFormatStencil8 = 31;

int ClampSamples(int samples)
{
    // The outer max wins, so the result is at least 1 even for a request of 0. With a limit of 4,
    // a request of 8 becomes 4.
    return std::max(1, std::min(samples, int(GetGraphicsCaps().gles.maxSamples)));
}

void PrepareStorage(ApiLayerGLES& api, GLESRenderSurface& surface, uint32_t format)
{
    // Format and samples are written into the surface first because CreateSurfaceStorageGLES takes
    // both from there, not as arguments.
    surface.format = format;
    surface.samples = ClampSamples(surface.samples);
    if (surface.textureID.IsValid())
        EnsureTextureRecordGLES(api, surface.textureID, surface.dim);
    if (!(surface.flags & kGLESSurfaceDummy))
        CreateSurfaceStorageGLES(api, surface, 0);
}
} // namespace

void CreateColorSurfaceStorageGLES(ApiLayerGLES& api, GLESRenderSurface& surface, uint32_t format)
{
    PrepareStorage(api, surface, format);
}

void CreateDepthSurfaceStorageGLES(ApiLayerGLES& api, GLESRenderSurface& surface, uint32_t format)
{
    PrepareStorage(api, surface, format);
    // Only a surface backed by a texture has sampling state to set; a renderbuffer surface has
    // texture name 0 and is passed over.
    if (SurfaceTextureNameGLES(surface) != 0 && (surface.flags & kGLESSurfaceShadow) &&
        (surface.samples < 2 || GetGraphicsCaps().gles.hasTextureMultisample))
    {
        // glTexParameteri changes whatever texture is bound to the target on the active unit, so
        // these calls must follow the storage step, which binds this one. With the comparison on,
        // a shadow sampler returns the result of testing its reference value as less than or equal
        // to the stored depth, instead of the depth itself.
        const GLenum target = api.GetEnumTables().TextureTarget(surface.dim);
        api.gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        api.gl.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
}

void CreateSurfaceStorageGLES(ApiLayerGLES& api, GLESRenderSurface& surface, int sRGBDecode)
{
    const GLuint texture = SurfaceTextureNameGLES(surface);
    // A renderbuffer surface has no texture, so name 0 goes to the 2D target whatever the
    // surface's own dimension is.
    api.BindTextureOnUnit(0, texture, texture != 0 ? surface.dim : kTexDim2D);
    if (texture == 0)
    {
        // Renderbuffers that already exist are kept, so calling this again does not create a
        // second one.
        if (surface.renderbuffer == 0)
            surface.renderbuffer =
                CreateRenderbufferGLES(api, surface.samples, surface.format, surface.width, surface.height);
        const GraphicsCaps& caps = GetGraphicsCaps();
        // A separate stencil buffer is made only where depth and stencil cannot share one and the
        // format asks for both. The range test has to stand before the table access, as the format
        // is used as its index.
        if (surface.stencilRenderbuffer == 0 && caps.hasDepthCubemaps && !caps.gles.hasPackedDepthStencil &&
            surface.format < kGLFormatCountGLES && api.GetEnumTables().formats[surface.format].IsDepthWithStencil())
            surface.stencilRenderbuffer =
                CreateRenderbufferGLES(api, surface.samples, kFormatStencil8, surface.width, surface.height);
        return;
    }
    // A depth of 0 counts as one slice, both for the number of mip levels and for the storage.
    const int depth = surface.depth > 0 ? surface.depth : 1;
    const int levels =
        (surface.flags & kGLESSurfaceMipMaps) ? CalculateMipMapCount3D(surface.width, surface.height, depth) : 1;
    TextureStorageGLES(api, texture, surface.dim, surface.format, levels, surface.width, surface.height, depth);
    // This is the one place where sRGBDecode is used, so it has no effect on renderbuffers or on
    // textures of other dimensions.
    if (surface.dim == kTexDim2D)
        SetSamplingStateGLES(api, kTexDim2D, 1, 1, 0, false, 2, 0.0f, sRGBDecode);
}

// Fills the struct passed in, or a newly allocated one when surface is null, and returns whichever
// it used. The struct is reset to its defaults first, so no field of an earlier use remains. The
// sample count is fixed at 1 whatever the description says, and the dummy flag keeps
// PrepareStorage from creating storage later.
GLESRenderSurface* CreateDummySurfaceGLES(GLESRenderSurface* surface, bool color,
                                          const SurfaceDescriptionGLES& description)
{
    if (!surface)
        surface = ORVEX_NEW(GLESRenderSurface, kMemGfxDevice)();
    *surface = GLESRenderSurface();
    surface->samples = 1;
    surface->colorSurface = color ? 1 : 0;
    surface->width = description.width;
    surface->height = description.height;
    surface->backBuffer = description.backBuffer != 0 ? 1 : 0;
    surface->flags = kGLESSurfaceDummy;
    surface->dim = kTexDim2D;
    return surface;
}

GLESRenderSurface* CreateExternalSurfaceGLES(ApiLayerGLES& api, GLESRenderSurface* surface, bool color, int dimension,
                                             TextureID texture, GLuint renderbuffer, GLenum internalFormat,
                                             uint32_t flags, const SurfaceDescriptionGLES& description)
{
    // For a dummy the texture, renderbuffer, internal format and other flags passed in are all
    // ignored.
    if (flags & kGLESSurfaceDummy)
        return CreateDummySurfaceGLES(surface, color, description);
    if (!surface)
        surface = ORVEX_NEW(GLESRenderSurface, kMemGfxDevice)();
    *surface = GLESRenderSurface();
    surface->textureID = texture;
    surface->flags = flags;
    surface->dim = dimension;
    surface->width = description.width;
    surface->height = description.height;
    surface->depth = description.depth;
    surface->samples = ClampSamples(description.samples);
    surface->colorSurface = color ? 1 : 0;
    surface->backBuffer = description.backBuffer != 0 ? 1 : 0;
    // No storage is allocated here: the surface refers to the renderbuffer or texture it was
    // given.
    surface->renderbuffer = renderbuffer;
    surface->stencilRenderbuffer = 0;
    // An internal format that the lookup does not know ends up as format 3.
    surface->format = FormatOfInternalFormatGLES(api.GetEnumTables(), internalFormat);
    if (texture.IsValid())
        EnsureTextureRecordGLES(api, texture, dimension);
    return surface;
}

// Searches the fixed list first, then the ASTC records. Several internal formats can share one
// number, such as GL_DEPTH_COMPONENT24 and GL_DEPTH24_STENCIL8, which both give 30, so the result
// cannot be turned back into the exact internal format. GL_RGBA8 has no entry and gets its 3 from
// the final return.
uint32_t FormatOfInternalFormatGLES(const EnumTablesGLES& tables, GLenum internalFormat)
{
    struct Entry
    {
        GLenum internal;
        uint32_t format;
    };
    static const Entry kEntries[] = {
        {GL_RGB8, 1},
        {GL_SRGB8, 2},
        {0x8C42 /* GL_SRGB_ALPHA_EXT */, 4},
        {GL_SRGB8_ALPHA8, 4},
        {0x93A1 /* GL_BGRA8_EXT */, 7},
        {GL_RGB10_A2, 11},
        {GL_ALPHA, 13},
        {0x803C /* GL_ALPHA8 */, 13},
        {0x803E /* GL_ALPHA16 */, 14},
        {GL_RGB565, 15},
        {GL_RGB5_A1, 16},
        {GL_RGBA4, 17},
        {0x822A /* GL_R16 */, 19},
        {GL_R16F, 19},
        {GL_RG16F, 20},
        {GL_RGBA16F, 21},
        {GL_R32F, 22},
        {GL_RG32F, 23},
        {GL_RGB32F, 24},
        {GL_RGBA32F, 25},
        {GL_DEPTH_COMPONENT16, 29},
        {0x8E2C /* GL_DEPTH_COMPONENT16_NONLINEAR_NV */, 29},
        {GL_DEPTH_COMPONENT24, 30},
        {GL_DEPTH24_STENCIL8, 30},
        {0x83F0 /* S3TC DXT1 RGB */, 33},
        {0x8C4C /* sRGB DXT1 */, 34},
        {0x83F2 /* S3TC DXT3 */, 35},
        {0x8C4E /* sRGB DXT3 */, 36},
        {0x83F3 /* S3TC DXT5 */, 37},
        {0x8C4F /* sRGB DXT5 */, 38},
        {0x8C01 /* PVRTC RGB 2bpp */, 39},
        {0x8A54 /* sRGB PVRTC 2bpp */, 40},
        {0x8C00 /* PVRTC RGB 4bpp */, 41},
        {0x8A55 /* sRGB PVRTC 4bpp */, 42},
        {0x8C03 /* PVRTC RGBA 2bpp */, 43},
        {0x8A56 /* sRGB PVRTC RGBA 2bpp */, 44},
        {0x8C02 /* PVRTC RGBA 4bpp */, 45},
        {0x8A57 /* sRGB PVRTC RGBA 4bpp */, 46},
        {0x8C92 /* GL_ATC_RGB_AMD */, 47},
        {0x87EE /* GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD */, 48},
        {0x8D64 /* GL_ETC1_RGB8_OES */, 49},
        {GL_COMPRESSED_RGB8_ETC2, 51},
        {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 53},
        {GL_COMPRESSED_RGBA8_ETC2_EAC, 55},
        {GL_COMPRESSED_R11_EAC, 57},
        {GL_COMPRESSED_SIGNED_R11_EAC, 58},
        {GL_COMPRESSED_RG11_EAC, 59},
        {GL_COMPRESSED_SIGNED_RG11_EAC, 60},
    };
    for (const Entry& entry : kEntries)
    {
        if (entry.internal == internalFormat)
            return entry.format;
    }
    // The ASTC records are found by the internal format the tables gave them.
    for (uint32_t format = 61; format <= 72; ++format)
    {
        // The test against 0 keeps an unset internal format from matching a record that holds 0 as
        // well.
        if (internalFormat != 0 && tables.formats[format].internalFormat == internalFormat)
            return format;
    }
    return kFormatRGBA8;
}

uint32_t SurfaceFormatGLES(const ApiLayerGLES& api, const GLESRenderSurface& surface)
{
    // For the back buffer the surface's own format field is not consulted; the format follows from
    // the device caps and the surface's sRGB flag.
    if (surface.backBuffer)
        return api.GetEnumTables().FormatOfRenderTexture(GetGraphicsCaps().gles.backBufferFormat,
                                                         (surface.flags & kGLESSurfaceSRGB) != 0);
    return surface.format;
}

ChannelLayoutGLES ChannelLayoutOfGLES(const ApiLayerGLES& api, uint32_t format)
{
    // The number is used as a table index below, so one out of range returns the default layout
    // before the table is touched.
    if (format >= kGLFormatCountGLES)
        return {};
    // The first value counts the colour channels without alpha and the second tells whether alpha
    // is present: GL_RGBA gives 3 and true, GL_ALPHA gives 0 and true, and depth formats give 0
    // and false.
    switch (api.GetEnumTables().formats[format].externalFormat)
    {
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_STENCIL:
        return {0, false};
    case GL_RGB:
    case GL_RGB_INTEGER:
        return {3, false};
    case GL_RGBA:
    case GL_RGBA_INTEGER:
        return {3, true};
    case GL_RG:
    case GL_RG_INTEGER:
        return {2, false};
    case GL_RED:
    case GL_RED_INTEGER:
        return {1, false};
    case GL_ALPHA:
        return {0, true};
    default:
        return {};
    }
}

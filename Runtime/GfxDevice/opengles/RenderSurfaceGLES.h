#pragma once
// GL storage of render surfaces (a texture, or renderbuffers when the surface has no
// texture), the shell's display surfaces wrapped as render surfaces, and the format rules
// the resolve and copy paths decide by.
#include <cstdint>

#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"

/// The size record the shell passes for its surfaces.
struct SurfaceDescriptionGLES
{
    int width = 0, height = 0, depth = 1, samples = 1;
    int backBuffer = 0;
};

/// Colour channels and whether there is alpha; channels -1 when unknown.
struct ChannelLayoutGLES
{
    int channels = -1;
    bool alpha = false;
    bool Known() const { return channels >= 0; }
    bool Covers(const ChannelLayoutGLES& o) const { return channels >= o.channels && (alpha || !o.alpha); }
};

void CreateColorSurfaceStorageGLES(ApiLayerGLES& api, GLESRenderSurface& surface, uint32_t format);
void CreateDepthSurfaceStorageGLES(ApiLayerGLES& api, GLESRenderSurface& surface, uint32_t format);
void CreateSurfaceStorageGLES(ApiLayerGLES& api, GLESRenderSurface& surface, int sRGBDecode);
/// Fills the given surface (allocating one when null) as a dummy: no storage, never attached.
GLESRenderSurface* CreateDummySurfaceGLES(GLESRenderSurface* surface, bool color,
                                          const SurfaceDescriptionGLES& description);
GLESRenderSurface* CreateExternalSurfaceGLES(ApiLayerGLES& api, GLESRenderSurface* surface, bool color, int dimension,
                                             TextureID texture, GLuint renderbuffer, GLenum internalFormat,
                                             uint32_t flags, const SurfaceDescriptionGLES& description);
/// The GL format index of a display format; 3 (RGBA8) for anything not listed.
uint32_t FormatOfInternalFormatGLES(const EnumTablesGLES& tables, GLenum internalFormat);
uint32_t SurfaceFormatGLES(const ApiLayerGLES& api, const GLESRenderSurface& surface);
ChannelLayoutGLES ChannelLayoutOfGLES(const ApiLayerGLES& api, uint32_t format);

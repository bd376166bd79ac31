#pragma once
// Resolving multisampled surfaces, copying a rectangle of the bound render target into a
// texture, and reading pixels back into a CPU image, on one context's framebuffer cache.
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Graphics/Image/Image.h"

class BlitProgramGLES;

class SurfaceOpsGLES
{
public:
    SurfaceOpsGLES(ApiLayerGLES& api, FramebufferCacheGLES& cache, BlitProgramGLES& blit)
        : m_Api(api), m_Cache(cache), m_Blit(blit)
    {
    }

    bool NeedsResolve(const GLESRenderSurface* source, const GLESRenderSurface* other) const;
    void Resolve(GLESRenderSurface* destination, GLESRenderSurface* source);
    /// A resolved single-sample copy bound for reading, or null when the source needs none.
    GLESRenderSurface* ResolveForRead(GLESRenderSurface* source, const GLESRenderSurface* other);
    void EndResolve(GLuint previousDraw, GLESRenderSurface* temporary);
    void ResolveDepth(GLESRenderSurface* destination);
    /// A rectangle of the bound setup's first colour surface into level 0 of the destination at (0, 0).
    void CopyToTexture(GLESRenderSurface* destination, int x, int y, int width, int height);
    /// False, reading nothing, for an image format outside the read-back list.
    bool Readback(const ImageView& image, int x, int y, int width, int height, int destinationX, int destinationY);

private:
    /// RGBA reads of the rectangle packed into RGB rows of the given stride.
    void ReadRGBAIntoRGB(int x, int y, int width, int height, uint8_t* rgb, int rowBytes);

    ApiLayerGLES& m_Api;
    FramebufferCacheGLES& m_Cache;
    BlitProgramGLES& m_Blit;
};

#pragma once
// The engine side of the shell's rendering surfaces: the shell's GL objects (or Metal
// textures) wrapped as the device's render surfaces, its framebuffers registered with the
// OpenGL ES device's framebuffer cache, the main display's buffers made the back buffer at
// each frame start, the copy of a lower-resolution frame into the screen buffer, and the
// player's small hooks for displays. Main thread only.
//
// The OpenGL ES device publishes its per-context caches with PublishContextCacheGLES when it
// starts (null when it goes): the framebuffer cache of the current context is where the
// shell's framebuffers are registered and the back buffer is set.
#include <cstdint>

struct RenderSurfaceBase;
class ContextCacheGLES;
class FramebufferCacheGLES;

/// One shell buffer: width, height, depth (1), samples (1, or the MSAA count of the render
/// target) and the back-buffer flag (1 from the shell).
struct SurfaceBufferDesc
{
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t samples;
    int32_t backBuffer;
};

/// A display's rendering size as the camera code reads it.
struct DisplayRenderRecord
{
    int32_t renderingWidth;
    int32_t renderingHeight;
};

void PublishContextCacheGLES(ContextCacheGLES* contexts);
ContextCacheGLES* GetPublishedContextCacheGLES();
/// The current context's framebuffer cache; null without a published GLES device.
FramebufferCacheGLES* GetCurrentFramebufferCacheGLES();

/// That display's record after asking the shell for its rendering size (which makes the
/// display's view and surface when missing); null for an index above 7 or beyond the
/// connected screens.
DisplayRenderRecord* GetDisplayRenderRecord(int displayIndex);
/// The record's size for the camera code (the player's display-size service); false when
/// there is no record.
bool GetDisplayRenderRecordSize(int displayIndex, int& width, int& height);

extern "C" {
// ---- surfaces (the shell's surface code) ----
/// Wraps a GL texture (given a texture ID) or renderbuffer; a null surface is allocated by the
/// real device. Null, without a GLES device.
RenderSurfaceBase* OrvexCreateExternalSurfaceGLES(RenderSurfaceBase* surface, bool isColor, uint32_t texture,
                                                  uint32_t renderbuffer, uint32_t glFormat,
                                                  const SurfaceBufferDesc* desc);
/// Wraps a Metal texture (mtl::Texture): the surface's texture ID (or a new one) registered
/// for it with the Metal device, samples clamped to 1..4, the texture retained. A nil texture
/// gives no texture ID and no storage. A null surface is allocated by the Metal device; without
/// one the surface is answered unchanged.
RenderSurfaceBase* OrvexInitSurfaceMTL(RenderSurfaceBase* surface, bool isColor, void* texture,
                                       const SurfaceBufferDesc* desc);
/// OrvexInitSurfaceMTL, then the retained resolve (colour) or stencil (depth) texture in place
/// of the one before.
RenderSurfaceBase* OrvexCreateColorSurfaceMTL(RenderSurfaceBase* surface, void* texture, void* resolveTexture,
                                              const SurfaceBufferDesc* desc);
RenderSurfaceBase* OrvexCreateDepthSurfaceMTL(RenderSurfaceBase* surface, void* depthTexture, void* stencilTexture,
                                              const SurfaceBufferDesc* desc);
/// A surface with no storage (flags 64); null for an API other than 2, 3 and 4.
RenderSurfaceBase* OrvexCreateDummySurface(RenderSurfaceBase* surface, bool isColor, const SurfaceBufferDesc* desc);
void OrvexDestroyRenderSurface(RenderSurfaceBase* surface);
void OrvexRegisterFramebufferGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer);
/// index 0 draw, 1 read, through the device's cached GL state.
void OrvexBindGLFramebuffer(int index, uint32_t framebuffer);
/// False under "no-extensions"; a whole entry of the list at ES 2, an exact entry at ES 3.
bool OrvexHasGLESExtension(const char* name);

// ---- frame steps ----
void OrvexStartFrameRendering(RenderSurfaceBase* color, RenderSurfaceBase* depth);
void OrvexRecreateGLESSurfaceDone(RenderSurfaceBase* color, RenderSurfaceBase* depth);
/// Only on Metal: ends the encoding and commits the frame's command buffer, whose completion
/// records the finished frame number.
void OrvexCommitFrameMTL();
void OrvexSetRenderTargetForPresentMTL(RenderSurfaceBase* color, RenderSurfaceBase* depth);
/// Copies source into the screen buffer through the screen manager's blit texture.
void OrvexBlitToBackbuffer(RenderSurfaceBase* source, RenderSurfaceBase* systemColor, RenderSurfaceBase* systemDepth);
/// Every camera rendering into either surface renders to the back buffer again.
void OrvexDisableRenderBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth);
void OrvexFinishRendering();

// ---- player hooks ----
int OrvexPlatformEngineInit();
/// Only the main display (index 0) is rendered by the player.
bool OrvexShouldRenderDisplay(int display);

// ---- screenshots (the shell asks while preparing a present) ----
bool OrvexIsScreenshotPending();
void OrvexCaptureScreenshot();
}

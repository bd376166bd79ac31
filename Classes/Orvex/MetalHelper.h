#pragma once
// The Metal display surface: the view's Metal layer, an optional off-screen target at another
// rendering size (or in a CoreVideo pixel buffer), an optional MSAA colour texture and the
// depth and stencil textures, wrapped as the engine's render surfaces. Each frame takes the
// layer's next drawable and wraps its texture; the present copies into it when needed and
// shows it in the engine's command buffer. Main thread only.
#include "Classes/Orvex/DisplayManager.h"

namespace mtl
{
class CommandQueue;
class Device;
class Drawable;
class MetalLayer;
class Texture;
} // namespace mtl

/// Every object reference is a strong one.
struct OrvexDisplaySurfaceMTL : OrvexDisplaySurfaceBase
{
    mtl::MetalLayer* layer;
    mtl::Device* device;
    mtl::CommandQueue* commandQueue;
    mtl::Drawable* drawable;
    mtl::Texture* systemColorTexture;
    mtl::Texture* targetColorRT;
    mtl::Texture* targetAAColorRT;
    mtl::Texture* depthTexture;
    mtl::Texture* stencilTexture;
    uint32_t colorFormat;
};

/// Instead of InitRenderingGLES on Metal: multisampling is always there.
void InitSurfaceSupportMTL();
/// The view's layer, the device, and a command queue of the surface's own.
void InitSurfaceMTL(OrvexDisplaySurfaceMTL* surface, mtl::MetalLayer* layer, mtl::Device* device);
/// Drops every reference the surface holds (the engine buffers too).
void DestroySurfaceMTL(OrvexDisplaySurfaceMTL* surface);

// ---- surface routines, in the order a rebuild runs them ----
void SetupSystemSurfaceMTL(OrvexDisplaySurfaceMTL* surface);
void ReleaseSystemSurfaceMTL(OrvexDisplaySurfaceMTL* surface);
void SetupTargetSurfaceMTL(OrvexDisplaySurfaceMTL* surface);
void ReleaseTargetSurfaceMTL(OrvexDisplaySurfaceMTL* surface);
/// Depth and stencil textures always exist on Metal, whatever noDepthStencil says.
void SetupDepthBufferMTL(OrvexDisplaySurfaceMTL* surface);
void ReleaseDepthBufferMTL(OrvexDisplaySurfaceMTL* surface);
void WrapEngineBuffersMTL(OrvexDisplaySurfaceMTL* surface);
void ReleaseEngineBuffersMTL(OrvexDisplaySurfaceMTL* surface);

// ---- frames ----
/// Takes the layer's next drawable and wraps its texture; without one the display is skipped.
void BeginDisplayFrameMTL(OrvexDisplaySurfaceMTL* surface);
/// Drops the drawable and its texture.
void EndDisplayFrameMTL(OrvexDisplaySurfaceMTL* surface);
/// Screenshot, the copy into the drawable when the engine renders off-screen, then the render
/// delegate's frame-resolved call.
void PreparePresentMTL(OrvexDisplaySurfaceMTL* surface);
/// Presents the held drawable in the engine's current command buffer.
void PresentSurfaceMTL(OrvexDisplaySurfaceMTL* surface);

#pragma once
// The OpenGL ES display surface: the renderbuffer whose storage the view's layer gives, an
// optional off-screen target at another rendering size, an optional MSAA colour buffer and a
// depth/stencil renderbuffer, wrapped as the engine's render surfaces. Before a present the
// MSAA buffer is resolved, a pending screenshot taken, a lower-resolution frame copied to the
// screen buffer and the contents that need not be kept are discarded. Also the context
// routines the display code and the engine use, and the three OpenGL ES 2 support flags.
// GL calls go through the engine's GL table (the device's API layer); without an OpenGL ES
// device nothing here touches GL. Main thread only.
#include <cstdint>

#include "Classes/Orvex/DisplayManager.h"

class GLContext;
class GLLayer;

/// Colour storage is always RGBA8; depth is packed with stencil when the context has it.
constexpr uint32_t kGLES_RGBA8_OES = 0x8058;
constexpr uint32_t kGLES_DEPTH24_STENCIL8_OES = 0x88F0;
constexpr uint32_t kGLES_DEPTH_COMPONENT24_OES = 0x81A6;

struct OrvexDisplaySurfaceGLES : OrvexDisplaySurfaceBase
{
    GLLayer* layer;     ///< the view's layer
    GLContext* context; ///< the surface's context, owned by the surface, in the main context's share group
    uint32_t systemFramebuffer;
    uint32_t systemColorRenderbuffer;
    uint32_t targetFramebuffer;
    uint32_t targetColorTexture;
    uint32_t msaaFramebuffer;
    uint32_t msaaColorRenderbuffer;
    RenderSurfaceBase* resolvedColorBuffer;
    uint32_t depthRenderbuffer;
    uint32_t colorFormat;
    uint32_t depthFormat;
};

/// Set once the graphics device is up (InitRenderingGLES, or the Metal start-up for MSAA).
struct OrvexSurfaceSupportFlags
{
    uint8_t discardSupported = 0;
    uint8_t msaaSupported = 0;
    uint8_t packedDepthStencilSupported = 0;
};
OrvexSurfaceSupportFlags& GetSurfaceSupportFlags();
/// MSAA needs the multisample support and, on OpenGL ES 2, the extension form of the storage
/// call (which the discard support gates): without either the sample count is stored as 0.
bool IsMSAAUsableGLES(int api);

// ---- contexts ----
/// A new context with the given one's API and share group; with null, the API and a group of
/// its own. The caller owns it; null when the driver refuses.
GLContext* CreateSharedEAGLContext(GLContext* context, int api);
extern "C" {
void OrvexMakeCurrentEAGLContext(void* context);
void* OrvexGetCurrentEAGLContext();
}

/// Makes the given context current for its life when it differs from the current one, and
/// the previous one current again at the end. A Metal surface gives a scope that changes nothing.
class EAGLContextScope
{
public:
    explicit EAGLContextScope(GLContext* context);
    explicit EAGLContextScope(const OrvexDisplaySurfaceBase* surface);
    ~EAGLContextScope();
    EAGLContextScope(const EAGLContextScope&) = delete;
    EAGLContextScope& operator=(const EAGLContextScope&) = delete;

private:
    void Enter(GLContext* context);
    GLContext* m_Previous = nullptr;
    GLContext* m_Context = nullptr;
    bool m_Changed = false;
};

/// The bound renderbuffer takes its storage from the layer; with null layer it is detached.
void AllocateDrawableStorageGLES(GLContext* context, GLLayer* layer);
void DetachDrawableStorageGLES(GLContext* context);

/// Prints "OpenGLES error 0x%04X in %s:%i\n" when glGetError reports one; nothing else.
void CheckGLESError(const char* file, int line);

// ---- start-up ----
/// The API must be OpenGL ES 2 or 3 (else the process stops); ES 2 probes the discard,
/// multisample and packed depth-stencil extensions, ES 3 has all three.
void InitRenderingGLES();

// ---- surface routines, in the order a rebuild runs them ----
/// A surface larger than the device's render buffers cannot be drawn: the process says so,
/// naming the size and the limit, and ends with exit code 1.
void CheckSurfaceSizeGLES(const OrvexDisplaySurfaceGLES* surface);
void SetupSystemSurfaceGLES(OrvexDisplaySurfaceGLES* surface);
void ReleaseSystemSurfaceGLES(OrvexDisplaySurfaceGLES* surface);
void SetupTargetSurfaceGLES(OrvexDisplaySurfaceGLES* surface);
void ReleaseTargetSurfaceGLES(OrvexDisplaySurfaceGLES* surface);
void SetupDepthBufferGLES(OrvexDisplaySurfaceGLES* surface);
void ReleaseDepthBufferGLES(OrvexDisplaySurfaceGLES* surface);
void WrapEngineBuffersGLES(OrvexDisplaySurfaceGLES* surface);
void ReleaseEngineBuffersGLES(OrvexDisplaySurfaceGLES* surface);
void BeginDisplayFrameGLES(OrvexDisplaySurfaceGLES* surface);
void EndDisplayFrameGLES(OrvexDisplaySurfaceGLES* surface);

// ---- present ----
/// Resolve, screenshot, the render delegate's frame-resolved call, the copy to the screen
/// buffer and the discards, in that order.
void PreparePresentGLES(OrvexDisplaySurfaceGLES* surface);
/// Presents the system colour renderbuffer through the surface's context.
void PresentSurfaceGLES(OrvexDisplaySurfaceGLES* surface);

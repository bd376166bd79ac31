#pragma once
// What GL tests share: the one OpenGL ES 3 context of a test executable (made on first use,
// kept to the end of the process), and a display surface as the shell's display surfaces
// build theirs: a framebuffer whose colour renderbuffer has its storage from a layer, with
// a DEPTH24_STENCIL8 renderbuffer beside it. The engine never draws into framebuffer 0.
#include <cstdint>

#include "Platform/GL/GLContext.h"

/// The executable's context, current on the calling thread; null when no GL is available.
GLContext* AcquireSharedGLTestContext();

class GLTestDisplaySurface
{
public:
    /// Builds the framebuffer in the current context; it stays bound.
    GLTestDisplaySurface(int width, int height);
    ~GLTestDisplaySurface();
    GLTestDisplaySurface(const GLTestDisplaySurface&) = delete;
    GLTestDisplaySurface& operator=(const GLTestDisplaySurface&) = delete;

    bool IsComplete() const;
    void Bind() const;
    /// Presents the colour renderbuffer through the current context into the layer.
    bool Present() const;

    GLLayer& Layer() { return m_Layer; }
    uint32_t Framebuffer() const { return m_Framebuffer; }

private:
    GLLayer m_Layer;
    uint32_t m_Framebuffer = 0, m_Color = 0, m_DepthStencil = 0;
};

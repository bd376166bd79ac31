/*
 * Gives the GL tests a shared context and a small framebuffer whose colour comes from a layer. A
 * test first acquires the context, then builds a surface, binds it, draws and presents; the
 * surface works on whichever context is current, so that order matters.
 */
#include "Platform/GL/Tests/Support/GLTestContext.h"

#include <GLES3/gl3.h>

GLContext* AcquireSharedGLTestContext()
{
    // Created on the first call and kept for later ones, a null result included. Only SetCurrent
    // runs every time, as a test may have switched away.
    static GLContext* s_Context = GLContext::Create(kGLContextAPIGLES3);
    if (s_Context && !GLContext::SetCurrent(s_Context))
        return nullptr;
    return s_Context;
}

GLTestDisplaySurface::GLTestDisplaySurface(int width, int height) : m_Layer(width, height)
{
    GLContext* context = GLContext::GetCurrent();
    glGenFramebuffers(1, &m_Framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glGenRenderbuffers(1, &m_Color);
    glBindRenderbuffer(GL_RENDERBUFFER, m_Color);
    if (context)
        context->RenderbufferStorage(m_Layer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Color);
    glGenRenderbuffers(1, &m_DepthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, m_DepthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_DepthStencil);
    // Leaves the colour buffer bound instead of the depth one, for calls that act on the bound
    // renderbuffer.
    glBindRenderbuffer(GL_RENDERBUFFER, m_Color);
}

GLTestDisplaySurface::~GLTestDisplaySurface()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &m_DepthStencil);
    glDeleteRenderbuffers(1, &m_Color);
    glDeleteFramebuffers(1, &m_Framebuffer);
}

bool GLTestDisplaySurface::IsComplete() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void GLTestDisplaySurface::Bind() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glViewport(0, 0, m_Layer.GetWidth(), m_Layer.GetHeight());
}

bool GLTestDisplaySurface::Present() const
{
    GLContext* context = GLContext::GetCurrent();
    if (!context)
        return false;
    // PresentRenderbuffer finds the layer by the bound name, so the colour buffer is bound again
    // in case the test bound another.
    glBindRenderbuffer(GL_RENDERBUFFER, m_Color);
    return context->PresentRenderbuffer();
}

/*
 * Opens one EGL display for the process, makes OpenGL ES contexts on it and copies finished pixels
 * from a renderbuffer into a layer. RenderbufferStorage sizes the bound renderbuffer from a layer
 * and records the pair; after drawing, PresentRenderbuffer finds the pair by the bound name and
 * reads the pixels back. The display is shared by the process, while the current context is
 * tracked per thread. Context and layer refer to each other through m_Storages and
 * m_StorageContext, and both destructors take those links down.
 */
#include "Platform/GL/GLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"

struct GLShareGroup
{
    // Raised by Create and lowered by the context's destructor, which frees the group at zero. It
    // is a plain int, so contexts of one group need outside ordering when threads create or
    // destroy them.
    int contexts = 0;
};

namespace
{
EGLDisplay g_Display = EGL_NO_DISPLAY;
// This thread's mirror of EGL's current context. It holds only while switches go through
// SetCurrent, whose early return trusts it.
thread_local GLContext* t_Current = nullptr;

bool OpenDisplay()
{
    // Software rendering unless the caller chose otherwise: the same pixels on every machine.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // Without a display this yields the client extensions, or null when EGL cannot answer, which
    // the check below treats as missing.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!clientExtensions || !std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless") || !getPlatformDisplay)
    {
        ErrorString("GL: EGL has no surfaceless platform");
        return false;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
    {
        ErrorString("GL: the surfaceless EGL display does not initialise");
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API))
    {
        ErrorString("GL: EGL does not offer OpenGL ES");
        // The display is already initialised here, so it is shut down again and g_Display stays
        // unset.
        eglTerminate(display);
        return false;
    }
    g_Display = display;
    return true;
}
} // namespace

bool GLInitializeDisplay()
{
    static std::once_flag s_Once;
    static bool s_Opened = false;
    // Concurrent first callers wait here for one result. A failure is kept too: later calls return
    // false without trying again.
    std::call_once(s_Once, [] { s_Opened = OpenDisplay(); });
    return s_Opened;
}

void* GLGetExtensionProcAddress(const char* name)
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

GLContext* GLContext::Create(int api, GLContext* shareWith)
{
    if ((api != kGLContextAPIGLES2 && api != kGLContextAPIGLES3) || !GLInitializeDisplay())
        return nullptr;
    // The API number doubles as the major version: 3 asks for 3.0.
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, api, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    EGLContext share = shareWith ? static_cast<EGLContext>(shareWith->m_Context) : EGL_NO_CONTEXT;
    EGLContext context = eglCreateContext(g_Display, EGL_NO_CONFIG_KHR, share, attributes);
    if (context == EGL_NO_CONTEXT)
    {
        ErrorString(FormatString("GL: no OpenGL ES %d context (EGL error 0x%x)", api, unsigned(eglGetError())).c_str());
        return nullptr;
    }
    GLContext* result = new GLContext();
    result->m_Context = context;
    result->m_API = api;
    // The group is joined or made only after EGL has succeeded, so a refused context changes no
    // count.
    result->m_ShareGroup = shareWith ? shareWith->m_ShareGroup : new GLShareGroup();
    ++result->m_ShareGroup->contexts;
    return result;
}

GLContext::~GLContext()
{
    for (const LayerStorage& storage : m_Storages)
        if (storage.layer->m_StorageContext == this)
            storage.layer->m_StorageContext = nullptr;
    // The scratch framebuffer belongs to this context: delete it there, then give the
    // calling thread back the context it had.
    GLContext* previous = t_Current;
    // A framebuffer can be deleted only with its context current. The name is zero until the first
    // present, and then no switch is needed.
    if (m_ReadFramebuffer && SetCurrent(this))
        glDeleteFramebuffers(1, &m_ReadFramebuffer);
    // When this context was the current one, none is left current, so t_Current does not keep
    // pointing at a deleted object.
    SetCurrent(previous != this ? previous : nullptr);
    eglDestroyContext(g_Display, static_cast<EGLContext>(m_Context));
    if (--m_ShareGroup->contexts == 0)
        delete m_ShareGroup;
}

bool GLContext::SetCurrent(GLContext* context)
{
    if (context == t_Current)
        return true;
    if (!context)
    {
        if (g_Display != EGL_NO_DISPLAY)
            eglMakeCurrent(g_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        t_Current = nullptr;
        return true;
    }
    // A failed switch leaves t_Current as it was, because the thread keeps its former context.
    if (!eglMakeCurrent(g_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context->m_Context)))
        return false; // current on another thread
    t_Current = context;
    return true;
}

GLContext* GLContext::GetCurrent()
{
    return t_Current;
}

bool GLContext::RenderbufferStorage(GLLayer& layer)
{
    GLint renderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    if (renderbuffer == 0 || layer.m_Width <= 0 || layer.m_Height <= 0)
        return false;
    // The size is taken now; a later SetDrawableSize has no effect on the storage until this is
    // called again.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, layer.m_Width, layer.m_Height);
    // A layer moving here from another context loses its entry there, so that context no longer
    // presents into it.
    if (layer.m_StorageContext && layer.m_StorageContext != this)
    {
        auto& others = layer.m_StorageContext->m_Storages;
        others.erase(std::remove_if(others.begin(), others.end(), [&](const LayerStorage& s) { return s.layer == &layer; }),
                     others.end());
    }
    layer.m_StorageContext = this;
    for (LayerStorage& storage : m_Storages)
    {
        // A match on either half is overwritten in place: with (4, layer) listed, binding 5 for
        // the same layer gives (5, layer), not a second entry.
        if (storage.renderbuffer == uint32_t(renderbuffer) || storage.layer == &layer)
        {
            storage = LayerStorage{uint32_t(renderbuffer), &layer};
            return true;
        }
    }
    m_Storages.push_back(LayerStorage{uint32_t(renderbuffer), &layer});
    return true;
}

bool GLContext::RenderbufferStorage(GLLayer* layer)
{
    if (layer)
        return RenderbufferStorage(*layer);
    GLint renderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    if (renderbuffer == 0)
        return false;
    auto it = std::find_if(m_Storages.begin(), m_Storages.end(),
                           [&](const LayerStorage& s) { return s.renderbuffer == uint32_t(renderbuffer); });
    if (it != m_Storages.end())
    {
        // The back link is cleared only if it still names this context, and before the erase,
        // which invalidates the iterator.
        if (it->layer->m_StorageContext == this)
            it->layer->m_StorageContext = nullptr;
        m_Storages.erase(it);
    }
    // A renderbuffer without a drawable has no storage.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 0, 0);
    return true;
}

bool GLContext::PresentRenderbuffer()
{
    GLint renderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    auto it = std::find_if(m_Storages.begin(), m_Storages.end(),
                           [&](const LayerStorage& s) { return s.renderbuffer == uint32_t(renderbuffer); });
    if (renderbuffer == 0 || it == m_Storages.end())
        return false;
    GLLayer& layer = *it->layer;
    GLint width = 0, height = 0;
    // The size comes from the renderbuffer, not the layer, whose drawable size may have changed
    // since the storage was given.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);

    // Read through a framebuffer of our own, leaving the caller's bindings as they were.
    GLint previousRead = 0, packAlignment = 4;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    if (!m_ReadFramebuffer)
        glGenFramebuffers(1, &m_ReadFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_ReadFramebuffer);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, GLuint(renderbuffer));
    layer.m_Frame.resize(size_t(width) * size_t(height) * 4);
    // Rows must be tightly packed to fit the buffer. At alignment 8, a 7-pixel row of 28 bytes
    // would step by 32 and three rows would overrun the 84 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, layer.m_Frame.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
    layer.m_FrameWidth = width;
    layer.m_FrameHeight = height;
    ++layer.m_PresentCount;
    // The handler runs last, when the bindings are restored and the frame, its size and the count
    // agree.
    if (layer.m_PresentHandler)
        layer.m_PresentHandler(layer);
    return true;
}

GLLayer::~GLLayer()
{
    if (!m_StorageContext)
        return;
    auto& storages = m_StorageContext->m_Storages;
    storages.erase(std::remove_if(storages.begin(), storages.end(), [&](const auto& s) { return s.layer == this; }),
                   storages.end());
}

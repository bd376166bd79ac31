#include "Classes/Orvex/GlesHelper.h"

#include <cstdio>
#include <cstdlib>

#include "Classes/OrvexAppController.h"
#include "Classes/Orvex/CVTextureCache.h"
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Platform/GL/GLContext.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/Platform/iOS/RenderSurfaceEntryPoints.h"

#define GLES_CHK(call)                        \
    do                                        \
    {                                         \
        call;                                 \
        CheckGLESError(__FILE__, __LINE__);   \
    } while (0)

namespace
{
OrvexSurfaceSupportFlags g_Flags;

/// The engine's GL table; null while no OpenGL ES device has published its layer.
GLESEntryPoints* GL()
{
    ApiLayerGLES* api = GetApiLayerGLES();
    return api ? &api->gl : nullptr;
}

/// The context's API decides the core or extension form of a call; a surface without a
/// context goes by the API it was made for.
int ContextAPI(const OrvexDisplaySurfaceGLES* surface)
{
    return surface->context ? surface->context->GetAPI() : surface->api;
}

[[noreturn]] void StopWithAssertion(const char* text)
{
    std::fprintf(stderr, "Assertion failed: %s\n", text);
    std::fflush(stderr);
    std::abort();
}

/// The core call above API 2; at API 2 the APPLE form (loaded into the same slot), which
/// the discard support gates.
void MultisampleStorage(GLESEntryPoints& gl, const OrvexDisplaySurfaceGLES* surface, uint32_t format)
{
    if ((ContextAPI(surface) > 2 || g_Flags.discardSupported) && gl.glRenderbufferStorageMultisample)
        GLES_CHK(gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, surface->sampleCount, format,
                                                      GLsizei(surface->renderWidth), GLsizei(surface->renderHeight)));
}

/// glInvalidateFramebuffer above API 2; the slot holds glDiscardFramebufferEXT at API 2.
void Discard(GLESEntryPoints& gl, GLenum target, int count, const GLenum* attachments)
{
    if (gl.glInvalidateFramebuffer)
        GLES_CHK(gl.glInvalidateFramebuffer(target, count, attachments));
}

SurfaceBufferDesc TargetDescription(const OrvexDisplaySurfaceGLES* s)
{
    return {int32_t(s->renderWidth), int32_t(s->renderHeight), 1, s->sampleCount, 1};
}

SurfaceBufferDesc SystemDescription(const OrvexDisplaySurfaceGLES* s)
{
    return {int32_t(s->systemWidth), int32_t(s->systemHeight), 1, 1, 1};
}

/// Deletes the object when it exists and clears the name, so a release may run twice.
void DeleteRenderbuffer(GLESEntryPoints& gl, uint32_t& name)
{
    if (name)
        GLES_CHK(gl.glDeleteRenderbuffers(1, &name));
    name = 0;
}

void DeleteFramebuffer(GLESEntryPoints& gl, uint32_t& name)
{
    if (name)
        GLES_CHK(gl.glDeleteFramebuffers(1, &name));
    name = 0;
}

void DestroyEngineSurface(RenderSurfaceBase*& surface)
{
    OrvexDestroyRenderSurface(surface);
    surface = nullptr;
}
} // namespace

OrvexSurfaceSupportFlags& GetSurfaceSupportFlags()
{
    return g_Flags;
}

bool IsMSAAUsableGLES(int api)
{
    return g_Flags.msaaSupported && (api > 2 || g_Flags.discardSupported);
}

// ---- contexts ----

GLContext* CreateSharedEAGLContext(GLContext* context, int api)
{
    return context ? GLContext::Create(context->GetAPI(), context) : GLContext::Create(api);
}

extern "C" {
void OrvexMakeCurrentEAGLContext(void* context)
{
    GLContext::SetCurrent(static_cast<GLContext*>(context));
}

void* OrvexGetCurrentEAGLContext()
{
    return GLContext::GetCurrent();
}
}

EAGLContextScope::EAGLContextScope(GLContext* context)
{
    Enter(context);
}

EAGLContextScope::EAGLContextScope(const OrvexDisplaySurfaceBase* surface)
{
    if (surface && surface->api != apiMetal)
        Enter(static_cast<const OrvexDisplaySurfaceGLES*>(surface)->context);
}

void EAGLContextScope::Enter(GLContext* context)
{
    m_Previous = GLContext::GetCurrent();
    m_Context = context;
    if (m_Previous != m_Context)
        m_Changed = GLContext::SetCurrent(m_Context);
}

EAGLContextScope::~EAGLContextScope()
{
    if (m_Changed)
        GLContext::SetCurrent(m_Previous);
}

void AllocateDrawableStorageGLES(GLContext* context, GLLayer* layer)
{
    if (context)
        context->RenderbufferStorage(layer);
}

void DetachDrawableStorageGLES(GLContext* context)
{
    AllocateDrawableStorageGLES(context, nullptr);
}

void CheckGLESError(const char* file, int line)
{
    GLESEntryPoints* gl = GL();
    if (!gl || !gl->glGetError)
        return;
    const GLenum error = gl->glGetError();
    if (error != GL_NO_ERROR)
    {
        std::printf("OpenGLES error 0x%04X in %s:%i\n", unsigned(error), file, line);
        std::fflush(stdout);
    }
}

// ---- start-up ----

void InitRenderingGLES()
{
    const int api = OrvexSelectedRenderingAPI();
    if (api != apiOpenGLES2 && api != apiOpenGLES3)
        StopWithAssertion("api == apiOpenGLES2 || api == apiOpenGLES3");
    if (api == apiOpenGLES2)
    {
        g_Flags.discardSupported = OrvexHasGLESExtension("GL_EXT_discard_framebuffer");
        g_Flags.msaaSupported = OrvexHasGLESExtension("GL_APPLE_framebuffer_multisample");
        g_Flags.packedDepthStencilSupported = OrvexHasGLESExtension("GL_OES_packed_depth_stencil");
    }
    else
    {
        g_Flags.discardSupported = g_Flags.msaaSupported = g_Flags.packedDepthStencilSupported = 1;
    }
}

// ---- surface routines ----

void CheckSurfaceSizeGLES(const OrvexDisplaySurfaceGLES* surface)
{
    EAGLContextScope scope(surface);
    GLESEntryPoints* gl = GL();
    if (!gl || !gl->glGetIntegerv)
        return;
    GLint limit = 0;
    gl->glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &limit);
    if (limit <= 0)
        return;
    const uint32_t sizes[2][2] = {{surface->systemWidth, surface->systemHeight},
                                  {surface->renderWidth, surface->renderHeight}};
    for (const auto& size : sizes)
        if (size[0] > uint32_t(limit) || size[1] > uint32_t(limit))
        {
            std::fprintf(stderr,
                         "OrvexPlayer: the screen's surface of %u x %u pixels is larger than the graphics device "
                         "can draw: its render buffers are at most %d x %d pixels\n",
                         unsigned(size[0]), unsigned(size[1]), int(limit), int(limit));
            std::fflush(stderr);
            std::exit(1);
        }
}

void SetupSystemSurfaceGLES(OrvexDisplaySurfaceGLES* surface)
{
    EAGLContextScope scope(surface);
    ReleaseSystemSurfaceGLES(surface);
    if (surface->layer)
    {
        surface->layer->SetOpaque(true);
        surface->layer->SetDrawableProperties(GLDrawableProperties{false, kGLDrawableColorRGBA8});
    }
    surface->colorFormat = kGLES_RGBA8_OES;
    GLESEntryPoints* gl = GL();
    if (!gl)
        return;
    GLES_CHK(gl->glGenRenderbuffers(1, &surface->systemColorRenderbuffer));
    GLES_CHK(gl->glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer));
    AllocateDrawableStorageGLES(surface->context, surface->layer);
    GLES_CHK(gl->glGenFramebuffers(1, &surface->systemFramebuffer));
    OrvexBindGLFramebuffer(0, surface->systemFramebuffer);
    GLES_CHK(gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                           surface->systemColorRenderbuffer));
    // A new drawable shows opaque black until something draws into it.
    if (surface->layer)
        GetApiLayerGLES()->Clear(GL_COLOR_BUFFER_BIT, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
}

void ReleaseSystemSurfaceGLES(OrvexDisplaySurfaceGLES* surface)
{
    EAGLContextScope scope(surface);
    GLESEntryPoints* gl = GL();
    if (!gl)
        return;
    GLES_CHK(gl->glBindRenderbuffer(GL_RENDERBUFFER, 0));
    OrvexBindGLFramebuffer(0, 0);
    if (surface->systemColorRenderbuffer)
    {
        GLES_CHK(gl->glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer));
        DetachDrawableStorageGLES(surface->context);
        GLES_CHK(gl->glBindRenderbuffer(GL_RENDERBUFFER, 0));
        DeleteRenderbuffer(*gl, surface->systemColorRenderbuffer);
    }
    // Without a target or MSAA framebuffer the depth buffer hangs on the system framebuffer.
    if (!surface->targetFramebuffer && !surface->msaaFramebuffer)
        DeleteRenderbuffer(*gl, surface->depthRenderbuffer);
    DeleteFramebuffer(*gl, surface->systemFramebuffer);
}

void SetupTargetSurfaceGLES(OrvexDisplaySurfaceGLES* surface)
{
    EAGLContextScope scope(surface);
    ReleaseTargetSurfaceGLES(surface);
    GLESEntryPoints* gl = GL();
    if (!gl)
        return;
    const GLsizei width = GLsizei(surface->renderWidth), height = GLsizei(surface->renderHeight);
    if (surface->renderWidth != surface->systemWidth || surface->renderHeight != surface->systemHeight ||
        surface->useVideoTextureCache)
    {
        if (surface->useVideoTextureCache)
            surface->videoTextureCache = CreateVideoTextureCache();
        if (surface->videoTextureCache)
            surface->videoCacheTexture = CreateCacheTextureWithPixelBuffer(
                surface->videoTextureCache, int(width), int(height), &surface->videoPixelBuffer);
        if (surface->videoCacheTexture)
            surface->targetColorTexture = GetGLTextureFromCVTextureCache(surface->videoCacheTexture);
        else
        {
            // A cache that made no texture stands for nothing: the target is an ordinary texture.
            ReleaseVideoTextureCacheObjects(surface);
            GLES_CHK(gl->glGenTextures(1, &surface->targetColorTexture));
        }
        GLint saved = 0;
        GLES_CHK(gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved));
        GLES_CHK(gl->glBindTexture(GL_TEXTURE_2D, surface->targetColorTexture));
        GLES_CHK(gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
        GLES_CHK(gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR));
        GLES_CHK(gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE));
        GLES_CHK(gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE));
        if (!surface->videoCacheTexture)
            GLES_CHK(gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr));
        GLES_CHK(gl->glGenFramebuffers(1, &surface->targetFramebuffer));
        OrvexBindGLFramebuffer(0, surface->targetFramebuffer);
        GLES_CHK(gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                            surface->targetColorTexture, 0));
        GLES_CHK(gl->glBindTexture(GL_TEXTURE_2D, GLuint(saved)));
    }
    if (g_Flags.msaaSupported && surface->sampleCount > 1)
    {
        GLES_CHK(gl->glGenRenderbuffers(1, &surface->msaaColorRenderbuffer));
        GLES_CHK(gl->glBindRenderbuffer(GL_RENDERBUFFER, surface->msaaColorRenderbuffer));
        GLES_CHK(gl->glGenFramebuffers(1, &surface->msaaFramebuffer));
        OrvexBindGLFramebuffer(0, surface->msaaFramebuffer);
        MultisampleStorage(*gl, surface, surface->colorFormat);
        GLES_CHK(gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                               surface->msaaColorRenderbuffer));
    }
}

void ReleaseTargetSurfaceGLES(OrvexDisplaySurfaceGLES* surface)
{
    EAGLContextScope scope(surface);
    GLESEntryPoints* gl = GL();
    if (!gl)
        return;
    // The cache owns its texture's name.
    if (surface->targetColorTexture && !surface->videoCacheTexture)
        GLES_CHK(gl->glDeleteTextures(1, &surface->targetColorTexture));
    surface->targetColorTexture = 0;
    OrvexBindGLFramebuffer(0, 0);
    OrvexBindGLFramebuffer(1, 0);
    ReleaseVideoTextureCacheObjects(surface);
    DeleteFramebuffer(*gl, surface->targetFramebuffer);
    DeleteRenderbuffer(*gl, surface->msaaColorRenderbuffer);
    DeleteFramebuffer(*gl, surface->msaaFramebuffer);
}

void SetupDepthBufferGLES(OrvexDisplaySurfaceGLES* surface)
{
    EAGLContextScope scope(surface);
    ReleaseDepthBufferGLES(surface);
    GLESEntryPoints* gl = GL();
    if (!gl || surface->noDepthStencil)
        return;
    surface->depthFormat =
        g_Flags.packedDepthStencilSupported ? kGLES_DEPTH24_STENCIL8_OES : kGLES_DEPTH_COMPONENT24_OES;
    GLES_CHK(gl->glGenRenderbuffers(1, &surface->depthRenderbuffer));
    GLES_CHK(gl->glBindRenderbuffer(GL_RENDERBUFFER, surface->depthRenderbuffer));
    if (!g_Flags.msaaSupported || surface->sampleCount <= 1)
        GLES_CHK(gl->glRenderbufferStorage(GL_RENDERBUFFER, surface->depthFormat, GLsizei(surface->renderWidth),
                                           GLsizei(surface->renderHeight)));
    else
        MultisampleStorage(*gl, surface, surface->depthFormat);
    OrvexBindGLFramebuffer(0, surface->msaaFramebuffer     ? surface->msaaFramebuffer
                              : surface->targetFramebuffer ? surface->targetFramebuffer
                                                           : surface->systemFramebuffer);
    GLES_CHK(gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                           surface->depthRenderbuffer));
    if (g_Flags.packedDepthStencilSupported)
        GLES_CHK(gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                               surface->depthRenderbuffer));
}

void ReleaseDepthBufferGLES(OrvexDisplaySurfaceGLES* surface)
{
    EAGLContextScope scope(surface);
    if (GLESEntryPoints* gl = GL())
        DeleteRenderbuffer(*gl, surface->depthRenderbuffer);
}

void WrapEngineBuffersGLES(OrvexDisplaySurfaceGLES* surface)
{
    const SurfaceBufferDesc target = TargetDescription(surface);
    const SurfaceBufferDesc system = SystemDescription(surface);
    uint32_t texture = 0, renderbuffer = 0, framebuffer = 0;
    if (surface->msaaFramebuffer)
    {
        renderbuffer = surface->msaaColorRenderbuffer;
        framebuffer = surface->msaaFramebuffer;
    }
    else if (surface->targetFramebuffer)
    {
        texture = surface->targetColorTexture;
        framebuffer = surface->targetFramebuffer;
    }
    else
    {
        renderbuffer = surface->systemColorRenderbuffer;
        framebuffer = surface->systemFramebuffer;
    }
    surface->engineColorBuffer = OrvexCreateExternalSurfaceGLES(surface->engineColorBuffer, true, texture,
                                                                renderbuffer, surface->colorFormat, &target);
    surface->engineDepthBuffer =
        surface->depthRenderbuffer
            ? OrvexCreateExternalSurfaceGLES(surface->engineDepthBuffer, false, 0, surface->depthRenderbuffer,
                                             surface->depthFormat, &target)
            : OrvexCreateDummySurface(surface->engineDepthBuffer, false, &target);
    OrvexRegisterFramebufferGLES(surface->engineColorBuffer, surface->engineDepthBuffer, framebuffer);
    if (surface->msaaFramebuffer || surface->targetFramebuffer)
    {
        surface->systemColorBuffer = OrvexCreateExternalSurfaceGLES(
            surface->systemColorBuffer, true, 0, surface->systemColorRenderbuffer, surface->colorFormat, &system);
        surface->systemDepthBuffer = OrvexCreateDummySurface(surface->systemDepthBuffer, false, &system);
        OrvexRegisterFramebufferGLES(surface->systemColorBuffer, surface->systemDepthBuffer,
                                     surface->systemFramebuffer);
    }
    else
    {
        // Records of an earlier layout are freed rather than dropped.
        DestroyEngineSurface(surface->systemColorBuffer);
        DestroyEngineSurface(surface->systemDepthBuffer);
    }
    if (surface->msaaFramebuffer && surface->targetFramebuffer)
        surface->resolvedColorBuffer = OrvexCreateExternalSurfaceGLES(
            surface->resolvedColorBuffer, true, surface->targetColorTexture, 0, surface->colorFormat, &target);
    else
        DestroyEngineSurface(surface->resolvedColorBuffer);
}

void ReleaseEngineBuffersGLES(OrvexDisplaySurfaceGLES* surface)
{
    DestroyEngineSurface(surface->engineColorBuffer);
    DestroyEngineSurface(surface->systemColorBuffer);
    DestroyEngineSurface(surface->engineDepthBuffer);
    DestroyEngineSurface(surface->systemDepthBuffer);
    DestroyEngineSurface(surface->resolvedColorBuffer);
}

void BeginDisplayFrameGLES(OrvexDisplaySurfaceGLES*)
{
}

void EndDisplayFrameGLES(OrvexDisplaySurfaceGLES*)
{
}

// ---- present ----

void PreparePresentGLES(OrvexDisplaySurfaceGLES* surface)
{
    GLESEntryPoints* gl = GL();
    if (!gl)
        return;
    const bool above2 = ContextAPI(surface) > 2;
    {
        EAGLContextScope scope(surface);
        if (g_Flags.msaaSupported && surface->sampleCount > 1)
        {
            OrvexBindGLFramebuffer(1, surface->msaaFramebuffer);
            OrvexBindGLFramebuffer(0, surface->targetFramebuffer ? surface->targetFramebuffer
                                                                 : surface->systemFramebuffer);
            const GLenum depthStencil[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
            if (above2 || g_Flags.discardSupported)
                Discard(*gl, GL_READ_FRAMEBUFFER, 2, depthStencil);
            const GLint w = GLint(surface->renderWidth), h = GLint(surface->renderHeight);
            if (above2)
                GLES_CHK(gl->glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST));
            else if (gl->glResolveMultisampleFramebufferAPPLE)
                GLES_CHK(gl->glResolveMultisampleFramebufferAPPLE());
        }
        if (surface->screenshotAllowed && OrvexIsScreenshotPending())
        {
            OrvexBindGLFramebuffer(1, surface->targetFramebuffer ? surface->targetFramebuffer
                                                                 : surface->systemFramebuffer);
            OrvexCaptureScreenshot();
        }
    }
    if (OrvexAppController* app = OrvexAppController::Get())
        if (RenderPluginDelegate* delegate = app->GetRenderDelegate(); delegate && delegate->RespondsToFrameResolved())
            delegate->OnFrameResolved();
    if (surface->targetColorTexture)
    {
        // The copy runs in the main display's context; a surface without a main display stays in its own.
        GLContext* main = static_cast<GLContext*>(OrvexGetMainDisplayContextGLES());
        EAGLContextScope scope(main ? main : surface->context);
        if (!surface->systemColorBuffer || !surface->systemDepthBuffer)
            StopWithAssertion("surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
        OrvexBlitToBackbuffer(surface->resolvedColorBuffer ? surface->resolvedColorBuffer : surface->engineColorBuffer,
                              surface->systemColorBuffer, surface->systemDepthBuffer);
    }
    if (g_Flags.discardSupported)
    {
        EAGLContextScope scope(surface);
        const GLenum all[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        if (surface->msaaFramebuffer)
        {
            // A screenshot rebinds the read framebuffer: make sure it is the MSAA one that goes,
            // not the frame about to be presented (nothing is sent when it is still bound).
            OrvexBindGLFramebuffer(1, surface->msaaFramebuffer);
            Discard(*gl, GL_READ_FRAMEBUFFER, 3, all);
        }
        if (surface->targetFramebuffer)
        {
            OrvexBindGLFramebuffer(0, surface->targetFramebuffer);
            Discard(*gl, GL_FRAMEBUFFER, 3, all);
        }
        OrvexBindGLFramebuffer(0, surface->systemFramebuffer);
        Discard(*gl, GL_FRAMEBUFFER, 2, all + 1);
    }
}

void PresentSurfaceGLES(OrvexDisplaySurfaceGLES* surface)
{
    GLESEntryPoints* gl = GL();
    if (!gl || !surface->context || !surface->systemColorRenderbuffer)
        return;
    GLES_CHK(gl->glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer));
    surface->context->PresentRenderbuffer();
}

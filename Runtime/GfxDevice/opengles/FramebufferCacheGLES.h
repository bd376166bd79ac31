#pragma once
// GL framebuffer objects for the engine's render surfaces: one framebuffer per distinct
// combination of attachments, created on first use and kept until a surface goes away,
// and the three render-target setups (back buffer, active, bound) with the surfaces' load
// and store actions applied when a setup starts and ends. One cache per GL context.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"

class ContextCacheGLES;

struct GLESRenderSurface : RenderSurfaceBase
{
    GLuint renderbuffer;        ///< 0 when the surface is a texture
    uint32_t format;            ///< GL format index
    GLuint stencilRenderbuffer; ///< 0 when none
};

enum GLESSurfaceFlags : uint32_t
{
    kGLESSurfaceMipMaps = 0x2,
    kGLESSurfaceSRGB = 0x4,
    kGLESSurfaceShadow = 0x8,
    kGLESSurfaceDummy = 0x40,
    kGLESSurfaceGenerateMips = 0x80,
};

struct FramebufferSetupGLES
{
    GLESRenderSurface* color[8] = {};
    GLESRenderSurface* depth = nullptr;
    uint32_t colorCount = 0;
    uint32_t mipLevel = 0;
    int32_t face = -1;
    uint32_t flags = 0;
    uint8_t colorLoadAction = 0;
    uint8_t depthLoadAction = 0;
};

struct FramebufferKeyGLES
{
    struct Attachment
    {
        uint32_t texture = 0;
        GLuint renderbuffer = 0;
    };
    uint32_t colorCount = 0;
    Attachment color[8];
    bool hasDepth = false;
    uint32_t depthTexture = 0;
    GLuint depthRenderbuffer = 0;
    GLuint stencilRenderbuffer = 0;
    uint32_t mipLevel = 0;
    int32_t face = -1;

    explicit FramebufferKeyGLES(const FramebufferSetupGLES& setup);
    bool operator<(const FramebufferKeyGLES& other) const;
    bool Uses(TextureID texture, GLuint renderbuffer) const;
};

/// A rectangle as x, y, width, height.
struct RectGLES
{
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const RectGLES& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

enum GLESSetupIndex
{
    kGLESBackBufferSetup = 0,
    kGLESActiveSetup = 1,
    kGLESBoundSetup = 2,
};

class FramebufferCacheGLES
{
public:
    explicit FramebufferCacheGLES(ApiLayerGLES& api);
    FramebufferCacheGLES(const FramebufferCacheGLES&) = delete;
    FramebufferCacheGLES& operator=(const FramebufferCacheGLES&) = delete;

    /// With -1 the back buffer gets a framebuffer of its own; returns colour and depth surfaces.
    void InitBackBuffer(int64_t defaultFramebuffer, GLESRenderSurface** color, GLESRenderSurface** depth);
    /// The shell's display surfaces become the back buffer drawn through the framebuffer.
    void SetBackBufferSurfaces(const GLESRenderSurface& color, const GLESRenderSurface& depth, GLuint framebuffer);
    void RegisterFramebuffer(const FramebufferSetupGLES& setup, GLuint framebuffer);
    GLuint GetFramebuffer(const FramebufferSetupGLES& setup);
    GLuint FramebufferForSurface(GLESRenderSurface* surface);
    GLuint FramebufferForDepth(GLESRenderSurface* surface);

    void ActivateSetup(const FramebufferSetupGLES& setup);
    void ActivateSetupIndex(int index, bool forceDontCare);
    void BindSetup(int index);
    void SetViewport(const RectGLES& rect);
    void SetScissor(const RectGLES& rect);
    void ResetForFrame();
    void ApplyLoadActions();
    /// Mask bits kGfxClearColor, kGfxClearDepth, kGfxClearStencil.
    void Clear(uint32_t mask, const ColorRGBAf& color, float depth, int stencil);
    void GenerateMipsAfterRender();
    void DiscardContents(GLESRenderSurface* surface);
    /// Colour marks for attachments 0 to 7; nothing without framebuffer invalidation.
    void InvalidateAttachments(const bool colorMarks[8], bool depthMark);
    /// The bound setup's store actions are applied and reset.
    void ApplyStoreActions();

    /// Deletes this context's framebuffers of the surface (queuing them for the other
    /// contexts when given), falls back to the back buffer when the surface is in use, and
    /// deletes the surface's texture and renderbuffers.
    void DestroySurface(GLESRenderSurface* surface, ContextCacheGLES* contexts);
    /// Runs when this context becomes current again.
    void ProcessDeferredDeletions();
    void QueueDeletion(TextureID texture, GLuint renderbuffer, GLuint stencilRenderbuffer);
    /// After a context loss: the framebuffers died with the context and are dropped without
    /// being deleted; the back buffer keeps the shell's framebuffer until the shell hands a new one.
    void ForgetObjects();

    /// readBuffer 0 leaves the read buffer as it is; mask is a GL blit mask. A scaled blit
    /// from a multisampled source without scaled resolve goes through the intermediate.
    void Blit(GLuint source, GLenum readBuffer, GLuint destination, GLuint intermediate, const RectGLES& from,
              const RectGLES& to, GLbitfield mask);
    void BlitWhole(GLuint source, GLenum readBuffer, GLuint destination, int width, int height, GLbitfield mask);

    const FramebufferSetupGLES& Setup(int index) const { return m_Setups[index]; }
    GLuint DefaultFramebuffer() const { return m_DefaultFramebuffer; }
    GLuint ActiveFramebuffer() const { return m_ActiveFramebuffer; }
    size_t FramebufferCount() const { return m_Framebuffers.size(); }
    bool LoadActionsApplied() const { return m_LoadActionsApplied; }
    GLESRenderSurface* BackBufferColor() { return &m_BackBufferColor; }
    GLESRenderSurface* BackBufferDepth() { return &m_BackBufferDepth; }

private:
    GLuint CreateFramebuffer(const FramebufferSetupGLES& setup);
    /// Detaches and deletes every framebuffer whose key the predicate picks; true when the bound one went.
    template <typename Pick>
    bool DeleteFramebuffers(Pick pick);
    void SendViewportAndScissor();
    void BuildBackBufferSetup();

    ApiLayerGLES& m_Api;
    std::map<FramebufferKeyGLES, GLuint> m_Framebuffers;
    FramebufferSetupGLES m_Setups[3];
    GLESRenderSurface m_BackBufferColor = {};
    GLESRenderSurface m_BackBufferDepth = {};
    GLuint m_DefaultFramebuffer = 0;
    GLuint m_BoundFramebuffer = 0;
    GLuint m_ActiveFramebuffer = 0;
    RectGLES m_Viewport, m_Scissor, m_GLViewport, m_GLScissor;
    bool m_LoadActionsApplied = false;
    std::vector<TextureID> m_DeferredTextures;
    std::vector<GLuint> m_DeferredRenderbuffers;
};

GLuint CreateRenderbufferGLES(ApiLayerGLES& api, int samples, uint32_t format, int width, int height);
void DeleteRenderbufferGLES(ApiLayerGLES& api, GLuint& renderbuffer);

/// The surface's GL texture name, 0 when it has none.
GLuint SurfaceTextureNameGLES(const GLESRenderSurface& surface);

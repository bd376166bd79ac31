/*
 * Keeps the GL framebuffers that match the engine's render targets and decides when they are
 * bound, cleared, invalidated and deleted. A setup is reduced to a key of object names, and the
 * map from keys to framebuffers creates an entry on first use. Activating a setup only records it,
 * apart from pending invalidations and building a missing framebuffer; ApplyLoadActions later
 * binds it, sends viewport and scissor, and runs the load actions. The back buffer, active and
 * bound setups hold pointers to surfaces, so DestroySurface must replace them before the surface
 * goes away. Deletions that concern other contexts are queued in those contexts' caches.
 */
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIDMap.h"
#include "Runtime/GfxDevice/opengles/ContextCacheGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"

namespace
{
// From the multisample-scaled-blit extension, which the headers may lack.
constexpr GLenum kGLScaledResolveFastest = 0x90BA;

// A null surface is not a dummy, so callers that dereference the surface afterwards must test for
// null themselves.
bool IsDummy(const GLESRenderSurface* surface)
{
    return surface && (surface->flags & kGLESSurfaceDummy) != 0;
}

// Remembers what CreateFramebuffer attached, with the label kind needed to ask GL for that
// object's label.
struct AttachedObject
{
    int labelKind;
    GLuint name;
};

// A debugger names the framebuffer after its render texture: the label every attachment
// shares, and none when they disagree.
void LabelLikeAttachments(ApiLayerGLES& api, GLuint framebuffer, const AttachedObject* attached, int count)
{
    constexpr GLsizei kLabelSize = 129; // at most 128 characters
    char shared[kLabelSize] = {};
    for (int i = 0; i < count; ++i)
    {
        char label[kLabelSize] = {};
        GLsizei length = 0;
        api.GetObjectLabel(attached[i].labelKind, attached[i].name, kLabelSize, &length, label);
        if (i == 0)
            std::memcpy(shared, label, sizeof(label));
        else if (std::strcmp(shared, label) != 0)
            return;
    }
    // The first character is also zero when nothing was attached or the attachments carry no
    // label; the framebuffer then stays unnamed.
    if (shared[0] != '\0')
        api.SetObjectLabel(kGLESLabelFramebuffer, framebuffer, GLsizei(std::strlen(shared)), shared);
}

// False for null as well as for a zero width or height; ActivateSetup uses this to replace such a
// surface with the back buffer's.
bool HasSize(const GLESRenderSurface* surface)
{
    return surface && surface->width != 0 && surface->height != 0;
}
} // namespace

// Returns 0 both for a surface without a texture ID and for an ID with no record.
// CreateFramebuffer takes 0 to mean that the surface is backed by a renderbuffer.
GLuint SurfaceTextureNameGLES(const GLESRenderSurface& surface)
{
    if (!surface.textureID.IsValid())
        return 0;
    const TextureRecordGLES* record = static_cast<const TextureRecordGLES*>(GetTextureIDMap().Find(surface.textureID));
    return record ? record->name : 0;
}

// ---- keys ----

FramebufferKeyGLES::FramebufferKeyGLES(const FramebufferSetupGLES& setup)
{
    colorCount = setup.colorCount;
    // A lone dummy colour counts as no colour, so a depth-only setup gets the same key with or
    // without it. Among several colours a dummy keeps its slot.
    if (colorCount == 1 && IsDummy(setup.color[0]))
        colorCount = 0;
    for (uint32_t i = 0; i < colorCount && i < 8; ++i)
    {
        if (const GLESRenderSurface* surface = setup.color[i])
        {
            // The key stores object names, not surface pointers, so it stays comparable after a
            // surface is gone, and two surfaces over the same objects share a framebuffer.
            color[i].texture = uint32_t(surface->textureID.m_ID);
            color[i].renderbuffer = surface->renderbuffer;
        }
    }
    hasDepth = setup.depth && !IsDummy(setup.depth);
    if (hasDepth)
    {
        depthTexture = uint32_t(setup.depth->textureID.m_ID);
        depthRenderbuffer = setup.depth->renderbuffer;
        stencilRenderbuffer = setup.depth->stencilRenderbuffer;
    }
    mipLevel = setup.mipLevel;
    face = setup.face;
}

// Orders keys for the map. The colour slots are compared only once the counts are equal, and the
// depth fields only when both keys have depth, so fields that are not in use cannot split equal
// setups. A new field that changes what CreateFramebuffer attaches must be compared here too, or
// different setups would share one framebuffer.
bool FramebufferKeyGLES::operator<(const FramebufferKeyGLES& o) const
{
    if (colorCount != o.colorCount)
        return colorCount < o.colorCount;
    for (uint32_t i = 0; i < colorCount && i < 8; ++i)
    {
        if (color[i].texture != o.color[i].texture)
            return color[i].texture < o.color[i].texture;
        if (color[i].renderbuffer != o.color[i].renderbuffer)
            return color[i].renderbuffer < o.color[i].renderbuffer;
    }
    if (hasDepth != o.hasDepth)
        return hasDepth < o.hasDepth;
    if (hasDepth)
    {
        if (depthRenderbuffer != o.depthRenderbuffer)
            return depthRenderbuffer < o.depthRenderbuffer;
        if (depthTexture != o.depthTexture)
            return depthTexture < o.depthTexture;
        if (stencilRenderbuffer != o.stencilRenderbuffer)
            return stencilRenderbuffer < o.stencilRenderbuffer;
    }
    if (mipLevel != o.mipLevel)
        return mipLevel < o.mipLevel;
    return face < o.face;
}

// An ID or name of 0 matches nothing. This lets a caller ask about a texture alone or a
// renderbuffer alone, and keeps empty slots from counting as a match.
bool FramebufferKeyGLES::Uses(TextureID texture, GLuint renderbuffer) const
{
    const uint32_t id = uint32_t(texture.m_ID);
    for (uint32_t i = 0; i < colorCount && i < 8; ++i)
    {
        if ((id != 0 && color[i].texture == id) || (renderbuffer != 0 && color[i].renderbuffer == renderbuffer))
            return true;
    }
    if (!hasDepth)
        return false;
    return (id != 0 && depthTexture == id) ||
           (renderbuffer != 0 && (depthRenderbuffer == renderbuffer || stencilRenderbuffer == renderbuffer));
}

// ---- the cache ----

FramebufferCacheGLES::FramebufferCacheGLES(ApiLayerGLES& api) : m_Api(api) {}

// Points the setup at the two member surfaces instead of copying them, so later changes to their
// contents show through. Such a change can alter the key, which is why SetBackBufferSurfaces
// registers the framebuffer again after calling this.
void FramebufferCacheGLES::BuildBackBufferSetup()
{
    FramebufferSetupGLES& setup = m_Setups[kGLESBackBufferSetup];
    setup = FramebufferSetupGLES();
    setup.color[0] = &m_BackBufferColor;
    setup.depth = &m_BackBufferDepth;
    setup.colorCount = 1;
}

// Starts with the active and bound setups both equal to the back buffer's. The pointers handed out
// refer to members of this cache and are valid only as long as it lives.
void FramebufferCacheGLES::InitBackBuffer(int64_t defaultFramebuffer, GLESRenderSurface** color,
                                          GLESRenderSurface** depth)
{
    m_BackBufferColor = GLESRenderSurface();
    m_BackBufferColor.samples = 1;
    m_BackBufferColor.dim = 2;
    m_BackBufferColor.colorSurface = 1;
    m_BackBufferColor.backBuffer = 1;
    // Depth takes over the colour description and differs only in the colorSurface flag, which
    // DiscardContents uses to choose the slots it searches.
    m_BackBufferDepth = m_BackBufferColor;
    m_BackBufferDepth.colorSurface = 0;
    BuildBackBufferSetup();
    GLuint framebuffer = GLuint(defaultFramebuffer);
    // -1 asks for a framebuffer name of the cache's own; other values, 0 included, are taken as an
    // existing name.
    if (defaultFramebuffer == -1)
        m_Api.gl.glGenFramebuffers(1, &framebuffer);
    // Registered by hand so that GetFramebuffer finds the back buffer and does not try to build
    // one from its surfaces.
    m_Framebuffers[FramebufferKeyGLES(m_Setups[kGLESBackBufferSetup])] = framebuffer;
    m_Setups[kGLESActiveSetup] = m_Setups[kGLESBackBufferSetup];
    m_Setups[kGLESBoundSetup] = m_Setups[kGLESBackBufferSetup];
    m_DefaultFramebuffer = m_ActiveFramebuffer = m_BoundFramebuffer = framebuffer;
    if (color)
        *color = &m_BackBufferColor;
    if (depth)
        *depth = &m_BackBufferDepth;
}

// Setups that point at the member surfaces see the new contents at once, but the active and bound
// framebuffer names are not touched here; they follow at the next lookup.
void FramebufferCacheGLES::SetBackBufferSurfaces(const GLESRenderSurface& color, const GLESRenderSurface& depth,
                                                 GLuint framebuffer)
{
    m_BackBufferColor = color;
    m_BackBufferDepth = depth;
    BuildBackBufferSetup();
    m_Framebuffers[FramebufferKeyGLES(m_Setups[kGLESBackBufferSetup])] = framebuffer;
    m_DefaultFramebuffer = framebuffer;
}

// Drops the names without deleting anything in GL, so it suits objects that no longer exist; live
// framebuffers would leak. The back buffer goes straight back into the map, since a lookup would
// otherwise create a new framebuffer for it.
void FramebufferCacheGLES::ForgetObjects()
{
    m_Framebuffers.clear();
    m_Framebuffers[FramebufferKeyGLES(m_Setups[kGLESBackBufferSetup])] = m_DefaultFramebuffer;
    m_DeferredTextures.clear();
    m_DeferredRenderbuffers.clear();
    m_ActiveFramebuffer = m_BoundFramebuffer = m_DefaultFramebuffer;
}

// Replaces the name held for an equal key without deleting the old one.
void FramebufferCacheGLES::RegisterFramebuffer(const FramebufferSetupGLES& setup, GLuint framebuffer)
{
    m_Framebuffers[FramebufferKeyGLES(setup)] = framebuffer;
}

GLuint FramebufferCacheGLES::GetFramebuffer(const FramebufferSetupGLES& setup)
{
    const FramebufferKeyGLES key(setup);
    auto found = m_Framebuffers.find(key);
    // The test is on the iterator, not on the name, because 0 is a valid entry: it is the window's
    // default framebuffer.
    if (found != m_Framebuffers.end())
        return found->second;
    const GLuint framebuffer = CreateFramebuffer(setup);
    m_Framebuffers[key] = framebuffer;
    return framebuffer;
}

GLuint FramebufferCacheGLES::FramebufferForSurface(GLESRenderSurface* surface)
{
    FramebufferSetupGLES setup;
    setup.color[0] = surface;
    setup.colorCount = 1;
    return GetFramebuffer(setup);
}

GLuint FramebufferCacheGLES::FramebufferForDepth(GLESRenderSurface* surface)
{
    FramebufferSetupGLES setup;
    setup.depth = surface;
    return GetFramebuffer(setup);
}

GLuint FramebufferCacheGLES::CreateFramebuffer(const FramebufferSetupGLES& setup)
{
    GLESEntryPoints& gl = m_Api.gl;
    const CapsGLES& caps = GetGraphicsCaps().gles;
    const EnumTablesGLES& tables = m_Api.GetEnumTables();
    GLuint framebuffer = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    // Building a framebuffer needs it bound, so the current binding is saved here and put back at
    // the end; a lookup in the middle of rendering must not redirect later draws.
    const GLuint previous = m_Api.GetBoundFramebuffer(kGLESDrawFramebuffer);
    m_Api.BindFramebuffer(kGLESDrawFramebuffer, framebuffer);

    const uint32_t colorCount = std::min<uint32_t>(setup.colorCount, 8);
    GLenum drawBuffers[8];
    // Room for eight colours and one depth surface.
    AttachedObject attached[9];
    int attachedCount = 0;
    for (uint32_t i = 0; i < colorCount; ++i)
    {
        const GLESRenderSurface* surface = setup.color[i];
        // An empty or dummy slot keeps its place as GL_NONE, because ES accepts only GL_NONE or
        // attachment i at position i. With slot 0 empty and slot 1 used the list is GL_NONE,
        // GL_COLOR_ATTACHMENT1.
        drawBuffers[i] = GL_NONE;
        if (!surface || IsDummy(surface))
            continue;
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + i;
        drawBuffers[i] = attachment;
        const GLuint texture = SurfaceTextureNameGLES(*surface);
        // With no texture, or format index 0, the surface is attached through its renderbuffer,
        // which has no mip levels or faces to choose.
        if (texture == 0 || surface->format == 0)
        {
            gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, surface->renderbuffer);
            attached[attachedCount++] = {kGLESLabelRenderbuffer, surface->renderbuffer};
            continue;
        }
        attached[attachedCount++] = {kGLESLabelTexture, texture};
        const GLint level = GLint(setup.mipLevel);
        if (surface->dim == kTexDimCUBE)
        {
            // The face constants are consecutive from positive X, so 3 selects negative Y.
            // Clamping keeps a face outside 0 to 5 from producing a different enumerant.
            const int face = std::clamp(setup.face, 0, 5);
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, texture, level);
        }
        else if (surface->samples > 1 && GetGraphicsCaps().hasMultiSampleAutoResolve && gl.glFramebufferTexture2DMultisample)
            gl.glFramebufferTexture2DMultisample(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture, level,
                                                 surface->samples);
        else
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture, level);
    }

    const GLESRenderSurface* depth = setup.depth;
    if (depth && !IsDummy(depth))
    {
        // The range check comes before the lookup because the format may be the marker 0xFFFFFFFF,
        // which is no valid index.
        const bool withStencil = GetGraphicsCaps().hasStencil && depth->format < kGLFormatCountGLES &&
                                 tables.formats[depth->format].IsDepthWithStencil();
        const GLuint texture = SurfaceTextureNameGLES(*depth);
        attached[attachedCount++] = texture != 0 ? AttachedObject{kGLESLabelTexture, texture}
                                                 : AttachedObject{kGLESLabelRenderbuffer, depth->renderbuffer};
        if (texture != 0)
        {
            // Depth textures are attached at level 0; setup.mipLevel applies to the colour
            // textures.
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
            if (withStencil && GetGraphicsCaps().hasDepthCubemaps)
            {
                // A separate stencil renderbuffer takes precedence; otherwise the packed depth
                // texture serves both attachment points.
                if (depth->stencilRenderbuffer != 0)
                    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                                 depth->stencilRenderbuffer);
                else
                    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
            }
            else
                gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        }
        else
        {
            gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
            // The stencil source is the separate renderbuffer if there is one, else the depth
            // renderbuffer itself when its format includes stencil, else 0, which leaves the
            // attachment point empty.
            const GLuint stencil = depth->stencilRenderbuffer != 0 ? depth->stencilRenderbuffer
                                   : withStencil                   ? depth->renderbuffer
                                                                   : 0;
            gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
        }
    }

    const FramebufferKeyGLES key(setup);
    // Tests the key's count, not the setup's: a lone dummy gives 0 there, and the call is skipped
    // for what is really a depth-only framebuffer.
    if (caps.hasDrawBuffers && key.colorCount > 0)
        gl.glDrawBuffers(GLsizei(colorCount), drawBuffers);
    if (caps.hasDebugLabel)
        LabelLikeAttachments(m_Api, framebuffer, attached, attachedCount);

    m_Api.BindFramebuffer(kGLESDrawFramebuffer, previous);
    return framebuffer;
}

// ---- setups ----

void FramebufferCacheGLES::InvalidateAttachments(const bool colorMarks[8], bool depthMark)
{
    if (!GetGraphicsCaps().gles.hasInvalidateFramebuffer || !m_Api.gl.glInvalidateFramebuffer)
        return;
    // The default framebuffer is invalidated by buffer names such as GL_COLOR, a framebuffer
    // object by attachment points; GL rejects the one form where it expects the other.
    const bool fbo = m_Api.GetBoundFramebuffer(kGLESDrawFramebuffer) != 0;
    // Eight colours plus depth and stencil, which are marked together.
    GLenum list[10];
    GLsizei count = 0;
    for (int j = 0; j < 8; ++j)
    {
        if (colorMarks[j])
            list[count++] = fbo ? GLenum(GL_COLOR_ATTACHMENT0 + j) : GLenum(GL_COLOR);
    }
    if (depthMark)
    {
        list[count++] = fbo ? GL_DEPTH_ATTACHMENT : GL_DEPTH;
        list[count++] = fbo ? GL_STENCIL_ATTACHMENT : GL_STENCIL;
    }
    // Acts on whatever is bound for drawing, so callers must have the intended framebuffer bound
    // at this point.
    if (count > 0)
        m_Api.gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, count, list);
}

// Carries out the discards that DiscardContents left as storeAction 1 on the bound surfaces. Each
// mark is reset as it is collected, so a discard takes effect once.
void FramebufferCacheGLES::ApplyStoreActions()
{
    FramebufferSetupGLES& bound = m_Setups[kGLESBoundSetup];
    bool colorMarks[8] = {};
    bool depthMark = false;
    for (uint32_t i = 0; i < bound.colorCount && i < 8; ++i)
    {
        if (bound.color[i] && bound.color[i]->storeAction == 1)
        {
            colorMarks[i] = true;
            bound.color[i]->storeAction = 0;
        }
    }
    if (bound.depth && bound.depth->storeAction == 1)
    {
        depthMark = true;
        bound.depth->storeAction = 0;
    }
    InvalidateAttachments(colorMarks, depthMark);
}

void FramebufferCacheGLES::ActivateSetup(const FramebufferSetupGLES& setup)
{
    // Must come first: the invalidation targets the framebuffer still bound in GL, and the lookup
    // below may build another one.
    ApplyStoreActions();
    FramebufferSetupGLES& active = m_Setups[kGLESActiveSetup];
    active = setup;
    // A missing or sizeless surface stands for the back buffer, with colour and depth replaced
    // independently.
    if (active.colorCount > 0 && !HasSize(active.color[0]))
        active.color[0] = &m_BackBufferColor;
    if (active.depth && !HasSize(active.depth))
        active.depth = &m_BackBufferDepth;
    m_LoadActionsApplied = false;
    // The first colour surface sets the size, or depth when there is no colour; with neither, the
    // rectangle is empty. Viewport and scissor are reset here, so a caller's own rectangles have
    // to be set after activation.
    const GLESRenderSurface* first = active.colorCount > 0 ? active.color[0] : active.depth;
    const RectGLES whole = {0, 0, first ? first->width : 0, first ? first->height : 0};
    m_Viewport = m_Scissor = whole;
    m_ActiveFramebuffer = GetFramebuffer(active);
}

void FramebufferCacheGLES::ActivateSetupIndex(int index, bool forceDontCare)
{
    // Works on a copy of the setup, but the surfaces behind its pointers are shared: the load
    // action 2 (don't care) written below is seen through other setups that use them.
    FramebufferSetupGLES setup = m_Setups[index];
    if (forceDontCare)
    {
        if (setup.colorCount > 0 && setup.color[0])
            setup.color[0]->loadAction = 2;
        if (setup.depth)
            setup.depth->loadAction = 2;
        setup.colorLoadAction = setup.depthLoadAction = 2;
    }
    ActivateSetup(setup);
}

// Compares the wanted rectangles with those last sent and calls GL only for a difference. Code
// that sets them in GL directly would make these records stale.
void FramebufferCacheGLES::SendViewportAndScissor()
{
    if (!(m_GLViewport == m_Viewport))
    {
        m_Api.gl.glViewport(m_Viewport.x, m_Viewport.y, m_Viewport.width, m_Viewport.height);
        m_GLViewport = m_Viewport;
    }
    if (!(m_GLScissor == m_Scissor))
    {
        m_Api.gl.glScissor(m_Scissor.x, m_Scissor.y, m_Scissor.width, m_Scissor.height);
        m_GLScissor = m_Scissor;
    }
}

void FramebufferCacheGLES::BindSetup(int index)
{
    // Passing kGLESBoundSetup rebinds the current setup, so there is nothing to copy.
    if (index != kGLESBoundSetup)
        m_Setups[kGLESBoundSetup] = m_Setups[index];
    // Looked up anew because the framebuffer may have been deleted since, in which case this
    // creates it again.
    m_BoundFramebuffer = GetFramebuffer(m_Setups[kGLESBoundSetup]);
    m_Api.BindFramebuffer(kGLESDrawFramebuffer, m_BoundFramebuffer);
    SendViewportAndScissor();
}

void FramebufferCacheGLES::SetViewport(const RectGLES& rect)
{
    // Before the load actions have run, GL may still have the previous framebuffer bound, so the
    // rectangle is only stored; BindSetup sends it later.
    m_Viewport = rect;
    if (m_LoadActionsApplied)
        SendViewportAndScissor();
}

void FramebufferCacheGLES::SetScissor(const RectGLES& rect)
{
    // Held back in the same way as the viewport.
    m_Scissor = rect;
    if (m_LoadActionsApplied)
        SendViewportAndScissor();
}

void FramebufferCacheGLES::ResetForFrame()
{
    m_LoadActionsApplied = false;
    // Forgets what was last sent, so the next send passes on rectangles that differ from a default
    // RectGLES even if GL already has them.
    m_GLViewport = m_GLScissor = RectGLES();
}

void FramebufferCacheGLES::ApplyLoadActions()
{
    // Runs once per activation; ActivateSetup and ResetForFrame make it due again.
    if (m_LoadActionsApplied)
        return;
    // The setup bound before this one decides what is cleared, as the engine has always done.
    const FramebufferSetupGLES previous = m_Setups[kGLESBoundSetup];
    // Overwrites the bound slot, which is why the previous setup was copied first. From here on
    // the new framebuffer is bound, and the invalidation and clear below act on it.
    BindSetup(kGLESActiveSetup);
    bool colorMarks[8] = {};
    for (uint32_t i = 0; i < previous.colorCount && i < 8; ++i)
        colorMarks[i] = previous.color[i] && previous.color[i]->loadAction == 2;
    const bool depthMark = previous.depth && previous.depth->loadAction == 2;
    const CapsGLES& caps = GetGraphicsCaps().gles;
    if (caps.hasDiscardOnLoad)
        InvalidateAttachments(colorMarks, depthMark);
    if (caps.hasClearOnLoad)
    {
        // Only slot 0 decides the colour clear: a mark on slot 1 alone adds no colour bit. Depth
        // and stencil go together. The surfaces keep their loadAction here; other methods reset
        // it.
        GLbitfield mask = 0;
        if (colorMarks[0])
            mask |= GL_COLOR_BUFFER_BIT;
        if (depthMark)
            mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
        if (mask != 0)
            m_Api.Clear(mask, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    }
    m_LoadActionsApplied = true;
}

// Binds the active setup through ApplyLoadActions, then clears those of the requested buffers that
// really exist.
void FramebufferCacheGLES::Clear(uint32_t mask, const ColorRGBAf& color, float depth, int stencil)
{
    const FramebufferSetupGLES& active = m_Setups[kGLESActiveSetup];
    // Whole means that the viewport covers the first colour surface exactly: for a 512x512
    // surface, 0, 0, 512, 512. Depth-only setups do not qualify.
    const bool whole = GetGraphicsCaps().gles.hasClearOnLoad && active.colorCount > 0 && active.color[0] &&
                       m_Viewport.x == 0 && m_Viewport.y == 0 && m_Viewport.width == active.color[0]->width &&
                       m_Viewport.height == active.color[0]->height;
    if (whole)
    {
        // ApplyLoadActions takes its marks from the setup bound so far, so the pending actions are
        // dropped there first; otherwise the target would be cleared once for them and again by
        // this call.
        FramebufferSetupGLES& bound = m_Setups[kGLESBoundSetup];
        if (bound.colorCount > 0 && bound.color[0])
            bound.color[0]->loadAction = 0;
        if (bound.depth)
            bound.depth->loadAction = 0;
    }
    ApplyLoadActions();
    // Fetched again because the bound slot now holds the active setup.
    FramebufferSetupGLES& bound = m_Setups[kGLESBoundSetup];
    const GLESRenderSurface* depthSurface = bound.depth && !IsDummy(bound.depth) ? bound.depth : nullptr;
    GLbitfield glMask = 0;
    if ((mask & kGfxClearColor) && bound.colorCount > 0 && bound.color[0] && !IsDummy(bound.color[0]))
        glMask |= GL_COLOR_BUFFER_BIT;
    if ((mask & kGfxClearDepth) && depthSurface)
        glMask |= GL_DEPTH_BUFFER_BIT;
    // The back buffer qualifies by its flag, since InitBackBuffer gives it no format; other
    // surfaces need a format record with both depth and stencil.
    if ((mask & kGfxClearStencil) && depthSurface &&
        (depthSurface->backBuffer ||
         (depthSurface->format < kGLFormatCountGLES &&
          m_Api.GetEnumTables().formats[depthSurface->format].IsDepthWithStencil())))
        glMask |= GL_STENCIL_BUFFER_BIT;
    if (glMask != 0)
        m_Api.Clear(glMask, color, depth, stencil);
    // A whole clear leaves defined contents: a don't-care still pending on these surfaces would
    // otherwise clear them again when the next setup over them (a second pass on the same
    // depth buffer) is applied.
    if (!whole)
        return;
    // A colour clear writes to the enabled draw buffers, not just the first, so the reset covers
    // the slots of the whole setup.
    if (glMask & GL_COLOR_BUFFER_BIT)
        for (uint32_t i = 0; i < bound.colorCount && i < 8; ++i)
            if (bound.color[i])
                bound.color[i]->loadAction = 0;
    // The pointer cannot be null here, because the depth bit is set only when a depth surface was
    // found.
    if (glMask & GL_DEPTH_BUFFER_BIT)
        bound.depth->loadAction = 0;
}

// Works on the bound setup, so it has to run before another setup takes that slot.
void FramebufferCacheGLES::GenerateMipsAfterRender()
{
    const FramebufferSetupGLES& bound = m_Setups[kGLESBoundSetup];
    for (uint32_t i = 0; i < bound.colorCount && i < 8; ++i)
    {
        GLESRenderSurface* surface = bound.color[i];
        if (!surface)
            continue;
        // The surface now holds rendered contents. Dropping the pending action keeps the next
        // ApplyLoadActions, which looks at this setup as the previous one, from marking it.
        surface->loadAction = 0;
        // Both flags are required: a surface that has mip levels but does not ask for generation
        // keeps its levels as they are.
        const uint32_t both = kGLESSurfaceMipMaps | kGLESSurfaceGenerateMips;
        if ((surface->flags & both) == both)
            GenerateMipmapsGLES(m_Api, SurfaceTextureNameGLES(*surface), surface->dim);
    }
}

// Marks the contents as no longer needed without calling GL. The load action is read by
// ApplyLoadActions and the store action by ApplyStoreActions.
void FramebufferCacheGLES::DiscardContents(GLESRenderSurface* surface)
{
    if (!surface)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    surface->loadAction = caps.clearDepthFlagA ? 2 : 0;
    const FramebufferSetupGLES& active = m_Setups[kGLESActiveSetup];
    bool inActive = false;
    if (surface->colorSurface)
    {
        for (uint32_t i = 0; i < active.colorCount && i < 8; ++i)
            inActive = inActive || active.color[i] == surface;
    }
    else
        inActive = active.depth == surface;
    // Outside the active setup, or without invalidation support, the store action becomes 0, which
    // also cancels an earlier mark.
    surface->storeAction = inActive && caps.gles.hasInvalidateFramebuffer ? 1 : 0;
}

// ---- renderbuffers ----

GLuint CreateRenderbufferGLES(ApiLayerGLES& api, int samples, uint32_t format, int width, int height)
{
    GLESEntryPoints& gl = api.gl;
    // An index outside the table, such as the marker 0xFFFFFFFF, is replaced by record 0 so that
    // the lookup stays in bounds.
    const GLenum internal = api.GetEnumTables().formats[format < kGLFormatCountGLES ? format : 0].internalFormat;
    GLuint renderbuffer = 0;
    gl.glGenRenderbuffers(1, &renderbuffer);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    if (samples > 1 && gl.glRenderbufferStorageMultisample)
        gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, width, height);
    else
        gl.glRenderbufferStorage(GL_RENDERBUFFER, internal, width, height);
    // Leaves no renderbuffer bound; an earlier binding is not restored.
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return renderbuffer;
}

// Takes the name by reference and sets it to 0, so a second call with the same variable does
// nothing.
void DeleteRenderbufferGLES(ApiLayerGLES& api, GLuint& renderbuffer)
{
    if (renderbuffer == 0)
        return;
    api.gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    api.gl.glDeleteRenderbuffers(1, &renderbuffer);
    renderbuffer = 0;
}

// ---- surface destruction ----

template <typename Pick>
bool FramebufferCacheGLES::DeleteFramebuffers(Pick pick)
{
    GLESEntryPoints& gl = m_Api.gl;
    // Detaching below needs each framebuffer bound in turn, so the binding on entry is remembered.
    const GLuint previous = m_Api.GetBoundFramebuffer(kGLESDrawFramebuffer);
    bool deletedPrevious = false;
    bool deletedAny = false;
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
    {
        // Name 0 is the window's framebuffer, which GL cannot delete, so its entry stays even when
        // the predicate picks it.
        if (!pick(it->first) || it->second == 0)
        {
            ++it;
            continue;
        }
        GLuint framebuffer = it->second;
        m_Api.BindFramebuffer(kGLESDrawFramebuffer, framebuffer);
        for (uint32_t i = 0; i < it->first.colorCount; ++i)
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
        if (it->first.hasDepth)
        {
            gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
            gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        deletedPrevious = deletedPrevious || framebuffer == previous;
        // The cached names must not refer to a deleted framebuffer, so they fall back to the
        // default one.
        if (framebuffer == m_BoundFramebuffer)
            m_BoundFramebuffer = m_DefaultFramebuffer;
        if (framebuffer == m_ActiveFramebuffer)
            m_ActiveFramebuffer = m_DefaultFramebuffer;
        m_Api.DeleteFramebuffer(framebuffer, m_DefaultFramebuffer);
        // Erasing returns the next entry; the old iterator and its key are not valid after this.
        it = m_Framebuffers.erase(it);
        deletedAny = true;
    }
    // The old binding is restored only if it still exists. When nothing was deleted, the loop did
    // not change the binding.
    if (deletedAny && !deletedPrevious)
        m_Api.BindFramebuffer(kGLESDrawFramebuffer, previous);
    return deletedPrevious;
}

// Only records names. Framebuffer objects are not shared between contexts, so this cache must
// delete its own later, in ProcessDeferredDeletions, with its context current.
void FramebufferCacheGLES::QueueDeletion(TextureID texture, GLuint renderbuffer, GLuint stencilRenderbuffer)
{
    if (texture.IsValid())
        m_DeferredTextures.push_back(texture);
    if (renderbuffer != 0)
        m_DeferredRenderbuffers.push_back(renderbuffer);
    if (stencilRenderbuffer != 0)
        m_DeferredRenderbuffers.push_back(stencilRenderbuffer);
}

namespace
{
// Compares surface pointers, not object names. A null surface would match empty slots, so
// DestroySurface rejects null beforehand.
bool SetupUses(const FramebufferSetupGLES& setup, const GLESRenderSurface* surface)
{
    for (uint32_t i = 0; i < setup.colorCount && i < 8; ++i)
    {
        if (setup.color[i] == surface)
            return true;
    }
    return setup.depth == surface;
}
} // namespace

// Releases the GL objects behind a surface but not the surface structure. The order matters: other
// caches are told while the names are still set, then the framebuffers go, then the setups stop
// pointing at the surface, and only then are texture and renderbuffers deleted.
void FramebufferCacheGLES::DestroySurface(GLESRenderSurface* surface, ContextCacheGLES* contexts)
{
    if (!surface)
        return;
    if (contexts)
    {
        contexts->ForEach([&](ContextDataGLES& data) {
            if (data.framebufferCache && data.framebufferCache != this)
                data.framebufferCache->QueueDeletion(surface->textureID, surface->renderbuffer,
                                                     surface->stencilRenderbuffer);
        });
    }
    const TextureID id = surface->textureID;
    const GLuint renderbuffer = surface->renderbuffer;
    const GLuint stencil = surface->stencilRenderbuffer;
    // Uses takes one renderbuffer name at a time, so a separate stencil buffer needs a second
    // query.
    DeleteFramebuffers([&](const FramebufferKeyGLES& key) {
        return key.Uses(id, renderbuffer) || (stencil != 0 && key.Uses(TextureID(), stencil));
    });

    // A surface that is active, bound or both needs a different response: both setups go to the
    // back buffer, only the active one does, or, if it is merely bound, the active setup is bound
    // in its place.
    const bool inActive = SetupUses(m_Setups[kGLESActiveSetup], surface);
    const bool inBound = SetupUses(m_Setups[kGLESBoundSetup], surface);
    if (inActive)
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        if (inBound)
        {
            // Assigned directly because ActivateSetup would first apply store actions to the bound
            // setup, which still contains the dying surface.
            m_Setups[kGLESActiveSetup] = m_Setups[kGLESBackBufferSetup];
            m_ActiveFramebuffer = GetFramebuffer(m_Setups[kGLESActiveSetup]);
            BindSetup(kGLESBackBufferSetup);
        }
        else
            ActivateSetup(m_Setups[kGLESBackBufferSetup]);
    }
    else if (inBound)
        BindSetup(kGLESActiveSetup);

    if (id.IsValid())
    {
        if (TextureRecordGLES* record = static_cast<TextureRecordGLES*>(GetTextureIDMap().Find(id)))
        {
            // The name is read from the record, so the record is forgotten only after the texture
            // is deleted.
            m_Api.DeleteTexture(record->name);
            ForgetTextureRecordGLES(id);
        }
    }
    DeleteRenderbufferGLES(m_Api, surface->renderbuffer);
    DeleteRenderbufferGLES(m_Api, surface->stencilRenderbuffer);
}

// Deletes this context's framebuffers that use objects queued by DestroySurface in another cache.
// Only framebuffers go here; the textures and renderbuffers themselves are deleted by the cache
// that destroyed the surface.
void FramebufferCacheGLES::ProcessDeferredDeletions()
{
    if (!m_DeferredTextures.empty())
    {
        DeleteFramebuffers([&](const FramebufferKeyGLES& key) {
            for (TextureID id : m_DeferredTextures)
            {
                if (key.Uses(id, 0))
                    return true;
            }
            return false;
        });
    }
    if (!m_DeferredRenderbuffers.empty())
    {
        // Uses checks the depth and the stencil renderbuffer alike, so the queue need not say
        // which of them a name was.
        DeleteFramebuffers([&](const FramebufferKeyGLES& key) {
            for (GLuint renderbuffer : m_DeferredRenderbuffers)
            {
                if (key.Uses(TextureID(), renderbuffer))
                    return true;
            }
            return false;
        });
    }
    m_DeferredTextures.clear();
    m_DeferredRenderbuffers.clear();
}

// ---- blits ----

void FramebufferCacheGLES::Blit(GLuint source, GLenum readBuffer, GLuint destination, GLuint intermediate,
                                const RectGLES& from, const RectGLES& to, GLbitfield mask)
{
    GLESEntryPoints& gl = m_Api.gl;
    const GLuint previousRead = m_Api.GetBoundFramebuffer(kGLESReadFramebuffer);
    const GLuint previousDraw = m_Api.GetBoundFramebuffer(kGLESDrawFramebuffer);
    const bool sameSize = from.width == to.width && from.height == to.height;
    GLint sourceSamples = 0;
    GLenum filter = GL_NEAREST;
    if (!sameSize)
    {
        // GL_SAMPLES describes the framebuffer bound for drawing, so the source is bound there for
        // the query. Equal sizes skip this and leave the count at 0, since they need neither
        // scaling nor a special filter.
        m_Api.BindFramebuffer(kGLESDrawFramebuffer, source);
        sourceSamples = m_Api.GetInteger(GL_SAMPLES);
        filter = sourceSamples == 0 ? GL_LINEAR : kGLScaledResolveFastest;
    }
    // The read buffer is state of the framebuffer bound for reading, so it has to be queried
    // before the source is bound there.
    const GLint previousReadBuffer = m_Api.GetInteger(GL_READ_BUFFER);
    m_Api.BindFramebuffer(kGLESReadFramebuffer, source);
    GLenum selected = GLenum(previousReadBuffer);
    if (readBuffer != 0)
    {
        // The default framebuffer has no colour attachments to read from, so GL_BACK replaces the
        // requested one. A readBuffer of 0 keeps the source's own selection.
        selected = source == 0 ? GLenum(GL_BACK) : readBuffer;
        gl.glReadBuffer(selected);
    }
    // One blit is enough unless a multisampled source must be scaled without the extension. GL
    // allows GL_LINEAR for colour only, so masks with depth or stencil need equal sizes.
    if (sameSize || sourceSamples == 0 || GetGraphicsCaps().gles.hasScaledMultisampleBlit)
    {
        m_Api.BindFramebuffer(kGLESDrawFramebuffer, destination);
        gl.glBlitFramebuffer(from.x, from.y, from.x + from.width, from.y + from.height, to.x, to.y, to.x + to.width,
                             to.y + to.height, mask, filter);
    }
    else
    {
        // Resolves first at the same size, as GL requires for multisampled sources, then scales
        // the result. For 1920x1080 to 960x540, the first blit is 1920x1080 on both sides. The
        // intermediate framebuffer must therefore cover the source rectangle.
        m_Api.BindFramebuffer(kGLESDrawFramebuffer, intermediate);
        gl.glBlitFramebuffer(from.x, from.y, from.x + from.width, from.y + from.height, from.x, from.y,
                             from.x + from.width, from.y + from.height, mask, GL_NEAREST);
        m_Api.BindFramebuffer(kGLESReadFramebuffer, intermediate);
        m_Api.BindFramebuffer(kGLESDrawFramebuffer, destination);
        gl.glBlitFramebuffer(from.x, from.y, from.x + from.width, from.y + from.height, to.x, to.y, to.x + to.width,
                             to.y + to.height, mask, GL_LINEAR);
    }
    m_Api.BindFramebuffer(kGLESReadFramebuffer, previousRead);
    // Runs after the earlier read framebuffer is bound again, so the selection returns to the
    // framebuffer it was read from.
    if (selected != GLenum(previousReadBuffer))
        gl.glReadBuffer(GLenum(previousReadBuffer));
    m_Api.BindFramebuffer(kGLESDrawFramebuffer, previousDraw);
}

void FramebufferCacheGLES::BlitWhole(GLuint source, GLenum readBuffer, GLuint destination, int width, int height,
                                     GLbitfield mask)
{
    // Without blit support the call does nothing and reports nothing, so the destination keeps its
    // contents.
    if (!GetGraphicsCaps().gles.hasFramebufferBlit)
        return;
    const RectGLES whole = {0, 0, width, height};
    // The rectangles are equal, so Blit takes its direct path and does not use the intermediate
    // framebuffer, passed here as 0.
    Blit(source, readBuffer, destination, 0, whole, whole, mask);
}

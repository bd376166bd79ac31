/*
 * Turns the shell's GL textures, renderbuffers and Metal textures into render surfaces the
 * engine's device can draw to, and carries a frame from them to the screen. The shell wraps its
 * buffers and registers its GL framebuffers; a frame start then makes a colour and depth pair the
 * back buffer, the blit copies a lower-resolution source into the system buffer, and on Metal the
 * commit submits the work. Wrapping and blitting branch on the real device's renderer, while frame
 * start, surface rebuild and commit branch on the selected API. The GL paths share the published
 * context cache, whose framebuffer cache follows the current context.
 */
#include "Runtime/Platform/iOS/RenderSurfaceEntryPoints.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/Host/HostScreen.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/ContextCacheGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/PresentGlueGLES.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Screenshot.h"

namespace
{
// Borrowed from the OpenGL ES device and not deleted here. The device has to publish null before
// its cache goes, or GetCurrentFramebufferCacheGLES would follow a dangling pointer.
ContextCacheGLES* g_Contexts = nullptr;
// One slot per display index, 0 to 7, zero until the shell reports a size. Callers get pointers
// into this array, so a later query for the same display changes what they see.
DisplayRenderRecord g_DisplayRecords[8];

constexpr int kAPIOpenGLES2 = 2, kAPIOpenGLES3 = 3, kAPIMetal = 4;

// Desktop core GL counts along with the two ES renderers, so a device of any of the three takes
// the GL paths.
bool IsGLESRenderer(const GfxDevice& device)
{
    const GfxDeviceRenderer r = device.GetRenderer();
    return r == kGfxRendererOpenGLES20 || r == kGfxRendererOpenGLES3x || r == kGfxRendererOpenGLCore;
}

/// The API layer when the real device is an OpenGL ES device with a published layer.
ApiLayerGLES* DeviceLayerGLES()
{
    const GfxDevice* device = GetRealGfxDeviceUnchecked();
    return device && IsGLESRenderer(*device) ? GetApiLayerGLES() : nullptr;
}

/// The device's cached bindings and framebuffer cache belong to the main context; a display
/// surface's own context (another screen's) has framebuffers of its own.
bool InDeviceContext()
{
    // With no main context known there is nothing to tell apart, so the current context is taken
    // as the device's.
    const void* main = GetMainGLESContext();
    return !main || GetCurrentGLESContext() == main;
}

// An unchecked downcast: valid only for a record the GL device allocated, which is why callers
// first make sure that DeviceLayerGLES answers non-null. Null stays null.
GLESRenderSurface* AsGLES(RenderSurfaceBase* surface)
{
    return static_cast<GLESRenderSurface*>(surface);
}

SurfaceDescriptionGLES DescriptionOf(const SurfaceBufferDesc& desc)
{
    SurfaceDescriptionGLES d;
    d.width = desc.width;
    d.height = desc.height;
    d.depth = desc.depth;
    d.samples = desc.samples;
    d.backBuffer = desc.backBuffer;
    return d;
}

// Describes one colour target at most. A null colour gives a count of 0, a depth-only setup, and
// the memset leaves the unused colour slots null.
GfxRenderTargetSetup TargetSetup(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxRenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = color ? 1 : 0;
    setup.mipLevel = 0;
    setup.cubemapFace = -1;
    return setup;
}

// Unchecked like AsGLES: the Metal record has fields the base lacks, so the real device must be
// known to be Metal before they are touched.
RenderSurfaceMetal* AsMetal(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}

bool IsMetalDevice(const GfxDevice* device)
{
    return device && device->GetRenderer() == kGfxRendererMetal;
}

/// The wrap of a texture, then the second texture (resolve or stencil) in place of the one before.
RenderSurfaceBase* WrapMetal(RenderSurfaceBase* surface, bool isColor, void* texture, void* second,
                             const SurfaceBufferDesc* desc)
{
    // OrvexInitSurfaceMTL hands the surface back untouched when the device is not Metal, so the
    // device is tested again before the Metal-only second texture is written.
    surface = OrvexInitSurfaceMTL(surface, isColor, texture, desc);
    if (surface && IsMetalDevice(GetRealGfxDeviceUnchecked()))
        AssignTexture(AsMetal(surface)->secondTexture, static_cast<mtl::Texture*>(second));
    return surface;
}

/// The process-wide blit material: made on first use, released at exit.
FinalBlitMetal& BlitMaterialMetal()
{
    static FinalBlitMetal s_Material;
    return s_Material;
}

// Puts the source's native texture behind the screen manager's blit texture ID, makes the system
// buffers the target and draws with the shared material. The target is set before the material is
// prepared, and a failed preparation skips the draw.
void BlitToBackbufferMetal(GfxDeviceMetal& device, RenderSurfaceBase* source, RenderSurfaceBase* systemColor,
                           RenderSurfaceBase* systemDepth)
{
    ScreenManager* screen = GetScreenManagerPtr();
    LowerResBlitTexture* blit = screen ? screen->GetLowerResBlitTexture() : nullptr;
    RenderSurfaceMetal* s = AsMetal(source);
    // A multisampled source is read through its resolve texture, held in secondTexture; without
    // one the main texture is sampled directly.
    mtl::Texture* native = s ? (s->secondTexture ? s->secondTexture : s->texture) : nullptr;
    // The order of these tests matters: a null source leaves native null, so the expression stops
    // before source->width is read. The size tests also keep the divisions below away from zero.
    if (!blit || !native || !systemColor || source->width <= 0 || source->height <= 0)
        return;
    if (blit->GetTextureID() == 0)
        blit->SetTextureID(device.CreateTextureID().m_ID);
    // For an 800 by 600 source the texel size becomes 0.00125 across and about -0.00167 down.
    blit->SetSize(source->width, source->height);
    // Metal's rows run from the top.
    blit->SetTexelSize(1.0f / float(source->width), -1.0f / float(source->height));
    // The ID is made once and kept, while the texture behind it is registered on every blit
    // because the source may differ from the last one.
    const TextureID id(blit->GetTextureID());
    device.RegisterNativeTexture(id, native);
    device.SetRenderTargets(TargetSetup(systemColor, systemDepth));
    FinalBlitMetal& material = BlitMaterialMetal();
    if (PrepareFinalBlitMetal(material, device, systemColor))
        DrawFinalBlitMetal(material, device, id);
}

// Registration and lookup both build their setup here, so a framebuffer the shell registered for a
// pair is found again when the same pair becomes the back buffer.
FramebufferSetupGLES FramebufferSetupOf(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    FramebufferSetupGLES setup;
    setup.color[0] = AsGLES(color);
    setup.colorCount = color ? 1 : 0;
    setup.depth = AsGLES(depth);
    return setup;
}

/// The GLES back-buffer step shared by the frame start and the surface rebuild: the pair
/// and the framebuffer the cache finds (or makes) for it become the default target.
bool SetBackBufferGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // Needs a GL device, a cache for the current context and both surfaces. A false answer means
    // the previous back buffer was left as it was.
    FramebufferCacheGLES* cache = DeviceLayerGLES() ? GetCurrentFramebufferCacheGLES() : nullptr;
    if (!cache || !color || !depth)
        return false;
    const GLuint framebuffer = cache->GetFramebuffer(FramebufferSetupOf(color, depth));
    cache->SetBackBufferSurfaces(*AsGLES(color), *AsGLES(depth), framebuffer);
    return true;
}

/// Binds the device's back buffer as the active target.
void BindBackBuffer(GfxDevice& device)
{
    // Reads the pair back from the cache, so it has to follow a successful SetBackBufferGLES to
    // pick up this frame's surfaces.
    if (FramebufferCacheGLES* cache = GetCurrentFramebufferCacheGLES())
        device.SetRenderTargets(TargetSetup(cache->BackBufferColor(), cache->BackBufferDepth()));
}
} // namespace

void PublishContextCacheGLES(ContextCacheGLES* contexts)
{
    g_Contexts = contexts;
}

ContextCacheGLES* GetPublishedContextCacheGLES()
{
    return g_Contexts;
}

// Looked up on each call, not stored, because the answer changes when another context becomes
// current.
FramebufferCacheGLES* GetCurrentFramebufferCacheGLES()
{
    return g_Contexts && g_Contexts->Current() ? g_Contexts->Current()->framebufferCache : nullptr;
}

DisplayRenderRecord* GetDisplayRenderRecord(int displayIndex)
{
    const std::vector<HostScreen*> screens = HostScreen::GetScreens();
    // Two limits apply: the record array ends at index 7, and the index must name a connected
    // screen. With two screens, index 1 passes and index 2 gives null.
    if (displayIndex < 0 || displayIndex > 7 || displayIndex >= int(screens.size()))
        return nullptr;
    DisplayRenderRecord& record = g_DisplayRecords[displayIndex];
    // If the shell lacks this function the record keeps its last size, which is zero by zero at
    // first.
    if (const auto size = GetOrvexShellFunctions().getDisplayRenderingSize)
        size(screens[size_t(displayIndex)], &record.renderingWidth, &record.renderingHeight);
    return &record;
}

// On false, width and height are not written, so the caller's values survive.
bool GetDisplayRenderRecordSize(int displayIndex, int& width, int& height)
{
    const DisplayRenderRecord* record = GetDisplayRenderRecord(displayIndex);
    if (!record)
        return false;
    width = record->renderingWidth;
    height = record->renderingHeight;
    return true;
}

extern "C" {
// Works in place when given a surface, so the shell can rebuild its buffers while the engine keeps
// the same pointer. A missing device or description returns the argument as it came, possibly
// null.
RenderSurfaceBase* OrvexCreateExternalSurfaceGLES(RenderSurfaceBase* surface, bool isColor, uint32_t texture,
                                                  uint32_t renderbuffer, uint32_t glFormat,
                                                  const SurfaceBufferDesc* desc)
{
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    if (!device || !desc)
        return surface;
    if (!surface)
        surface = device->AllocRenderSurface(isColor);
    ApiLayerGLES* api = DeviceLayerGLES();
    if (!api)
    {
        // Another device draws (the null device): the record still describes the buffer.
        std::memset(static_cast<void*>(surface), 0, device->RenderSurfaceStructMemorySize(isColor));
        surface->width = desc->width;
        surface->height = desc->height;
        surface->depth = desc->depth;
        // A count of 0 or less is stored as 1, meaning no multisampling.
        surface->samples = desc->samples > 0 ? desc->samples : 1;
        surface->dim = kTexDim2D;
        surface->colorSurface = isColor ? 1 : 0;
        surface->backBuffer = desc->backBuffer != 0 ? 1 : 0;
        return surface;
    }
    // Stays invalid for a renderbuffer, which has no texture to sample.
    TextureID id;
    const TextureID previous = surface->textureID;
    if (texture != 0)
    {
        // Reusing the earlier ID lets whatever refers to the surface's texture by ID reach the new
        // GL name after a rebuild.
        id = previous.IsValid() ? previous : device->CreateTextureID();
        GetOrCreateTextureRecordGLES(id)->name = texture;
    }
    else if (previous.IsValid())
        ForgetTextureRecordGLES(previous); // the name was the shell's; only the record goes
    CreateExternalSurfaceGLES(*api, AsGLES(surface), isColor, kTexDim2D, id, renderbuffer, glFormat, 0,
                              DescriptionOf(*desc));
    return surface;
}

// Fills or refills a record for a Metal texture. The ID is settled first, then the description is
// copied, and the retained texture is swapped last.
RenderSurfaceBase* OrvexInitSurfaceMTL(RenderSurfaceBase* surface, bool isColor, void* texture,
                                       const SurfaceBufferDesc* desc)
{
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    if (!IsMetalDevice(device) || !desc)
        return surface;
    if (!surface)
        surface = device->AllocRenderSurface(isColor);
    RenderSurfaceMetal* s = AsMetal(surface);
    auto* native = static_cast<mtl::Texture*>(texture);
    TextureID id = s->textureID;
    if (native)
    {
        // As on GL, a surface that already had an ID keeps it, and the new native texture is
        // registered under that ID.
        if (!id.IsValid())
            id = device->CreateTextureID();
        device->RegisterNativeTexture(id, native);
    }
    else if (id.IsValid())
    {
        // Without a texture the old registration is removed and the ID cleared, so the record does
        // not name a texture it no longer holds.
        device->UnregisterNativeTexture(id);
        id = TextureID();
    }
    s->textureID = id;
    s->flags = 0;
    s->dim = kTexDim2D;
    s->width = desc->width;
    s->height = desc->height;
    s->depth = desc->depth;
    // 0 becomes 1, 4 stays 4 and 8 becomes 4.
    s->samples = std::clamp(desc->samples, 1, 4);
    s->backBuffer = desc->backBuffer != 0 ? 1 : 0;
    s->colorSurface = isColor ? 1 : 0;
    // AssignTexture is used instead of a plain store because the record holds a strong reference
    // to its texture.
    AssignTexture(s->texture, native);
    return surface;
}

RenderSurfaceBase* OrvexCreateColorSurfaceMTL(RenderSurfaceBase* surface, void* texture, void* resolveTexture,
                                              const SurfaceBufferDesc* desc)
{
    return WrapMetal(surface, true, texture, resolveTexture, desc);
}

RenderSurfaceBase* OrvexCreateDepthSurfaceMTL(RenderSurfaceBase* surface, void* depthTexture, void* stencilTexture,
                                              const SurfaceBufferDesc* desc)
{
    return WrapMetal(surface, false, depthTexture, stencilTexture, desc);
}

// Makes a surface that has a size but no buffer behind it. A record passed in gives up its texture
// ID and Metal references before being wiped, since the memset would erase the only copies of
// them.
RenderSurfaceBase* OrvexCreateDummySurface(RenderSurfaceBase* surface, bool isColor, const SurfaceBufferDesc* desc)
{
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    if (!device || !desc)
        return surface;
    if (!surface)
    {
        // The API matters only when a record must be allocated; one passed in is converted
        // whatever API is selected.
        const int api = GetSelectedRenderingAPI();
        if (api != kAPIOpenGLES2 && api != kAPIOpenGLES3 && api != kAPIMetal)
            return nullptr;
        surface = device->AllocRenderSurface(isColor);
    }
    else
    {
        if (surface->textureID.IsValid())
            device->DeleteTexture(surface->textureID);
        // A Metal record's textures are strong references: clearing must not leak them.
        if (IsMetalDevice(device))
        {
            AssignTexture(AsMetal(surface)->texture, nullptr);
            AssignTexture(AsMetal(surface)->secondTexture, nullptr);
        }
    }
    // The size comes from the device because its records extend RenderSurfaceBase; clearing only
    // the base would leave old values in the device's own fields.
    std::memset(static_cast<void*>(surface), 0, device->RenderSurfaceStructMemorySize(isColor));
    surface->samples = 1;
    surface->colorSurface = isColor ? 1 : 0;
    surface->width = desc->width;
    surface->height = desc->height;
    surface->backBuffer = desc->backBuffer != 0 ? 1 : 0;
    surface->flags = kGLESSurfaceDummy;
    surface->dim = kTexDim2D;
    return surface;
}

// Detaches the record from everything that could still point to it, then frees it. On GL that
// means the framebuffer cache's setups and the texture record; the memory goes last, since the
// earlier steps read the surface.
void OrvexDestroyRenderSurface(RenderSurfaceBase* surface)
{
    if (!surface)
        return;
    if (DeviceLayerGLES())
    {
        // The cache's active and bound setups must not keep the record once it is freed; the
        // shell's GL objects stay the shell's, so nothing is deleted here.
        if (FramebufferCacheGLES* cache = GetCurrentFramebufferCacheGLES())
        {
            // Tells whether a setup refers to this surface as colour or depth. The bound of 8
            // keeps the loop inside the colour array even if colorCount were larger.
            const auto uses = [&](const FramebufferSetupGLES& setup) {
                for (uint32_t i = 0; i < setup.colorCount && i < 8; ++i)
                    if (setup.color[i] == surface)
                        return true;
                return setup.depth == surface;
            };
            // The active setup is replaced before the bound one is checked, because the bound one
            // is switched to the active setup; in the other order it could be bound to the surface
            // being freed.
            if (uses(cache->Setup(kGLESActiveSetup)))
                cache->ActivateSetup(cache->Setup(kGLESBackBufferSetup));
            if (uses(cache->Setup(kGLESBoundSetup)))
                cache->BindSetup(kGLESActiveSetup);
        }
        // A wrapped texture's name is the shell's; only the ID's record goes with the surface.
        if (surface->textureID.IsValid())
            ForgetTextureRecordGLES(surface->textureID);
    }
    if (GfxDevice* device = GetRealGfxDeviceUnchecked())
        device->DeallocRenderSurface(surface);
}

// Stores the shell's framebuffer name under its surface pair, so that a later lookup of that pair
// can return it instead of making another.
void OrvexRegisterFramebufferGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer)
{
    // Another context's framebuffer name means nothing in the device's cache (and could
    // stand in it for the main display's own pair).
    if (!InDeviceContext())
        return;
    if (FramebufferCacheGLES* cache = DeviceLayerGLES() ? GetCurrentFramebufferCacheGLES() : nullptr)
        cache->RegisterFramebuffer(FramebufferSetupOf(color, depth), framebuffer);
}

void OrvexBindGLFramebuffer(int index, uint32_t framebuffer)
{
    // Uses the published API layer directly, without asking which renderer the real device has.
    ApiLayerGLES* api = GetApiLayerGLES();
    if (!api || index < 0 || index > 1)
        return;
    // Going through the layer keeps its record of the bound framebuffer in step with GL; a raw
    // call in the device's context would let that record go stale.
    if (InDeviceContext())
        api->BindFramebuffer(index, framebuffer);
    else // bound in that context only: the device's cached bindings stay its own
        api->gl.glBindFramebuffer(api->GetEnumTables().framebufferTargets[index], framebuffer);
}

bool OrvexHasGLESExtension(const char* name)
{
    const ApiLayerGLES* api = GetApiLayerGLES();
    return api && name && api->QueryExtension(name);
}

// Makes this frame's pair the default target and binds it before the shell's own frame start runs.
// On Metal both belong to MetalStartFrame, so the GL steps are skipped.
void OrvexStartFrameRendering(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (GetSelectedRenderingAPI() == kAPIMetal)
    {
        // The display's frame start runs from the device's BeginFrame.
        MetalStartFrame(color, depth);
        return;
    }
    // Success here implies a real device, so the reference from GetRealGfxDevice can be used
    // without a null test.
    if (SetBackBufferGLES(color, depth))
        BindBackBuffer(GetRealGfxDevice());
    // Runs even when no back buffer could be set, for instance without a GL device.
    if (const auto start = GetOrvexShellFunctions().displayStartFrameRendering)
        start();
}

// Called once the shell has rebuilt its surfaces: the new pair replaces the back buffer first,
// then the rendering size follows the colour surface, and on GL the pair is bound at once.
void OrvexRecreateGLESSurfaceDone(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    if (!device)
        return;
    if (GetSelectedRenderingAPI() == kAPIMetal)
        device->SetBackBufferColorDepthSurface(color, depth);
    else
        SetBackBufferGLES(color, depth);
    if (color)
        SetIPhoneRenderingSize(color->width, color->height);
    // Bound from the arguments, not through BindBackBuffer, so this step does not depend on the
    // cache having taken the pair.
    if (DeviceLayerGLES() && color && depth)
        device->SetRenderTargets(TargetSetup(color, depth));
}

void OrvexCommitFrameMTL()
{
    if (GetSelectedRenderingAPI() != kAPIMetal)
        return;
    // Metal requires encoding to have ended before a command buffer is committed, so the render
    // pass is closed first.
    MetalEndRenderPass();
    // Taking the buffer passes its reference to this function, hence the Release. Releasing right
    // after Commit is fine because Metal keeps a committed buffer alive until it completes. Null
    // means there is nothing to submit.
    if (mtl::CommandBuffer* buffer = MetalTakeFrameCommandBuffer())
    {
        buffer->Commit();
        buffer->Release();
    }
}

void OrvexSetRenderTargetForPresentMTL(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (GfxDevice* device = GetRealGfxDeviceUnchecked())
        device->SetRenderTargets(TargetSetup(color, depth));
}

// On GL the order is fixed: point the blit texture at the source, bind the system target, apply
// its load actions, clear it, then draw. Drawing before the clear would lose the copied image.
void OrvexBlitToBackbuffer(RenderSurfaceBase* source, RenderSurfaceBase* systemColor, RenderSurfaceBase* systemDepth)
{
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    if (IsMetalDevice(device))
    {
        BlitToBackbufferMetal(static_cast<GfxDeviceMetal&>(*device), source, systemColor, systemDepth);
        return;
    }
    ApiLayerGLES* api = DeviceLayerGLES();
    FramebufferCacheGLES* cache = GetCurrentFramebufferCacheGLES();
    if (!device || !api || !cache || !source || !systemColor)
        return;
    // The blit source stands for the source surface's GL texture under an ID of its own.
    const GLuint texture = source->textureID.IsValid() ? GetOrCreateTextureRecordGLES(source->textureID)->name : 0;
    // Only publishes the source under the blit texture's ID. The draw below takes the GL name
    // itself, so the copy still happens when there is no screen manager or blit texture.
    ScreenManager* screen = GetScreenManagerPtr();
    if (LowerResBlitTexture* blit = screen ? screen->GetLowerResBlitTexture() : nullptr)
    {
        if (blit->GetTextureID() == 0)
            blit->SetTextureID(device->CreateTextureID().m_ID);
        blit->SetSize(source->width, source->height);
        // Both components are positive here, unlike the Metal path, which negates the vertical
        // one.
        blit->SetTexelSize(1.0f / float(source->width), 1.0f / float(source->height));
        GetOrCreateTextureRecordGLES(TextureID(blit->GetTextureID()))->name = texture;
    }
    device->SetRenderTargets(TargetSetup(systemColor, systemDepth));
    cache->ApplyLoadActions();
    // Through the OpenGL ES device's own clear when it runs, so that its scissor flag and state
    // objects stay what GL holds.
    const DeviceStateGLES* state = GetPublishedDeviceStateGLES();
    // The published state is used only if it belongs to the device now in use; otherwise the clear
    // goes through the API layer.
    GfxDeviceGLES* gles = state && state->device == device ? state->device : nullptr;
    if (gles)
    {
        gles->DisableScissor();
        gles->ClearBoundTarget(true, false, false, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    }
    else
    {
        // glClear obeys both the scissor box and the colour mask, so each is opened first;
        // otherwise part of the target or some channels would keep old contents.
        api->Disable(kGLESCapScissorTest);
        api->gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        api->Clear(GL_COLOR_BUFFER_BIT, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    }
    GetGLESBlitState(*api).DrawWhole(*api, texture);
}

void OrvexDisableRenderBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // Waits for the GL commands already issued in this context before any camera is moved off the
    // surfaces.
    if (ApiLayerGLES* api = DeviceLayerGLES())
        api->gl.glFinish();
    dynamic_array<Object*> cameras;
    Object::FindObjectsOfType(ClassID(Camera), cameras, false);
    for (Object* object : cameras)
    {
        Camera* camera = static_cast<Camera*>(object);
        // Each surface is compared only when given: a null argument would otherwise match cameras
        // that have no such target.
        if ((color && camera->GetTargetColorSurface(0) == color) || (depth && camera->GetTargetDepthSurface() == depth))
            camera->SetTargetTexture(nullptr);
    }
}

void OrvexFinishRendering()
{
    if (GfxDevice* device = GetRealGfxDeviceUnchecked())
        device->FinishRendering();
}

int OrvexPlatformEngineInit()
{
    return 1;
}

bool OrvexShouldRenderDisplay(int display)
{
    return display == 0;
}

bool OrvexIsScreenshotPending()
{
    return IsScreenshotPending();
}

void OrvexCaptureScreenshot()
{
    CaptureScreenshotNow();
}
}

/*
 * Builds the Metal display surface, hands its textures to the engine and shows each finished
 * frame. A rebuild runs the setup routines first and WrapEngineBuffersMTL last, because wrapping
 * reads the textures the setups left in the surface record. Whether targetColorRT exists steers
 * the rest: with it the engine draws off-screen and PreparePresentMTL copies the result into the
 * drawable, without it BeginDisplayFrameMTL wraps the engine's colour buffer round the drawable's
 * own texture. The drawable taken at the start of a frame must still be held when
 * PresentSurfaceMTL runs; EndDisplayFrameMTL lets it go.
 */
#include "Classes/Orvex/MetalHelper.h"

#include <cstdio>
#include <cstdlib>

#include "Classes/OrvexAppController.h"
#include "Classes/Orvex/CVTextureCache.h"
#include "Classes/Orvex/GlesHelper.h"
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Platform/iOS/RenderSurfaceEntryPoints.h"

namespace
{
template <typename T>
void Drop(T*& slot)
{
    // The slot is nulled after the release, so dropping twice is harmless; setup, release and
    // destroy routines overlap and rely on that.
    if (slot)
        slot->Release();
    slot = nullptr;
}

/// Takes over a +1 reference.
template <typename T>
void Adopt(T*& slot, T* object)
{
    // The old object goes first, so the new one needs a reference of its own even when both are
    // the same object.
    Drop(slot);
    slot = object;
}

/// The descriptor class, looked up once in the Metal bundle; kept by value, so that it stays
/// usable whatever becomes of the bundle record it came from.
const mtl::Class* TextureDescriptorClass()
{
    static mtl::Class s_Class = {nullptr, nullptr};
    static bool s_LookedUp = false;
    // Only a successful lookup is remembered; after a failure the next call asks the bundle again.
    if (!s_LookedUp)
    {
        const auto* bundle = static_cast<const mtl::Bundle*>(OrvexGetMetalBundle());
        if (const mtl::Class* c = bundle ? bundle->ClassNamed("MTLTextureDescriptor") : nullptr)
        {
            s_Class = *c;
            s_LookedUp = true;
        }
    }
    return s_LookedUp ? &s_Class : nullptr;
}

// Without the descriptor class the result is empty; the callers pass that on and NewTexture turns
// it into a null texture.
mtl::Ref<mtl::TextureDescriptor> NewDescriptor()
{
    const mtl::Class* c = TextureDescriptorClass();
    return mtl::Ref<mtl::TextureDescriptor>::Adopt(c ? static_cast<mtl::TextureDescriptor*>(c->alloc()) : nullptr);
}

/// "texture2DDescriptorWithPixelFormat:width:height:mipmapped:" with mipmapped NO.
mtl::Ref<mtl::TextureDescriptor> Texture2DDescriptor(mtl::PixelFormat format, uint32_t width, uint32_t height)
{
    mtl::Ref<mtl::TextureDescriptor> d = NewDescriptor();
    if (d)
    {
        d->textureType = mtl::TextureType2D;
        d->pixelFormat = format;
        d->width = width;
        d->height = height;
        d->depth = 1;
        d->mipmapLevelCount = 1;
    }
    return d;
}

/// A 2-D multisample descriptor of the surface's render size and sample count.
mtl::Ref<mtl::TextureDescriptor> MultisampleDescriptor(mtl::PixelFormat format, const OrvexDisplaySurfaceMTL* s)
{
    mtl::Ref<mtl::TextureDescriptor> d = Texture2DDescriptor(format, s->renderWidth, s->renderHeight);
    if (d)
    {
        // Overrides the plain 2-D type set by the shared helper; the single mip level stays, as a
        // multisample texture may have no more.
        d->textureType = mtl::TextureType2DMultisample;
        d->sampleCount = uint32_t(s->sampleCount);
    }
    return d;
}

mtl::Texture* NewTexture(const OrvexDisplaySurfaceMTL* s, const mtl::Ref<mtl::TextureDescriptor>& d, const char* label)
{
    mtl::Texture* t = d && s->device ? s->device->NewTextureWithDescriptor(*d) : nullptr;
    if (t && label)
        t->label = label;
    return t;
}

// A sample count of 0 or 1 is given to the engine as 1, while 4 stays 4.
SurfaceBufferDesc TargetDesc(const OrvexDisplaySurfaceMTL* s)
{
    return {int32_t(s->renderWidth), int32_t(s->renderHeight), 1, s->sampleCount > 1 ? s->sampleCount : 1, 1};
}

SurfaceBufferDesc SystemDesc(const OrvexDisplaySurfaceMTL* s)
{
    return {int32_t(s->systemWidth), int32_t(s->systemHeight), 1, 1, 1};
}

// Rendering at 960x540 on a 1920x1080 surface needs a target; equal sizes need one only for the
// video cache. Multisampling alone is no reason, since it can resolve straight into the drawable.
bool NeedsTarget(const OrvexDisplaySurfaceMTL* s)
{
    return s->renderWidth != s->systemWidth || s->renderHeight != s->systemHeight || s->useVideoTextureCache;
}
} // namespace

void InitSurfaceSupportMTL()
{
    GetSurfaceSupportFlags().msaaSupported = 1;
}

void InitSurfaceMTL(OrvexDisplaySurfaceMTL* s, mtl::MetalLayer* layer, mtl::Device* device)
{
    // Retained before Adopt drops the old reference, so passing the layer or device already held
    // does not destroy it.
    if (layer)
        layer->Retain();
    Adopt(s->layer, layer);
    if (device)
        device->Retain();
    Adopt(s->device, device);
    Adopt(s->commandQueue, device ? device->NewCommandQueue() : nullptr);
}

void DestroySurfaceMTL(OrvexDisplaySurfaceMTL* s)
{
    EndDisplayFrameMTL(s);
    ReleaseSystemSurfaceMTL(s);
    ReleaseTargetSurfaceMTL(s);
    ReleaseDepthBufferMTL(s);
    ReleaseEngineBuffersMTL(s);
    Drop(s->commandQueue);
    Drop(s->device);
    Drop(s->layer);
}

void SetupSystemSurfaceMTL(OrvexDisplaySurfaceMTL* s)
{
    Drop(s->systemColorTexture);
    // The same choice as in SetupTargetSurfaceMTL, which keeps the layer and the off-screen
    // textures in one format.
    s->colorFormat = s->srgb ? mtl::PixelFormatBGRA8Unorm_sRGB : mtl::PixelFormatBGRA8Unorm;
    if (mtl::MetalLayer* layer = s->layer)
    {
        // Drawables are presented through the command buffer in PresentSurfaceMTL, not with a Core
        // Animation transaction.
        layer->SetPresentsWithTransaction(false);
        layer->SetDrawsAsynchronously(true);
        layer->SetBackgroundColor({0, 0, 0, 1});
        layer->SetDevice(s->device);
        layer->SetPixelFormat(mtl::PixelFormat(s->colorFormat));
        // Lets the drawable's texture be read or copied as well as rendered to.
        layer->SetFramebufferOnly(false);
    }
}

void ReleaseSystemSurfaceMTL(OrvexDisplaySurfaceMTL* s)
{
    Drop(s->systemColorTexture);
}

void SetupTargetSurfaceMTL(OrvexDisplaySurfaceMTL* s)
{
    // Releasing first means that a rebuild which needs no target leaves targetColorRT null, and
    // the later routines take null as drawing into the drawable.
    ReleaseTargetSurfaceMTL(s);
    const mtl::PixelFormat format = s->srgb ? mtl::PixelFormatBGRA8Unorm_sRGB : mtl::PixelFormatBGRA8Unorm;
    if (NeedsTarget(s))
    {
        if (s->useVideoTextureCache)
            s->videoTextureCache = CreateVideoTextureCache();
        if (s->videoTextureCache)
            s->videoCacheTexture = CreateCacheTextureWithPixelBuffer(s->videoTextureCache, int(s->renderWidth),
                                                                     int(s->renderHeight), &s->videoPixelBuffer);
        if (s->videoCacheTexture)
        {
            auto* t = static_cast<mtl::Texture*>(GetMetalTextureFromCVTextureCache(s->videoCacheTexture));
            // The surface takes a reference of its own, to balance the drop in
            // ReleaseTargetSurfaceMTL.
            if (t)
                t->Retain();
            Adopt(s->targetColorRT, t);
        }
        else
        {
            // A cache that made no texture stands for nothing: the target is an ordinary texture.
            ReleaseVideoTextureCacheObjects(s);
            Adopt(s->targetColorRT, NewTexture(s, Texture2DDescriptor(format, s->renderWidth, s->renderHeight), nullptr));
        }
        if (s->targetColorRT)
            s->targetColorRT->label = "targetColorRT";
    }
    // Independent of the target: at equal sizes with 4 samples only this texture exists, and the
    // drawable becomes its resolve texture.
    if (s->sampleCount > 1)
    {
        Adopt(s->targetAAColorRT, NewTexture(s, MultisampleDescriptor(format, s), "targetAAColorRT"));
    }
}

void ReleaseTargetSurfaceMTL(OrvexDisplaySurfaceMTL* s)
{
    Drop(s->targetColorRT);
    Drop(s->targetAAColorRT);
    ReleaseVideoTextureCacheObjects(s);
}

void SetupDepthBufferMTL(OrvexDisplaySurfaceMTL* s)
{
    ReleaseDepthBufferMTL(s);
    // Depth and stencil follow the colour texture's size and sample count, because the attachments
    // of one Metal pass must agree in samples.
    const auto make = [&](mtl::PixelFormat format) {
        return NewTexture(s, s->sampleCount > 1 ? MultisampleDescriptor(format, s)
                                                : Texture2DDescriptor(format, s->renderWidth, s->renderHeight),
                          nullptr);
    };
    Adopt(s->depthTexture, make(mtl::PixelFormatDepth32Float));
    Adopt(s->stencilTexture, make(mtl::PixelFormatStencil8));
}

void ReleaseDepthBufferMTL(OrvexDisplaySurfaceMTL* s)
{
    Drop(s->depthTexture);
    Drop(s->stencilTexture);
}

void WrapEngineBuffersMTL(OrvexDisplaySurfaceMTL* s)
{
    // The engine's colour buffer has three forms: the multisample texture resolving into the
    // target if there is one, the plain target, or a placeholder until BeginDisplayFrameMTL has a
    // drawable to wrap.
    const SurfaceBufferDesc target = TargetDesc(s), system = SystemDesc(s);
    if (s->targetAAColorRT)
        s->engineColorBuffer = OrvexCreateColorSurfaceMTL(s->engineColorBuffer, s->targetAAColorRT, s->targetColorRT, &target);
    else if (s->targetColorRT)
        s->engineColorBuffer = OrvexCreateColorSurfaceMTL(s->engineColorBuffer, s->targetColorRT, nullptr, &target);
    else
        s->engineColorBuffer = OrvexCreateDummySurface(s->engineColorBuffer, true, &system);
    s->engineDepthBuffer = OrvexCreateDepthSurfaceMTL(s->engineDepthBuffer, s->depthTexture, s->stencilTexture, &target);
    if (s->targetColorRT)
    {
        // Both system records must exist for the copy in PreparePresentMTL. The colour one is
        // replaced when a frame gets its drawable, the depth one stays a placeholder.
        s->systemColorBuffer = OrvexCreateDummySurface(s->systemColorBuffer, true, &system);
        s->systemDepthBuffer = OrvexCreateDummySurface(s->systemDepthBuffer, false, &system);
    }
    else
    {
        // The records of an earlier target go with it.
        OrvexDestroyRenderSurface(s->systemColorBuffer);
        OrvexDestroyRenderSurface(s->systemDepthBuffer);
        s->systemColorBuffer = s->systemDepthBuffer = nullptr;
    }
}

void ReleaseEngineBuffersMTL(OrvexDisplaySurfaceMTL* s)
{
    for (RenderSurfaceBase** slot :
         {&s->engineColorBuffer, &s->systemColorBuffer, &s->engineDepthBuffer, &s->systemDepthBuffer})
    {
        OrvexDestroyRenderSurface(*slot);
        *slot = nullptr;
    }
}

void BeginDisplayFrameMTL(OrvexDisplaySurfaceMTL* s)
{
    // The old drawable goes back before the next is asked for, since a layer has only a few and
    // may wait when all are held.
    Drop(s->drawable);
    s->drawable = s->layer ? s->layer->NextDrawable() : nullptr;
    if (!s->drawable)
        return;
    mtl::Texture* texture = s->drawable->GetTexture();
    if (texture)
        texture->Retain();
    Adopt(s->systemColorTexture, texture);
    if (!texture)
    {
        // With no texture there is nothing to wrap, so the engine's buffers are disabled for this
        // frame.
        OrvexDisableRenderBuffers(s->engineColorBuffer, s->engineDepthBuffer);
        return;
    }
    // With a target the drawable is just the destination of the later copy, so the engine's own
    // buffer stays as it was wrapped.
    if (s->targetColorRT)
    {
        const SurfaceBufferDesc system = SystemDesc(s);
        s->systemColorBuffer = OrvexCreateColorSurfaceMTL(s->systemColorBuffer, texture, nullptr, &system);
    }
    else
    {
        const SurfaceBufferDesc target = TargetDesc(s);
        s->engineColorBuffer = OrvexCreateColorSurfaceMTL(s->engineColorBuffer, s->targetAAColorRT ? s->targetAAColorRT : texture,
                                                          s->targetAAColorRT ? texture : nullptr, &target);
    }
}

void EndDisplayFrameMTL(OrvexDisplaySurfaceMTL* s)
{
    Drop(s->systemColorTexture);
    Drop(s->drawable);
}

void PreparePresentMTL(OrvexDisplaySurfaceMTL* s)
{
    // Taken from the engine's buffer before the copy, so the screenshot has the rendering size and
    // not the screen's.
    if (s->screenshotAllowed && OrvexIsScreenshotPending())
    {
        OrvexSetRenderTargetForPresentMTL(s->engineColorBuffer, s->engineDepthBuffer);
        OrvexCaptureScreenshot();
    }
    if (s->targetColorRT)
    {
        // Fails when a target was set up but WrapEngineBuffersMTL has not run since.
        if (!s->systemColorBuffer || !s->systemDepthBuffer)
            OrvexStopWithAssertion("surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
        OrvexBlitToBackbuffer(s->engineColorBuffer, s->systemColorBuffer, s->systemDepthBuffer);
    }
    if (OrvexAppController* app = OrvexAppController::Get())
        if (RenderPluginDelegate* delegate = app->GetRenderDelegate(); delegate && delegate->RespondsToFrameResolved())
            delegate->OnFrameResolved();
}

void PresentSurfaceMTL(OrvexDisplaySurfaceMTL* s)
{
    if (!s->drawable)
        return;
    // The drawable is shown once this command buffer is scheduled, so the frame's work must be in
    // it; with no current buffer nothing is presented.
    if (auto* buffer = static_cast<mtl::CommandBuffer*>(OrvexCurrentMTLCommandBuffer()))
        buffer->PresentDrawable(s->drawable);
}

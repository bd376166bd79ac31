/*
 * Passes a camera's rendered picture through its script filters in two stages, after-opaque and
 * final. Prepare takes two pooled textures, and Render then walks a copy of one list, each filter
 * reading the previous filter's target, until the last one writes the stage's destination. The
 * final stage hands both textures back, so it has to come after the after-opaque stage. Blit draws
 * a full-screen quad with a material; when a filter's callback calls it, the shared chain state
 * tells it which depth surface belongs to the destination.
 */
#include "Runtime/Camera/ImageFilters.h"

#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
/// What the running stage tells the blits of its filters; nested stages save and restore it.
struct FilterChainState
{
    // True from just before a filter's target is resolved until its callback returns; the depth
    // substitution in ResolveDestinationSurfaces depends on it.
    bool filterRunning = false;
    // Becomes null in mid-stage once the stage's source has gone back to the pool, so that its
    // depth is no longer borrowed.
    RenderTexture* source = nullptr;
    RenderTexture* destination = nullptr;
};
FilterChainState s_Chain;

// Made on demand by GetBlitCopyMaterial and kept for later copies.
Material* s_BlitCopyMaterial = nullptr;

// Prepare and Render both ask this, so a device that fails the test gets neither intermediate
// textures nor a stage.
bool DeviceRunsFilters()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasRenderTextures && caps.npotRenderTextureSupport != 0;
}

// Gives null when there is no pool or the pool yields nothing, so callers must be ready for a
// missing texture.
RenderTexture* TakeTemporary(int depthFormat, bool hdr, int antiAliasing)
{
    RenderTexturePool* pool = GetRenderTexturePoolPtr();
    if (!pool)
        return nullptr;
    const int format = hdr ? GetGfxDevice().GetDefaultHDRRTFormat() : GetGfxDevice().GetDefaultRTFormat();
    RenderTexture* texture = pool->GetTempBuffer(0, 0, depthFormat, format, 0, 0, antiAliasing);
    if (texture)
    {
        texture->SetName("ImageEffects Temp");
        // Blit decides whether to flip from the sign of the source's texel height, so the sign is
        // settled before a filter reads the texture.
        texture->FixTexelSizeYSign(true);
    }
    return texture;
}

// A filter without a behaviour or game object gets -1, which makes Add place it ahead of filters
// with an index of 0 or more.
int ComponentIndex(const ImageFilter& filter)
{
    const GameObject* gameObject = filter.behaviour ? filter.behaviour->GetGameObjectPtr() : nullptr;
    return gameObject ? gameObject->GetComponentIndex(filter.behaviour) : -1;
}

/// Discarding a surface of the bound setup would drop it when that setup ends, after the
/// filter drew into it: such surfaces are left alone.
void DiscardUnlessBound(GfxDevice& device, RenderSurfaceBase* surface)
{
    for (int i = 0; i < device.GetActiveRenderTargetCount(); ++i)
        if (device.GetActiveRenderColorSurface(i) == surface)
            return;
    if (device.GetActiveRenderDepthSurface() == surface)
        return;
    device.DiscardContents(surface);
}

/// The surfaces a destination is drawn through: while a filter runs, the stage's final
/// destination of the source's size keeps the source's depth. False when it cannot be made.
bool ResolveDestinationSurfaces(RenderTexture* destination, RenderSurfaceBase*& color, RenderSurfaceBase*& depth)
{
    GfxDevice& device = GetGfxDevice();
    if (!destination)
    {
        // Null stands for the back buffer, which has no creation step that could fail.
        color = device.GetBackBufferColorSurface();
        depth = device.GetBackBufferDepthSurface();
        return true;
    }
    if (!destination->CreateIfNeeded())
        return false;
    color = destination->GetColorSurface();
    depth = destination->GetDepthSurface();
    RenderTexture* source = s_Chain.source;
    // The sizes must agree because the color of one texture is bound together with the depth of
    // the other. With both at 1920x1080 the source's depth is used; a 960x540 destination keeps
    // its own. The source is created last, once the other tests have passed.
    if (s_Chain.filterRunning && destination == s_Chain.destination && source &&
        destination->GetDataWidth() == source->GetDataWidth() &&
        destination->GetDataHeight() == source->GetDataHeight() && source->CreateIfNeeded())
        depth = source->GetDepthSurface();
    return true;
}

// When the surfaces cannot be made, this returns false before touching the device, and the
// previous binding stays.
bool BindDestination(RenderTexture* destination, int cubeFace, uint32_t flags)
{
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    if (!ResolveDestinationSurfaces(destination, color, depth))
        return false;
    return RenderTexture::SetActiveSurfaces(1, &color, depth, &destination, 0, cubeFace, flags);
}

// A slot is emptied just when it holds this texture, so that the final stage does not release the
// same texture a second time.
void ForgetIntermediate(RenderTexture*& slot, RenderTexture* texture)
{
    if (slot == texture)
        slot = nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------
// The lists

void ImageFilters::Add(const ImageFilter& filter)
{
    ImageFilterList& list = filter.opaque ? m_AfterOpaque : m_Final;
    const int index = ComponentIndex(filter);
    // Stays 0 when no entry has an index at or below the new one. With indices 1, 3, 5 and a new
    // 3, the search from the back stops at the old 3 and gives position 2, so equal indices keep
    // the order in which they were added.
    size_t at = 0;
    for (size_t i = list.size(); i > 0; --i)
        if (ComponentIndex(list[i - 1]) <= index)
        {
            at = i;
            break;
        }
    // This copy just makes room: the loop shifts the tail up by one and the real entry is then
    // written at its place.
    list.push_back(filter);
    for (size_t i = list.size() - 1; i > at; --i)
        list[i] = list[i - 1];
    list[at] = filter;
}

void ImageFilters::Remove(const ImageFilter& filter)
{
    for (ImageFilterList* list : {&m_AfterOpaque, &m_Final})
    {
        // Compacts in place and keeps the order. The write position cannot pass the read position,
        // so an entry is read before its place is reused.
        size_t kept = 0;
        for (size_t i = 0; i < list->size(); ++i)
            if ((*list)[i].behaviour != filter.behaviour || (*list)[i].callback != filter.callback)
                (*list)[kept++] = (*list)[i];
        list->resize_uninitialized(kept);
    }
}

// ---------------------------------------------------------------------------------------
// Intermediate textures

void ImageFilters::Prepare(bool needsIntermediate, bool hdr, int antiAliasing)
{
    if (!HasFilters() && !needsIntermediate)
        return;
    if (!DeviceRunsFilters())
    {
        // Static, so the error is reported once per process and not at every render.
        static bool s_Logged = false;
        if (!s_Logged)
            ErrorString("can't use image filters (npot-RT are not supported or RT are disabled completely)");
        s_Logged = true;
        return;
    }
    // The second texture receives the after-opaque stage's result, so one converting filter in
    // that list is enough to make it LDR. Final filters don't count here, since they run after it
    // has been written.
    bool ldrChain = false;
    for (const ImageFilter& filter : m_AfterOpaque)
        ldrChain |= filter.transformsToLDR;
    m_AntiAliasing = antiAliasing;
    // Both slots are overwritten without a release, so the final stage of the previous render must
    // have emptied them.
    m_FirstTemporary = TakeTemporary(2, hdr, antiAliasing);
    m_SecondTemporary = TakeTemporary(0, hdr && !ldrChain, antiAliasing);
}

// Has to agree with the destination Render picks for the after-opaque stage: the second texture is
// the source exactly when that stage wrote its result there.
RenderTexture* ImageFilters::GetStageSource(bool needsIntermediate, bool grabbed) const
{
    if (m_AfterOpaque.empty() || (m_Final.empty() && !needsIntermediate) || (!needsIntermediate && grabbed))
        return m_FirstTemporary;
    return m_SecondTemporary;
}

// Uses the sample count remembered by Prepare, so chain textures match the two intermediate ones.
RenderTexture* ImageFilters::TakeChainTexture(bool hdr) const { return TakeTemporary(0, hdr, m_AntiAliasing); }

void ImageFilters::ReleaseToPool(RenderTexture* texture)
{
    if (!texture)
        return;
    // Both slots are cleared before the release, so neither keeps pointing at a texture the pool
    // may hand out again.
    ForgetIntermediate(m_FirstTemporary, texture);
    ForgetIntermediate(m_SecondTemporary, texture);
    if (RenderTexturePool* pool = GetRenderTexturePoolPtr())
        pool->ReleaseTempBuffer(texture);
}

// ---------------------------------------------------------------------------------------
// One stage

void ImageFilters::Render(RenderTexture* finalTarget, bool needsIntermediate, bool afterOpaque, bool screenGrabbed,
                          bool hdr)
{
    if ((!HasFilters() && !needsIntermediate) || !DeviceRunsFilters())
        return;
    GfxDevice& device = GetGfxDevice();
    // Holds if the stage neither runs a filter nor copies; otherwise the destination replaces it
    // below.
    m_CurrentTarget = RenderTexture::GetActive(0);

    RenderTexture* source;
    RenderTexture* destination;
    if (afterOpaque)
    {
        source = m_FirstTemporary;
        // With a final filter, no grab and no needed intermediate, the result goes to the second
        // texture for the final stage to read. If the screen was grabbed it goes straight to the
        // final target, and GetStageSource then names the first texture.
        destination = needsIntermediate || (!screenGrabbed && !m_Final.empty()) ? m_SecondTemporary : finalTarget;
    }
    else
    {
        source = GetStageSource(needsIntermediate, screenGrabbed);
        destination = finalTarget;
    }

    const FilterChainState saved = s_Chain;
    s_Chain = FilterChainState{false, source, destination};
    // Filters added or removed by a filter take effect at the next stage.
    ImageFilterList filters(kMemTempAlloc);
    const ImageFilterList& list = afterOpaque ? m_AfterOpaque : m_Final;
    filters.assign(list.begin(), list.end());

    // Chain textures taken here; those still held at the end go back to the pool.
    dynamic_array<RenderTexture*> taken(kMemTempAlloc);
    // Two flags, because they change at different moments: chainHDR when an LDR target is chosen
    // for a converting filter, currentHDR after that filter's turn, when the picture itself has
    // become LDR.
    bool chainHDR = hdr;
    bool currentHDR = hdr;
    // The picture so far is in current, and chain is the free texture to write next. Three plain
    // filters from source S to destination D need one extra texture T: S to T, T to S, S to D.
    RenderTexture* current = source;
    RenderTexture* chain = nullptr;
    bool ran = false;
    for (size_t i = 0; i < filters.size(); ++i)
    {
        const ImageFilter& filter = filters[i];
        RenderTexture* target = destination;
        if (i + 1 < filters.size())
        {
            // A converting filter that is not the last needs an LDR target, so the HDR chain
            // texture is replaced before the filter draws.
            if (filter.transformsToLDR && chainHDR)
            {
                RenderTexture* ldr = TakeChainTexture(false);
                if (chain && (chain == m_FirstTemporary || chain == m_SecondTemporary))
                {
                    // If the free texture came from a slot, the LDR one takes over that slot and
                    // is released with it. It must therefore stay out of the taken list, or it
                    // would be released twice.
                    RenderTexture*& slot = chain == m_FirstTemporary ? m_FirstTemporary : m_SecondTemporary;
                    if (RenderTexturePool* pool = GetRenderTexturePoolPtr())
                        pool->ReleaseTempBuffer(chain);
                    slot = ldr;
                }
                else if (ldr)
                {
                    taken.push_back(ldr);
                }
                chain = ldr;
                chainHDR = false;
            }
            // Happens at the first filter, and again after a converting filter, whose HDR source
            // went back to the pool and left no free texture.
            if (!chain)
            {
                chain = TakeChainTexture(chainHDR);
                if (chain)
                    taken.push_back(chain);
            }
            target = chain;
        }

        // Set before the surfaces are resolved, so that the depth found here is the one a Blit
        // inside the callback will bind.
        s_Chain.filterRunning = true;
        RenderSurfaceBase* color = nullptr;
        RenderSurfaceBase* depth = nullptr;
        if (ResolveDestinationSurfaces(target, color, depth))
        {
            if (target)
            {
                // The filter draws the target anew, so the device need not preserve the old
                // pixels.
                DiscardUnlessBound(device, color);
                const RenderSurfaceBase* sourceDepth = current ? current->GetDepthSurface() : nullptr;
                // The last target may share the source's depth, which later drawing still needs,
                // so that surface is not discarded.
                if (depth != sourceDepth && depth != device.GetBackBufferDepthSurface())
                    DiscardUnlessBound(device, depth);
            }
            if (filter.callback)
                filter.callback(filter.behaviour, current, target);
            ran = true;
        }
        s_Chain.filterRunning = false;

        RenderTexture* former = current;
        if (filter.transformsToLDR && currentHDR && former)
        {
            // The HDR source is done with: its memory goes back at once.
            for (size_t k = 0; k < taken.size(); ++k)
                if (taken[k] == former)
                {
                    // Taken off the list before the release, or the clean-up at the end would
                    // release it again. The list's order has no meaning, so the last entry can
                    // fill the gap.
                    taken[k] = taken.back();
                    taken.pop_back();
                    break;
                }
            ReleaseToPool(former);
            if (former == source)
                s_Chain.source = nullptr;
            former = nullptr;
        }
        else if (former)
        {
            // This texture is the next target and may then be read as a source, so it gets the
            // same sign as a freshly taken one.
            former->FixTexelSizeYSign(true);
        }
        if (filter.transformsToLDR)
            currentHDR = false;
        // The roles swap: the texture just written is read next, and the one just read becomes
        // free. After a release, chain is null.
        current = target;
        chain = former;
    }

    bool copied = false;
    // Without final filters nothing has moved the picture out of the intermediate texture, so it
    // is copied to the final target.
    if (!afterOpaque && needsIntermediate && m_Final.empty())
    {
        BlitCopy(source, finalTarget);
        copied = true;
    }

    // Skipped for the back buffer (null destination) and when the source's depth is already bound.
    // Size and color format must match for the two textures' surfaces to be combined.
    if (source && destination && source->GetDepthSurface() &&
        source->GetDepthSurface() != device.GetActiveRenderDepthSurface() &&
        source->GetDataWidth() == destination->GetDataWidth() &&
        source->GetDataHeight() == destination->GetDataHeight() &&
        source->GetColorFormat() == destination->GetColorFormat())
    {
        // Later drawing into the picture keeps the scene's depth.
        RenderSurfaceBase* color = device.GetActiveRenderColorSurface(0);
        RenderTexture::SetActiveSurfaces(1, &color, source->GetDepthSurface(), &destination, 0, -1, 0);
    }
    if (ran || copied)
        m_CurrentTarget = destination;

    // Textures held in a slot are released with the slot, and the destination still holds the
    // stage's result.
    for (RenderTexture* texture : taken)
        if (texture != m_FirstTemporary && texture != m_SecondTemporary && texture != destination)
            if (RenderTexturePool* pool = GetRenderTexturePoolPtr())
                pool->ReleaseTempBuffer(texture);
    if (!afterOpaque)
    {
        // The second texture is about to return to the pool, so it must not stay visible through
        // GetCurrentTarget.
        if (m_CurrentTarget && m_CurrentTarget == m_SecondTemporary)
            m_CurrentTarget = nullptr;
        RenderTexturePool* pool = GetRenderTexturePoolPtr();
        for (RenderTexture** slot : {&m_FirstTemporary, &m_SecondTemporary})
        {
            if (*slot && pool)
                pool->ReleaseTempBuffer(*slot);
            *slot = nullptr;
        }
    }
    // An enclosing stage, whose filter caused this render, gets its own source and destination
    // back.
    s_Chain = saved;
}

// ---------------------------------------------------------------------------------------
// Blits

void ImageFilters::Blit(Texture* source, RenderTexture* destination, Material* material, int pass,
                        bool bindDestination, int cubeFace, const Vector2f& sourceScale, const Vector2f& sourceOffset)
{
    if (!material)
        return;
    GfxDevice& device = GetGfxDevice();
    const RenderTexture* active = RenderTexture::GetActive(0);
    const bool multisampled = active && active->GetAntiAliasing() > 1;
    // In the remaining case the quad goes to whatever is bound, and the destination argument is
    // not used. A multisampled active target forces a rebind that carries the resolve flag.
    if (multisampled || bindDestination || device.HasRandomWriteTargets())
        BindDestination(destination, cubeFace, multisampled ? uint32_t(RenderTexture::kFlagResolveLeaving) : 0u);

    static const FastPropertyName kMainTex("_MainTex");
    // A material without this property is still drawn; it just doesn't receive the source.
    const bool setsSource = source && material->HasProperty(kMainTex.index);
    bool flip = false;
    float u = 1.0f, v = 1.0f;
    if (source)
    {
        if (setsSource)
        {
            material->SetTexture(kMainTex.index, source);
            material->SetTextureScaleAndOffset(kMainTex.index, sourceScale, sourceOffset);
        }
        flip = source->GetTexelSizeY() < 0.0f;
        // Padded storage: only the data's part of the texture is the picture.
        if (source->GetUsageMode() == 6 && source->GetGLWidth() > 0 && source->GetGLHeight() > 0)
        {
            // Data 800 wide in storage 1024 wide gives u = 0.78125, so the quad samples the
            // picture and not the padding.
            u = float(source->GetDataWidth()) / float(source->GetGLWidth());
            v = float(source->GetDataHeight()) / float(source->GetGLHeight());
        }
    }

    // The quad needs its own matrices; the caller's are kept here and put back after the draw,
    // also when the pass number was invalid.
    Matrix4x4f world, view, projection;
    device.GetWorldMatrix(world);
    device.GetViewMatrix(view);
    device.GetProjectionMatrix(projection);
    LoadFullScreenOrthoMatrix(0, device, -1.0f, 100.0f);
    device.SetWorldMatrix(Matrix4x4f());

    ShaderPassContext& context = GetSharedPassContext();
    const Shader* shader = material->GetShader();
    const Lumeric::ParsedShader* parsed = shader ? shader->GetParsedShader() : nullptr;
    // Zero when the shader has not been parsed, in which case pass -1 draws nothing.
    const int firstPasses = parsed && !parsed->subShaders.empty() ? int(parsed->subShaders[0]->passes.size()) : 0;
    const int passCount = material->GetPassCount();
    if (pass == -1)
    {
        for (int p = 0; p < firstPasses; ++p)
            GraphicsHelper::DrawQuad(device, material->SetPass(p, context, 0), flip, u, v);
    }
    else if (pass < 0 || pass >= passCount)
    {
        ErrorString(FormatString("Invalid pass number (%d) for Graphics.Blit. Material=%s, npasses=%d", pass,
                           material->GetName(), passCount)
                        .c_str());
    }
    else
    {
        GraphicsHelper::DrawQuad(device, material->SetPass(pass, context, 0), flip, u, v);
    }

    device.SetWorldMatrix(world);
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
    // The material outlives this call, so it must not go on referring to a source that may be a
    // pooled texture.
    if (setsSource)
        material->SetTexture(kMainTex.index, nullptr);
}

void ImageFilters::BlitCopy(Texture* source, RenderTexture* destination)
{
    // Just a null source with a real destination goes on to the grab below; two nulls still draw
    // with the material, to the back buffer.
    if (source || !destination)
    {
        if (Material* material = GetBlitCopyMaterial())
            Blit(source, destination, material, -1, true, -1, Vector2f(1, 1), Vector2f(0, 0));
        return;
    }
    RenderManager* manager = GetRenderManagerPtr();
    const Camera* camera = manager ? manager->GetCurrentCamera() : nullptr;
    // The current camera's rectangle limits the grab; without a camera it covers the destination's
    // full data size.
    const Rectf rect = camera ? camera->GetRenderRectangle()
                              : Rectf(0, 0, float(destination->GetDataWidth()), float(destination->GetDataHeight()));
    const RectInt pixels = RectfToRectInt(rect);
    destination->GrabPixels(pixels.x, pixels.y, pixels.width, pixels.height);
}

Material* ImageFilters::GetBlitCopyMaterial()
{
    if (s_BlitCopyMaterial)
        return s_BlitCopyMaterial;
    const ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper ? mapper->FindShader("Hidden/BlitCopy") : nullptr;
    // The failure is not remembered, so a later call looks for the shader again.
    if (!shader)
    {
        ErrorString("Unable to use Blit. Shader is not yet initialized!");
        return nullptr;
    }
    s_BlitCopyMaterial = Material::CreateMaterial(shader, 61);
    return s_BlitCopyMaterial;
}

// Drops the pointer without destroying the material; the next GetBlitCopyMaterial call creates a
// new one.
void ImageFilters::ForgetBlitCopyMaterial() { s_BlitCopyMaterial = nullptr; }

#include "Runtime/Camera/ImageFilters.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"

namespace
{
RenderTexture* TakeIntermediate(int depthFormat, bool hdr, int antiAliasing)
{
    RenderTexturePool* pool = GetRenderTexturePoolPtr();
    if (!pool)
        return nullptr;
    const int format = hdr ? GetGfxDevice().GetDefaultHDRRTFormat() : GetGfxDevice().GetDefaultRTFormat();
    RenderTexture* texture = pool->GetTempBuffer(0, 0, depthFormat, format, 0, 0, antiAliasing);
    if (texture)
    {
        texture->SetName("ImageEffects Temp");
        texture->FixTexelSizeYSign(true);
    }
    return texture;
}
} // namespace

void ImageFilters::Prepare(bool needsIntermediate, bool hdr, int antiAliasing)
{
    if (!HasFilters() && !needsIntermediate)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasRenderTextures || caps.npotRenderTextureSupport == 0)
    {
        static bool s_Logged = false;
        if (!s_Logged)
            ErrorString("can't use image filters (npot-RT are not supported or RT are disabled completely)");
        s_Logged = true;
        return;
    }
    bool ldrChain = false;
    for (const ImageFilter& filter : m_AfterOpaque)
        ldrChain |= filter.transformsToLDR;
    m_FirstTemporary = TakeIntermediate(2, hdr, antiAliasing);
    m_SecondTemporary = TakeIntermediate(0, hdr && !ldrChain, antiAliasing);
}

RenderTexture* ImageFilters::GetStageSource(bool needsIntermediate, bool grabbed) const
{
    if (m_AfterOpaque.empty() || (m_Final.empty() && !needsIntermediate) || (!needsIntermediate && grabbed))
        return m_FirstTemporary;
    return m_SecondTemporary;
}

void ImageFilters::Render(RenderTexture*, bool needsIntermediate, bool, bool, bool)
{
    // The filters themselves are run by the image-filter work; a stage only notes where the
    // picture is.
    if (!HasFilters() && !needsIntermediate)
        return;
    m_CurrentTarget = RenderTexture::GetActive(0);
}

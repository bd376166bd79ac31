/*
 * Turns the image of a video sample buffer into a native texture the renderer can draw. The record
 * passed to each call owns a reference to the cache, the last texture and the last image buffer.
 * SampleVideoBuffer swaps the previous texture and buffer for the new ones, so a returned texture
 * holds good until the next sampling or UninitializeVideoSampling. InitializeVideoSampling
 * overwrites the record without releasing, so the record must hold nothing by then.
 */
#include "Classes/Orvex/CMVideoSampling.h"

#include "Classes/OrvexAppController.h"
#include "Classes/Orvex/CVTextureCache.h"
#include "Classes/Orvex/GlesHelper.h"
#include "Platform/Host/HostAV.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"

void InitializeVideoSampling(CMVideoSampling* sampling)
{
    *sampling = CMVideoSampling();
    sampling->cvTextureCache = CreateVideoTextureCache();
}

void UninitializeVideoSampling(CMVideoSampling* sampling)
{
    if (sampling->cvImageBuffer)
        ReleaseCVObject(sampling->cvImageBuffer);
    if (sampling->cvTextureCacheTexture)
        ReleaseCVObject(sampling->cvTextureCacheTexture);
    if (sampling->cvTextureCache)
        ReleaseCVObject(sampling->cvTextureCache);
    *sampling = CMVideoSampling();
}

uintptr_t SampleVideoBuffer(CMVideoSampling* sampling, HostSampleBuffer* buffer, int* w, int* h)
{
    if (sampling->cvImageBuffer)
        ReleaseCVObject(sampling->cvImageBuffer);
    // A Get call hands out no reference of its own, so the retain below keeps the image alive past
    // the sample buffer.
    HostPixelBuffer* image = HostCMSampleBufferGetImageBuffer(buffer);
    HostCFRetain(image);
    // Stored as the CoreVideo base, since the cache functions cast the void pointer back to that
    // type.
    sampling->cvImageBuffer = static_cast<HostCVObject*>(image);
    const int width = image ? image->Width() : 0, height = image ? image->Height() : 0;

    // CoreVideo can recycle only textures nobody holds, so the release comes before the flush.
    if (sampling->cvTextureCacheTexture)
    {
        ReleaseCVObject(sampling->cvTextureCacheTexture);
        FlushVideoTextureCache(sampling->cvTextureCache);
    }
    sampling->cvTextureCacheTexture =
        image ? CreateTextureFromPixelBuffer(sampling->cvTextureCache, sampling->cvImageBuffer, width, height) : nullptr;
    const uintptr_t native =
        sampling->cvTextureCacheTexture ? GetNativeTextureFromCacheTexture(sampling->cvTextureCacheTexture) : 0;

    const int api = OrvexSelectedRenderingAPI();
    ApiLayerGLES* gles = GetApiLayerGLES();
    if (native && gles && api != apiMetal)
    {
        // The default minifying filter needs mipmaps, which a video frame lacks, and OpenGL ES 2
        // samples a size such as 1920x1080 only with edge clamping; without these settings the
        // texture could read as black.
        const auto& gl = gles->gl;
        gl.glBindTexture(GL_TEXTURE_2D, GLuint(native));
        CheckGLESError(__FILE__, __LINE__);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        CheckGLESError(__FILE__, __LINE__);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        CheckGLESError(__FILE__, __LINE__);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        CheckGLESError(__FILE__, __LINE__);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        CheckGLESError(__FILE__, __LINE__);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        CheckGLESError(__FILE__, __LINE__);
    }
    if (w)
        *w = width;
    if (h)
        *h = height;
    return native;
}

uintptr_t LastSampledVideoTexture(CMVideoSampling* sampling)
{
    return sampling->cvTextureCacheTexture ? GetNativeTextureFromCacheTexture(sampling->cvTextureCacheTexture) : 0;
}

#pragma once
// Video sample buffers to native textures through the CoreVideo texture cache of the selected
// rendering API (CVTextureCache.h). The record holds the cache, the cache texture of the last
// sampled image and that image's buffer, all CoreFoundation references. Main thread only.
#include <cstdint>

class HostSampleBuffer;

struct CMVideoSampling
{
    void* cvTextureCache = nullptr;
    void* cvTextureCacheTexture = nullptr;
    void* cvImageBuffer = nullptr;
};

/// Empty fields, then a new cache.
void InitializeVideoSampling(CMVideoSampling* sampling);
/// Releases the image buffer, the texture and the cache (each when present) and clears them.
void UninitializeVideoSampling(CMVideoSampling* sampling);
/// The sample's image as a native texture (0 when none was made), its size into w and h.
uintptr_t SampleVideoBuffer(CMVideoSampling* sampling, HostSampleBuffer* buffer, int* w, int* h);
/// The native texture of the last sampled image; 0 when none.
uintptr_t LastSampledVideoTexture(CMVideoSampling* sampling);

#pragma once
// CoreVideo texture caches behind one set of functions that pick the OpenGL ES or the Metal
// variant from the rendering API chosen at start-up: the display surface's render target
// when useVideoTextureCache is set, and video frames. Caches, cache textures and pixel
// buffers are owned by the caller and released with ReleaseCVObject. Main thread only.
#include <cstdint>

/// Null (the failure printed) when the platform refuses.
void* CreateVideoTextureCache();
void FlushVideoTextureCache(void* cache);
/// Null (the failure printed) when the platform refuses.
void* CreateTextureFromPixelBuffer(void* cache, void* pixelBuffer, int width, int height);
/// The GL name of an OpenGL ES cache texture; the process stops when the API is Metal.
uint32_t GetGLTextureFromCVTextureCache(void* texture);
/// The Metal texture (mtl::Texture) of a Metal cache texture; the process stops on OpenGL ES.
void* GetMetalTextureFromCVTextureCache(void* texture);
/// The Metal texture on Metal, else the GL name widened to a pointer-sized integer.
uintptr_t GetNativeTextureFromCacheTexture(void* texture);
/// A BGRA pixel buffer compatible with the selected API; null when refused.
void* CreatePixelBufferForCache(int width, int height);
/// A new pixel buffer into *pixelBuffer (the caller's, even when the texture fails), then the
/// cache texture over it.
void* CreateCacheTextureWithPixelBuffer(void* cache, int width, int height, void** pixelBuffer);
/// CoreFoundation release of any of the three; nothing for null.
void ReleaseCVObject(void* object);

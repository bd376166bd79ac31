/*
 * Wraps CoreVideo pixel buffers as OpenGL ES or Metal textures, choosing the variant by the
 * selected rendering API. Objects travel as void pointers that hold their HostCVObject base
 * address, and dynamic casts recover the concrete type, so an object of the wrong kind becomes
 * null. A cache comes first, then textures made from it over a pixel buffer, then the native
 * handle the renderer binds. Creation gives the caller a reference, to be returned through
 * ReleaseCVObject.
 */
#include "Classes/Orvex/CVTextureCache.h"

#include <cstdio>
#include <cstdlib>

#include "Classes/OrvexAppController.h"
#include "Classes/Orvex/DisplayManager.h"
#include "Platform/Host/HostCoreVideo.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"

namespace
{
constexpr unsigned kGL_BGRA_EXT = 0x80E1;

bool OnMetal()
{
    return OrvexSelectedRenderingAPI() == apiMetal;
}

/// The object, or null with the failure printed. The references handed out are the objects'
/// CoreVideo base, so that any of them can be released alike.
void* Answer(int32_t status, HostCVObject* object, const char* function)
{
    // The concrete pointer was converted to its base at the call, so the void pointer returned
    // here carries the base address that In expects.
    if (status == kHostCVReturnSuccess)
        return object;
    std::printf("Error at %s: %d\n", function, int(status));
    std::fflush(stdout);
    return nullptr;
}

// The cast is right only for a void pointer made from a HostCVObject pointer, which is why derived
// pointers are converted to the base before they are stored.
HostCVObject* In(void* object)
{
    return static_cast<HostCVObject*>(object);
}

HostGLTextureFunctions EngineGLFunctions()
{
    HostGLTextureFunctions f;
    // Without an OpenGL ES layer the table goes back as its constructor left it.
    if (ApiLayerGLES* api = GetApiLayerGLES())
    {
        f.genTextures = api->gl.glGenTextures;
        f.bindTexture = api->gl.glBindTexture;
        f.texImage2D = api->gl.glTexImage2D;
        f.deleteTextures = api->gl.glDeleteTextures;
        f.getIntegerv = api->gl.glGetIntegerv;
    }
    return f;
}
} // namespace

void* CreateVideoTextureCache()
{
    // Both variants report under the OpenGL ES function's name.
    const char* what = "CVOpenGLESTextureCacheCreate";
    if (OnMetal())
    {
        HostMetalTextureCache* c = nullptr;
        const int32_t status = HostCVMetalTextureCacheCreate(static_cast<mtl::Device*>(OrvexGetMetalDevice()), &c);
        return Answer(status, c, what);
    }
    HostGLESTextureCache* c = nullptr;
    const int32_t status = HostCVOpenGLESTextureCacheCreate(OrvexGetMainDisplayContextGLES(), EngineGLFunctions(), &c);
    return Answer(status, c, what);
}

// Goes by the object's own type, not the selected API; null or an object of another type matches
// neither cast and nothing happens.
void FlushVideoTextureCache(void* cache)
{
    if (auto* gles = dynamic_cast<HostGLESTextureCache*>(In(cache)))
        gles->Flush();
    else if (auto* metal = dynamic_cast<HostMetalTextureCache*>(In(cache)))
        metal->Flush();
}

void* CreateTextureFromPixelBuffer(void* cache, void* pixelBuffer, int width, int height)
{
    auto* buffer = dynamic_cast<HostPixelBuffer*>(In(pixelBuffer));
    const char* what = "CVOpenGLESTextureCacheCreateTextureFromImage";
    if (OnMetal())
    {
        HostMetalTexture* t = nullptr;
        const int32_t status = HostCVMetalTextureCacheCreateTextureFromImage(
            dynamic_cast<HostMetalTextureCache*>(In(cache)), buffer, mtl::PixelFormatBGRA8Unorm, width, height, 0, &t);
        return Answer(status, t, what);
    }
    HostGLESTexture* t = nullptr;
    // GL_RGBA is the texture's internal format and BGRA the byte order of the source, matching the
    // 32BGRA buffers made below.
    const int32_t status = HostCVOpenGLESTextureCacheCreateTextureFromImage(
        dynamic_cast<HostGLESTextureCache*>(In(cache)), buffer, GL_TEXTURE_2D, GL_RGBA, width, height, kGL_BGRA_EXT,
        GL_UNSIGNED_BYTE, 0, &t);
    return Answer(status, t, what);
}

uint32_t GetGLTextureFromCVTextureCache(void* texture)
{
    if (OnMetal())
        OrvexStopWithAssertion("OrvexSelectedRenderingAPI() != apiMetal");
    const auto* t = dynamic_cast<const HostGLESTexture*>(In(texture));
    return t ? t->Name() : 0;
}

void* GetMetalTextureFromCVTextureCache(void* texture)
{
    if (!OnMetal())
        OrvexStopWithAssertion("OrvexSelectedRenderingAPI() == apiMetal");
    const auto* t = dynamic_cast<const HostMetalTexture*>(In(texture));
    return t ? t->Texture() : nullptr;
}

// Asks for the API first because each getter stops the process under the other one. A null texture
// gives 0 either way.
uintptr_t GetNativeTextureFromCacheTexture(void* texture)
{
    if (OnMetal())
        return reinterpret_cast<uintptr_t>(GetMetalTextureFromCVTextureCache(texture));
    return uintptr_t(GetGLTextureFromCVTextureCache(texture));
}

void* CreatePixelBufferForCache(int width, int height)
{
    HostPixelBufferAttributes attributes;
    attributes.openGLESCompatible = !OnMetal();
    attributes.metalCompatible = OnMetal();
    attributes.ioSurfaceBacked = true;
    HostPixelBuffer* buffer = nullptr;
    HostCVPixelBufferCreate(width, height, kHostCVPixelFormat32BGRA, attributes, &buffer);
    // Converted to the base before it becomes a void pointer, so that In can cast it back.
    return static_cast<HostCVObject*>(buffer);
}

void* CreateCacheTextureWithPixelBuffer(void* cache, int width, int height, void** pixelBuffer)
{
    void* buffer = CreatePixelBufferForCache(width, height);
    if (pixelBuffer)
        *pixelBuffer = buffer;
    void* texture = CreateTextureFromPixelBuffer(cache, buffer, width, height);
    if (!pixelBuffer)
        ReleaseCVObject(buffer); // the texture keeps what it needs
    return texture;
}

void ReleaseCVObject(void* object)
{
    HostCFRelease(In(object));
}

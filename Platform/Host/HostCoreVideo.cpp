/*
 * Makes zeroed BGRA pixel buffers and wraps them as GL or Metal textures through a cache. The
 * create calls clear *out first and fill it only on success, with an object holding one reference
 * that the caller must release. A texture retains its buffer, and a GL texture its cache too, so
 * the caller may release them in any order. Planned failures are shared by both APIs and guarded
 * by a mutex; the reference and lock counts are plain integers.
 */
#include "Platform/Host/HostCoreVideo.h"

#include <cstring>
#include <mutex>

namespace
{
constexpr unsigned kTextureBinding2D = 0x8069; // GL_TEXTURE_BINDING_2D
constexpr unsigned kTexture2D = 0x0DE1;

std::mutex g_FailLock;
int32_t g_Fail[2] = {};

// Hands out the planned status once and puts the slot back to 0, which means no failure; planning
// 0 therefore cancels one.
int32_t TakeFailure(HostCVCall call)
{
    std::lock_guard<std::mutex> guard(g_FailLock);
    const int32_t status = g_Fail[call];
    g_Fail[call] = 0;
    return status;
}

bool Complete(const HostGLTextureFunctions& gl)
{
    return gl.genTextures && gl.bindTexture && gl.texImage2D && gl.deleteTextures && gl.getIntegerv;
}
} // namespace

void HostCFRetain(HostCVObject* object)
{
    if (object)
        object->Retain();
}

void HostCFRelease(HostCVObject* object)
{
    if (object)
        object->Release();
}

void HostCVFailNext(HostCVCall call, int32_t status)
{
    std::lock_guard<std::mutex> guard(g_FailLock);
    g_Fail[call] = status;
}

// ---- pixel buffers ----

int32_t HostPixelBuffer::Lock()
{
    // Locks nest: after two calls BaseAddress stays non-null until the second Unlock.
    ++m_Locks;
    return kHostCVReturnSuccess;
}

int32_t HostPixelBuffer::Unlock()
{
    if (m_Locks == 0)
        return kHostCVReturnInvalidArgument;
    --m_Locks;
    return kHostCVReturnSuccess;
}

int32_t HostCVPixelBufferCreate(int width, int height, uint32_t pixelFormat, const HostPixelBufferAttributes& attributes,
                                HostPixelBuffer** out)
{
    if (!out)
        return kHostCVReturnInvalidArgument;
    *out = nullptr;
    if (pixelFormat != kHostCVPixelFormat32BGRA)
        return kHostCVReturnInvalidPixelFormat;
    // With both sides held to 16384, a buffer takes at most 65536 * 16384 bytes, 1 GiB.
    if (width < 1 || height < 1 || width > kHostCVMaxPixelBufferSide || height > kHostCVMaxPixelBufferSide)
        return kHostCVReturnInvalidSize;
    HostPixelBuffer* b = new HostPixelBuffer();
    b->m_Width = width;
    b->m_Height = height;
    b->m_Format = pixelFormat;
    // A 640 x 480 buffer gets rows of 2560 bytes, 1228800 bytes in all.
    b->m_BytesPerRow = size_t(width) * 4;
    b->m_Attributes = attributes;
    b->m_Memory = mtl::Ref<mtl::Buffer>::Adopt(new mtl::Buffer(b->m_BytesPerRow * size_t(height)));
    std::memset(b->m_Memory->Contents(), 0, b->m_Memory->Length());
    *out = b;
    return kHostCVReturnSuccess;
}

// ---- the OpenGL ES cache ----

HostGLESTextureCache::~HostGLESTextureCache()
{
    Flush();
}

void HostGLESTextureCache::Flush()
{
    // GL needs the context that owns the names to be current here, also when the call comes from
    // the destructor.
    if (!m_Released.empty())
        m_GL.deleteTextures(int(m_Released.size()), m_Released.data());
    m_Released.clear();
}

HostGLESTexture::~HostGLESTexture()
{
    // The name stays valid until the cache is flushed.
    if (m_Cache)
    {
        // The name is queued before the cache is released: this may be the cache's last reference,
        // and its destructor then flushes and deletes this name as well. The other order could
        // write to a cache already freed.
        m_Cache->m_Released.push_back(m_Name);
        m_Cache->Release();
    }
    HostCFRelease(m_Buffer);
}

int32_t HostCVOpenGLESTextureCacheCreate(void* context, const HostGLTextureFunctions& gl, HostGLESTextureCache** out)
{
    if (!out)
        return kHostCVReturnInvalidArgument;
    *out = nullptr;
    // Taken before the other arguments are checked, so a call with a null context uses up the
    // planned failure too.
    if (const int32_t status = TakeFailure(kHostCVTextureCacheCreate))
        return status;
    // The functions are checked once here, so that later calls can use the table without null
    // tests.
    if (!context || !Complete(gl))
        return kHostCVReturnInvalidArgument;
    HostGLESTextureCache* cache = new HostGLESTextureCache();
    cache->m_Context = context;
    cache->m_GL = gl;
    *out = cache;
    return kHostCVReturnSuccess;
}

int32_t HostCVOpenGLESTextureCacheCreateTextureFromImage(HostGLESTextureCache* cache, HostPixelBuffer* buffer,
                                                         unsigned target, int internalFormat, int width, int height,
                                                         unsigned format, unsigned type, size_t plane,
                                                         HostGLESTexture** out)
{
    if (!out)
        return kHostCVReturnInvalidArgument;
    *out = nullptr;
    if (const int32_t status = TakeFailure(kHostCVTextureCreate))
        return status;
    // The size must be the buffer's own, since texImage2D reads width * height pixels from its
    // memory. format and type are passed on unchecked and must describe 4-byte pixels.
    if (!cache || !buffer || plane != 0 || target != kTexture2D || width != buffer->Width() ||
        height != buffer->Height())
        return kHostCVReturnInvalidArgument;
    const HostGLTextureFunctions& gl = cache->GL();
    int previous = 0;
    // This reads the binding of the active texture unit, the same unit bindTexture changes, so
    // putting it back afterwards restores the right one.
    gl.getIntegerv(kTextureBinding2D, &previous);
    unsigned name = 0;
    gl.genTextures(1, &name);
    gl.bindTexture(target, name);
    // Copies the pixels now, whether or not the buffer is locked; later writes to the buffer do
    // not reach this texture.
    gl.texImage2D(target, 0, internalFormat, width, height, 0, format, type, buffer->Memory()->Contents());
    gl.bindTexture(target, unsigned(previous));
    HostGLESTexture* t = new HostGLESTexture();
    cache->Retain();
    buffer->Retain();
    t->m_Cache = cache;
    t->m_Buffer = buffer;
    t->m_Name = name;
    t->m_Target = target;
    *out = t;
    return kHostCVReturnSuccess;
}

// ---- the Metal cache ----

HostMetalTexture::~HostMetalTexture()
{
    HostCFRelease(m_Buffer);
}

int32_t HostCVMetalTextureCacheCreate(mtl::Device* device, HostMetalTextureCache** out)
{
    if (!out)
        return kHostCVReturnInvalidArgument;
    *out = nullptr;
    if (const int32_t status = TakeFailure(kHostCVTextureCacheCreate))
        return status;
    if (!device)
        return kHostCVReturnInvalidArgument;
    HostMetalTextureCache* cache = new HostMetalTextureCache();
    cache->m_Device = mtl::Ref<mtl::Device>(device);
    *out = cache;
    return kHostCVReturnSuccess;
}

int32_t HostCVMetalTextureCacheCreateTextureFromImage(HostMetalTextureCache* cache, HostPixelBuffer* buffer,
                                                      mtl::PixelFormat format, int width, int height, size_t plane,
                                                      HostMetalTexture** out)
{
    if (!out)
        return kHostCVReturnInvalidArgument;
    *out = nullptr;
    if (const int32_t status = TakeFailure(kHostCVTextureCreate))
        return status;
    // The texture is the buffer's memory itself: it must have the buffer's layout.
    if (!cache || !buffer || plane != 0 || mtl::BytesPerPixel(format) != 4 || width != buffer->Width() ||
        height != buffer->Height())
        return kHostCVReturnInvalidArgument;
    mtl::TextureDescriptor desc;
    desc.pixelFormat = format;
    desc.width = uint32_t(width);
    desc.height = uint32_t(height);
    HostMetalTexture* t = new HostMetalTexture();
    // Nothing is copied here, so later writes to the buffer show in the texture; the reference
    // keeps the buffer object alive as long as the texture.
    buffer->Retain();
    t->m_Buffer = buffer;
    t->m_Texture = mtl::Ref<mtl::Texture>::Adopt(new mtl::Texture(desc, buffer->Memory()));
    *out = t;
    return kHostCVReturnSuccess;
}

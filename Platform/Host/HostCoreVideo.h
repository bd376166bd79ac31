#pragma once
// CoreVideo of our own: reference-counted pixel buffers in CPU memory, and the two texture
// caches that make GPU textures of them. The OpenGL ES cache uploads the buffer into a GL
// texture it makes through the GL functions it is given, and deletes that texture once the
// cache texture is released and the cache flushed (or goes); the Metal cache's texture
// shares the buffer's memory. A status of 0 is success.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Metal/MetalLayer.h"

/// The four-character code 'BGRA': 32-bit BGRA.
constexpr uint32_t kHostCVPixelFormat32BGRA = 1111970369;
constexpr int32_t kHostCVReturnSuccess = 0;
constexpr int32_t kHostCVReturnInvalidArgument = -6661;
constexpr int32_t kHostCVReturnInvalidPixelFormat = -6680;
constexpr int32_t kHostCVReturnInvalidSize = -6681;
/// The largest side a pixel buffer may have.
constexpr int kHostCVMaxPixelBufferSide = 16384;

/// An object released with HostCFRelease when its last reference goes.
class HostCVObject
{
public:
    virtual ~HostCVObject() = default;
    void Retain() { ++m_Refs; }
    void Release()
    {
        if (--m_Refs == 0)
            delete this;
    }
    int RetainCount() const { return m_Refs; }

protected:
    HostCVObject() = default;

private:
    int m_Refs = 1;
};
void HostCFRetain(HostCVObject* object);
/// Does nothing for null.
void HostCFRelease(HostCVObject* object);

struct HostPixelBufferAttributes
{
    bool openGLESCompatible = false;
    bool metalCompatible = false;
    bool ioSurfaceBacked = false; ///< an (empty) IOSurface properties dictionary was given
};

class HostPixelBuffer : public HostCVObject
{
public:
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    uint32_t PixelFormat() const { return m_Format; }
    size_t BytesPerRow() const { return m_BytesPerRow; }
    const HostPixelBufferAttributes& Attributes() const { return m_Attributes; }
    /// The memory for the CPU between Lock and Unlock; null while not locked.
    void* BaseAddress() const { return m_Locks > 0 ? m_Memory->Contents() : nullptr; }
    int32_t Lock();
    /// kHostCVReturnInvalidArgument when not locked.
    int32_t Unlock();
    /// The memory whatever the lock (the texture caches read and share it).
    mtl::Buffer* Memory() const { return m_Memory.Get(); }

private:
    friend int32_t HostCVPixelBufferCreate(int, int, uint32_t, const HostPixelBufferAttributes&, HostPixelBuffer**);
    HostPixelBuffer() = default;
    int m_Width = 0, m_Height = 0;
    uint32_t m_Format = 0;
    size_t m_BytesPerRow = 0;
    HostPixelBufferAttributes m_Attributes;
    mtl::Ref<mtl::Buffer> m_Memory;
    int m_Locks = 0;
};

/// A zeroed buffer (rows tightly packed) into *out. Only 32BGRA; sides 1 to 16384.
int32_t HostCVPixelBufferCreate(int width, int height, uint32_t pixelFormat, const HostPixelBufferAttributes& attributes,
                                HostPixelBuffer** out);

/// The GL calls the OpenGL ES cache makes, from the caller's GL table.
struct HostGLTextureFunctions
{
    void (*genTextures)(int count, unsigned* names) = nullptr;
    void (*bindTexture)(unsigned target, unsigned name) = nullptr;
    void (*texImage2D)(unsigned target, int level, int internalFormat, int width, int height, int border,
                       unsigned format, unsigned type, const void* pixels) = nullptr;
    void (*deleteTextures)(int count, const unsigned* names) = nullptr;
    void (*getIntegerv)(unsigned name, int* value) = nullptr;
};

class HostGLESTextureCache : public HostCVObject
{
public:
    ~HostGLESTextureCache() override;
    /// Deletes the GL textures of the cache textures released since the last flush.
    void Flush();
    const HostGLTextureFunctions& GL() const { return m_GL; }

private:
    friend class HostGLESTexture;
    friend int32_t HostCVOpenGLESTextureCacheCreate(void*, const HostGLTextureFunctions&, HostGLESTextureCache**);
    HostGLESTextureCache() = default;
    void* m_Context = nullptr;
    HostGLTextureFunctions m_GL;
    std::vector<unsigned> m_Released;
};

class HostGLESTexture : public HostCVObject
{
public:
    ~HostGLESTexture() override;
    unsigned Name() const { return m_Name; }
    unsigned Target() const { return m_Target; }

private:
    friend int32_t HostCVOpenGLESTextureCacheCreateTextureFromImage(HostGLESTextureCache*, HostPixelBuffer*, unsigned,
                                                                    int, int, int, unsigned, unsigned, size_t,
                                                                    HostGLESTexture**);
    HostGLESTexture() = default;
    HostGLESTextureCache* m_Cache = nullptr; ///< retained
    HostPixelBuffer* m_Buffer = nullptr;     ///< retained
    unsigned m_Name = 0, m_Target = 0;
};

/// Needs a context (the caller's, not used otherwise) and all five functions.
int32_t HostCVOpenGLESTextureCacheCreate(void* context, const HostGLTextureFunctions& gl, HostGLESTextureCache** out);
/// A new GL texture of the buffer's size, uploaded from the buffer at creation (the texture
/// binding of the target is kept); plane 0.
int32_t HostCVOpenGLESTextureCacheCreateTextureFromImage(HostGLESTextureCache* cache, HostPixelBuffer* buffer,
                                                         unsigned target, int internalFormat, int width, int height,
                                                         unsigned format, unsigned type, size_t plane,
                                                         HostGLESTexture** out);

class HostMetalTextureCache : public HostCVObject
{
public:
    mtl::Device* Device() const { return m_Device.Get(); }
    void Flush() {}

private:
    friend int32_t HostCVMetalTextureCacheCreate(mtl::Device*, HostMetalTextureCache**);
    HostMetalTextureCache() = default;
    mtl::Ref<mtl::Device> m_Device;
};

class HostMetalTexture : public HostCVObject
{
public:
    ~HostMetalTexture() override;
    mtl::Texture* Texture() const { return m_Texture.Get(); }

private:
    friend int32_t HostCVMetalTextureCacheCreateTextureFromImage(HostMetalTextureCache*, HostPixelBuffer*,
                                                                 mtl::PixelFormat, int, int, size_t,
                                                                 HostMetalTexture**);
    HostMetalTexture() = default;
    HostPixelBuffer* m_Buffer = nullptr; ///< retained
    mtl::Ref<mtl::Texture> m_Texture;
};

int32_t HostCVMetalTextureCacheCreate(mtl::Device* device, HostMetalTextureCache** out);
/// A texture over the buffer's own memory: a 4-byte format, the buffer's size, plane 0.
int32_t HostCVMetalTextureCacheCreateTextureFromImage(HostMetalTextureCache* cache, HostPixelBuffer* buffer,
                                                      mtl::PixelFormat format, int width, int height, size_t plane,
                                                      HostMetalTexture** out);

/// The next call of that kind (cache or texture creation, either API) fails with the status.
enum HostCVCall
{
    kHostCVTextureCacheCreate,
    kHostCVTextureCreate,
};
void HostCVFailNext(HostCVCall call, int32_t status);

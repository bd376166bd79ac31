/*
 * Lends out render textures and takes them back, moving instance IDs between a taken set and a
 * free list. A request is first normalized to concrete formats and sizes, then matched against the
 * free list, and only a miss produces a new texture. Release stamps the entry with the frame
 * counter, which GarbageCollect advances and compares. Because IDs are stored rather than
 * pointers, a texture destroyed elsewhere is found missing on lookup.
 */
#include "Runtime/Graphics/RenderTexturePool.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Objects/ObjectTable.h"

namespace
{
RenderTexturePool* g_Pool = nullptr;

RenderTexture* FindTexture(int instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object && object->IsDerivedFrom(ClassID(RenderTexture)) ? static_cast<RenderTexture*>(object) : nullptr;
}

bool IsPowerOfTwo(int value)
{
    // The value > 0 test is needed because 0 would pass the bit test; 64 & 63 is 0, but 96 & 95 is
    // 64.
    return value > 0 && (value & (value - 1)) == 0;
}

/// 0 takes the camera's size, −n the camera's size divided by n.
int CameraRelative(int size, int cameraSize)
{
    // A camera width of 1920 with size -2 gives 960; the division truncates.
    return size == 0 ? cameraSize : size < 0 ? cameraSize / -size : size;
}
} // namespace

RenderTexture* RenderTexturePool::GetTempBuffer(int width, int height, int depthFormat, int colorFormat,
                                               uint32_t flags, int colorSpace, int antiAliasing)
{
    GfxDevice& device = GetGfxDevice();
    const int hdrFormat = device.GetDefaultHDRRTFormat();
    // Placeholder formats are replaced before the search, since free textures are compared by
    // their concrete format.
    if (colorFormat == kRTFormatDefaultHDR)
        colorFormat = hdrFormat;
    else if (colorFormat == kRTFormatDefault)
        colorFormat = device.GetDefaultRTFormat();
    // The default HDR format never gets sRGB, even when the caller asks for it.
    const bool sRGB = (colorSpace == kColorSpaceSRGB ||
                       (colorSpace == kColorSpaceDefault && GetProjectColorSpace() == kLinearColorSpace)) &&
                      colorFormat != hdrFormat;
    const bool cube = (flags & kFlagCube) != 0;
    // One size below 1 is enough to need a camera; the other, if positive, passes through
    // unchanged.
    if (width < 1 || height < 1)
    {
        if (cube)
            return nullptr;
        const Camera* camera = GetRenderManagerPtr() ? GetRenderManagerPtr()->GetCurrentCamera() : nullptr;
        if (!camera)
            return nullptr;
        const RectInt pixels = camera->GetScreenViewportRectInt();
        width = CameraRelative(width, pixels.width);
        height = CameraRelative(height, pixels.height);
    }
    if (antiAliasing != 1 && antiAliasing != 2 && antiAliasing != 4 && antiAliasing != 8)
        return nullptr;
    if (cube && (width != height || !IsPowerOfTwo(width)))
        return nullptr;
    const int dimension = cube ? kTexDimCUBE : kTexDim2D;
    const bool pooledDepth = (flags & kFlagPooledDepth) != 0;
    const bool dontCreate = (flags & kFlagDontCreate) != 0;

    for (auto it = m_Free.begin(); it != m_Free.end(); ++it)
    {
        RenderTexture* texture = FindTexture(it->instanceID);
        if (!texture || texture->GetDepthFormat() != depthFormat || texture->GetColorFormat() != colorFormat ||
            texture->GetDimension() != dimension || texture->GetSRGBReadWrite() != sRGB ||
            texture->GetAntiAliasing() != antiAliasing || texture->GetPooledDepth() != pooledDepth ||
            texture->GetDataWidth() != width || texture->GetDataHeight() != height)
            continue;
        // The ID must be read before the erase, which invalidates the iterator.
        m_Taken.insert(it->instanceID);
        m_Free.erase(it);
        // The previous user may have changed the sampling settings, which are not part of the
        // match, so they are reset.
        GLTextureSettings& settings = texture->GetSettings();
        settings.m_FilterMode = 1;
        settings.m_Aniso = 0;
        settings.m_MipBias = 0.0f;
        settings.m_WrapMode = 1;
        texture->ApplySettings();
        texture->SetSurfaceHint(dontCreate);
        if (dontCreate)
            RenderTexture::DiscardContents(texture, true, true);
        return texture;
    }

    ++m_Created;
    auto* texture = static_cast<RenderTexture*>(
        Object::Produce(ClassID(RenderTexture), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetHideFlags(61);
    texture->SetName(FormatString("TempBuffer %d %ix%i", m_Created, width, height).c_str());
    // The description has to be complete before Create, as the setters are refused once a surface
    // exists.
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetDimension(dimension);
    texture->SetSRGBReadWrite(sRGB);
    texture->SetAntiAliasing(antiAliasing);
    texture->SetPooledDepth(pooledDepth);
    texture->AwakeAfterLoad(4);
    if (!dontCreate)
        texture->Create();
    m_Taken.insert(texture->GetInstanceID());
    return texture;
}

void RenderTexturePool::ReleaseTempBuffer(RenderTexture* texture)
{
    if (!texture)
        return;
    const int32_t id = texture->GetInstanceID();
    // Also catches a second release of the same texture, which would otherwise enter the free list
    // twice and be lent to two users.
    if (m_Taken.erase(id) == 0)
    {
        ErrorStringObject("Attempting to release RenderTexture that were not gotten as a temp buffer", texture);
        return;
    }
    m_Free.push_back({id, m_Frame});
}

void RenderTexturePool::GarbageCollect(int maxAge)
{
    ++m_Frame;
    for (auto it = m_Free.begin(); it != m_Free.end();)
    {
        // Unsigned subtraction survives the counter's wrap: frame 2 minus stamp 0xFFFFFFFF is 3.
        // As the counter was just advanced, a texture released since the last collection has age
        // 1, so a maxAge of 0 removes it.
        const int32_t age = int32_t(m_Frame - it->frame);
        if (age <= maxAge && age >= 0)
        {
            ++it;
            continue;
        }
        DeleteObject(FindTexture(it->instanceID));
        it = m_Free.erase(it);
    }
}

void RenderTexturePool::Cleanup()
{
    std::set<int32_t> taken;
    // Swapping first leaves m_Taken empty while the textures are being destroyed.
    taken.swap(m_Taken);
    for (int32_t id : taken)
        DeleteObject(FindTexture(id));
    while (!m_Free.empty())
    {
        const int32_t id = m_Free.front().instanceID;
        m_Free.pop_front();
        DeleteObject(FindTexture(id));
    }
}

RenderTexturePool& GetRenderTexturePool()
{
    // Dereferences without a check, so call it only while the pool exists; the pointer variant
    // returns null otherwise.
    return *g_Pool;
}

RenderTexturePool* GetRenderTexturePoolPtr()
{
    return g_Pool;
}

void CreateRenderTexturePool()
{
    if (!g_Pool)
        g_Pool = new RenderTexturePool();
}

void DestroyRenderTexturePool()
{
    // The destructor runs Cleanup while g_Pool is still set; it becomes null only afterwards.
    delete g_Pool;
    g_Pool = nullptr;
}

#pragma once
// Until the OpenGL ES device is in this tree: a device whose 2D uploads and deletions go
// through the GLES texture functions on the current context, each texture ID's GL name
// kept in the texture-ID map as the device keeps it. Shared by the Mesa tests and the
// upload benchmark.
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/TextureIDMap.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"

class GLESTextureUploadDevice : public RecordingGfxDevice
{
public:
    explicit GLESTextureUploadDevice(ApiLayerGLES& api) : m_Api(api) {}
    ~GLESTextureUploadDevice() override
    {
        for (TextureID id : m_Made)
            DeleteTexture(id);
    }

    void UploadTexture2D(TextureID texture, TextureDimension, const uint8_t* data, uint32_t dataSize, int width,
                         int height, int format, int mipCount, uint32_t, int, int colorSpace) override
    {
        TextureRecordGLES* record = EnsureTextureRecordGLES(m_Api, texture, 2);
        m_Made.push_back(texture);
        UploadTextureGLES(m_Api, m_Units, record->name, 2, TextureFormat(format), data, dataSize, 0, width, height,
                          mipCount, colorSpace == 1);
    }
    void UploadTextureCube(TextureID texture, const uint8_t* data, uint32_t dataSize, uint32_t faceSize, int size,
                           int format, int mipCount, uint32_t, int colorSpace) override
    {
        TextureRecordGLES* record = EnsureTextureRecordGLES(m_Api, texture, 4);
        m_Made.push_back(texture);
        UploadTextureGLES(m_Api, m_Units, record->name, 4, TextureFormat(format), data, dataSize, faceSize, size,
                          size, mipCount, colorSpace == 1);
    }
    void DeleteTexture(TextureID texture) override
    {
        if (auto* record = static_cast<TextureRecordGLES*>(GetTextureIDMap().Find(texture)))
        {
            m_Api.DeleteTexture(record->name);
            ForgetTextureRecordGLES(texture);
        }
    }
    /// The GL name behind the ID; 0 when it has none.
    static GLuint NameOf(TextureID texture)
    {
        auto* record = static_cast<TextureRecordGLES*>(GetTextureIDMap().Find(texture));
        return record ? record->name : 0;
    }

private:
    ApiLayerGLES& m_Api;
    TextureUnitsGLES m_Units;
    std::vector<TextureID> m_Made;
};

#pragma once
// What the shader side reads of a texture: its device IDs, dimension, sizes, texel size and
// decode values. The texture classes derive from this and fill it in.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector4.h"

class Texture
{
public:
    virtual ~Texture() = default;

    TextureID GetTextureID() const { return m_TexID; }
    /// A second ID when the texture keeps an unscaled copy, else the main one.
    virtual TextureID GetUnscaledTextureID() const { return m_TexID; }
    /// 1 "1D", 2 "2D", 3 "3D", 4 "cubemap".
    virtual int GetDimension() const = 0;
    /// Size of the texture data.
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    /// Size as uploaded.
    virtual int GetGLWidth() const = 0;
    virtual int GetGLHeight() const = 0;

    /// 1/width and 1/height; negative y for flipped render textures.
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    int GetUsageMode() const { return m_LightmapFormat; }
    int GetStoredColorSpace() const { return m_ColorSpace; }

protected:
    TextureID m_TexID;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    int32_t m_LightmapFormat = 0; ///< usage mode
    int32_t m_ColorSpace = 0;     ///< colour space the texture data is stored in
};

/// The decode vector shaders apply to a texture of the usage mode; linear when the project
/// renders in linear colour space.
inline Vector4f GetTextureDecodeValues(int usageMode, bool linear)
{
    switch (usageMode)
    {
    case 1:
    case 7:
        return Vector4f(linear ? 4.5947938f : 2.0f, 0.01f, 0.0f, 0.0f);
    case 2:
    case 5:
        return Vector4f(linear ? 34.493244f : 5.0f, linear ? 2.2f : 1.0f, 0.0f, 0.0f);
    case 4:
        return Vector4f(2.0f, 0.01f, -1.0f, 0.0f);
    default:
        return Vector4f(1.0f, 0.01f, 0.0f, 0.0f);
    }
}

/// The device IDs of the default texture of each dimension (0 to 5) that the built-in
/// textures create at start-up; 0 until then.
inline TextureID g_DefaultTextureIDs[6];
inline TextureID GetDefaultTextureID(int dimension)
{
    return dimension >= 0 && dimension < 6 ? g_DefaultTextureIDs[dimension] : TextureID();
}
inline void SetDefaultTextureID(int dimension, TextureID id)
{
    if (dimension >= 0 && dimension < 6)
        g_DefaultTextureIDs[dimension] = id;
}

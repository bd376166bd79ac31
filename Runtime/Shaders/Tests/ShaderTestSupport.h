/*
 * FakeTexture hands back the sizes, ids and usage a test gives it, while its upload, unload and
 * image calls do nothing. ScopedProjectColorSpace installs a static query that answers from a
 * static value, so overlapping instances would share that value.
 */
#pragma once
// Test helpers of the shader area: a texture with fixed values and a colour-space switch.
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/ColorSpace.h"

class FakeTexture : public Texture
{
public:
    FakeTexture(int textureID, int dimension, int glWidth, int glHeight)
        : Texture(kMemTexture, kCreateObjectDefault), m_Dimension(dimension)
    {
        m_TexID = TextureID(textureID);
        m_GLWidth = glWidth;
        m_GLHeight = glHeight;
        // A width of 4 gives 0.25; the sizes must be non-zero for a finite result.
        m_TexelSizeX = 1.0f / float(glWidth);
        m_TexelSizeY = 1.0f / float(glHeight);
    }

    TextureID GetUnscaledTextureID() const override { return m_Unscaled; }
    int GetDimension() const override { return m_Dimension; }
    int GetDataWidth() const override { return m_DataWidth; }
    int GetDataHeight() const override { return m_DataHeight; }
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(const ImageView&, int, bool, int) const override { return false; }

    // Sets the data size apart from the GL size, so a test can make them differ; until this is
    // called the data size is 0 by 0.
    void SetUnscaled(int id, int width, int height)
    {
        m_Unscaled = TextureID(id);
        m_DataWidth = width;
        m_DataHeight = height;
    }
    void SetUsage(int usageMode, int storedColorSpace)
    {
        m_LightmapFormat = usageMode;
        m_ColorSpace = storedColorSpace;
    }

private:
    int m_Dimension;
    TextureID m_Unscaled;
    int m_DataWidth = 0;
    int m_DataHeight = 0;
    int m_GLWidth;
    int m_GLHeight;
};

/// Makes the project colour space answer the given value (-1: no player settings) while alive.
class ScopedProjectColorSpace
{
public:
    explicit ScopedProjectColorSpace(int colorSpace)
    {
        // Stored before the query is installed, so the first answer is already the requested one.
        s_ColorSpace = colorSpace;
        SetProjectColorSpaceQuery(&Query);
    }
    ~ScopedProjectColorSpace() { SetProjectColorSpaceQuery(nullptr); }

private:
    static bool Query(int& active, bool& deviceSupportsLinear)
    {
        active = s_ColorSpace;
        deviceSupportsLinear = true;
        // A negative value reports that there are no settings, though active has been written.
        return s_ColorSpace >= 0;
    }
    static inline int s_ColorSpace = -1;
};

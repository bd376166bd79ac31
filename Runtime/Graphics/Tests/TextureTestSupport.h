/*
 * Lets texture tests check what reaches the graphics device without drawing anything. The fixture
 * puts its recorder in both device slots, so textures from MakeTexture get their IDs there and
 * their uploads land in its vectors, unless a derived fixture swaps in another device. Tests
 * usually clear a vector just before the step they check and then look at the count and the
 * contents. Tear-down has a fixed order: textures go while a device is still installed, then the
 * global limits, the devices and the caps are put back. StoredTexture stands apart and writes
 * serialized texture fields without a texture object.
 */
#pragma once
// A device that records texture uploads (with a copy of their bytes), sampler settings,
// deletions and read-backs, installed as main and real device; textures made through the
// class registry and deleted after each test; the caps restored.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Testing/ProducedObjectsTest.h"

/// The stored Texture2D layout written by hand: version 2 with "m_MipCount", version 1 with "m_MipMap".
struct StoredTexture
{
    // Decides in Transfer which of mipCount and mipMap is written; the other one is ignored.
    int version = 2;
    std::string name = "stored";
    // The defaults agree with each other: 4 * 4 texels of 4 bytes in one level make 64, which is
    // also the length of bytes. A test that changes the size or format has to change imageSize and
    // bytes as well.
    int32_t width = 4, height = 4, imageSize = 64, format = kTexFormatRGBA32, mipCount = 1;
    bool mipMap = false, readable = true, readAllowed = true;
    int32_t imageCount = 1, dimension = 2;
    GLTextureSettings settings;
    int32_t usage = 0, colorSpace = 1;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(64, 7);
    StreamingInfo stream;

    // The order of the calls is the layout. One Align follows the name, whose length varies, and
    // one follows the flags, so the integers after them start aligned. In version 1 the mip flag
    // joins the two flags after it, making three bools before the Align.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(imageSize, "m_CompleteImageSize");
        transfer.Transfer(format, "m_TextureFormat");
        if (version == 1)
            transfer.Transfer(mipMap, "m_MipMap");
        else
            transfer.Transfer(mipCount, "m_MipCount");
        transfer.Transfer(readable, "m_IsReadable");
        transfer.Transfer(readAllowed, "m_ReadAllowed");
        transfer.Align();
        transfer.Transfer(imageCount, "m_ImageCount");
        transfer.Transfer(dimension, "m_TextureDimension");
        transfer.Transfer(settings, "m_TextureSettings");
        transfer.Transfer(usage, "m_LightmapFormat");
        transfer.Transfer(colorSpace, "m_ColorSpace");
        // Taken from bytes and not from imageSize, so a test can store a size that disagrees with
        // the data.
        uint32_t count = uint32_t(bytes.size());
        transfer.TransferTypelessData(count, bytes.data(), 0, "image data");
        transfer.TransferTypelessDataContent(count, bytes.data());
        transfer.TransferStreamingInfo(stream);
    }
};

// Keeps one vector per kind of call, in call order; the order between different kinds is not
// recorded. Bytes are copied, so checks still hold after the caller's buffer has changed or gone.
class TextureRecordingDevice : public RecordingGfxDevice
{
public:
    struct Upload
    {
        int id, width, height, format, mipCount;
        uint32_t flags;
        std::vector<uint8_t> bytes;
    };
    struct Params
    {
        int id;
        GfxTextureSamplingParams params;
    };
    struct Readback
    {
        int left, bottom, width, height, destX, destY;
    };
    struct VolumeUpload
    {
        int id, width, height, depth, format, mipCount;
        uint32_t flags;
        std::vector<uint8_t> bytes;
    };
    struct CubeUpload
    {
        int id, size, format, mipCount;
        uint32_t flags, faceSize;
        std::vector<uint8_t> bytes;
    };

    void UploadTexture2D(TextureID texture, TextureDimension, const uint8_t* data, uint32_t dataSize, int width,
                         int height, int format, int mipCount, uint32_t uploadFlags, int, int) override
    {
        // Null data is stored as an empty vector whatever dataSize says, so it looks the same as
        // an upload of zero bytes. Dimension, usage mode and colour space are dropped. The values
        // must follow the member order of Upload, as this is aggregate initialisation.
        uploads.push_back({texture.m_ID, width, height, format, mipCount, uploadFlags,
                           data ? std::vector<uint8_t>(data, data + dataSize) : std::vector<uint8_t>()});
    }
    void SetTextureParams(TextureID texture, TextureDimension, const GfxTextureSamplingParams& p) override
    {
        params.push_back({texture.m_ID, p});
    }
    void UploadTextureCube(TextureID texture, const uint8_t* data, uint32_t dataSize, uint32_t faceSize, int size,
                           int format, int mipCount, uint32_t uploadFlags, int) override
    {
        cubeUploads.push_back({texture.m_ID, size, format, mipCount, uploadFlags, faceSize,
                               data ? std::vector<uint8_t>(data, data + dataSize) : std::vector<uint8_t>()});
    }
    void UploadTexture3D(TextureID texture, const uint8_t* data, uint32_t dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override
    {
        volumeUploads.push_back({texture.m_ID, width, height, depth, format, mipCount, uploadFlags,
                                 data ? std::vector<uint8_t>(data, data + dataSize) : std::vector<uint8_t>()});
    }
    void SetTextureName(TextureID texture, const char* name) override { names.push_back({texture.m_ID, name}); }
    void DeleteTexture(TextureID texture) override { deleted.push_back(texture.m_ID); }
    /// Writes 0xAB into every byte of the rectangle it is asked for.
    bool ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX, int destY) override
    {
        readbacks.push_back({left, bottom, width, height, destX, destY});
        const int pixel = GetBytesPerPixel(image.GetFormat());
        // Fills row by row through GetRowPtr, so bytes outside the rectangle stay as they were and
        // a test can tell them apart. With 4-byte pixels, destX 3 and width 2 fill bytes 12 to 19
        // of a row. There is no clipping: the rectangle must fit the image.
        for (int row = 0; row < height; ++row)
            std::memset(image.GetRowPtr(destY + row) + destX * pixel, 0xAB, size_t(width) * pixel);
        return true;
    }

    std::vector<Upload> uploads;
    std::vector<Params> params;
    std::vector<int> deleted;
    std::vector<Readback> readbacks;
    std::vector<CubeUpload> cubeUploads;
    std::vector<VolumeUpload> volumeUploads;
    std::vector<std::pair<int, std::string>> names;
};

class TextureTest : public ProducedObjectsTest
{
protected:
    static void SetUpTestSuite()
    {
        // The lookups keep a second suite in the same process from registering a class twice. The
        // derivation table is built after the registrations, so that a search for Texture also
        // finds the derived classes.
        if (!Object::GetClassRTTI(ClassID(Texture2D)))
            RegisterClass_Texture2D();
        if (!Object::GetClassRTTI(ClassID(Cubemap)))
            RegisterClass_Cubemap();
        if (!Object::GetClassRTTI(ClassID(Texture3D)))
            RegisterClass_Texture3D();
        Object::BuildDerivationTable();
        InitializeClass_Texture();
    }
    static void TearDownTestSuite() { CleanupClass_Texture(); }
    void SetUp() override
    {
        // Copied whole before the first override, so a test may change any cap without restoring
        // it.
        m_Caps = GetGraphicsCaps();
        GetGraphicsCaps().maxTextureSize = 16384;
        GetGraphicsCaps().npotSupport = 2;
        m_Previous = GetGfxDeviceUnchecked();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
    }
    void TearDown() override
    {
        // Must come first: destroying a texture calls the real device to free its ID.
        ProducedObjectsTest::TearDown();
        Texture::SetMasterTextureLimit(0, false);
        // Forced, because a test may have changed the limits through SetGlobalAnisoLimits while
        // the mode stayed at 1; without the force the call would return early.
        Texture::SetAnisoLimits(1, true);
        SetRealGfxDevice(nullptr);
        SetGfxDevice(m_Previous);
        GetGraphicsCaps() = m_Caps;
    }

    /// An initialised texture whose pixels are the byte index (mod 251).
    Texture2D& MakeTexture(int width, int height, TextureFormat format, bool mips)
    {
        Texture2D& texture = Make<Texture2D>();
        EXPECT_TRUE(texture.InitTexture(width, height, format, mips ? uint32_t(Texture2D::kMipMapFlag) : 0u, 1, -1));
        dynamic_array<uint8_t>& bytes = texture.GetSharedTextureData()->GetData();
        // 251 is prime, so the pattern does not repeat in step with texels or power-of-two rows:
        // byte 256 holds 5 and not 0. Data read from a wrong offset is then likely to differ.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i % 251);
        return texture;
    }

    TextureRecordingDevice device;

private:
    GraphicsCaps m_Caps;
    GfxDevice* m_Previous = nullptr;
};

/*
 * The fixture FontTest puts a TexelDevice in place of the global device. A test makes a font with
 * MakeDynamicFont or MakeFixedFont and asks for characters through Ensure; the font's uploads then
 * arrive in the device, which copies them into one image per texture id, and TexelsOf finds that
 * image again. SetUp saves the global device and graphics caps and TearDown puts them back, so a
 * test may change the caps as it likes. The classes are registered before the first test of a
 * suite makes an object.
 */
#pragma once
// Fonts over the real FreeType and the DejaVu faces the build installs, drawing into a
// device that keeps every Alpha8 texture's texels, so tests read what the glyphs left there.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/ProducedObjectsTest.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"

constexpr const char* kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDejaVuSansBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kDejaVuSansBoldObliquePath =
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf";

// A file that cannot be opened gives an empty vector and no error, so the caller has to check for
// that.
inline std::vector<char> ReadFileBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TexelDevice : public RecordingGfxDevice
{
public:
    struct Image
    {
        int width = 0, height = 0;
        std::vector<uint8_t> texels;
    };

    void UploadTexture2D(TextureID texture, TextureDimension, const uint8_t*, uint32_t, int width, int height,
                         int, int, uint32_t, int, int) override
    {
        Image& image = images[texture.m_ID];
        image.width = width;
        image.height = height;
        // The data passed in is ignored. Filling with 0xEE lets a test tell texels that no
        // sub-upload has written from cleared ones, which are 0.
        image.texels.assign(size_t(width) * height, 0xEE);
    }
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, uint32_t dataSize, int, int x, int y,
                                int width, int height, int format, int colorSpace) override
    {
        ++subUploads;
        colorSpaces.insert(colorSpace);
        Image& image = images[texture.m_ID];
        ASSERT_EQ(format, kTexFormatAlpha8);
        ASSERT_GE(dataSize, uint32_t(width * height));
        // An ASSERT returns from this method, so an upload that reaches outside the image fails
        // the test and copies nothing.
        ASSERT_TRUE(x >= 0 && y >= 0 && x + width <= image.width && y + height <= image.height);
        // The source rows are packed, width bytes each, while the image's rows are image.width
        // apart. In an image 256 wide, row 1 of an upload at x 10, y 2 goes to 3 x 256 + 10 = 778.
        for (int row = 0; row < height; ++row)
            std::memcpy(&image.texels[size_t(y + row) * image.width + x], data + size_t(row) * width, width);
    }

    std::map<int, Image> images;
    int subUploads = 0;
    std::set<int> colorSpaces; ///< every colour space a sub-upload was given
};

class FontTest : public ProducedObjectsTest
{
protected:
    static void SetUpTestSuite()
    {
        // Another suite in the same program may have registered the classes already, so each is
        // looked up first. The derivation table is built after both, so that it covers them.
        if (!Object::GetClassRTTI(ClassID(Texture2D)))
            RegisterClass_Texture2D();
        if (!Object::GetClassRTTI(ClassID(Font)))
            RegisterClass_Font();
        Object::BuildDerivationTable();
        InitializeClass_Texture();
        Font::InitializeClass();
    }
    static void TearDownTestSuite()
    {
        Font::CleanupClass();
        CleanupClass_Texture();
    }
    void SetUp() override
    {
        m_Caps = GetGraphicsCaps();
        // Fixed caps make textures grow the same way on every machine; tests of the limit lower
        // maxTextureSize themselves.
        GetGraphicsCaps().maxTextureSize = 4096;
        GetGraphicsCaps().npotSupport = 2;
        m_Previous = GetGfxDeviceUnchecked();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
    }
    void TearDown() override
    {
        // The base class goes first, while the test's device is still set, so whatever it releases
        // reaches this device and not the former one.
        ProducedObjectsTest::TearDown();
        SetRealGfxDevice(nullptr);
        SetGfxDevice(m_Previous);
        GetGraphicsCaps() = m_Caps;
    }

    /// A dynamic font over the system's DejaVu Sans, awake with its empty texture.
    Font& MakeDynamicFont(int fontSize = 16, std::vector<std::string> names = {"DejaVu Sans"})
    {
        Font& font = Make<Font>();
        font.SetName("TestFont");
        Texture2D& texture = Make<Texture2D>();
        font.m_ConvertCase = Font::kDynamicFont;
        font.m_FontNames = std::move(names);
        font.m_FontSize = fontSize;
        font.m_Texture = &texture;
        // Waking comes last because it works from the names, size and texture set above.
        font.AwakeAfterLoad(3);
        return font;
    }

    /// A static font of own size 10 and line height 10: letters advance 10 with glyphs from
    /// x 1 to 9 and 10 high, "W" advances 30, the space 5.
    Font& MakeFixedFont()
    {
        Font& font = Make<Font>();
        font.SetName("FixedFont");
        font.m_FontSize = 10;
        font.m_LineSpacing = 10.0f;
        font.m_Ascent = 8.0f;
        auto add = [&](uint32_t code, float advance, Rectf vert)
        {
            TextRendering::GlyphRecord glyph;
            glyph.index = code;
            glyph.advance = advance;
            glyph.vert = vert;
            glyph.uv = Rectf(0.0f, 0.0f, 0.125f, 0.25f);
            font.m_CharacterRects.push_back(glyph);
        };
        // The range from 'A' to 'z' also holds the six characters between 'Z' and 'a'; they match
        // neither branch and get no glyph.
        for (uint32_t c = 'A'; c <= 'z'; ++c)
            if (c == 'W')
                add(c, 30.0f, Rectf(0, 0, 30, -10));
            else if (c <= 'Z' || c >= 'a')
                add(c, 10.0f, Rectf(1, 0, 8, -10));
        // The space has an advance but an empty quad, so it moves the pen and draws nothing.
        add(' ', 5.0f, Rectf());
        font.AwakeAfterLoad(3);
        return font;
    }

    // A texture that was never uploaded gets an empty image here, as operator[] adds one. The
    // reference stays valid through later uploads, which change the same image.
    const TexelDevice::Image& TexelsOf(Font& font)
    {
        return device.images[font.GetGlyphTexture()->GetTextureID().m_ID];
    }

    // Asks for plain text without format changes, at pixel scale 1. Size 0 stands for the font's
    // own size, and false means that the characters could not all be placed.
    bool Ensure(Font& font, const std::u16string& text, int size = 0, int style = 0)
    {
        return font.EnsureCharacters(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()),
                                     size, style, {}, 1.0f);
    }

    TexelDevice device;
    GraphicsCaps m_Caps;
    GfxDevice* m_Previous = nullptr;
};

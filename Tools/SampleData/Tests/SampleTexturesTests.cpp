/*
 * Draws or loads textures from text lines with BuildSampleTexture and checks single pixels, mip
 * counts and error messages. The fixture's Build helper numbers lines from 10 and takes the folder
 * that PNG paths start from. One test goes further and carries a texture through a serialized
 * file, a null graphics device and a PNG before comparing pixels. The last test stands outside the
 * fixture and does its own registration and deletion.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TypeConverterTable.h"
#include "Tools/SampleData/SampleTextures.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
class SampleTextureTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!Object::GetClassRTTI(ClassID(Texture2D)))
        {
            RegisterClass_Texture2D();
            Object::BuildDerivationTable();
        }
    }
    void SetUp() override
    {
        m_Texture =
            static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
    }
    void TearDown() override { DeleteObject(m_Texture); }

    // The folder matters to "png" lines; drawn pictures leave it empty.
    bool Build(std::vector<std::pair<std::string, std::string>> lines, std::string& error,
               const std::string& folder = "")
    {
        std::vector<SampleFieldLine> fields;
        int line = 10;
        for (auto& [path, value] : lines)
            fields.push_back({path, value, line++});
        return BuildSampleTexture(*m_Texture, fields, error, folder);
    }

    Texture2D* m_Texture = nullptr;
};

TEST_F(SampleTextureTest, ACheckerboardWithItsColoursAndMips)
{
    std::string error;
    // The last number is the side of a square in pixels, so 16 by 8 with 4 gives 4 by 2 squares.
    ASSERT_TRUE(Build({{"texture", "checker 16 8 4"}, {"colours", "[10 20 30 255, 200 100 50 255]"},
                       {"mipmaps", "true"}},
                      error))
        << error;
    EXPECT_EQ(m_Texture->GetDataWidth(), 16);
    EXPECT_EQ(m_Texture->GetDataHeight(), 8);
    // The longer side sets the count: 16, 8, 4, 2, 1 is five levels.
    EXPECT_EQ(m_Texture->GetMipmapCount(), 5);
    std::vector<ColorRGBA32> pixels(128);
    ASSERT_TRUE(m_Texture->GetPixels32(0, pixels.data(), 128));
    EXPECT_EQ(pixels[0], ColorRGBA32(10, 20, 30, 255));
    // Pixel 4 is the first of the second square, so it has the other colour. One square across and
    // one up, at 4 × 16 + 4 = 68, the first colour returns.
    EXPECT_EQ(pixels[4], ColorRGBA32(200, 100, 50, 255));
    EXPECT_EQ(pixels[4 * 16 + 4], ColorRGBA32(10, 20, 30, 255));
    // Level 1 is 8 by 4, which is 32 pixels. Its first pixel covers a 2 by 2 block inside one
    // square, so averaging leaves the colour unchanged.
    std::vector<ColorRGBA32> mip(32);
    ASSERT_TRUE(m_Texture->GetPixels32(1, mip.data(), 32));
    EXPECT_EQ(mip[0], ColorRGBA32(10, 20, 30, 255)) << "mips are built from level 0";
}

// The drawn pictures: their sizes and a pixel or two each (bottom row first). An icon shows
// its glyph in the first colour on a clear ground; a panel is clear beyond its rounded
// corners and solid inside; the wave normal map points up on average and repeats across its
// edges.
TEST_F(SampleTextureTest, DrawnIconsPanelsAndWaves)
{
    struct Pixel
    {
        int x, y;
        ColorRGBA32 colour;
    };
    // The lines below give opaque black as second colour, yet the ground is expected with alpha 0,
    // so it is not taken from that list.
    const ColorRGBA32 ink(250, 200, 20, 255), clear(0, 0, 0, 0);
    // The wheel is probed along one row: ink at the centre, clear 12 pixels out and ink again 21
    // pixels out, which tells hub, gap and rim apart. The panel's pixel (20, 0) lies on the bottom
    // edge between the corners and must be solid, while (0, 0) is cut away by the rounding.
    struct Case
    {
        const char* line;
        int width, height;
        std::vector<Pixel> pixels;
    } cases[] = {
        {"icon block 64", 64, 64, {{32, 32, ink}, {2, 2, clear}}},
        {"icon wheel 64", 64, 64, {{32, 32, ink}, {32 + 21, 32, ink}, {32 + 12, 32, clear}, {1, 62, clear}}},
        {"icon rod 32", 32, 32, {{16, 16, ink}, {16, 28, clear}}},
        {"panel 40 20 6", 40, 20, {{20, 10, ink}, {0, 0, clear}, {39, 19, clear}, {20, 0, ink}}},
    };
    for (const Case& c : cases)
    {
        std::string error;
        ASSERT_TRUE(Build({{"texture", c.line}, {"colours", "[250 200 20 255, 0 0 0 255]"}}, error)) << error;
        ASSERT_EQ(m_Texture->GetDataWidth(), c.width) << c.line;
        ASSERT_EQ(m_Texture->GetDataHeight(), c.height) << c.line;
        // Widened to size_t before multiplying; the same row × width + x order is used to index it
        // below.
        std::vector<ColorRGBA32> pixels(size_t(c.width) * c.height);
        ASSERT_TRUE(m_Texture->GetPixels32(0, pixels.data(), int(pixels.size())));
        for (const Pixel& p : c.pixels)
            EXPECT_EQ(pixels[size_t(p.y) * c.width + p.x], p.colour) << c.line << " at " << p.x << ", " << p.y;
    }

    std::string error;
    ASSERT_TRUE(Build({{"texture", "waves 128"}}, error)) << error;
    ASSERT_EQ(m_Texture->GetDataWidth(), 128);
    std::vector<ColorRGBA32> waves(128 * 128);
    ASSERT_TRUE(m_Texture->GetPixels32(0, waves.data(), int(waves.size())));
    double x = 0, y = 0, z = 0;
    for (const ColorRGBA32& p : waves)
    {
        x += p.r;
        y += p.g;
        z += p.b;
        EXPECT_GT(p.b, 200) << "the normals lean little";
    }
    // Components from −1 to 1 are stored as 0 to 255, so 127.5 stands for zero: leanings to either
    // side cancel over the tile.
    EXPECT_NEAR(x / waves.size(), 127.5, 2.0);
    EXPECT_NEAR(y / waves.size(), 127.5, 2.0);
    // One counter serves both directions: as a row it compares red at the left and right ends, as
    // a column it compares green in the bottom and top rows.
    for (int k = 0; k < 128; ++k)
    {
        // Across each edge the neighbours differ as little as inside the tile.
        EXPECT_LE(std::abs(int(waves[size_t(k) * 128].r) - int(waves[size_t(k) * 128 + 127].r)), 12) << k;
        EXPECT_LE(std::abs(int(waves[size_t(k)].g) - int(waves[127 * 128 + size_t(k)].g)), 12) << k;
    }

    // These cover an unknown kind, sizes too small, a number too many, a zero width and a corner
    // radius that doesn't fit: 6 is more than half of 10.
    for (const char* bad : {"icon kite 64", "icon block 4", "icon block 64 2", "panel 10 10 6", "panel 0 10 0",
                            "waves 3", "waves 128 128"})
    {
        EXPECT_FALSE(Build({{"texture", bad}}, error)) << bad;
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix.
        EXPECT_EQ(error.rfind("line 10: Texture2D.texture: ", 0), 0u) << error;
    }
    EXPECT_FALSE(Build({{"texture", "icon kite 64"}}, error));
    EXPECT_NE(error.find("the kinds are block, hinge, wheel"), std::string::npos) << error;
}

TEST_F(SampleTextureTest, APngUnderTheSamplesKeepsItsPixelsBottomRowFirst)
{
    std::string error;
    // The path on the line is relative to the samples folder passed as the last argument.
    ASSERT_TRUE(Build({{"texture", "png Textures/Gradient.png"}, {"mipmaps", "true"}}, error, ORVEX_SAMPLES_FOLDER))
        << error;
    ASSERT_EQ(m_Texture->GetDataWidth(), 16);
    ASSERT_EQ(m_Texture->GetDataHeight(), 16);
    EXPECT_EQ(m_Texture->GetMipmapCount(), 5);
    std::vector<ColorRGBA32> pixels(256);
    ASSERT_TRUE(m_Texture->GetPixels32(0, pixels.data(), 256));
    EXPECT_EQ(pixels[0], ColorRGBA32(15, 255, 128, 255)); // the picture's bottom-left pixel
    // Index 15 × 16 + 15 = 255 is the top-right pixel, the opposite corner from the one above.
    EXPECT_EQ(pixels[15 * 16 + 15], ColorRGBA32(255, 15, 128, 255));

    EXPECT_FALSE(Build({{"texture", "png Textures/Missing.png"}}, error, ORVEX_SAMPLES_FOLDER));
    EXPECT_NE(error.find("is not a readable PNG"), std::string::npos) << error;
}

// A texture written into a serialized file by our writer, read back through its stored
// tree, uploaded and encoded as PNG decodes to the pixels it was written with.
TEST_F(SampleTextureTest, AWrittenTextureReadUploadedAndEncodedKeepsItsPixels)
{
    std::string error;
    // Sides of 12 and 10 are not powers of two, so the whole path is tested without relying on
    // such sizes.
    ASSERT_TRUE(Build({{"texture", "checker 12 10 3"}, {"colours", "[1 2 3 255, 250 128 7 255]"}}, error));
    SerializedFileWriter writer;
    writer.AddObject(*m_Texture, 1);
    std::vector<uint8_t> file = writer.Build();

    // Registered for the read through SafeBinaryReader and cleared after it, so the table doesn't
    // carry over into other tests.
    RegisterAllTypeConverters();
    SerializedFile* serialized = SerializedFile::Create();
    CacheReaderBase* source = ORVEX_NEW(MemoryCacheReader, kMemSerialization)(file.data(), file.size());
    ASSERT_EQ(serialized->InitializeReadFromSource(source, "texture.assets", ResourceImageInfo(), 0),
              kSerializedFileOK);
    ASSERT_EQ(serialized->GetObjects().size(), 1u);
    const SerializedFile::ObjectInfo& info = serialized->GetObjects()[0];
    auto* read = static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
    SafeBinaryReader reader;
    // The object's type ID selects the stored tree that guides the read. byteStart counts from the
    // file's base position, so the two are added to get the place in the source.
    reader.Begin(*serialized->GetTypes().find(info.typeID)->second.tree, serialized->GetSource(),
                 size_t(info.byteStart) + serialized->GetBasePosition(), info.byteSize);
    reader.BeginTransfer("Base", "Texture2D", nullptr, false);
    read->Transfer(reader);
    reader.EndTransfer();
    reader.End();
    // Released after the reader has ended, since the reader uses both the tree and the source
    // obtained from this file.
    serialized->Release();
    ClearTypeConverters();

    GfxDeviceNull device;
    // The device is a local object, so the global pointer is set back to null before the test
    // ends; loading and encoding happen in between.
    SetGfxDevice(&device);
    read->AwakeAfterLoad(0);
    EXPECT_TRUE(read->IsUploaded());
    dynamic_array<uint8_t> png;
    EXPECT_TRUE(read->EncodeTo(png, 0, 0));
    SetGfxDevice(nullptr);
    // The encoded bytes are in their own buffer, so the decoder below no longer needs this
    // texture.
    DeleteObject(read);

    PngDecoder decoder;
    ASSERT_TRUE(decoder.OpenMemory(png.data(), png.size()));
    ImageBuffer decoded(12, 10, kTexFormatRGBA32);
    ASSERT_TRUE(decoder.DecodeInto(decoded, 1));
    std::vector<ColorRGBA32> written(120);
    ASSERT_TRUE(m_Texture->GetPixels32(0, written.data(), 120));
    // Compares 120 pixels of 4 bytes in one go, which needs both sides to have the same row order
    // and packed rows of 12 × 4 = 48 bytes.
    EXPECT_EQ(std::memcmp(decoded.GetImageData(), written.data(), 120 * 4), 0);
}

TEST_F(SampleTextureTest, BadLinesNameTheirLine)
{
    // A colour list with one entry is refused, as a checkerboard needs two. The last row has no
    // texture line at all, so its message carries no line number.
    const std::pair<std::vector<std::pair<std::string, std::string>>, const char*> cases[] = {
        {{{"texture", "stripes 4 4 1"}}, "line 10: Texture2D.texture"},
        {{{"texture", "checker 0 4 1"}}, "line 10: Texture2D.texture"},
        {{{"texture", "checker 4 4 1"}, {"colours", "[1 2 3 4]"}}, "line 11: Texture2D.colours"},
        {{{"texture", "checker 4 4 1"}, {"mipmaps", "yes"}}, "line 11: Texture2D.mipmaps"},
        {{{"mipmaps", "true"}}, "Texture2D: a texture line"},
    };
    for (const auto& [lines, expected] : cases)
    {
        std::string error;
        EXPECT_FALSE(Build(lines, error));
        EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
    }
}
} // namespace

TEST(SampleSoftTexture, AnAlphaDiscFallingOffAsOneMinusRSquared)
{
    if (!Object::GetClassRTTI(ClassID(Texture2D)))
    {
        RegisterClass_Texture2D();
        Object::BuildDerivationTable();
    }
    auto* texture = static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
    std::string error;
    ASSERT_TRUE(BuildSampleTexture(*texture, {{"texture", "soft 32 32", 3}}, error)) << error;
    EXPECT_EQ(texture->GetDataWidth(), 32);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatAlpha8);
    // Points into the texture's own data, so the reads below have to come before DeleteObject.
    const uint8_t* a = texture->GetSharedTextureData()->GetData().data();
    EXPECT_EQ(texture->GetSharedTextureData()->GetImageSize(), 32 * 32) << "one byte a pixel, no mips";
    // The first pixel's centre is at −31/32 both ways, so r² is about 1.88 and 1 − r² is negative;
    // it must be stored as 0, not wrap round.
    EXPECT_EQ(a[0], 0) << "outside the unit circle";
    // Pixel centres: (x + 0.5)/16 − 1 across, so row 16 is 1/32 above the middle.
    EXPECT_EQ(a[16 * 32 + 0], 15) << "(1 − (31/32)² − (1/32)²)·255";
    EXPECT_EQ(a[16 * 32 + 16], 255) << "(1 − 2·(1/32)²)·255 = 254.50 rounds up";
    // The product is about 182.78, so this also tells rounding from cutting off, which would give
    // 182.
    EXPECT_EQ(a[16 * 32 + 24], 183) << "(1 − (17/32)² − (1/32)²)·255";
    // Pixel x in row 16 and pixel 31 − x in row 15 have opposite centres: for x = 0 they are
    // (−31/32, 1/32) and (31/32, −1/32), with equal r².
    for (int x = 0; x < 32; ++x)
        EXPECT_EQ(a[16 * 32 + x], a[15 * 32 + (31 - x)]) << "symmetric about the centre: " << x;
    DeleteObject(texture);

    // A zero width must be refused, with the line number taken from the field, here 7.
    auto* bad = static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_FALSE(BuildSampleTexture(*bad, {{"texture", "soft 0 32", 7}}, error));
    EXPECT_NE(error.find("line 7"), std::string::npos) << error;
    DeleteObject(bad);
}

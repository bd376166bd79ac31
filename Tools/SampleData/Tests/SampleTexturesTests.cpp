#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Tools/SampleData/SampleTextures.h"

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

    bool Build(std::vector<std::pair<std::string, std::string>> lines, std::string& error)
    {
        std::vector<SampleFieldLine> fields;
        int line = 10;
        for (auto& [path, value] : lines)
            fields.push_back({path, value, line++});
        return BuildSampleTexture(*m_Texture, fields, error);
    }

    Texture2D* m_Texture = nullptr;
};

TEST_F(SampleTextureTest, ACheckerboardWithItsColoursAndMips)
{
    std::string error;
    ASSERT_TRUE(Build({{"texture", "checker 16 8 4"}, {"colours", "[10 20 30 255, 200 100 50 255]"},
                       {"mipmaps", "true"}},
                      error))
        << error;
    EXPECT_EQ(m_Texture->GetDataWidth(), 16);
    EXPECT_EQ(m_Texture->GetDataHeight(), 8);
    EXPECT_EQ(m_Texture->GetMipmapCount(), 5);
    std::vector<ColorRGBA32> pixels(128);
    ASSERT_TRUE(m_Texture->GetPixels32(0, pixels.data(), 128));
    EXPECT_EQ(pixels[0], ColorRGBA32(10, 20, 30, 255));
    EXPECT_EQ(pixels[4], ColorRGBA32(200, 100, 50, 255));
    EXPECT_EQ(pixels[4 * 16 + 4], ColorRGBA32(10, 20, 30, 255));
    std::vector<ColorRGBA32> mip(32);
    ASSERT_TRUE(m_Texture->GetPixels32(1, mip.data(), 32));
    EXPECT_EQ(mip[0], ColorRGBA32(10, 20, 30, 255)) << "mips are built from level 0";
}

TEST_F(SampleTextureTest, BadLinesNameTheirLine)
{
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

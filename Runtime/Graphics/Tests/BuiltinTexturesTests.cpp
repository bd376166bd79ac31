// The built-in textures: made once, named, hidden, filled by their generators and bound to
// the device's built-in texture properties; the default texture of each dimension.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/Camera/Lighting/LightAttenuation.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Objects/ObjectTable.h"

namespace
{
std::vector<Texture*> AllBuiltins()
{
    // The object table is searched afresh on each call, so textures added by a second creation
    // call would be counted.
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(Texture), objects, true);
    std::vector<Texture*> found;
    for (Object* object : objects)
    {
        auto* texture = static_cast<Texture*>(object);
        // Giving rfind the start position 0 makes it a prefix test. The hide flags must match as
        // well, which keeps out a visible texture with a similar name.
        if (std::string(texture->GetName()).rfind("Orvex", 0) == 0 && texture->GetHideFlags() == 61)
            found.push_back(texture);
    }
    return found;
}

Texture* FindBuiltin(const char* name)
{
    for (Texture* texture : AllBuiltins())
        if (std::string(texture->GetName()) == name)
            return texture;
    return nullptr;
}

const uint8_t* Pixels(const char* name)
{
    // The cast is unchecked, so the name must belong to a 2D texture. The result is null when the
    // texture or its CPU pixels are missing, and the callers index it directly.
    auto* texture = static_cast<Texture2D*>(FindBuiltin(name));
    return texture && texture->GetSharedTextureData() ? texture->GetSharedTextureData()->GetMipData(0, 0) : nullptr;
}

TEST(BuiltinTextureGeneratorsTest, HaloDitherAndRoughness)
{
    using namespace BuiltinTextureGenerators;
    // The pattern is centred on (32, 32). The point (63, 32) lies 31 texels out and keeps a faint
    // 8, while the corners are outside the disc and give 0.
    EXPECT_EQ(Halo(32, 32), 255);
    EXPECT_EQ(Halo(0, 0), 0);
    EXPECT_EQ(Halo(63, 32), 8) << "the rim of the disc";
    EXPECT_EQ(Halo(63, 63), 0);

    // The 256 bytes are 16 patterns of 16 entries, running from pattern 0 with no entry set to
    // pattern 15 with all of them set.
    uint8_t dither[256];
    DitherPatterns(dither);
    int ones8 = 0;
    for (int j = 0; j < 16; ++j)
    {
        EXPECT_EQ(dither[j], 0) << j;
        EXPECT_EQ(dither[16 * 15 + j], 255) << j;
        // The comparison adds 0 or 1, so this counts the set entries of pattern 8: 9 of 16.
        ones8 += dither[16 * 8 + j] == 255;
    }
    EXPECT_EQ(ones8, 9);

    EXPECT_FLOAT_EQ(NHxRoughness(0, 0), 0.0f);
    EXPECT_GT(NHxRoughness(255, 32), 0.0f);
    EXPECT_FLOAT_EQ(NHxRoughness(255, 0), 0.0f) << "the last column fades out at low roughness";
    // The strides reach both edges: 9 × 7 is the last row, 63, and 17 × 15 is the last column,
    // 255. That makes 10 × 18 = 180 samples.
    for (int y = 0; y < 64; y += 7)
        for (int x = 0; x < 256; x += 15)
        {
            const float value = NHxRoughness(x, y);
            EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << x << "," << y;
        }
}

TEST(LightAttenuationFalloffTest, FallsFromOneToZero)
{
    EXPECT_FLOAT_EQ(LightAttenuationFalloff(0.0f), 1.0f);
    // The expected values fit 1 / (1 + 25x): 0.5 gives 13.5 and 0.82 gives 21.5. At 0.82 the
    // numerator has already dropped to 0.5, as the curve is faded so that it reaches zero at 1.
    EXPECT_FLOAT_EQ(LightAttenuationFalloff(0.5f), 1.0f / 13.5f);
    EXPECT_NEAR(LightAttenuationFalloff(0.82f), 0.5f / 21.5f, 1e-6f);
    EXPECT_FLOAT_EQ(LightAttenuationFalloff(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(LightAttenuationFalloff(1.5f), 0.0f);
}

class BuiltinTexturesTest : public TextureTest
{
protected:
    void TearDown() override
    {
        // The creation call leaves its textures alive, so they are deleted here, before the base
        // class tears down.
        for (Texture* texture : AllBuiltins())
            DeleteObject(texture);
        TextureTest::TearDown();
    }
};

// One process makes them once: every property is checked on that one set, made without
// volume-texture support.
TEST_F(BuiltinTexturesTest, AreMadeOnceFilledAndBound)
{
    // The capability is cleared before creation, because that is when the volume textures are left
    // out; it also decides the defaults checked further down.
    GetGraphicsCaps().has3DTextures = false;
    CreateBuiltinTextures();
    const size_t made = AllBuiltins().size();
    EXPECT_EQ(made, 14u) << "16 less the two volume textures";
    CreateBuiltinTextures();
    EXPECT_EQ(AllBuiltins().size(), made) << "a second call makes nothing";

    ASSERT_NE(GetWhiteTexture(), nullptr);
    EXPECT_STREQ(GetWhiteTexture()->GetName(), "OrvexWhite");
    EXPECT_EQ(GetWhiteTexture()->GetStoredColorSpace(), 1);
    EXPECT_EQ(GetWhiteTexture()->GetSettings().m_Aniso, 0);
    EXPECT_EQ(Pixels("OrvexWhite")[15], 255);
    EXPECT_EQ(Pixels("OrvexNormalMap")[2], 255);
    EXPECT_EQ(Pixels("OrvexNormalMap")[3], 127);
    ASSERT_NE(GetBlackCubeTexture(), nullptr);
    EXPECT_EQ(GetBlackCubeTexture()->GetDimension(), kTexDimCUBE);
    EXPECT_EQ(GetBlackCubeTexture()->GetSettings().m_WrapMode, 1);
    EXPECT_EQ(GetBlackCubeTextureID(), GetBlackCubeTexture()->GetTextureID());
    EXPECT_EQ(GetBlackTextureID(), GetBlackTexture()->GetTextureID());
    EXPECT_EQ(FindBuiltin("OrvexRed")->GetMipmapCount(), 3);

    const uint8_t* halo = GetHaloTexture()->GetSharedTextureData()->GetMipData(0, 0);
    // Row 32, column 32 of a 64-wide map with one byte a texel: index 2080, the same centre point
    // that the generator test checks.
    EXPECT_EQ(halo[32 * 64 + 32], 255);
    EXPECT_EQ(halo[0], 0);
    EXPECT_EQ(GetHaloTexture()->GetSettings().m_WrapMode, 1);

    const uint8_t* dither = Pixels("OrvexDitherMask2D");
    EXPECT_EQ(dither[0], 0);
    EXPECT_EQ(dither[255], 255);
    EXPECT_EQ(FindBuiltin("OrvexDitherMask2D")->GetSettings().m_FilterMode, 0);

    // The first texel takes one xorshift step from the stated state.
    const uint32_t w0 = 0x714ACB3F;
    const uint32_t w = w0 ^ (w0 >> 19);
    // The low 23 bits divided by 8388608 give a fraction from 0 up to but not including 1, which
    // is scaled to a full turn in radians.
    const double angle = double(w & 0x7FFFFF) / 8388608.0 * 6.283185307179586;
    const uint8_t* rotation = Pixels("OrvexRandomRotation");
    // The four channels hold cos, -sin, sin and cos of the angle, moved from -1..1 to 0..255. The
    // added 0.5 rounds before the truncation, and a tolerance of 1 absorbs differences in
    // floating-point precision.
    EXPECT_NEAR(rotation[0], int(std::cos(angle) * 0.5 * 255.0 + 127.5 + 0.5), 1);
    EXPECT_NEAR(rotation[1], int((0.5 - std::sin(angle) * 0.5) * 255.0 + 0.5), 1);
    EXPECT_NEAR(rotation[2], int((std::sin(angle) * 0.5 + 0.5) * 255.0 + 0.5), 1);
    EXPECT_EQ(rotation[3], rotation[0]);

    Texture2D* attenuation = GetAttenuationTexture();
    ASSERT_NE(attenuation, nullptr);
    const uint8_t* atten = attenuation->GetSharedTextureData()->GetMipData(0, 0);
    // Two formats are accepted. In R16 the first texel is a full 16-bit value, copied out with
    // memcpy since the pixel pointer is a byte pointer; otherwise its first byte must be 255.
    if (attenuation->GetTextureFormat() == kTexFormatR16)
    {
        uint16_t first;
        std::memcpy(&first, atten, 2);
        EXPECT_EQ(first, 65535);
    }
    else
        EXPECT_EQ(atten[0], 255);

    // Defaults by dimension and the device's built-in texture properties.
    EXPECT_EQ(GetDefaultTextureID(3).m_ID, 0) << "no volume support";
    // Dimensions 2 and 4 have textures of their own, while 5 borrows the ID of the 2D default.
    EXPECT_EQ(GetDefaultTextureID(2), FindBuiltin("OrvexDefault2D")->GetTextureID());
    EXPECT_EQ(GetDefaultTextureID(4), FindBuiltin("OrvexDefaultCube")->GetTextureID());
    EXPECT_EQ(GetDefaultTextureID(5), GetDefaultTextureID(2));
    EXPECT_EQ(GetDefaultTexEnv(2).textureID, GetDefaultTextureID(2).m_ID);
    EXPECT_EQ(GetDefaultTexEnv(2).dimension, 2);
    EXPECT_EQ(GetDefaultTexEnv(5).textureID, 0) << "filled before dimension 5 got its ID";
    EXPECT_EQ(GetDefaultTexEnv(5).dimension, 5);

    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    struct Slot
    {
        const char* property;
        const char* texture;
    };
    // Two properties may share a texture: blackCube and orvex_SpecCube0 both expect
    // OrvexBlackCube.
    const Slot slots[] = {{"white", "OrvexWhite"},          {"grey", "OrvexGrey"},
                          {"bump", "OrvexNormalMap"},       {"blackCube", "OrvexBlackCube"},
                          {"orvex_Lightmap", "OrvexBlack"}, {"_DitherMaskLOD2D", "OrvexDitherMask2D"},
                          {"orvex_SpecCube0", "OrvexBlackCube"}, {"orvex_NHxRoughness", "OrvexNHxRoughness"}};
    for (const Slot& slot : slots)
    {
        int index = -1;
        // The lookup turns the property name into an index into the device's values. It is
        // asserted because the checks below would otherwise use index -1.
        ASSERT_TRUE(FindBuiltinTextureParam(slot.property, index)) << slot.property;
        const Texture* texture = FindBuiltin(slot.texture);
        ASSERT_NE(texture, nullptr) << slot.texture;
        EXPECT_EQ(values.GetTextureParam(index).texID, texture->GetTextureID()) << slot.property;
        EXPECT_EQ(values.GetTextureParam(index).assignedDimension, texture->GetDimension()) << slot.property;
    }
    EXPECT_EQ(values.GetTextureParam(15).texID.m_ID, 0) << "_DitherMaskLOD without volume support";
    EXPECT_EQ(values.GetTextureParam(15).assignedDimension, 0);
    EXPECT_EQ(values.GetTextureParam(20).texID.m_ID, 0) << "entries from 20 on are left alone";

    EXPECT_FALSE(device.uploads.empty());
    // Two cube textures are looked up above, the black cube and the default cube, and each
    // accounts for one upload.
    EXPECT_EQ(device.cubeUploads.size(), 2u);
}
} // namespace

// The texture base: the mip skipping of every 2D upload, the sampler settings and their
// anisotropy rules, the global limits, the ID registry, and the reload paths the device and
// the quality settings reach.
#include <gtest/gtest.h>

#include "Runtime/Graphics/ProceduralTexture.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Player/SettingsHooks.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The first row of members is the input of a case, the rest is what the device must receive.
struct SkipCase
{
    int size, mips, limit, maxSize;
    int uploadedSize, uploadedMips;
    uint32_t offset; ///< bytes skipped
};

TEST_F(TextureTest, UploadSkipsTopLevelsByTheLimitAndTheDeviceMaximum)
{
    // In the first case the skip starts at min(2, 4) = 2, but 16 >> 2 is 4, so it drops to 1 and
    // 16 * 16 * 4 = 1024 bytes are passed over. In the last case the limit asks for nothing, and
    // the device maximum alone forces one level off, from 4096 to 2048.
    const SkipCase cases[] = {
        {16, 5, 2, 16384, 8, 4, 16 * 16 * 4}, // 16 >> 2 is below 8: one level less
        {16, 1, 3, 16384, 16, 1, 0},          // a single level skips nothing
        {4096, 13, 0, 2048, 2048, 12, 4096u * 4096u * 4u},
    };
    for (const SkipCase& c : cases)
    {
        SCOPED_TRACE(c.size);
        GetGraphicsCaps().maxTextureSize = c.maxSize;
        std::vector<uint8_t> chain(size_t(CalculateImageMipMapSize(c.size, c.size, kTexFormatRGBA32, c.mips)));
        for (size_t i = 0; i < chain.size(); i += 4096)
            chain[i] = uint8_t(i / 4096);
        device.uploads.clear();
        // Calls the upload function directly with a bare ID, so the limit comes from the case and
        // the global master limit plays no part.
        UploadTexture2DData(TextureID(5), chain.data(), uint32_t(chain.size()), c.size, c.size, c.mips,
                            kTexFormatRGBA32, 3, 0, 0, c.limit);
        ASSERT_EQ(device.uploads.size(), 1u);
        const TextureRecordingDevice::Upload& up = device.uploads[0];
        EXPECT_EQ(up.width, c.uploadedSize);
        EXPECT_EQ(up.height, c.uploadedSize);
        EXPECT_EQ(up.mipCount, c.uploadedMips);
        // The upload passes on the rest of the chain, so its size shows how many bytes were
        // skipped.
        ASSERT_EQ(up.bytes.size(), chain.size() - c.offset);
        EXPECT_EQ(up.bytes[0], chain[c.offset]);
    }
}

TEST_F(TextureTest, AnImageTooLargeForTheDeviceGoesUpAsTheOneTexelPlaceholder)
{
    GetGraphicsCaps().maxTextureSize = 2048;
    std::vector<uint8_t> level(size_t(4096) * 4096 * 4);
    // One level means mipCount - 1 is 0, so no level can be skipped and 4096 stays above the
    // maximum of 2048.
    UploadTexture2DData(TextureID(5), level.data(), uint32_t(level.size()), 4096, 4096, 1, kTexFormatRGBA32, 3, 0, 0,
                        0);
    ASSERT_EQ(device.uploads.size(), 1u);
    const TextureRecordingDevice::Upload& up = device.uploads[0];
    EXPECT_EQ(up.width, 1);
    EXPECT_EQ(up.height, 1);
    EXPECT_EQ(up.mipCount, 1);
    // The placeholder brings its own format, whatever the source had.
    EXPECT_EQ(up.format, kTexFormatARGB32);
    EXPECT_EQ(up.bytes, (std::vector<uint8_t>{0xFF, 0x80, 0x80, 0xFF}));
}

TEST_F(TextureTest, SettersCallTheDeviceOnlyWhenTheValueChanges)
{
    Texture2D& texture = MakeTexture(8, 8, kTexFormatRGBA32, false);
    // Drops anything recorded while the texture was made, so the count below covers the setters
    // alone.
    device.params.clear();
    texture.SetFilterMode(2);
    texture.SetFilterMode(2);
    texture.SetWrapMode(1);
    texture.SetWrapMode(1);
    // Four calls with two changes give two records. The second carries the new filter mode as
    // well, because each change sends the whole set of settings.
    ASSERT_EQ(device.params.size(), 2u);
    EXPECT_EQ(device.params[0].id, texture.GetTextureID().m_ID);
    EXPECT_EQ(device.params[1].params.filterMode, 2);
    EXPECT_EQ(device.params[1].params.wrapMode, 1);
}

TEST_F(TextureTest, EffectiveAnisotropyFollowsTheModeAndItsLimits)
{
    struct Case
    {
        int mode, filter, aniso, sent;
    };
    // Mode 2 sets the limits to 9 and 16, so a level of 2 rises to 9. Mode 1 sets 1 and 16, so 20
    // is cut to 16 and 3 passes through. Mode 0 sets 1 and 1, so 8 becomes 1.
    const Case cases[] = {
        {2, 0, 5, 1}, {2, 1, 0, 1}, // no filtering or no anisotropy: 1 even when forced
        {2, 1, 2, 9}, {1, 1, 20, 16}, {1, 1, 3, 3}, {0, 1, 8, 1},
    };
    Texture2D& texture = MakeTexture(8, 8, kTexFormatRGBA32, false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " filter " << c.filter << " aniso " << c.aniso);
        // Forced because neighbouring cases share a mode. This also sends the texture's old
        // settings, which is why the records are cleared again before ApplySettings.
        Texture::SetAnisoLimits(c.mode, true);
        // Written straight into the settings, past the setters, so nothing is sent until
        // ApplySettings.
        texture.GetSettings().m_FilterMode = c.filter;
        texture.GetSettings().m_Aniso = c.aniso;
        EXPECT_EQ(texture.GetSettings().GetEffectiveAniso(), c.sent);
        device.params.clear();
        texture.ApplySettings();
        ASSERT_EQ(device.params.size(), 1u);
        EXPECT_EQ(device.params[0].params.anisoLevel, c.sent);
    }
}

TEST_F(TextureTest, TheSameAnisotropicModeAppliesNothingUnlessForced)
{
    MakeTexture(8, 8, kTexFormatRGBA32, false);
    // The fixture leaves the mode at 1, so this first call is a real change and the next one is
    // not.
    Texture::SetAnisoLimits(2);
    device.params.clear();
    Texture::SetAnisoLimits(2);
    EXPECT_TRUE(device.params.empty());
    Texture::SetAnisoLimits(2, true);
    // One texture is loaded, so applying to all of them makes one record.
    EXPECT_EQ(device.params.size(), 1u);
    int min = 0, max = 0;
    GetGlobalAnisoLimits(min, max);
    EXPECT_EQ(min, 9);
    EXPECT_EQ(max, 16);
}

TEST_F(TextureTest, GlobalLimitsOutOfRangeAreReportedAndKept)
{
    LogCapture log;
    // Both values are out of range on purpose: each has its own message, and both are stored
    // unclamped.
    SetGlobalAnisoLimits(0, 17);
    EXPECT_TRUE(log.Contains("gUserMinAniso < 1"));
    EXPECT_TRUE(log.Contains("gUserMaxAniso > 16"));
    int min = -1, max = -1;
    GetGlobalAnisoLimits(min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 17);
    SetGlobalAnisoLimits(1, 16);
}

TEST_F(TextureTest, TheFirstRegistrationOfAnIDStaysUntilItsTextureGoes)
{
    Texture2D& first = MakeTexture(8, 8, kTexFormatRGBA32, false);
    Texture2D& second = MakeTexture(8, 8, kTexFormatRGBA32, false);
    // The large offset keeps this ID apart from the ones the device gave the two textures.
    const TextureID id(first.GetTextureID().m_ID + 100000);
    EXPECT_EQ(Texture::FindTextureByID(id), nullptr);
    Texture::RegisterTextureID(id, &first);
    Texture::RegisterTextureID(id, &second);
    EXPECT_EQ(Texture::FindTextureByID(id), &first);

    Texture::UnregisterTextureID(id, &second);
    EXPECT_EQ(Texture::FindTextureByID(id), &first) << "only the owner's entry goes";

    // Uploading enters the texture under its own ID, next to the extra one registered by hand.
    first.UploadTexture(false);
    EXPECT_EQ(Texture::FindTextureByID(first.GetTextureID()), &first);
    // Removes the entry under the texture's own ID and sets that ID to 0. The extra ID is unknown
    // to the texture, so it has to be unregistered by hand below.
    first.CleanupBeforeDestroy();
    EXPECT_EQ(first.GetTextureID().m_ID, 0);
    Texture::UnregisterTextureID(id, &first);
    EXPECT_EQ(Texture::FindTextureByID(id), nullptr);
}

TEST_F(TextureTest, ALimitChangeUploadsEveryTextureAgainAtTheNewLimit)
{
    Texture2D& texture = MakeTexture(64, 64, kTexFormatRGBA32, true);
    texture.UploadTexture(false);
    device.uploads.clear();
    Texture::SetMasterTextureLimit(1, false);
    EXPECT_TRUE(device.uploads.empty()) << "without reload nothing goes up";
    Texture::SetMasterTextureLimit(2, true);
    ASSERT_EQ(device.uploads.size(), 1u);
    // The data is kept at full size and skipping starts from it again: 64 >> 2 = 16. The limit of
    // 1 set before does not add to it.
    EXPECT_EQ(device.uploads[0].width, 16);
    EXPECT_EQ(device.deleted.size(), 1u);
}

TEST_F(TextureTest, TheDeviceReloadAndTheQualitySettingsReachTheTextures)
{
    Texture2D& texture = MakeTexture(32, 32, kTexFormatRGBA32, true);
    texture.UploadTexture(false);
    device.uploads.clear();
    // Gets to Texture::ReloadAll through the hook that InitializeClass_Texture installed in the
    // fixture's suite set-up.
    ReloadDeviceResources(kReloadTextures);
    ASSERT_EQ(device.uploads.size(), 1u);
    EXPECT_EQ(device.uploads[0].width, 32);

    const SettingsHooks& hooks = GetSettingsHooks();
    ASSERT_NE(hooks.setMasterTextureLimit, nullptr);
    ASSERT_NE(hooks.setAnisotropicMode, nullptr);
    hooks.setMasterTextureLimit(1, true);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 1);
    // Looks at the last record, since the one from the device reload is still in the list; 32 >> 1
    // = 16.
    EXPECT_EQ(device.uploads.back().width, 16);
    hooks.setAnisotropicMode(0);
    EXPECT_EQ(Texture::GetAnisoMode(), 0);
}
} // namespace

namespace
{
TEST_F(TextureTest, AProceduralTextureFromCodeIsARunTimeTextureThatReloadsSkip)
{
    if (!Object::GetClassRTTI(ClassID(ProceduralTexture)))
    {
        // The suite set-up does not register this class. The table must be rebuilt after it, or a
        // search for Texture could miss the new class and the reload checks would pass without
        // testing the skip.
        RegisterClass_ProceduralTexture();
        Object::BuildDerivationTable();
    }
    ProceduralTexture* texture = CreateProceduralTextureFromCode(4, kMemBaseObject);
    ASSERT_NE(texture, nullptr);
    EXPECT_LT(texture->GetInstanceID(), 0);
    EXPECT_TRUE(texture->GetTextureID().IsValid());
    EXPECT_EQ(texture->GetDimension(), 2);
    EXPECT_EQ(texture->GetDataWidth(), 0);
    EXPECT_FALSE(texture->SkipReferenceScan());
    EXPECT_EQ(texture->GetUnscaledTextureID(), texture->GetTextureID());
    device.uploads.clear();
    Texture::ReloadAll(true, true, true);
    // A limit of 3 differs from the current 0, so the call gets past its early return and reaches
    // the loop that has to skip the texture.
    Texture::SetMasterTextureLimit(3, true);
    EXPECT_TRUE(device.uploads.empty());
    EXPECT_TRUE(device.deleted.empty());
    // Deleted by hand because it was not made through the fixture's Make.
    DeleteObject(texture);
}
} // namespace

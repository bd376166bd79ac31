// Texture storage, uploads and sparse textures on FakeGL: the block-edge level rule, storage
// made once, format conversion and software decompression with its warning, uploads that
// stop where the data ends, sampling state, and sparse tiles.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TextureIDMap.h"
#include "Runtime/GfxDevice/Tests/opengles/FakeGLDeviceFixture.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"

namespace
{
// Drives the texture upload, storage, sampling and binding functions directly against a recording
// GL and checks both what they return and which calls they made. Tests set capability flags first,
// run the function, then compare the recorded calls, so a flag changed after the call under test
// has no effect on it. The fixture shares one texture name and one unit tracker between the calls
// of a test. The sparse fixture below adds an extension and a texture id with its own cleanup, and
// the last fixture runs the same upload function on a lower device level.
class TextureGLESTest : public FakeGLDeviceTest
{
protected:
    void SetUp() override
    {
        FakeGLDeviceTest::SetUp();
        // The storage tests expect glTexStorage2D, so a failure here ends SetUp and the test body
        // does not run.
        ASSERT_TRUE(Caps().hasTextureStorage);
        api.gl.glGenTextures(1, &name);
        // Drops the calls of device start-up and glGenTextures, so the counts in the tests cover
        // their own calls alone.
        fake.ClearCalls();
    }
    const EnumTablesGLES& Tables() const { return api.GetEnumTables(); }
    // Uploads to the shared name as dimension 2. The result is the number of bytes sent to GL
    // after any conversion, not the source bytes consumed: 80 bytes of DXT5 below come back as
    // 320.
    int64_t Upload(TextureFormat format, const std::vector<uint8_t>& data, int width, int height, int mips)
    {
        return UploadTextureGLES(api, units, name, 2, format, data.data(), data.size(), 0, width, height, mips, false);
    }

    // Must outlive a single call: the binding tests rely on what the previous call left in it.
    TextureUnitsGLES units;
    GLuint name = 0;
};

TEST_F(TextureGLESTest, LevelsBelowOneBlockAreNotCreated)
{
    // Nine levels of a 256 texture run 256, 128, 64, 32, 16, 8, 4, 2, 1. This format stops at edge
    // 16, which leaves 5, and that count reaches both the return value and glTexStorage2D.
    const int pvrtc2 = int(Tables().FormatOf(kTexFormatPVRTC_RGB2, false));
    EXPECT_EQ(TextureStorageGLES(api, name, 2, pvrtc2, 9, 256, 256, 1), 5);
    EXPECT_EQ(fake.CallsTo("glTexStorage2D"),
              std::vector<std::string>{"glTexStorage2D(3553, 5, " +
                                       std::to_string(GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG) + ", 256, 256)"});
    struct Case
    {
        TextureFormat format;
        int dimension, requested, expected;
    };
    // The function sees a level count and no size, so 9 stands for a largest edge of 256. PVRTC
    // 4-bit ends at edge 8 (6 levels) but one level earlier for dimension 4, ETC ends at edge 4 (7
    // levels), and RGBA32 keeps all 9. Asking for 3 levels of the 2-bit format would give 3 - 4 =
    // -1, and the result is held at 1.
    const Case cases[] = {
        {kTexFormatPVRTC_RGBA4, 2, 9, 6}, {kTexFormatPVRTC_RGBA4, 4, 9, 5}, {kTexFormatETC_RGB4, 2, 9, 7},
        {kTexFormatRGBA32, 2, 9, 9},      {kTexFormatPVRTC_RGB2, 2, 1, 1},  {kTexFormatPVRTC_RGB2, 2, 3, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdjustMipCountGLES(Tables().FormatOf(c.format, false), c.dimension, c.requested), c.expected)
            << c.format << " " << c.dimension;
}

TEST_F(TextureGLESTest, ImmutableStorageIsMadeOnceAndTheBindingRestored)
{
    std::vector<uint8_t> pixels(16 * 16 * 4, 7);
    Upload(kTexFormatRGBA32, pixels, 16, 16, 1);
    // The same name and size again. Immutable storage cannot be specified twice for one texture in
    // GL, so the second upload may only write pixels: one storage call, two sub-image calls.
    Upload(kTexFormatRGBA32, pixels, 16, 16, 1);
    EXPECT_EQ(fake.CallsTo("glTexStorage2D").size(), 1u);
    EXPECT_EQ(fake.CallsTo("glTexSubImage2D").size(), 2u);
    EXPECT_EQ(api.GetBoundTexture(0), name);

    // Without the context's immutable storage every call specifies the level afresh.
    Caps().hasTextureStorage = false;
    GLuint other = 0;
    api.gl.glGenTextures(1, &other);
    fake.ClearCalls();
    const int rgba = int(Tables().FormatOf(kTexFormatRGBA32, false));
    // Unit 1 gets the first texture before storage is made for another one. The last check of the
    // test then shows that the function put this binding back.
    api.SetActiveTextureUnit(1);
    api.BindTexture(name, 2);
    // The bind above must not mix with the calls counted below.
    fake.ClearCalls();
    GetGraphicsCaps().hasMipMaxLevel = true;
    // On this path nothing is read back from the texture, and the four parameter calls belong to
    // the storage step itself, since no sampling state is set here.
    EXPECT_EQ(TextureStorageGLES(api, other, 2, rgba, 1, 8, 8, 1), 1);
    EXPECT_TRUE(fake.CallsTo("glGetTexParameteriv").empty());
    EXPECT_EQ(fake.CallsTo("glTexParameteri").size(), 4u);
    EXPECT_EQ(api.GetBoundTexture(1), name);
}

TEST_F(TextureGLESTest, ColourLayoutsAreConvertedOrSentDirectly)
{
    // One ARGB pixel (a, r, g, b) = (1, 2, 3, 4) goes up as RGBA bytes 2, 3, 4, 1.
    std::vector<uint8_t> argb = {1, 2, 3, 4};
    EXPECT_EQ(Upload(kTexFormatARGB32, argb, 1, 1, 1), 4);
    // Stops the test before the next line indexes an empty list.
    ASSERT_EQ(fake.rgbaUploads.size(), 1u);
    EXPECT_EQ(fake.rgbaUploads[0], (std::vector<uint8_t>{2, 3, 4, 1}));

    // The support table is read at the time of the call, so flipping one entry changes the answer:
    // BGRA32 stays as it is when supported and becomes RGBA32 when not.
    GetGraphicsCaps().supportsTextureFormat[kTexFormatBGRA32] = true;
    EXPECT_EQ(UploadFormatGLES(kTexFormatBGRA32), kTexFormatBGRA32);
    GetGraphicsCaps().supportsTextureFormat[kTexFormatBGRA32] = false;
    EXPECT_EQ(UploadFormatGLES(kTexFormatBGRA32), kTexFormatRGBA32);
    struct Case
    {
        TextureFormat from, to;
    };
    // ARGB4444 and BGR24 map to the layout with the same channels in RGBA order, and RGB24 maps to
    // itself.
    for (const Case& c : {Case{kTexFormatARGB4444, kTexFormatRGBA4444}, Case{kTexFormatBGR24, kTexFormatRGB24},
                          Case{kTexFormatRGB24, kTexFormatRGB24}})
        EXPECT_EQ(UploadFormatGLES(c.from), c.to) << c.from;
    // Alpha8 is kept on an ES context. With that flag off and swizzle class 0 it widens to RGBA32,
    // four bytes a pixel instead of one.
    Caps().isESContext = true;
    EXPECT_EQ(UploadFormatGLES(kTexFormatAlpha8), kTexFormatAlpha8);
    Caps().isESContext = false;
    Caps().swizzleClass = 0;
    EXPECT_EQ(UploadFormatGLES(kTexFormatAlpha8), kTexFormatRGBA32);
}

TEST_F(TextureGLESTest, UndecodableFormatsWarnOncePerUploadAndGoUpBlack)
{
    // Without this the blocks could go up compressed, and the software path would not be reached.
    GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5] = false;
    // Two levels of 8x8 and 4x4 DXT5 blocks, every byte set.
    const std::vector<uint8_t> blocks(64 + 16, 0xFF);
    ConsoleCapture console;
    // The 80 source bytes turn into 256 for the 8x8 level and 64 for the 4x4 level, so 320 is
    // returned.
    EXPECT_EQ(Upload(kTexFormatDXT5, blocks, 8, 8, 2), 8 * 8 * 4 + 4 * 4 * 4);
    // Two levels are converted but the warning appears once, so it belongs to the upload and not
    // to the level.
    EXPECT_EQ(console.Count("decompressing texture"), 1u);
    ASSERT_EQ(fake.rgbaUploads.size(), 2u);
    // The source is all 0xFF and the result all zero, alpha included, so the output does not
    // depend on the blocks.
    EXPECT_EQ(fake.rgbaUploads[0], std::vector<uint8_t>(8 * 8 * 4, 0));
    EXPECT_EQ(fake.rgbaUploads[1], std::vector<uint8_t>(4 * 4 * 4, 0));
    EXPECT_TRUE(fake.CallsTo("glCompressedTexSubImage2D").empty());
}

TEST_F(TextureGLESTest, UploadsStopWhereTheDataEnds)
{
    // Levels 0 (16 bytes) and 1 (4 bytes) fit in 20 bytes; level 2 would need a 21st.
    std::vector<uint8_t> pixels(20, 9);
    // Three levels are requested. The two that fit return 16 + 4 = 20, and the third ends the loop
    // without an error.
    EXPECT_EQ(Upload(kTexFormatRGBA32, pixels, 2, 2, 3), 20);
    EXPECT_EQ(fake.CallsTo("glTexSubImage2D").size(), 2u);
    fake.ClearCalls();
    // An empty size returns 0 and makes no upload call, even though data is supplied.
    EXPECT_EQ(Upload(kTexFormatRGBA32, pixels, 0, 0, 1), 0);
    EXPECT_TRUE(fake.CallsTo("glTexSubImage2D").empty());
    // A size whose bytes overflow 32 bits uploads nothing.
    EXPECT_EQ(UploadTextureGLES(api, units, name, 2, kTexFormatRGBA32, pixels.data(), pixels.size(), 0, 1 << 20,
                                1 << 20, 1, false),
              0);
}

TEST_F(TextureGLESTest, SamplingStateFollowsTheCapabilities)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasAnisoFilter = true;
    caps.maxAnisoLevel = 8;
    caps.hasNativeShadowMap = true;
    caps.has3DTextures = false;
    caps.hasMipLevelBias = false;
    Caps().hasTextureSRGBDecode = true;
    // Asks for more than the capabilities allow: anisotropy 16 against a maximum of 8, and a bias
    // of 0.5 with mip bias switched off.
    SetSamplingStateGLES(api, 2, 2, 1, 16, true, 0, 0.5f, 1);
    const std::string t = "glTexParameteri(3553, ";
    // The whole list is compared, so the order of the calls counts as well. Anisotropy is cut to
    // 8, and S and T are the only wrap axes set while 3D textures are off.
    EXPECT_EQ(fake.CallsTo("glTexParameteri"),
              (std::vector<std::string>{
                  t + std::to_string(GL_TEXTURE_WRAP_S) + ", " + std::to_string(GL_CLAMP_TO_EDGE) + ")",
                  t + std::to_string(GL_TEXTURE_WRAP_T) + ", " + std::to_string(GL_CLAMP_TO_EDGE) + ")",
                  t + std::to_string(GL_TEXTURE_MAG_FILTER) + ", " + std::to_string(GL_LINEAR) + ")",
                  t + std::to_string(GL_TEXTURE_MIN_FILTER) + ", " + std::to_string(GL_LINEAR_MIPMAP_LINEAR) + ")",
                  t + std::to_string(GL_TEXTURE_MAX_ANISOTROPY_EXT) + ", 8)",
                  t + std::to_string(GL_TEXTURE_COMPARE_MODE) + ", " + std::to_string(GL_COMPARE_REF_TO_TEXTURE) + ")",
                  t + std::to_string(GL_TEXTURE_COMPARE_FUNC) + ", " + std::to_string(GL_LEQUAL) + ")",
                  t + std::to_string(GL_TEXTURE_SRGB_DECODE_EXT) + ", " + std::to_string(GL_SKIP_DECODE_EXT) + ")"}));
    // The bias would be a float parameter, so with hasMipLevelBias false no float call may appear.
    EXPECT_TRUE(fake.CallsTo("glTexParameterf").empty());
    fake.ClearCalls();
    SetSamplingStateGLES(api, 2, 0, 0, 0, false, 5, 0.0f, 7);
    // Four calls match the two wraps and two filters of the list above, without anisotropy,
    // comparison or sRGB decode.
    EXPECT_EQ(fake.CallsTo("glTexParameteri").size(), 4u);
}

TEST_F(TextureGLESTest, DeviceBindingsSkipWhatAUnitHoldsAndMakeSamplersOnce)
{
    GetGraphicsCaps().hasComputeShaders = true;
    BindTextureForDeviceGLES(api, units, 2, name, 2, 1);
    // Identical arguments: the unit already holds this texture and the sampler for kind 1 exists,
    // so neither a bind nor a new sampler follows.
    BindTextureForDeviceGLES(api, units, 2, name, 2, 1);
    EXPECT_EQ(fake.CallsTo("glBindTexture").size(), 1u);
    EXPECT_EQ(fake.CallsTo("glGenSamplers").size(), 1u);
    // Unit 2 is the highest one used, and the field holds that index plus one.
    EXPECT_EQ(units.unitsInUse, 3);
    // Kind 4 is no sampler object: sampler 0.
    BindTextureForDeviceGLES(api, units, 2, name, 2, 4);
    // Sampler 0 unbinds the sampler object, and GL then samples with the texture's own parameters.
    // The earlier sampler must not stay on the unit.
    EXPECT_EQ(fake.CallsTo("glBindSampler").back(), "glBindSampler(2, 0)");
}

TEST_F(TextureGLESTest, ABindThroughTheApiLayerAloneIsUndoneByTheNextDeviceBinding)
{
    BindTextureForDeviceGLES(api, units, 0, name, 2, -1);
    // What a render surface or a blit does: unit 1 active, then unit 0 emptied.
    api.BindTextureOnUnit(1, 0, 2);
    api.BindTextureOnUnit(0, 0, 2);
    // Leaves the wrong unit active, so the rebinding has to select unit 0 before it binds.
    api.SetActiveTextureUnit(1);
    // Same arguments as the first call, but unit 0 has been emptied behind the tracker. Skipping
    // on the tracker's memory alone would leave the draw without its texture.
    BindTextureForDeviceGLES(api, units, 0, name, 2, -1);
    EXPECT_EQ(fake.CallsTo("glActiveTexture").back(), "glActiveTexture(" + std::to_string(GL_TEXTURE0) + ")");
    EXPECT_EQ(fake.CallsTo("glBindTexture").back(),
              "glBindTexture(" + std::to_string(GL_TEXTURE_2D) + ", " + std::to_string(name) + ")");
}

TEST_F(TextureGLESTest, ARecordGetsItsNameOnce)
{
    const TextureID id(91);
    TextureRecordGLES* record = EnsureTextureRecordGLES(api, id, 4);
    EXPECT_NE(record->name, 0u);
    EXPECT_EQ(record->dimension, 4u);
    EXPECT_EQ(record->writeStamp, 0u);
    // The second request names dimension 2 but gets the existing record. The first caller fixes
    // the dimension, which stays 4, and no second GL name is made.
    EXPECT_EQ(EnsureTextureRecordGLES(api, id, 2), record);
    EXPECT_EQ(record->dimension, 4u);
    EXPECT_EQ(fake.CallsTo("glGenTextures").size(), 1u);
    // The id map is reached through a free function and not through the fixture, so the test
    // removes its own entry.
    ForgetTextureRecordGLES(id);
    EXPECT_EQ(GetTextureIDMap().Find(id), nullptr);
}

class SparseTextureGLESTest : public TextureGLESTest
{
protected:
    // Takes the id out of the sparse registry and the record map before the base fixture shuts
    // down. Both are keyed by id, and the tests of this fixture reuse the same one.
    void TearDown() override
    {
        RemoveSparseTextureGLES(id);
        ForgetTextureRecordGLES(id);
        TextureGLESTest::TearDown();
    }
    // Assigns the list instead of appending, so this is the only extension the fake then reports.
    void Script() override { fake.extensions = {"GL_ARB_sparse_texture"}; }
    TextureID id{77};
    int tileWidth = 0, tileHeight = 0;
};

TEST_F(SparseTextureGLESTest, SizesMustBeMultiplesOfTheTile)
{
    const GLFormatGLES rgba = Tables().FormatOf(kTexFormatRGBA32, false);
    ConsoleCapture console;
    // 1000 is 3 * 256 + 232, so the size is refused. The tile size comes back as 1x1, nothing is
    // registered and no storage is made.
    CreateSparseTextureGLES(api, units, id, 1000, 1000, rgba, 1, tileWidth, tileHeight);
    EXPECT_TRUE(console.Contains("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format "
                                 "is 256x256; trying to create texture of size 1000x1000"));
    EXPECT_EQ(tileWidth, 1);
    EXPECT_EQ(tileHeight, 1);
    EXPECT_EQ(FindSparseTextureGLES(id), nullptr);
    EXPECT_TRUE(fake.CallsTo("glTexStorage2D").empty());

    // Two of the three levels are sparse, 1024 and 512. Level 2, 256x256, is the tail that the
    // single commitment call covers.
    fake.sparseLevels = 2;
    // The same id can be used again because the refused attempt left no entry.
    CreateSparseTextureGLES(api, units, id, 1024, 1024, rgba, 3, tileWidth, tileHeight);
    EXPECT_EQ(tileWidth, 256);
    EXPECT_EQ(tileHeight, 256);
    ASSERT_NE(FindSparseTextureGLES(id), nullptr);
    // The mip tail below the sparse levels is committed at once.
    EXPECT_EQ(fake.CallsTo("glTexPageCommitmentARB").size(), 1u);
}

TEST_F(SparseTextureGLESTest, NullDataReleasesACommittedTile)
{
    // All three levels are sparse here, so there is no tail.
    fake.sparseLevels = 3;
    const GLFormatGLES rgba = Tables().FormatOf(kTexFormatRGBA32, false);
    CreateSparseTextureGLES(api, units, id, 1024, 512, rgba, 3, tileWidth, tileHeight);
    std::vector<uint8_t> tile(256 * 256 * 4, 1);
    fake.ClearCalls();
    // Tile (1, 1) of level 0 starts at texel 256, 256. The last argument of the commitment call is
    // 1 to commit and 0 to release.
    UploadSparseTileGLES(api, units, id, 1, 1, 0, tile.data());
    UploadSparseTileGLES(api, units, id, 1, 1, 0, nullptr);
    EXPECT_EQ(fake.CallsTo("glTexPageCommitmentARB"),
              (std::vector<std::string>{"glTexPageCommitmentARB(3553, 0, 256, 256, 0, 256, 256, 1, 1)",
                                        "glTexPageCommitmentARB(3553, 0, 256, 256, 0, 256, 256, 1, 0)"}));
    // Only the call with data writes pixels; releasing a tile sends none.
    EXPECT_EQ(fake.CallsTo("glTexSubImage2D").size(), 1u);
    // An unregistered texture takes nothing.
    fake.ClearCalls();
    UploadSparseTileGLES(api, units, TextureID(78), 0, 0, 0, tile.data());
    EXPECT_TRUE(fake.CallsExceptQueries().empty());
}
} // namespace

namespace
{
class TextureGLESLevel1Test : public FakeGLDeviceTest
{
protected:
    int Level() const override { return kGfxLevelES2; }
};

TEST_F(TextureGLESLevel1Test, ETC2WithoutTheFormatIsDecodedAndWarnsOncePerUpload)
{
    // The test rests on this level lacking the format. If it were supported the blocks would not
    // need decoding.
    ASSERT_FALSE(GetGraphicsCaps().supportsTextureFormat[kTexFormatETC2_RGBA8]);
    GLuint name = 0;
    api.gl.glGenTextures(1, &name);
    TextureUnitsGLES units;
    // 8x8 and 4x4: four blocks and one, 16 bytes each.
    const std::vector<uint8_t> blocks(5 * 16, 0);
    // Runs the same upload twice on one name to show that the warning is tied to the upload and
    // not to the texture or the process.
    for (int upload = 0; upload < 2; ++upload)
    {
        // A fresh capture and a cleared call log in each pass keep the counts from adding up
        // across passes.
        ConsoleCapture console;
        fake.ClearCalls();
        EXPECT_EQ(UploadTextureGLES(api, units, name, 2, kTexFormatETC2_RGBA8, blocks.data(), blocks.size(), 0, 8, 8, 2,
                                    false),
                  8 * 8 * 4 + 4 * 4 * 4);
        EXPECT_EQ(console.Count("WARNING: ETC2 texture format is not supported, decompressing texture\n"), 1u);
        // One call per level in both passes: the levels are specified again the second time,
        // unlike the immutable storage case above.
        EXPECT_EQ(fake.CallsTo("glTexImage2D").size(), 2u);
        EXPECT_TRUE(fake.CallsTo("glCompressedTexImage2D").empty());
    }
}
} // namespace

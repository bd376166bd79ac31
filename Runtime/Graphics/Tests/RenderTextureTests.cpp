// RenderTexture over a recording device: creation's checks and surfaces, the setters,
// memory, activation with its resolves and viewports, and the damaged-format refusal.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Runtime/Graphics/Tests/RenderTextureTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"

namespace
{
using RenderTextureCreateTest = RenderTextureTest;

// A render texture's fields as a damaged file stores them.
struct Stored
{
    // The depth format 7 and colour format 999 are the damaged values, and the rest are plausible.
    // The test can thus show that a bad format does not stop the other fields from being read.
    int32_t width = 16, height = 16, samples = 1, depth = 7, color = 999;
    bool mips = false, generate = true, sRGB = false;
    GLTextureSettings settings;
    // The names have to match those RenderTexture reads, or a field would not find its value.
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(samples, "m_AntiAliasing");
        transfer.Transfer(depth, "m_DepthFormat");
        transfer.Transfer(color, "m_ColorFormat");
        transfer.Transfer(mips, "m_MipMap");
        transfer.Transfer(generate, "m_GenerateMips");
        transfer.Transfer(sRGB, "m_SRGB");
        transfer.Align();
        transfer.Transfer(settings, "m_TextureSettings");
    }
};


// The device would accept 150x100, so the first failure shows that Create did not try half of
// 300x200. A 4096 square is over the limit of 2048, and one halving makes it fit.
TEST_F(RenderTextureCreateTest, ASizeTheDeviceRejectsFailsUnlessItCanBeHalved)
{
    device.rejectOdd = true;
    RenderTexture& odd = MakeTexture(300, 200);
    ConsoleCapture console;
    EXPECT_FALSE(odd.Create());
    EXPECT_TRUE(console.Contains("RenderTexture.Create failed: requested size is too large.")) << console.GetText();
    EXPECT_FALSE(odd.IsCreated());

    device.maxTargetSize = 2048;
    RenderTexture& large = MakeTexture(4096, 4096);
    ASSERT_TRUE(large.Create());
    EXPECT_EQ(large.GetDataWidth(), 2048);
    EXPECT_EQ(large.GetDataHeight(), 2048);
    EXPECT_EQ(device.surfaces.back().width, 2048) << "halved once";
}

// The texture is set up by hand because MakeTexture would awaken it at once. Before that Create
// sees 256x128 and refuses; awakening sets the height to the width, and the same texture can then
// be created as a 256 cube.
TEST_F(RenderTextureCreateTest, ACubeMustBeSquareAndAwakeMakesItSo)
{
    RenderTexture& cube = Make<RenderTexture>();
    cube.Reset();
    cube.SetWidth(256);
    cube.SetHeight(128);
    cube.SetDimension(kTexDimCUBE);
    ConsoleCapture console;
    EXPECT_FALSE(cube.Create());
    EXPECT_TRUE(console.Contains(
        "RenderTexture.Create failed: cube maps must be power of two and width must match height"));
    cube.AwakeAfterLoad(4);
    EXPECT_EQ(cube.GetDataHeight(), 256);
    EXPECT_TRUE(cube.Create());
}

// A request for 8 samples drops to the highest count in the mask, 4. The multisampled colour
// surface cannot be sampled as the texture, so a second surface with one sample carries the
// texture's ID and receives the resolve.
TEST_F(RenderTextureCreateTest, SamplesFollowTheFormatMasks)
{
    RenderTexture& texture = MakeTexture(64, 64, 0, 2, 8);
    ASSERT_TRUE(texture.Create());
    ASSERT_EQ(device.surfaces.size(), 3u) << "colour, resolve and depth";
    EXPECT_EQ(device.surfaces[0].samples, 4) << "8 is not in the mask, 4 is";
    EXPECT_EQ(device.surfaces[0].textureID, 0) << "the resolve surface carries the texture";
    EXPECT_EQ(device.surfaces[1].samples, 1);
    EXPECT_EQ(device.surfaces[1].textureID, texture.GetTextureID().m_ID);
    EXPECT_EQ(device.surfaces[1].flags & 512u, 512u);
    EXPECT_EQ(device.surfaces[2].samples, 4);
    EXPECT_FALSE(texture.IsDepthSampled());

    GetGraphicsCaps().hasMultiSampleRenderTextures = false;
    // Emptied so that index 0 below is the first surface of the next texture.
    device.surfaces.clear();
    ASSERT_TRUE(MakeTexture(64, 64, 0, 2, 8).Create());
    EXPECT_EQ(device.surfaces[0].samples, 1) << "without multisampled render textures";

    ConsoleCapture console;
    texture.Release();
    RenderTexture& refused = MakeTexture(64, 64);
    refused.SetAntiAliasing(3);
    EXPECT_TRUE(console.Contains("Invalid antiAliasing value (must be 1, 2, 4 or 8)"));
    // The refused value leaves the count that MakeTexture set.
    EXPECT_EQ(refused.GetAntiAliasing(), 1);
}

// Colour format 1 makes this a depth texture and depth format 0 leaves it without a buffer. Create
// warns, raises the depth format to 1 and goes on. There is nothing to resolve, so two surfaces
// are made, and the depth one carries the texture's ID.
TEST_F(RenderTextureCreateTest, ADepthTextureWithoutDepthBufferGetsSixteenBits)
{
    RenderTexture& texture = MakeTexture(64, 64, 1, 0);
    ConsoleCapture console;
    ASSERT_TRUE(texture.Create());
    EXPECT_TRUE(console.Contains("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth "
                                 "buffer. Changing to a 16 bit depth buffer."));
    EXPECT_EQ(texture.GetDepthFormat(), 1);
    ASSERT_EQ(device.surfaces.size(), 2u);
    EXPECT_EQ(device.surfaces[0].flags & 64u, 64u) << "the colour surface has no platform object";
    EXPECT_EQ(device.surfaces[1].format, 1);
    EXPECT_EQ(device.surfaces[1].textureID, texture.GetTextureID().m_ID) << "the depth surface is sampled";
}

// For the properties read back at the end, the value passed differs from the one held, such as
// width 8 against 64 or mipmap generation false against true. A setter that logged its message but
// still stored the value would be caught there.
TEST_F(RenderTextureCreateTest, EverySetterRefusesOnceCreated)
{
    RenderTexture& texture = MakeTexture(64, 32);
    texture.SetMipMap(false);
    ASSERT_TRUE(texture.Create());
    struct Case
    {
        const char* message;
        std::function<void(RenderTexture&)> set;
    };
    const Case cases[] = {
        {"Setting width of already created render texture is not supported!", [](RenderTexture& t) { t.SetWidth(8); }},
        {"Setting height of already created render texture is not supported!", [](RenderTexture& t) { t.SetHeight(8); }},
        {"Setting dimension of already created render texture is not supported!",
         [](RenderTexture& t) { t.SetDimension(kTexDimCUBE); }},
        {"Setting anti-aliasing of already created render texture is not supported!",
         [](RenderTexture& t) { t.SetAntiAliasing(4); }},
        {"Setting mipmap mode of already created render texture is not supported!",
         [](RenderTexture& t) { t.SetMipMap(true); }},
        {"Setting mipmap generation of already created render texture is not supported!",
         [](RenderTexture& t) { t.SetGenerateMips(false); }},
        {"Setting sRGB mode of already created render texture is not supported!",
         [](RenderTexture& t) { t.SetSRGBReadWrite(true); }},
        {"Setting depth format of already created render texture is not supported!",
         [](RenderTexture& t) { t.SetDepthFormat(0); }},
        {"Setting color format of already created render texture is not supported!",
         [](RenderTexture& t) { t.SetColorFormat(2); }},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case, so a message left by an earlier setter cannot satisfy the
        // check.
        ConsoleCapture console;
        c.set(texture);
        EXPECT_TRUE(console.Contains(c.message)) << c.message;
    }
    EXPECT_EQ(texture.GetDataWidth(), 64);
    EXPECT_EQ(texture.GetDataHeight(), 32);
    EXPECT_EQ(texture.GetDimension(), int(kTexDim2D));
    EXPECT_EQ(texture.GetAntiAliasing(), 1);
    EXPECT_TRUE(texture.GetGenerateMips());
    EXPECT_EQ(texture.GetDepthFormat(), 2);
    EXPECT_EQ(texture.GetColorFormat(), 0);
}

// The lookup answers -1 for an ID it does not know, which includes ID 0 and a texture that has
// been described but not created. Creation registers the colour format under the texture's ID.
TEST_F(RenderTextureCreateTest, TheDeviceLearnsTheFormatOfACreatedTextureByItsID)
{
    // The class start-up answers the device's question for random-write images.
    const auto formatOf = GetGfxDeviceResourceHooks().renderTextureFormatOf;
    ASSERT_NE(formatOf, nullptr);
    RenderTexture& floats = MakeTexture(16, 16, 11);
    EXPECT_EQ(formatOf(floats.GetTextureID()), -1) << "not registered before creation";
    ASSERT_TRUE(floats.Create());
    EXPECT_EQ(formatOf(floats.GetTextureID()), 11);
    RenderTexture& depth = MakeTexture(16, 16, 1);
    ASSERT_TRUE(depth.Create());
    EXPECT_EQ(formatOf(depth.GetTextureID()), int(kRTFormatDepth));
    // A depth texture ID is worth asking about only when the depth surface can be sampled, so this
    // check depends on how the texture was created.
    if (floats.IsDepthSampled()) {
        EXPECT_EQ(formatOf(floats.GetDepthTextureID()), int(kRTFormatDepth)) << "its depth texture";
    }
    EXPECT_EQ(formatOf(TextureID(0)), -1);
}

// Colour and depth each take 256 * 256 * 4 = 262144 bytes, together 524288, and four samples make
// 2097152. The usage is known before creation, but the total counts it only from Create to
// Release.
TEST_F(RenderTextureCreateTest, MemoryCountsColourAndDepthTimesSamples)
{
    // The total is shared by all render textures, so the test compares differences and not
    // absolute values.
    const int64_t before = RenderTexture::GetTotalMemory();
    RenderTexture& texture = MakeTexture(256, 256, 0, 2, 4);
    EXPECT_EQ(texture.GetMemoryUsage(), (256 * 256 * 4 + 256 * 256 * 4) * 4);
    ASSERT_TRUE(texture.Create());
    EXPECT_EQ(RenderTexture::GetTotalMemory() - before, (256 * 256 * 4 + 256 * 256 * 4) * 4);
    texture.Release();
    EXPECT_EQ(RenderTexture::GetTotalMemory(), before);
    EXPECT_EQ(texture.GetRegisteredMemory(), 0);
}

// Each bad format logs its own message and is replaced, colour by 0 and depth by 2, while the read
// as a whole succeeds. The stored width of 16 still arrives.
TEST_F(RenderTextureCreateTest, ADamagedFormatIsRefusedOnRead)
{
    RenderTexture& texture = Make<RenderTexture>();
    texture.Reset();
    Stored stored;
    ConsoleCapture console;
    EXPECT_TRUE(transfertest::SafeReadFrom(stored, "RenderTexture", texture));
    EXPECT_TRUE(console.Contains("Invalid RenderTextureFormat!"));
    EXPECT_TRUE(console.Contains("Invalid DepthBufferFormat!"));
    EXPECT_EQ(texture.GetColorFormat(), 0);
    EXPECT_EQ(texture.GetDepthFormat(), 2);
    EXPECT_EQ(texture.GetDataWidth(), 16);
    // Awakening and asking for the size shows that the replacement formats are usable.
    texture.AwakeAfterLoad(0);
    EXPECT_GT(texture.GetMemoryUsage(), 0);
}

using RenderTextureActivationTest = RenderTextureTest;

// Release must not leave the device drawing into surfaces that are gone, so it logs, switches to
// the back buffer and then drops them. The texture keeps its description, and activating it again
// creates new surfaces.
TEST_F(RenderTextureActivationTest, ReleasingTheActiveTextureActivatesTheBackBufferFirst)
{
    RenderTexture& texture = MakeTexture(32, 32);
    ASSERT_TRUE(RenderTexture::SetActive(&texture));
    EXPECT_EQ(RenderTexture::GetActive(), &texture);
    EXPECT_EQ(device.viewport, (RectInt{0, 0, 32, 32}));
    ConsoleCapture console;
    texture.Release();
    EXPECT_TRUE(console.Contains("Releasing render texture that is set to be RenderTexture.active!"));
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_EQ(device.activeColor, device.GetBackBufferColorSurface());
    EXPECT_FALSE(texture.IsCreated());
    EXPECT_TRUE(RenderTexture::SetActive(&texture)) << "made again on demand";
    EXPECT_TRUE(texture.IsCreated());
}

TEST_F(RenderTextureActivationTest, AVolumeTextureIsNeverBoundAndSaysSoOnce)
{
    // Both capabilities are switched on so that the refusal comes from the texture's dimension and
    // not from missing support.
    GetGraphicsCaps().has3DTextures = GetGraphicsCaps().hasRenderToVolume = true;
    RenderTexture& volume = Make<RenderTexture>();
    volume.Reset();
    volume.SetWidth(16);
    volume.SetHeight(16);
    volume.SetDimension(kTexDim3D);
    volume.AwakeAfterLoad(4);
    const int before = device.Count("SetRenderTargets");
    ConsoleCapture console;
    EXPECT_FALSE(RenderTexture::SetActive(&volume));
    EXPECT_FALSE(RenderTexture::SetActive(&volume));
    // Two refused calls give one message, which keeps a caller that retries each frame from
    // flooding the console.
    EXPECT_EQ(console.Count("3D RenderTexture cannot be set as active render target"), 1u);
    EXPECT_EQ(device.Count("SetRenderTargets"), before);
}

// Activating the same texture again is not leaving it, so nothing is resolved until the back
// buffer takes over. The destination recorded is the texture's own resolve surface.
TEST_F(RenderTextureActivationTest, AMultisampledTargetIsResolvedWhenItLeaves)
{
    RenderTexture& texture = MakeTexture(32, 32, 0, 2, 4);
    ASSERT_TRUE(RenderTexture::SetActive(&texture));
    EXPECT_TRUE(device.resolves.empty());
    EXPECT_TRUE(RenderTexture::SetActive(&texture)) << "staying: no resolve";
    EXPECT_TRUE(device.resolves.empty());
    EXPECT_TRUE(RenderTexture::SetActive(nullptr));
    ASSERT_EQ(device.resolves.size(), 1u);
    EXPECT_EQ(device.resolves[0], texture.GetResolveSurface());
}

// The camera covers the right half of a 1024x768 surface, so the back buffer's viewport starts at
// 0.5 * 1024 = 512 and is 512 wide and 768 high. A render texture ignores the camera and uses its
// whole size.
TEST_F(RenderTextureActivationTest, TheBackBufferViewportFollowsTheCameraRenderingToIt)
{
    MakeCurrentCamera(1024, 768, Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_EQ(device.viewport, (RectInt{512, 0, 512, 768}));
    EXPECT_FALSE(device.GetInvertProjectionMatrix());
    RenderTexture& texture = MakeTexture(64, 16);
    ASSERT_TRUE(RenderTexture::SetActive(&texture));
    EXPECT_EQ(device.viewport, (RectInt{0, 0, 64, 16}));
    EXPECT_TRUE(device.GetInvertProjectionMatrix()) << "render textures flip outside OpenGL clip space";
    // With this flag the target changes but the viewport stays as the 64x16 texture left it.
    ASSERT_TRUE(RenderTexture::SetActive(nullptr, 0, -1, RenderTexture::kFlagDontSetViewport));
    EXPECT_EQ(device.viewport, (RectInt{0, 0, 64, 16}));
}

TEST_F(RenderTextureActivationTest, GrabPixelsClipsToTheTexture)
{
    RenderTexture& texture = MakeTexture(32, 16);
    const int before = RenderTexture::GetGrabCount();
    texture.GrabPixels(-4, 2, 100, 100);
    ASSERT_EQ(device.grabs.size(), 1u);
    // The negative x becomes 0 and y stays 2. Width and height are capped at the texture's own 32
    // and 16.
    EXPECT_EQ(device.grabs[0], (RectInt{0, 2, 32, 16}));
    EXPECT_EQ(RenderTexture::GetGrabCount(), before + 1);
}

// The y texel size is one over the height, 1/16 here, negative for false and positive for true.
TEST_F(RenderTextureActivationTest, TheTexelSizeSignFlipsOutsideOpenGLClipSpace)
{
    RenderTexture& texture = MakeTexture(32, 16);
    texture.FixTexelSizeYSign(false);
    EXPECT_FLOAT_EQ(texture.GetTexelSizeY(), -1.0f / 16.0f);
    texture.FixTexelSizeYSign(true);
    EXPECT_FLOAT_EQ(texture.GetTexelSizeY(), 1.0f / 16.0f);
    GetGraphicsCaps().usesOpenGLClipSpace = true;
    // The value is positive from the call before, so a flip would show as -1/16.
    texture.FixTexelSizeYSign(false);
    EXPECT_FLOAT_EQ(texture.GetTexelSizeY(), 1.0f / 16.0f) << "left alone";
}

// One texture is active and the other merely created, and both must lose their surfaces. The
// active one also has to be unset, or RenderTexture would go on naming a released target.
TEST_F(RenderTextureActivationTest, TheDeviceReloadReleasesEveryTexture)
{
    RenderTexture& a = MakeTexture(16, 16);
    RenderTexture& b = MakeTexture(16, 16);
    ASSERT_TRUE(RenderTexture::SetActive(&a));
    ASSERT_TRUE(b.Create());
    ReloadDeviceResources(kReloadRenderTextures);
    EXPECT_FALSE(a.IsCreated());
    EXPECT_FALSE(b.IsCreated());
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
}
} // namespace

// The real player on the sample bundle: sharedassets0's streamed 512 × 512 texture, whose
// pixels the writer put in "sharedassets0.resource", goes up through the asynchronous
// uploads; its GL texture is read back through a framebuffer once the first frame ran.
#include <gtest/gtest.h>

#include <vector>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Runtime/GfxDevice/TextureIDMap.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
// Checks that a streamed texture reaches the GPU with the right pixels, by reading the GL texture
// itself back during a player run. An observer on the script's memory notification finds the
// texture by name, records its state and calls ReadBack, which copies the texels through a
// temporary framebuffer. After the run each texel is compared with the checkerboard that Expected
// computes. The side length sizes both the read and the comparison.
constexpr int kSide = 512;

struct Seen
{
    bool found = false, uploaded = false, cpuCopyDropped = false, registered = false, framebufferComplete = false;
    std::vector<uint8_t> pixels;
};

/// The description's checkerboard: 32-pixel cells of its two colours.
const uint8_t* Expected(int x, int y)
{
    // The parity of the cell's column plus row picks the colour: (40, 0) gives 1 + 0, the second
    // colour, and (40, 40) gives 1 + 1 = 2, the first again.
    static const uint8_t kColours[2][4] = {{200, 40, 40, 255}, {20, 160, 90, 255}};
    return kColours[((x / 32) + (y / 32)) & 1];
}

// Needs the GL context to be current. Without a GLES layer or a record for the texture, it leaves
// pixels empty and framebufferComplete false.
void ReadBack(const Texture2D& texture, Seen& seen)
{
    ApiLayerGLES* api = GetApiLayerGLES();
    auto* record = static_cast<TextureRecordGLES*>(GetTextureIDMap().Find(texture.GetTextureID()));
    if (!api || !record)
        return;
    const GLESEntryPoints& gl = api->gl;
    GLuint framebuffer = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    // Both targets are bound because GL_FRAMEBUFFER attaches to the draw framebuffer while
    // glReadPixels reads from the read one.
    api->BindFramebuffer(kGLESDrawFramebuffer, framebuffer);
    api->BindFramebuffer(kGLESReadFramebuffer, framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record->name, 0);
    seen.framebufferComplete = api->CheckFramebufferStatus();
    seen.pixels.resize(size_t(kSide) * kSide * 4);
    // A row is 512 * 4 = 2048 bytes, a multiple of the default pack alignment of 4, so the rows
    // arrive without padding.
    gl.glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, seen.pixels.data());
    api->BindFramebuffer(kGLESDrawFramebuffer, 0);
    api->BindFramebuffer(kGLESReadFramebuffer, 0);
    gl.glDeleteFramebuffers(1, &framebuffer);
}

TEST(SampleStreamedTexture, UploadsFromItsResourceFileAndReadsBackAsTheSource)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    ScratchFolder folder;
    Seen seen;
    const HostObserverID probe = GetHostNotificationCenter().AddObserver(
        kHostApplicationDidReceiveMemoryWarningNotification, nullptr, [&](const HostNotification&) {
            dynamic_array<Object*> textures;
            Object::FindObjectsOfType(ClassID(Texture2D), textures, true);
            for (Object* object : textures)
            {
                auto& texture = *static_cast<Texture2D*>(object);
                if (std::string(texture.GetName()) != "Streamed")
                    continue;
                seen.found = true;
                seen.uploaded = texture.IsUploaded();
                seen.cpuCopyDropped = texture.GetSharedTextureData() == nullptr;
                // Looks the ID up again to show that it leads back to this same object.
                seen.registered = Texture::FindTextureByID(texture.GetTextureID()) == &texture;
                ReadBack(texture, seen);
            }
        });
    OrvexAppController controller;
    const int exitCode = RunSamplePlayer(controller, folder.Path(), "3 memory\n5 quit\n", 100);
    GetHostNotificationCenter().RemoveObserver(probe);

    EXPECT_EQ(exitCode, 0);
    ASSERT_TRUE(seen.found);
    EXPECT_TRUE(seen.uploaded);
    EXPECT_TRUE(seen.cpuCopyDropped) << "not readable: the pixels live only on the device";
    EXPECT_TRUE(seen.registered);
    ASSERT_TRUE(seen.framebufferComplete);
    // The comparison below reads this whole range, so a wrong size has to stop the test first.
    ASSERT_EQ(seen.pixels.size(), size_t(kSide) * kSide * 4);
    // Counts the mismatches to report one number instead of up to 262144 failures.
    int wrong = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            wrong += std::memcmp(seen.pixels.data() + (size_t(y) * kSide + x) * 4, Expected(x, y), 4) != 0;
    EXPECT_EQ(wrong, 0) << "texels unlike the source";
}
} // namespace

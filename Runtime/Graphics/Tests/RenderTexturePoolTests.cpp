// The temporary render-texture pool: camera-relative sizes, invalid requests, names, exact
// reuse oldest first, the collection age, and the release check; plus its start-up wiring.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Graphics/Tests/RenderTextureTestSupport.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Get fixes the third and fourth pool arguments at 2 and 0, so requests differ only in size,
// flags, colour space and samples. Textures still taken at the end of a test are left to the base
// TearDown, which cleans the pool.
class RenderTexturePoolTest : public RenderTextureTest
{
protected:
    RenderTexture* Get(int width, int height, uint32_t flags = 0, int colorSpace = 1, int samples = 1)
    {
        return pool().GetTempBuffer(width, height, 2, 0, flags, colorSpace, samples);
    }
    static RenderTexturePool& pool() { return GetRenderTexturePool(); }
};

// Zero asks for the camera's full size and -2 for half of it: 1024x768 gives 512x384. With no
// current camera there is no size to follow and the request gives null.
TEST_F(RenderTexturePoolTest, SizesOfZeroAndBelowFollowTheCurrentCamera)
{
    EXPECT_EQ(Get(0, 0), nullptr) << "no camera";
    MakeCurrentCamera(1024, 768);
    RenderTexture* full = Get(0, 0);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->GetDataWidth(), 1024);
    EXPECT_EQ(full->GetDataHeight(), 768);
    RenderTexture* half = Get(-2, -2);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->GetDataWidth(), 512);
    EXPECT_EQ(half->GetDataHeight(), 384);
}

// Refused are a cube that is not square, one whose size is no power of two, one sized by the
// camera, and a sample count of 3. The null result is the only sign, as the console must stay
// empty.
TEST_F(RenderTexturePoolTest, InvalidRequestsGiveNull)
{
    ConsoleCapture console;
    EXPECT_EQ(Get(128, 64, RenderTexturePool::kFlagCube), nullptr);
    EXPECT_EQ(Get(96, 96, RenderTexturePool::kFlagCube), nullptr) << "not a power of two";
    EXPECT_EQ(Get(0, 0, RenderTexturePool::kFlagCube), nullptr);
    EXPECT_EQ(Get(64, 64, 0, 1, 3), nullptr);
    EXPECT_EQ(console.GetText(), "") << "without a message";
    RenderTexture* cube = Get(64, 64, RenderTexturePool::kFlagCube);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetDimension(), int(kTexDimCUBE));
}

TEST_F(RenderTexturePoolTest, NewTexturesAreNamedByTheirCountAndSize)
{
    RenderTexture* first = Get(256, 256);
    RenderTexture* second = Get(256, 256);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The count runs on across tests, so the names are worked out from it. If it stands at 7 after
    // these two requests, base is 5 and the names carry 6 and 7.
    const int base = pool().GetCreatedCount() - 2;
    EXPECT_EQ(std::string(first->GetName()), "TempBuffer " + std::to_string(base + 1) + " 256x256");
    EXPECT_EQ(std::string(second->GetName()), "TempBuffer " + std::to_string(base + 2) + " 256x256");
    EXPECT_EQ(first->GetHideFlags(), 61);
    EXPECT_TRUE(first->IsCreated());
    RenderTexture* later = Get(32, 32, RenderTexturePool::kFlagDontCreate);
    EXPECT_FALSE(later->IsCreated()) << "flag 1 leaves it uncreated";
}

// Follows one texture through two stays in the free list. The first ends in reuse after 10
// collections, the second in destruction at the 16th, which also shows that reuse starts the age
// afresh.
TEST_F(RenderTexturePoolTest, AReleasedTextureIsReusedOrCollectedAfterFifteenFrames)
{
    RenderTexture* texture = Get(128, 128);
    // The ID is kept because the pointer must not be followed once the pool has destroyed the
    // object. Looking the ID up tells whether it still exists.
    const int id = texture->GetInstanceID();
    // Set to a value other than the 1 expected after reuse, so that the reset can be seen.
    texture->GetSettings().m_FilterMode = 0;
    pool().ReleaseTempBuffer(texture);
    // These collections go through the player's service hook, the later ones straight to the pool.
    // Ten stay below the limit of 15.
    for (int frame = 0; frame < 10; ++frame)
        GetPlayerServices().garbageCollectRenderTextures(15);
    EXPECT_EQ(Get(128, 128), texture) << "reused at f + 10";
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 1) << "sampler settings reset";

    pool().ReleaseTempBuffer(texture);
    for (int frame = 1; frame <= 15; ++frame)
        pool().GarbageCollect(15);
    EXPECT_NE(Object::IDToPointer(id), nullptr) << "still there after 15 collections";
    pool().GarbageCollect(15);
    EXPECT_EQ(Object::IDToPointer(id), nullptr) << "destroyed at the 16th";
    EXPECT_EQ(pool().GetFreeCount(), 0u);
}

TEST_F(RenderTexturePoolTest, OnlyAnExactMatchIsReused)
{
    RenderTexture* linear = Get(64, 64, 0, 1);
    pool().ReleaseTempBuffer(linear);
    RenderTexture* older = Get(64, 64, 0, 1);
    EXPECT_EQ(older, linear);
    pool().ReleaseTempBuffer(older);
    RenderTexture* a = Get(64, 64, 0, 1, 2);
    EXPECT_NE(a, linear) << "different anti-aliasing";
    RenderTexture* b = Get(64, 64, RenderTexturePool::kFlagPooledDepth, 1);
    EXPECT_NE(b, linear) << "different pooled-depth flag";
    // Neither request took the free texture, so it is still the single entry there.
    EXPECT_EQ(pool().GetFreeCount(), 1u);
}

// Colour space 1 gives a texture without sRGB conversion and 2 one with it. Size, flags and
// samples are equal, so this alone keeps the free texture from being handed out.
TEST_F(RenderTexturePoolTest, AnSRGBDifferenceDoesNotReuse)
{
    RenderTexture* linear = Get(64, 64, 0, 1);
    ASSERT_FALSE(linear->GetSRGBReadWrite());
    pool().ReleaseTempBuffer(linear);
    RenderTexture* sRGB = Get(64, 64, 0, 2);
    EXPECT_NE(sRGB, linear);
    EXPECT_EQ(pool().GetFreeCount(), 1u);
}

TEST_F(RenderTexturePoolTest, ReleasingTwiceOrAForeignTextureLogs)
{
    RenderTexture* texture = Get(16, 16);
    pool().ReleaseTempBuffer(texture);
    ConsoleCapture console;
    pool().ReleaseTempBuffer(texture);
    pool().ReleaseTempBuffer(&MakeTexture(16, 16));
    pool().ReleaseTempBuffer(nullptr);
    // The second release and the foreign texture each log once, while null is ignored silently.
    // The free count of 1 shows that neither was added to the list.
    EXPECT_EQ(console.Count("Attempting to release RenderTexture that were not gotten as a temp buffer"), 2u);
    EXPECT_EQ(pool().GetFreeCount(), 1u);
}

// The texture kept its surfaces while it was free, so the flag has no creation to skip. Its old
// contents are discarded instead, once for each of the two surfaces.
TEST_F(RenderTexturePoolTest, AReuseWithoutCreationDiscardsTheContents)
{
    RenderTexture* texture = Get(16, 16);
    pool().ReleaseTempBuffer(texture);
    const int before = device.Count("DiscardContents");
    EXPECT_EQ(Get(16, 16, RenderTexturePool::kFlagDontCreate), texture);
    EXPECT_TRUE(texture->GetSurfaceHint());
    EXPECT_EQ(device.Count("DiscardContents"), before + 2) << "colour and depth";
}

TEST_F(RenderTexturePoolTest, TheClassStartUpFillsThePlayerServices)
{
    PlayerServices& services = GetPlayerServices();
    EXPECT_NE(services.activateBackBuffer, nullptr);
    EXPECT_NE(services.garbageCollectRenderTextures, nullptr);
    EXPECT_NE(services.releaseTemporaryRenderTextures, nullptr);
    EXPECT_NE(GetGfxDeviceResourceHooks().releaseAllRenderTextures, nullptr);

    RenderTexture* taken = Get(16, 16);
    RenderTexture* free = Get(16, 16);
    const int takenID = taken->GetInstanceID(), freeID = free->GetInstanceID();
    pool().ReleaseTempBuffer(free);
    // With a limit of 0 a free texture goes at the first collection. The taken one is left for
    // releaseTemporaryRenderTextures below.
    services.garbageCollectRenderTextures(0);
    EXPECT_EQ(Object::IDToPointer(freeID), nullptr) << "an engine reset frees every free texture";
    services.releaseTemporaryRenderTextures();
    EXPECT_EQ(Object::IDToPointer(takenID), nullptr);
    EXPECT_EQ(pool().GetTakenCount(), 0u);
}
} // namespace

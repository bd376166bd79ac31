// Our CoreVideo: pixel buffers and their refusals, the lock, and the two caches' checks of
// what they are given; the GL upload through the functions the cache was given.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Host/HostCoreVideo.h"

namespace
{
// Holds the one reference a Create function hands out through &p and releases it at the end of the
// scope, so a failed ASSERT, which returns early, still gives it back. p stays null when creation
// is refused. Don't copy one: both copies would release the same reference.
template <typename T>
struct Owned
{
    ~Owned() { HostCFRelease(p); }
    T* p = nullptr;
};

TEST(HostPixelBuffer, BadFormatsAndSizesAreRefused)
{
    struct Case
    {
        int width, height;
        uint32_t format;
        int32_t status;
    } cases[] = {
        {4, 4, kHostCVPixelFormat32BGRA, kHostCVReturnSuccess},
        {4, 4, 875704438, kHostCVReturnInvalidPixelFormat}, // a YUV format
        {0, 4, kHostCVPixelFormat32BGRA, kHostCVReturnInvalidSize},
        {4, -1, kHostCVPixelFormat32BGRA, kHostCVReturnInvalidSize},
        {kHostCVMaxPixelBufferSide + 1, 1, kHostCVPixelFormat32BGRA, kHostCVReturnInvalidSize},
    };
    for (const Case& c : cases)
    {
        // A new holder for each case: p is null before the call, so the check below shows that a
        // refusal wrote no object.
        Owned<HostPixelBuffer> b;
        EXPECT_EQ(HostCVPixelBufferCreate(c.width, c.height, c.format, {}, &b.p), c.status)
            << c.width << "x" << c.height;
        EXPECT_EQ(b.p != nullptr, c.status == kHostCVReturnSuccess);
    }
    // Size and format are valid here, so only the missing place for the result can be the reason.
    EXPECT_EQ(HostCVPixelBufferCreate(4, 4, kHostCVPixelFormat32BGRA, {}, nullptr), kHostCVReturnInvalidArgument);
}

TEST(HostPixelBuffer, TheMemoryIsTheCPUsOnlyWhileLocked)
{
    Owned<HostPixelBuffer> b;
    // Three pixels of four bytes make a row of 12 bytes with no padding, and two rows make the 24
    // bytes read below.
    ASSERT_EQ(HostCVPixelBufferCreate(3, 2, kHostCVPixelFormat32BGRA, {}, &b.p), kHostCVReturnSuccess);
    EXPECT_EQ(b.p->BytesPerRow(), 12u);
    EXPECT_EQ(b.p->BaseAddress(), nullptr);
    // An Unlock must pair with a Lock; an extra one reports an error instead of passing silently.
    EXPECT_EQ(b.p->Unlock(), kHostCVReturnInvalidArgument) << "not locked";
    ASSERT_EQ(b.p->Lock(), kHostCVReturnSuccess);
    // This pointer is for use only until the Unlock below, after which BaseAddress is null again.
    const auto* bytes = static_cast<const uint8_t*>(b.p->BaseAddress());
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 24), std::vector<uint8_t>(24, 0)) << "zeroed";
    EXPECT_EQ(b.p->Unlock(), kHostCVReturnSuccess);
    EXPECT_EQ(b.p->BaseAddress(), nullptr);
}

// The recording GL the cache is given.
std::vector<std::string> g_Calls;
// Raised before use, so the first name after a reset to 0 is 1; GL keeps 0 for itself.
unsigned g_NextName = 0;
// What getIntegerv reports as bound; a test sets it beforehand to play a binding the caller
// already had.
int g_Bound = 0;
// Kept only to compare addresses; the recorder never reads the pixels.
const void* g_Uploaded = nullptr;

// The functions capture nothing and write to the globals above, so every table made here shares
// one log and a test has to clear it before counting calls.
HostGLTextureFunctions RecordingGL()
{
    HostGLTextureFunctions gl;
    gl.genTextures = [](int n, unsigned* names) {
        for (int i = 0; i < n; ++i)
            names[i] = ++g_NextName;
        g_Calls.push_back("gen");
    };
    gl.bindTexture = [](unsigned, unsigned name) {
        g_Bound = int(name);
        g_Calls.push_back("bind " + std::to_string(name));
    };
    gl.texImage2D = [](unsigned, int, int internalFormat, int w, int h, int, unsigned format, unsigned,
                       const void* pixels) {
        g_Uploaded = pixels;
        g_Calls.push_back("image " + std::to_string(internalFormat) + " " + std::to_string(w) + "x" +
                          std::to_string(h) + " " + std::to_string(format));
    };
    gl.deleteTextures = [](int n, const unsigned* names) {
        // One entry for each name, so a call that deletes two names logs two lines.
        for (int i = 0; i < n; ++i)
            g_Calls.push_back("delete " + std::to_string(names[i]));
    };
    // Answers with the bound name whatever is asked, and logs nothing, so the query is absent from
    // the expected call lists.
    gl.getIntegerv = [](unsigned, int* value) { *value = g_Bound; };
    return gl;
}

TEST(HostGLESTextureCache, AnUploadKeepsTheBindingAndTheNameLivesUntilTheFlush)
{
    g_Calls.clear();
    g_NextName = 0;
    // A texture the caller had bound before the upload; "bind 7" at the end of the call list shows
    // it was put back.
    g_Bound = 7;
    int context = 0;
    Owned<HostGLESTextureCache> cache;
    ASSERT_EQ(HostCVOpenGLESTextureCacheCreate(&context, RecordingGL(), &cache.p), kHostCVReturnSuccess);
    Owned<HostPixelBuffer> buffer;
    ASSERT_EQ(HostCVPixelBufferCreate(4, 2, kHostCVPixelFormat32BGRA, {}, &buffer.p), kHostCVReturnSuccess);
    HostGLESTexture* texture = nullptr;
    // The log prints the formats in decimal: 0x1908 appears as 6408 and 0x80E1 as 32993.
    ASSERT_EQ(HostCVOpenGLESTextureCacheCreateTextureFromImage(cache.p, buffer.p, 0x0DE1, 0x1908, 4, 2, 0x80E1, 0x1401,
                                                               0, &texture),
              kHostCVReturnSuccess);
    EXPECT_EQ(texture->Name(), 1u);
    EXPECT_EQ(g_Uploaded, buffer.p->Memory()->Contents()) << "from the buffer's memory";
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"gen", "bind 1", "image 6408 4x2 32993", "bind 7"}));
    g_Calls.clear();
    // The name is not deleted with its texture object: it waits in the cache, and GL hears of it
    // only from Flush.
    HostCFRelease(texture);
    EXPECT_TRUE(g_Calls.empty()) << "deleted only at the flush";
    cache.p->Flush();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"delete 1"}));
    // The log was not cleared, so a size still at 1 means the second flush deleted nothing; a
    // repeated delete could hit a texture that had since been given the same name.
    cache.p->Flush();
    EXPECT_EQ(g_Calls.size(), 1u) << "once";
}

TEST(HostGLESTextureCache, WhatTheCacheCannotUseIsRefused)
{
    int context = 0;
    // A plain pointer will do, as none of the three creations below may produce an object.
    HostGLESTextureCache* none = nullptr;
    EXPECT_EQ(HostCVOpenGLESTextureCacheCreate(nullptr, RecordingGL(), &none), kHostCVReturnInvalidArgument);
    EXPECT_EQ(HostCVOpenGLESTextureCacheCreate(&context, HostGLTextureFunctions(), &none), kHostCVReturnInvalidArgument);
    // Makes the next cache creation return the given status. The arguments are good, so -12 can
    // only come from here, and the ASSERT further down shows that just one call was affected.
    HostCVFailNext(kHostCVTextureCacheCreate, -12);
    EXPECT_EQ(HostCVOpenGLESTextureCacheCreate(&context, RecordingGL(), &none), -12);
    EXPECT_EQ(none, nullptr);

    Owned<HostGLESTextureCache> cache;
    ASSERT_EQ(HostCVOpenGLESTextureCacheCreate(&context, RecordingGL(), &cache.p), kHostCVReturnSuccess);
    Owned<HostPixelBuffer> buffer;
    ASSERT_EQ(HostCVPixelBufferCreate(4, 2, kHostCVPixelFormat32BGRA, {}, &buffer.p), kHostCVReturnSuccess);
    struct Case
    {
        int width, height;
        unsigned target;
        size_t plane;
    } cases[] = {{8, 2, 0x0DE1, 0}, {4, 2, 0x8513, 0}, {4, 2, 0x0DE1, 1}, {2, 2, 0x0DE1, 0}};
    // Each case departs in one respect from the 4x2 request that succeeds in the test above: too
    // wide, another target, plane 1, too narrow. The last would fit in the memory and is still
    // refused, so the size must match exactly.
    for (const Case& c : cases)
    {
        HostGLESTexture* t = nullptr;
        EXPECT_EQ(HostCVOpenGLESTextureCacheCreateTextureFromImage(cache.p, buffer.p, c.target, 0x1908, c.width,
                                                                   c.height, 0x80E1, 0x1401, c.plane, &t),
                  kHostCVReturnInvalidArgument)
            << c.width << "x" << c.height << " target " << c.target << " plane " << c.plane;
        EXPECT_EQ(t, nullptr);
    }
}

TEST(HostMetalTextureCache, TheTextureMustHaveTheBuffersLayout)
{
    Owned<HostMetalTextureCache> none;
    EXPECT_EQ(HostCVMetalTextureCacheCreate(nullptr, &none.p), kHostCVReturnInvalidArgument);
    mtl::Ref<mtl::Device> device = mtl::Ref<mtl::Device>::Adopt(new mtl::Device("cache"));
    Owned<HostMetalTextureCache> cache;
    ASSERT_EQ(HostCVMetalTextureCacheCreate(device.Get(), &cache.p), kHostCVReturnSuccess);
    Owned<HostPixelBuffer> buffer;
    ASSERT_EQ(HostCVPixelBufferCreate(4, 2, kHostCVPixelFormat32BGRA, {}, &buffer.p), kHostCVReturnSuccess);
    // Wrong format, wrong height, then 2x4, which has the same 32 bytes as 4x2 but other rows:
    // comparing byte totals alone would let it through.
    for (auto [format, w, h] : {std::tuple{mtl::PixelFormatR8Unorm, 4, 2}, std::tuple{mtl::PixelFormatBGRA8Unorm, 4, 1},
                                std::tuple{mtl::PixelFormatBGRA8Unorm, 2, 4}})
    {
        HostMetalTexture* t = nullptr;
        EXPECT_EQ(HostCVMetalTextureCacheCreateTextureFromImage(cache.p, buffer.p, format, w, h, 0, &t),
                  kHostCVReturnInvalidArgument);
        EXPECT_EQ(t, nullptr);
    }
    // Declared after the buffer and the cache, so it is released before them.
    Owned<HostMetalTexture> texture;
    ASSERT_EQ(HostCVMetalTextureCacheCreateTextureFromImage(cache.p, buffer.p, mtl::PixelFormatBGRA8Unorm, 4, 2, 0,
                                                            &texture.p),
              kHostCVReturnSuccess);
    // The same address means the texture uses the buffer's memory directly, without a copy.
    EXPECT_EQ(texture.p->Texture()->Image(0, 0), buffer.p->Memory()->Contents());
    // One reference is the test's own and the other the texture's, so the memory outlives a caller
    // that releases its buffer first.
    EXPECT_EQ(buffer.p->RetainCount(), 2) << "the texture holds its buffer";
}
} // namespace

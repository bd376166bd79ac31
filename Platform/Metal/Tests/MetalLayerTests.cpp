// Our own Metal: the bundle's classes, reference counts, textures of every kind in real
// memory, the pass load and store actions, blits, library "compiles" and command buffers
// whose handlers run at commit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/Metal/MetalLayer.h"

namespace
{
using namespace mtl;

Ref<Texture> MakeTexture(Device& d, TextureType type, PixelFormat format, uint32_t w, uint32_t h, uint32_t depth = 1,
                         uint32_t mips = 1, uint32_t samples = 1)
{
    TextureDescriptor desc;
    desc.textureType = type;
    desc.pixelFormat = format;
    desc.width = w;
    desc.height = h;
    desc.depth = depth;
    desc.mipmapLevelCount = mips;
    desc.sampleCount = samples;
    return Ref<Texture>::Adopt(d.NewTextureWithDescriptor(desc));
}

// Copies the ImageSize(level) bytes of one slice, level and sample, so a later pass cannot change
// what was read. The image must exist, since Image answers null for a sample out of range and the
// pointer is used unchecked.
std::vector<uint8_t> Pixels(const Texture& t, uint32_t slice, uint32_t level, uint32_t sample = 0)
{
    const uint8_t* p = t.Image(slice, level, sample);
    return std::vector<uint8_t>(p, p + t.ImageSize(level));
}

TEST(MetalLayer, TheBundleAnswersItsFourteenClassesAndNilForOthers)
{
    Bundle bundle;
    EXPECT_EQ(bundle.ClassCount(), 14u);
    const Class* pass = bundle.ClassNamed("MTLRenderPassDescriptor");
    ASSERT_NE(pass, nullptr);
    // alloc hands over the first reference, so adopting it leaves the count at 1.
    Ref<Object> made = Ref<Object>::Adopt(pass->alloc());
    EXPECT_NE(dynamic_cast<RenderPassDescriptor*>(made.Get()), nullptr);
    EXPECT_EQ(made->RetainCount(), 1);
    EXPECT_EQ(bundle.ClassNamed("MTLNoSuchDescriptor"), nullptr);
    EXPECT_EQ(bundle.ClassNamed(nullptr), nullptr);
    bundle.RemoveClass("MTLRenderPassDescriptor");
    EXPECT_EQ(bundle.ClassNamed("MTLRenderPassDescriptor"), nullptr);
    EXPECT_NE(bundle.ClassNamed("MTLTextureDescriptor"), nullptr);
}

TEST(MetalLayer, InstallingMakesTheSystemsMetal)
{
    // Holds only while no earlier test in the process has left a system device installed.
    EXPECT_EQ(GetSystemMetalDevice(), nullptr);
    InstallSystemMetal("A");
    ASSERT_NE(GetSystemMetalDevice(), nullptr);
    EXPECT_EQ(GetSystemMetalDevice()->Name(), "A");
    EXPECT_NE(GetSystemMetalBundle(), nullptr);
    UninstallSystemMetal();
    EXPECT_EQ(GetSystemMetalDevice(), nullptr);
    EXPECT_EQ(GetSystemMetalBundle(), nullptr);
}

TEST(MetalLayer, BuffersHoldTheirBytesAndFailWhenTold)
{
    Device device("d");
    const uint32_t bytes[4] = {1, 2, 3, 4};
    Ref<Buffer> b = Ref<Buffer>::Adopt(device.NewBufferWithBytes(bytes, sizeof(bytes), 0));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Length(), 16u);
    EXPECT_EQ(std::memcmp(b->Contents(), bytes, 16), 0);
    Ref<Buffer> extra = b; // a second strong reference
    EXPECT_EQ(b->RetainCount(), 2);
    extra.Reset();
    EXPECT_EQ(b->RetainCount(), 1);
    // The count is used up by the next allocation, so the one after it succeeds.
    device.FailNextBufferAllocations(1);
    EXPECT_EQ(device.NewBufferWithLength(8, 0), nullptr);
    Ref<Buffer> after = Ref<Buffer>::Adopt(device.NewBufferWithLength(8, 0));
    EXPECT_TRUE(after) << "only the next one fails";
}

TEST(MetalLayer, TexturesOfEachKindRoundTripTheirRegions)
{
    Device device("d");
    const uint8_t rgba[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    {
        Ref<Texture> t = MakeTexture(device, TextureType2D, PixelFormatRGBA8Unorm, 4, 4, 1, 3);
        EXPECT_EQ(t->MipmapLevelCount(), 3u);
        // The row pitch is 8 bytes: two texels of four bytes each.
        t->ReplaceRegion(Region::Make2D(2, 1, 2, 2), 0, rgba, 8);
        uint8_t back[16] = {};
        t->GetBytes(back, 8, Region::Make2D(2, 1, 2, 2), 0);
        EXPECT_EQ(std::memcmp(back, rgba, 16), 0);
        // Row 1, column 2 starts at byte (1 * 4 + 2) * 4 = 24, where the first source byte, 1,
        // must land.
        EXPECT_EQ(t->Image(0, 0)[(1 * 4 + 2) * 4], 1) << "row 1, column 2";
        // A region past the level writes nothing.
        t->ReplaceRegion(Region::Make2D(0, 0, 2, 2), 2, rgba, 8);
        // Level 2 is a single texel, so the 2 by 2 region does not fit. It is dropped whole: a
        // clipped write would have left 1, 2, 3, 4 here instead of zeros.
        EXPECT_EQ(Pixels(*t, 0, 2), std::vector<uint8_t>(4, 0));
    }
    {
        Ref<Texture> cube = MakeTexture(device, TextureTypeCube, PixelFormatRGBA8Unorm, 2, 2);
        EXPECT_EQ(cube->SliceCount(), 6u);
        // Slice 4 is one face of the cube; the last two arguments are the bytes per row and per
        // image.
        cube->ReplaceRegion(Region::Make2D(0, 0, 2, 2), 0, 4, rgba, 8, 16);
        EXPECT_EQ(Pixels(*cube, 4, 0), std::vector<uint8_t>(rgba, rgba + 16));
        EXPECT_EQ(Pixels(*cube, 3, 0), std::vector<uint8_t>(16, 0));
    }
    {
        Ref<Texture> volume = MakeTexture(device, TextureType3D, PixelFormatR8Unorm, 2, 2, 2);
        const uint8_t planes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        Region all{0, 0, 0, 2, 2, 2};
        // With 2 bytes a row and 4 a plane, the second plane is read from planes[4], the value 5.
        volume->ReplaceRegion(all, 0, 0, planes, 2, 4);
        uint8_t back[8] = {};
        volume->GetBytes(back, 2, all, 0);
        EXPECT_EQ(std::memcmp(back, planes, 8), 0);
    }
    {
        Ref<Texture> ms = MakeTexture(device, TextureType2DMultisample, PixelFormatRGBA8Unorm, 2, 2, 1, 4, 4);
        EXPECT_EQ(ms->SampleCount(), 4u);
        EXPECT_EQ(ms->MipmapLevelCount(), 1u) << "no mips on multisampled textures";
        EXPECT_NE(ms->Image(0, 0, 3), nullptr);
        // Samples count from 0, so 3 is the last of four and 4 has no image.
        EXPECT_EQ(ms->Image(0, 0, 4), nullptr);
    }
}

TEST(MetalLayer, PassesPerformTheirLoadAndStoreActions)
{
    Device device("d");
    Ref<CommandQueue> queue = Ref<CommandQueue>::Adopt(device.NewCommandQueue());
    Ref<CommandBuffer> cb = Ref<CommandBuffer>::Adopt(queue->NewCommandBuffer());
    Ref<Texture> cleared = MakeTexture(device, TextureType2D, PixelFormatRGBA8Unorm, 2, 2);
    Ref<Texture> kept = MakeTexture(device, TextureType2D, PixelFormatRGBA8Unorm, 2, 2);
    Ref<Texture> undefined = MakeTexture(device, TextureType2D, PixelFormatRGBA8Unorm, 2, 2);
    Ref<Texture> ms = MakeTexture(device, TextureType2DMultisample, PixelFormatRGBA8Unorm, 2, 2, 1, 1, 4);
    Ref<Texture> resolved = MakeTexture(device, TextureType2D, PixelFormatRGBA8Unorm, 2, 2);
    Ref<Texture> depth = MakeTexture(device, TextureType2D, PixelFormatDepth32Float, 2, 2);
    // A new texture is all zeros, so the fill with 7 lets a kept image be told from an untouched
    // or cleared one.
    std::memset(kept->Image(0, 0), 7, kept->ImageSize(0));

    RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = cleared.Get();
    pass.colorAttachments[0].loadAction = LoadActionClear;
    pass.colorAttachments[0].storeAction = StoreActionStore;
    pass.colorAttachments[0].clearColor = {1.0, 0.5, 0.0, 1.0};
    pass.colorAttachments[1].texture = kept.Get();
    pass.colorAttachments[1].loadAction = LoadActionLoad;
    pass.colorAttachments[1].storeAction = StoreActionStore;
    pass.colorAttachments[2].texture = undefined.Get();
    pass.colorAttachments[2].loadAction = LoadActionDontCare;
    pass.colorAttachments[2].storeAction = StoreActionStore;
    pass.colorAttachments[3].texture = ms.Get();
    pass.colorAttachments[3].loadAction = LoadActionClear;
    pass.colorAttachments[3].clearColor = {0.0, 0.0, 1.0, 1.0};
    pass.colorAttachments[3].storeAction = StoreActionMultisampleResolve;
    pass.colorAttachments[3].resolveTexture = resolved.Get();
    pass.depthAttachment.texture = depth.Get();
    pass.depthAttachment.loadAction = LoadActionClear;
    pass.depthAttachment.clearDepth = 0.25;
    pass.depthAttachment.storeAction = StoreActionStore;

    // Load actions run while the encoder is being made, so the checks that follow see them before
    // any draw.
    Ref<RenderCommandEncoder> e(cb->RenderCommandEncoderWithDescriptor(pass));
    // The clear colour is scaled to bytes and rounded: 0.5 * 255 = 127.5 becomes 128.
    EXPECT_EQ(Pixels(*cleared, 0, 0), (std::vector<uint8_t>{255, 128, 0, 255, 255, 128, 0, 255, 255, 128, 0, 255,
                                                             255, 128, 0, 255}));
    EXPECT_EQ(Pixels(*kept, 0, 0), std::vector<uint8_t>(16, 7));
    // An attachment loaded with DontCare is filled with the poison byte, so code that relies on
    // its old contents shows up.
    EXPECT_EQ(Pixels(*undefined, 0, 0), std::vector<uint8_t>(16, kPoisonByte));
    float d;
    std::memcpy(&d, depth->Image(0, 0), 4);
    // 0.25 has an exact float form, so plain equality is enough.
    EXPECT_EQ(d, 0.25f);
    EXPECT_EQ(Pixels(*resolved, 0, 0), std::vector<uint8_t>(16, 0)) << "resolved only at the end";

    e->DrawPrimitives(PrimitiveTypeTriangle, 0, 3);
    e->EndEncoding();
    e->EndEncoding(); // a second end changes nothing
    EXPECT_EQ(Pixels(*resolved, 0, 0), (std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0,
                                                              255, 255}))
        << "sample 0 copied";
    // StoreActionMultisampleResolve keeps the resolve texture only; the multisampled source is
    // poisoned when the pass ends.
    EXPECT_EQ(Pixels(*ms, 0, 0, 0), std::vector<uint8_t>(16, kPoisonByte)) << "the samples are not kept";
    // The draw and the first end are logged; the second end leaves no entry.
    ASSERT_EQ(e->Calls().size(), 2u);
    EXPECT_STREQ(e->Calls()[0].selector, "drawPrimitives:vertexStart:vertexCount:");
    EXPECT_STREQ(e->Calls()[1].selector, "endEncoding");
}

TEST(MetalLayer, SRGBAndFloatTargetsClearToTheirEncodings)
{
    Device device("d");
    Ref<CommandQueue> queue = Ref<CommandQueue>::Adopt(device.NewCommandQueue());
    Ref<CommandBuffer> cb = Ref<CommandBuffer>::Adopt(queue->NewCommandBuffer());
    Ref<Texture> srgb = MakeTexture(device, TextureType2D, PixelFormatBGRA8Unorm_sRGB, 1, 1);
    Ref<Texture> half = MakeTexture(device, TextureType2D, PixelFormatRGBA16Float, 1, 1);
    RenderPassDescriptor pass;
    for (int i = 0; i < 2; ++i)
    {
        pass.colorAttachments[i].texture = i == 0 ? srgb.Get() : half.Get();
        pass.colorAttachments[i].loadAction = LoadActionClear;
        pass.colorAttachments[i].storeAction = StoreActionStore;
        pass.colorAttachments[i].clearColor = {0.5, 0.0, 1.0, 0.5};
    }
    Ref<RenderCommandEncoder> e(cb->RenderCommandEncoderWithDescriptor(pass));
    // Blue comes first in memory. Red 0.5 goes through the sRGB curve to about 0.735, and times
    // 255 gives 188, while alpha 0.5 stays linear and gives 128.
    EXPECT_EQ(Pixels(*srgb, 0, 0), (std::vector<uint8_t>{255, 0, 188, 128})) << "BGRA, colour encoded, alpha not";
    uint16_t halves[4];
    std::memcpy(halves, half->Image(0, 0), 8);
    // As half floats, 0x3800 is 0.5 and 0x3C00 is 1.0, here in RGBA order.
    EXPECT_EQ(std::vector<uint16_t>(halves, halves + 4), (std::vector<uint16_t>{0x3800, 0, 0x3C00, 0x3800}));
}

TEST(MetalLayer, BlitsBuildMipsAndCopy)
{
    Device device("d");
    Ref<CommandQueue> queue = Ref<CommandQueue>::Adopt(device.NewCommandQueue());
    Ref<CommandBuffer> cb = Ref<CommandBuffer>::Adopt(queue->NewCommandBuffer());
    Ref<Texture> t = MakeTexture(device, TextureType2D, PixelFormatR8Unorm, 4, 2, 1, 3);
    const uint8_t level0[8] = {0, 100, 10, 20, 200, 100, 30, 50};
    t->ReplaceRegion(Region::Make2D(0, 0, 4, 2), 0, level0, 4);
    Ref<BlitCommandEncoder> blit(cb->NewBlitCommandEncoder());
    blit->GenerateMipmaps(t.Get());
    // The left box is (0 + 100 + 200 + 100) / 4 = 100, the right one (10 + 20 + 30 + 50) / 4 =
    // 27.5, rounded up to 28.
    EXPECT_EQ(Pixels(*t, 0, 1), (std::vector<uint8_t>{100, 28})) << "2x2 boxes, rounded";
    // Level 1 is only one row high, so the last level is the mean of 100 and 28.
    EXPECT_EQ(Pixels(*t, 0, 2), (std::vector<uint8_t>{64}));

    Ref<Texture> f = MakeTexture(device, TextureType3D, PixelFormatR32Float, 2, 2, 2, 2);
    const float cube[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    f->ReplaceRegion(Region{0, 0, 0, 2, 2, 2}, 0, 0, cube, 8, 16);
    blit->GenerateMipmaps(f.Get());
    float avg;
    std::memcpy(&avg, f->Image(0, 1), 4);
    // The sum of 1 to 8 is 36, and 36 / 8 = 4.5; averaging a single plane would give 2.5 or 6.5.
    EXPECT_EQ(avg, 4.5f) << "a 3D level averages eight texels";

    Ref<Texture> copy = MakeTexture(device, TextureType2D, PixelFormatR8Unorm, 4, 2);
    // Takes columns 1 and 2 of both rows and puts them at column 2, row 0 of the copy.
    blit->CopyFromTexture(t.Get(), 0, 0, Region::Make2D(1, 0, 2, 2), copy.Get(), 0, 0, 2, 0);
    EXPECT_EQ(Pixels(*copy, 0, 0), (std::vector<uint8_t>{0, 0, 100, 10, 0, 0, 100, 30}));
    // Four columns starting at column 2 would end at 6 in a texture 4 wide. The whole copy is
    // refused, as a clipped one would have written 0 and 100 into the first row.
    blit->CopyFromTexture(t.Get(), 0, 0, Region::Make2D(0, 0, 4, 2), copy.Get(), 0, 0, 2, 0);
    EXPECT_EQ(Pixels(*copy, 0, 0), (std::vector<uint8_t>{0, 0, 100, 10, 0, 0, 100, 30})) << "out of bounds: nothing";

    Ref<Buffer> a = Ref<Buffer>::Adopt(device.NewBufferWithBytes("abcdef", 6, 0));
    Ref<Buffer> b = Ref<Buffer>::Adopt(device.NewBufferWithLength(6, 0));
    blit->CopyFromBuffer(a.Get(), 2, b.Get(), 1, 3);
    EXPECT_EQ(std::memcmp(static_cast<char*>(b->Contents()) + 1, "cde", 3), 0);
    // Bytes 4 to 6 are asked of a 6-byte buffer. Nothing is copied, not even the two bytes that
    // exist, so b still starts with its zero.
    blit->CopyFromBuffer(a.Get(), 4, b.Get(), 0, 3); // past the source's end
    EXPECT_EQ(static_cast<char*>(b->Contents())[0], 0);
    blit->EndEncoding();
}

TEST(MetalLayer, LibrariesFindFunctionsByNameOrFailWithAReason)
{
    Device device("d");
    Error* error = nullptr;
    Ref<Library> lib = Ref<Library>::Adopt(device.NewLibraryWithSource(
        "vertex float4 vert_main(uint id [[vertex_id]]) { return 0; }\n"
        "fragment half4 frag_main() { return 1; }\n",
        nullptr, &error));
    ASSERT_TRUE(lib);
    EXPECT_EQ(error, nullptr);
    Ref<Function> vert = Ref<Function>::Adopt(lib->NewFunctionWithName("vert_main"));
    ASSERT_TRUE(vert);
    EXPECT_EQ(vert->Name(), "vert_main");
    EXPECT_TRUE(Ref<Function>::Adopt(lib->NewFunctionWithName("frag_main")));
    EXPECT_FALSE(Ref<Function>::Adopt(lib->NewFunctionWithName("missing")));

    // The marker sits on the second line of the source, which is where the 2 in the expected
    // "program_source:2" comes from.
    const std::string bad = std::string("fragment half4 f() {}\n") + kCompileFailureMarker + "\n";
    EXPECT_EQ(device.NewLibraryWithSource(bad.c_str(), nullptr, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->localizedDescription, "Compilation failed");
    EXPECT_EQ(error->localizedFailureReason, "program_source:2: error: compile failure");
    // A returned error belongs to the caller, who must release it before the variable is used for
    // the next call.
    error->Release();

    RenderPipelineDescriptor desc;
    // A default descriptor has no vertex function, and that alone makes the call fail with a
    // reason.
    EXPECT_EQ(device.NewRenderPipelineStateWithDescriptor(desc, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->localizedFailureReason, "vertex function is nil");
    error->Release();
    desc.vertexFunction = vert.Get();
    Ref<RenderPipelineState> state = Ref<RenderPipelineState>::Adopt(device.NewRenderPipelineStateWithDescriptor(desc, &error));
    EXPECT_TRUE(state);
    // The variable still held the address of the released error before the call, so null here
    // shows that success clears it.
    EXPECT_EQ(error, nullptr);
}

TEST(MetalLayer, CompletionHandlersRunAtCommitOnEitherThread)
{
    for (bool helper : {false, true})
    {
        Device device("d");
        device.SetCompletionOnHelperThread(helper);
        Ref<CommandQueue> queue = Ref<CommandQueue>::Adopt(device.NewCommandQueue());
        Ref<CommandBuffer> cb = Ref<CommandBuffer>::Adopt(queue->NewCommandBuffer());
        // Atomic because with helper set the handler runs on another thread than the one reading
        // the count.
        std::atomic<int> calls{0};
        // The handler captures calls and cb by reference, so both must live until it has run; the
        // wait below sees to that.
        cb->AddCompletedHandler([&](CommandBuffer* b) {
            EXPECT_EQ(b, cb.Get());
            calls.fetch_add(1);
        });
        EXPECT_EQ(cb->Status(), CommandBufferStatusNotEnqueued);
        EXPECT_EQ(calls.load(), 0) << "nothing before commit";
        cb->Commit();
        cb->WaitUntilCompleted();
        // Read straight after the wait, so WaitUntilCompleted must not return before the handlers
        // have finished, on either thread.
        EXPECT_EQ(calls.load(), 1) << helper;
        EXPECT_EQ(cb->Status(), CommandBufferStatusCompleted);
        // A second commit must neither run the handler again nor leave the following wait hanging.
        cb->Commit();
        cb->WaitUntilCompleted();
        EXPECT_EQ(calls.load(), 1) << "committed once";
    }
}
} // namespace

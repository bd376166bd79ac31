// The Metal layer's drawables: a ring of three of the layer's size and format, a held one not
// answered again, the test hooks for a missing drawable and one without a texture, and a
// present that shows at commit.
#include <gtest/gtest.h>

#include <set>

#include "Platform/Metal/MetalLayer.h"

namespace
{
using namespace mtl;

// Checks how a layer hands out drawables and how a command buffer presents them. Tests that need a
// layer build a LayerBed, which joins an 8 by 4 layer, its device and a queue from that device, so
// no layer state passes between tests. NextDrawable gives the caller a reference to own, hence the
// Adopt around each drawable; dropping that reference lets the layer answer the drawable again.
// Presents go through a command buffer and are read back from the layer's own record after Commit.
struct LayerBed
{
    LayerBed()
    {
        layer.SetDevice(device.Get());
        layer.SetDrawableSize(8, 4);
    }
    // Declared ahead of the queue because members are built in this order and the queue's
    // initialiser already calls the device.
    Ref<Device> device = Ref<Device>::Adopt(new Device("drawables"));
    MetalLayer layer;
    Ref<CommandQueue> queue = Ref<CommandQueue>::Adopt(device->NewCommandQueue());
};

TEST(MetalDrawable, ThreeDrawablesTurnAndAHeldOneIsNotAnsweredAgain)
{
    LayerBed bed;
    std::set<Texture*> textures;
    Ref<Drawable> held[3];
    for (Ref<Drawable>& d : held)
    {
        d = Ref<Drawable>::Adopt(bed.layer.NextDrawable());
        ASSERT_TRUE(d);
        ASSERT_NE(d->GetTexture(), nullptr);
        EXPECT_EQ(d->GetTexture()->Width(), 8u);
        EXPECT_EQ(d->GetTexture()->Height(), 4u);
        EXPECT_EQ(d->GetTexture()->GetPixelFormat(), PixelFormatBGRA8Unorm);
        textures.insert(d->GetTexture());
    }
    // The set drops duplicates, so three entries mean that no two drawables share a texture.
    EXPECT_EQ(textures.size(), 3u);
    EXPECT_EQ(bed.layer.NextDrawable(), nullptr) << "all three held";
    Texture* first = held[0]->GetTexture();
    held[0].Reset();
    Ref<Drawable> again = Ref<Drawable>::Adopt(bed.layer.NextDrawable());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetTexture(), first) << "the freed one comes back with its texture";

    // A new size or format remakes a drawable's texture.
    again.Reset();
    // The other two drawables are still held, so the next answer must be the one just freed,
    // remade from 8 by 4 to the new size and format.
    bed.layer.SetDrawableSize(16, 2);
    bed.layer.SetPixelFormat(PixelFormatBGRA8Unorm_sRGB);
    again = Ref<Drawable>::Adopt(bed.layer.NextDrawable());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetTexture()->Width(), 16u);
    EXPECT_EQ(again->GetTexture()->GetPixelFormat(), PixelFormatBGRA8Unorm_sRGB);
}

TEST(MetalDrawable, NoDeviceNoSizeOrAFailureAnswerNilOrABareDrawable)
{
    LayerBed bed;
    bed.layer.FailNextDrawable(MetalLayer::kNoDrawable);
    EXPECT_EQ(bed.layer.NextDrawable(), nullptr);
    bed.layer.FailNextDrawable(MetalLayer::kDrawableNoTexture);
    Ref<Drawable> bare = Ref<Drawable>::Adopt(bed.layer.NextDrawable());
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->GetTexture(), nullptr);
    Ref<Drawable> next = Ref<Drawable>::Adopt(bed.layer.NextDrawable());
    ASSERT_TRUE(next) << "a hook holds for one call";
    EXPECT_NE(next->GetTexture(), nullptr);

    MetalLayer empty;
    EXPECT_EQ(empty.NextDrawable(), nullptr) << "no device";
    // One zero side is enough to count as no size, even with a height of 4.
    bed.layer.SetDrawableSize(0, 4);
    EXPECT_EQ(bed.layer.NextDrawable(), nullptr) << "no size";
}

TEST(MetalDrawable, APresentShowsAtCommitOnceAndOutlivesNothing)
{
    LayerBed bed;
    Ref<Drawable> d = Ref<Drawable>::Adopt(bed.layer.NextDrawable());
    Ref<CommandBuffer> buffer = Ref<CommandBuffer>::Adopt(bed.queue->NewCommandBuffer());
    buffer->PresentDrawable(d.Get());
    EXPECT_EQ(bed.layer.PresentCount(), 0u) << "not before the commit";
    buffer->Commit();
    ASSERT_EQ(bed.layer.PresentCount(), 1u);
    EXPECT_EQ(bed.layer.Presents()[0].commandBuffer, buffer.Get());
    EXPECT_EQ(bed.layer.Presents()[0].texture, d->GetTexture());
    buffer->PresentDrawable(d.Get());
    buffer->Commit();
    EXPECT_EQ(bed.layer.PresentCount(), 1u) << "a committed buffer takes no more presents";

    // A drawable that outlives its layer presents into nothing.
    Ref<Drawable> orphan;
    {
        // The inner layer, device and queue are destroyed at the closing brace, while orphan keeps
        // its drawable alive.
        LayerBed other;
        orphan = Ref<Drawable>::Adopt(other.layer.NextDrawable());
    }
    Ref<CommandBuffer> late = Ref<CommandBuffer>::Adopt(bed.queue->NewCommandBuffer());
    late->PresentDrawable(orphan.Get());
    late->Commit();
    EXPECT_EQ(bed.layer.PresentCount(), 1u);
}

TEST(MetalDrawable, ATextureOverABufferSharesItsMemory)
{
    Ref<Buffer> memory = Ref<Buffer>::Adopt(new Buffer(2 * 2 * 4));
    TextureDescriptor desc;
    desc.pixelFormat = PixelFormatBGRA8Unorm;
    desc.width = desc.height = 2;
    // Asks for more levels than the buffer can hold: its 16 bytes are just the 2 by 2 texels of
    // four bytes of level 0.
    desc.mipmapLevelCount = 4;
    Ref<Texture> t = Ref<Texture>::Adopt(new Texture(desc, memory.Get()));
    EXPECT_EQ(t->MipmapLevelCount(), 1u) << "one level over the buffer";
    EXPECT_EQ(t->Image(0, 0), memory->Contents());
    // One reference is the test's own, the other the texture's, which goes when the texture does.
    EXPECT_EQ(memory->RetainCount(), 2) << "the texture keeps the memory";
    t.Reset();
    EXPECT_EQ(memory->RetainCount(), 1);
}
} // namespace

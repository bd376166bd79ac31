/*
 * Checks the non-owning ImageView and the allocating ImageBuffer through sizes, row strides and
 * raw addresses. The view tests lay a view over a stack array and compare pointers into it, so a
 * wrong offset shows without reading a pixel. The buffer tests follow one block through Reformat,
 * SetImage and ReformatImage, where each call starts from the state that the one before it left,
 * so their order matters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Graphics/Image/Image.h"

namespace
{
TEST(ImageView, HoldsPixelsOnlyForCPUImageFormatsWithArea)
{
    uint8_t pixels[64] = {};
    EXPECT_TRUE(ImageView(2, 2, 8, kTexFormatRGBA32, pixels).HasPixels());
    EXPECT_FALSE(ImageView(0, 2, 8, kTexFormatRGBA32, pixels).HasPixels());
    EXPECT_FALSE(ImageView(2, 2, 8, kTexFormatDXT1, pixels).HasPixels());
    EXPECT_FALSE(ImageView(2, 2, 8, kTexFormatR16, pixels).HasPixels());
    EXPECT_TRUE(ImageView(2, 2, 8, kTexFormatTwoBytes21, pixels).HasPixels());
    EXPECT_FALSE(ImageView(2, 2, 8, kTexFormatRGBA32, nullptr).HasPixels());
}

TEST(ImageView, GetSubImageClampsToTheParent)
{
    uint8_t pixels[16 * 8 * 4];
    const ImageView parent(16, 8, 64, kTexFormatRGBA32, pixels);

    // A negative x moves the start to column 0 without shortening the width.
    const ImageView a = parent.GetSubImage(-5, 2, 10, 100);
    EXPECT_EQ(a.GetWidth(), 10);
    EXPECT_EQ(a.GetHeight(), 6);
    EXPECT_EQ(a.GetRowBytes(), 64);
    EXPECT_EQ(a.GetImageData(), pixels + 2 * 64);

    // Both ends clamp: width is min(10, 16 − 12) = 4 and height min(10, 8 − 7) = 1. The stride
    // stays the parent's, so the start lies 7 × 64 + 12 × 4 = 496 bytes in.
    const ImageView b = parent.GetSubImage(12, 7, 10, 10);
    EXPECT_EQ(b.GetWidth(), 4);
    EXPECT_EQ(b.GetHeight(), 1);
    EXPECT_EQ(b.GetImageData(), pixels + 7 * 64 + 12 * 4);

    EXPECT_FALSE(parent.GetSubImage(16, 0, 4, 4).HasPixels());
    EXPECT_FALSE(parent.GetSubImage(0, 3, 4, 0).HasPixels());
    EXPECT_FALSE(ImageView().GetSubImage(0, 0, 1, 1).HasPixels());
}

TEST(ImageBuffer, AllocatesAlignedRowsWithoutPadding)
{
    ImageBuffer image(3, 5, kTexFormatRGB24);
    ASSERT_TRUE(image.HasPixels());
    EXPECT_EQ(image.GetRowBytes(), 9);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.GetImageData()) % 16, 0u);
    // The 16 spare bytes after the last row are part of the block.
    std::memset(image.GetImageData(), 0xAB, 9 * 5 + 16);

    EXPECT_FALSE(ImageBuffer(4, 4, kTexFormatDXT5).HasPixels());
    EXPECT_FALSE(ImageBuffer(0, 4, kTexFormatRGBA32).HasPixels());
    // 2^28 pixels of 16 bytes come to 2^32 bytes, one more than 32 bits can hold.
    EXPECT_FALSE(ImageBuffer(16384, 16384, kTexFormatRGBAFloat).HasPixels()); // above 32-bit sizes
}

TEST(ImageBuffer, ReformatKeepsTheBlockOnlyWhenItFits)
{
    ImageBuffer image(4, 4, kTexFormatRGBA32);
    uint8_t* block = image.GetImageData();
    // 8 × 2 and 4 × 4 both take 64 bytes, so even an exact request keeps the block.
    image.Reformat(8, 2, kTexFormatRGBA32, true);
    EXPECT_EQ(image.GetImageData(), block);
    EXPECT_EQ(image.GetRowBytes(), 32);
    image.Reformat(2, 2, kTexFormatRGBA32, false);
    EXPECT_EQ(image.GetImageData(), block);

    ImageBuffer exact(4, 4, kTexFormatRGBA32);
    uint8_t* larger = exact.GetImageData();
    exact.Reformat(2, 2, kTexFormatRGBA32, true); // fits, but exact asks for the same size
    EXPECT_NE(exact.GetImageData(), larger);
    EXPECT_TRUE(exact.HasPixels());

    block = image.GetImageData();
    // 256 bytes no longer fit the 64-byte block, so a new one is needed even without the exact
    // flag.
    image.Reformat(8, 8, kTexFormatRGBA32, false);
    EXPECT_NE(image.GetImageData(), block);
    EXPECT_TRUE(image.HasPixels());
    image.Reformat(8, 8, kTexFormatDXT1, false);
    EXPECT_FALSE(image.HasPixels());
}

TEST(ImageBuffer, SetImageCopiesSizeFormatAndPixels)
{
    uint8_t pixels[2 * 3 * 3];
    for (int i = 0; i < 18; ++i)
        pixels[i] = uint8_t(i);
    // The stride of 9 equals the buffer's unpadded row, which lets one memcmp of 18 bytes cover
    // both rows.
    const ImageView source(3, 2, 9, kTexFormatRGB24, pixels);
    ImageBuffer image(1, 1, kTexFormatAlpha8);
    image.SetImage(source);
    ASSERT_EQ(image.GetWidth(), 3);
    ASSERT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(image.GetFormat(), kTexFormatRGB24);
    EXPECT_EQ(std::memcmp(image.GetImageData(), pixels, 18), 0);
    image.SetImage(image); // itself: nothing
    EXPECT_EQ(std::memcmp(image.GetImageData(), pixels, 18), 0);

    image.ReformatImage(6, 4, kTexFormatRGB24, 1);
    EXPECT_EQ(image.GetWidth(), 6);
    EXPECT_EQ(image.GetImageData()[0], 0);
    // Pixel (5, 3) halves to source (2, 1), whose first byte is 1 × 9 + 2 × 3 = 15.
    EXPECT_EQ(image.GetImageData()[3 * 6 * 3 + 3 * 5], 15); // last pixel, point-sampled from (2, 1)
}
} // namespace

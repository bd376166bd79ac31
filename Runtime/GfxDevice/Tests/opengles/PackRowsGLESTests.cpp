// The RGBA-to-RGB pack of RGB24 read-backs: every way this processor runs it gives the plain
// copy's bytes for every length around its vector steps, and writes nothing past the row.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/opengles/PackRowsGLES.h"

namespace
{
TEST(PackRowsGLESTest, EveryPackerKeepsColourBytesInOrderAndStopsAtTheRowEnd)
{
    const std::vector<RGBAToRGBPacker> packers = RGBAToRGBPackers();
    ASSERT_FALSE(packers.empty());
    EXPECT_STREQ(packers.back().name, "portable");
    std::vector<uint8_t> rgba(4 * 80);
    uint32_t x = 7;
    for (uint8_t& b : rgba)
        b = uint8_t((x = x * 1664525u + 1013904223u) >> 24);
    for (const RGBAToRGBPacker& packer : packers)
        for (int count : {0, 1, 3, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 79, 80})
        {
            std::vector<uint8_t> rgb(size_t(count) * 3 + 64, 0xEE);
            packer.pack(rgba.data(), rgb.data(), count);
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(rgb[size_t(i) * 3 + c], rgba[size_t(i) * 4 + c])
                        << packer.name << ": " << count << " pixels, pixel " << i << " channel " << c;
            for (size_t i = size_t(count) * 3; i < rgb.size(); ++i)
                ASSERT_EQ(rgb[i], 0xEE) << packer.name << ": " << count << " pixels wrote byte " << i;
        }
}
} // namespace

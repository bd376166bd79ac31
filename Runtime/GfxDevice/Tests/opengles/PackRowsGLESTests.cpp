// The RGBA-to-RGB pack of RGB24 read-backs and the RGBA-to-ARGB rotate of ARGB32 ones: every
// way this processor runs them gives the plain loop's bytes for every length around their
// vector steps, at any alignment, and writes nothing past the row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/opengles/PackRowsGLES.h"

namespace
{
std::vector<uint8_t> NoiseBytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    uint32_t x = 7;
    for (uint8_t& b : bytes)
        b = uint8_t((x = x * 1664525u + 1013904223u) >> 24);
    return bytes;
}

TEST(PackRowsGLESTest, EveryPackerKeepsColourBytesInOrderAndStopsAtTheRowEnd)
{
    const std::vector<RGBAToRGBPacker> packers = RGBAToRGBPackers();
    ASSERT_FALSE(packers.empty());
    EXPECT_STREQ(packers.back().name, "portable");
    const std::vector<uint8_t> rgba = NoiseBytes(4 * 80);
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

TEST(PackRowsGLESTest, EveryRotatorTurnsEachPixelToARGBInPlaceAndStopsAtTheRowEnd)
{
    const std::vector<RGBAToARGBRotator> rotators = RGBAToARGBRotators();
    ASSERT_FALSE(rotators.empty());
    EXPECT_STREQ(rotators.back().name, "portable");
    constexpr size_t kGuard = 64;
    const std::vector<uint8_t> rgba = NoiseBytes(4 * 80);
    for (const RGBAToARGBRotator& rotator : rotators)
        // Offsets put the row at every alignment a pixel can have inside a wider image.
        for (size_t offset : {size_t(0), size_t(4), size_t(12), size_t(32), size_t(60)})
            for (int count : {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 79, 80})
            {
                // Guard bytes that differ from their neighbours: rotated, they would change.
                std::vector<uint8_t> row = NoiseBytes(kGuard + offset + size_t(count) * 4 + kGuard);
                const std::vector<uint8_t> before = row;
                uint8_t* pixels = row.data() + kGuard + offset;
                std::copy(rgba.begin(), rgba.begin() + count * 4, pixels);
                rotator.rotate(pixels, count);
                for (int i = 0; i < count; ++i)
                {
                    const uint8_t* from = rgba.data() + size_t(i) * 4;
                    const uint8_t argb[4] = {from[3], from[0], from[1], from[2]};
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(pixels[size_t(i) * 4 + c], argb[c])
                            << rotator.name << ": " << count << " pixels at offset " << offset << ", pixel " << i
                            << " byte " << c;
                }
                for (size_t i = 0; i < row.size(); ++i)
                    if (row.data() + i < pixels || row.data() + i >= pixels + size_t(count) * 4)
                        ASSERT_EQ(row[i], before[i]) << rotator.name << ": " << count << " pixels at offset " << offset
                                                << " wrote byte " << i;
            }
}
} // namespace

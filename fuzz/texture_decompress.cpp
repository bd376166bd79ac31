// libFuzzer target over the software texture decoders: random blocks and sizes up to
// 64 × 64 for every family, decoded from exactly the bytes given into a destination of
// exactly the pitch and rows asked for. Input: format selector, width − 1, height − 1,
// pitch and row adjustments, then the blocks. Seeds in fuzz/corpus/texture_decompress/
// are written by fuzz/texture_decompress_seeds.py from hand-made blocks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Graphics/Image/ImagePixels.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"

namespace
{
struct Runtime
{
    Runtime()
    {
        SetCurrentThreadAsMainThread();
        GetMemoryManager().AttachThread(0);
        ExecuteInitCallbacks();
    }
};

const TextureFormat kFormats[] = {
    kTexFormatPVRTC_RGB2,     kTexFormatPVRTC_RGBA2,    kTexFormatPVRTC_RGB4,      kTexFormatPVRTC_RGBA4,
    kTexFormatETC_RGB4,       kTexFormatETC2_RGB,       kTexFormatETC2_RGBA1,      kTexFormatETC2_RGBA8,
    kTexFormatASTC_RGB_4x4,   kTexFormatASTC_RGB_5x5,   kTexFormatASTC_RGB_6x6,    kTexFormatASTC_RGB_8x8,
    kTexFormatASTC_RGB_10x10, kTexFormatASTC_RGB_12x12, kTexFormatASTC_RGBA_4x4,   kTexFormatASTC_RGBA_5x5,
    kTexFormatASTC_RGBA_6x6,  kTexFormatASTC_RGBA_8x8,  kTexFormatASTC_RGBA_10x10, kTexFormatASTC_RGBA_12x12,
    kTexFormatDXT5,           kTexFormatEAC_RG,
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Runtime runtime;
    if (size < 4)
        return 0;
    const TextureFormat format = kFormats[data[0] % (sizeof(kFormats) / sizeof(kFormats[0]))];
    const int width = data[1] % 64 + 1, height = data[2] % 64 + 1;
    const int destWidth = width + (data[3] & 3), destHeight = 1 + (data[3] >> 2) % (height + 4);
    const uint8_t* blocks = data + 4;
    const size_t bytes = size - 4;
    std::vector<uint32_t> dest(size_t(destWidth) * destHeight);
    DecompressTextureImage(format, width, height, blocks, bytes, destWidth, destHeight, dest.data());

    // The readers trust the data to hold the level's bytes; give them that much.
    std::vector<uint8_t> level(size_t(CalculateImageSize(width, height, format)));
    for (size_t i = 0; i < level.size() && i < bytes; ++i)
        level[i] = blocks[i];
    std::vector<ColorRGBA32> rect(size_t(width) * height);
    const int x = data[3] % width, y = data[2] / 64 % height;
    GetImagePixels32(level.data(), width, height, format, x, y, width - x, height - y, rect.data());
    GetImagePixels32(level.data(), width, height, format, 0, 0, width, height, rect.data());
    return 0;
}

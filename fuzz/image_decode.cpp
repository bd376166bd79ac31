// libFuzzer target over the PNG and JPEG decoders: OpenMemory, then Decode into a view of
// exactly the header's size. Seeds in fuzz/corpus/image_decode/ come from the engine's
// own EncodeImageToPNG and EncodeImageToJPG.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"

namespace
{
// Small enough that a hostile header cannot ask for more than the fuzzer's memory limit.
constexpr int kMaxSide = 2048;

struct Runtime
{
    Runtime()
    {
        SetCurrentThreadAsMainThread();
        GetMemoryManager().AttachThread(0);
        ExecuteInitCallbacks();
    }
};

// The input's length picks the target layout and the flip, so every path gets inputs.
void DecodeWith(ImageDecoder& decoder, const uint8_t* data, size_t size, const TextureFormat* formats, size_t count)
{
    decoder.OpenMemory(data, size);
    if (decoder.HasError())
        return;
    const TextureFormat format = formats[(size >> 1) % count];
    const int rowBytes = decoder.GetWidth() * GetBytesPerPixel(format);
    std::vector<uint8_t> pixels(size_t(rowBytes) * decoder.GetHeight());
    decoder.Decode(pixels.data(), rowBytes, int(size & 1), format);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Runtime runtime;
    static const TextureFormat kPngFormats[] = {kTexFormatARGB32, kTexFormatRGBA32, kTexFormatBGRA32};
    static const TextureFormat kJpegFormats[] = {kTexFormatRGB24, kTexFormatRGBA32, kTexFormatARGB32,
                                                 kTexFormatBGR24, kTexFormatBGRA32};
    {
        PngDecoder png(kMaxSide);
        DecodeWith(png, data, size, kPngFormats, 3);
    }
    {
        JpegDecoder jpeg(kMaxSide);
        DecodeWith(jpeg, data, size, kJpegFormats, 5);
    }
    return 0;
}

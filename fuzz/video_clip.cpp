// Clips of our own format: the header and frame index checked against the bytes, then every
// frame decoded into a buffer of the size the header gives (kept small for the fuzzer).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Host/HostVideoClip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HostVideoClip clip;
    EngineString error;
    if (!ParseHostVideoClip(std::vector<uint8_t>(data, data + size), clip, error))
        return 0;
    if (clip.FrameBytes() > (size_t(4) << 20))
        return 0;
    std::vector<uint8_t> pixels(clip.FrameBytes());
    for (size_t i = 0; i < clip.frames.size(); ++i)
        DecodeHostVideoFrame(clip, i, pixels.data(), error);
    return 0;
}

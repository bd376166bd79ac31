#pragma once
// A presented frame as the player's --dump-frames wrote it, decoded with the engine's own
// PNG decoder.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Graphics/Image/ImageDecoder.h"

struct DumpedFrame
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    /// Screen coordinates: y up from the bottom row.
    const uint8_t* At(int x, int screenY) const { return &rgba[(size_t(height - 1 - screenY) * width + x) * 4]; }
};

inline bool DecodeDumpedFrame(const std::string& path, DumpedFrame& frame)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PngDecoder decoder;
    if (!decoder.OpenMemory(bytes.data(), bytes.size()))
        return false;
    frame.width = decoder.GetWidth();
    frame.height = decoder.GetHeight();
    frame.rgba.resize(size_t(frame.width) * frame.height * 4);
    return decoder.Decode(frame.rgba.data(), frame.width * 4, 0, kTexFormatRGBA32);
}

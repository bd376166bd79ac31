#pragma once
// A frame the player dumped as a PNG, decoded with the engine's own decoder.
#include <cmath>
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

/// The pixel's red, green and blue against the colour, within 1/255.
inline bool NearColor(const uint8_t* pixel, float r, float g, float b)
{
    const float channels[3] = {r, g, b};
    for (int i = 0; i < 3; ++i)
        if (std::fabs(pixel[i] / 255.0f - channels[i]) > 1.0f / 255.0f + 1e-4f)
            return false;
    return true;
}

inline std::string DescribePixel(const uint8_t* pixel)
{
    return std::to_string(pixel[0]) + " " + std::to_string(pixel[1]) + " " + std::to_string(pixel[2]);
}

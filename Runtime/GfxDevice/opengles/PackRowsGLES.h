#pragma once
// Rows read back as RGBA bytes, turned into the byte orders of RGB24 and ARGB32 images: what
// those read-backs do after the read, at the widest vector width the processor has.
#include <cstdint>
#include <vector>

/// count pixels of RGBA bytes to RGB bytes, alpha dropped; the two rows do not overlap.
void PackRGBAToRGB(const uint8_t* rgba, uint8_t* rgb, int count);

struct RGBAToRGBPacker
{
    const char* name;
    void (*pack)(const uint8_t* rgba, uint8_t* rgb, int count);
};
/// Every way this processor can run the pack, the one PackRGBAToRGB uses first.
std::vector<RGBAToRGBPacker> RGBAToRGBPackers();

/// count pixels of RGBA bytes turned into ARGB bytes in place: on a little-endian machine each
/// pixel's 32-bit word rotated left by 8 bits.
void RotateRGBAToARGB(uint8_t* pixels, int count);

struct RGBAToARGBRotator
{
    const char* name;
    void (*rotate)(uint8_t* pixels, int count);
};
/// Every way this processor can run the rotate, the one RotateRGBAToARGB uses first.
std::vector<RGBAToARGBRotator> RGBAToARGBRotators();

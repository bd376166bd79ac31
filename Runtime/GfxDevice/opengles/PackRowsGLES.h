#pragma once
// Rows read back as RGBA bytes, packed into RGB rows: what an RGB24 read-back does after the
// read, at the widest vector width the processor has.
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

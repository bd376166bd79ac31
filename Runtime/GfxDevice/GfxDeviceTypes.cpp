/*
 * Hashes a block of bytes into 32 bits; an empty block yields the starting value.
 */
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

uint32_t GfxDescriptorHashBytes(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
    {
        hash ^= bytes[i];
        hash *= 16777619u;
    }
    return hash;
}

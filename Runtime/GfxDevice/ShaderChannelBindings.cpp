/*
 * Records which mesh channel feeds which vertex program input, and turns semantic names into
 * channels.
 */
#include "Runtime/GfxDevice/ShaderChannelBindings.h"

#include <cstring>

void ShaderChannelBindings::Reset()
{
    targetMask = sourceMask = 0;
    // Bytes of 0xFF read as -1 in the int8_t slots, which marks them unbound.
    std::memset(slots, 0xFF, sizeof(slots));
}

void ShaderChannelBindings::Bind(ShaderChannel channel, int slot)
{
    if (slot != -1 && slot >= 0 && slot < kMaxInputSlots)
    {
        slots[slot] = int8_t(channel);
        targetMask |= 1u << slot;
    }
    // Runs even when the slot was rejected, so a channel read without a fixed slot still enters
    // the source mask.
    if (channel >= 0 && channel < kShaderChannelCount)
        sourceMask |= 1u << channel;
}

ShaderChannel GetShaderChannelFromName(const char* name)
{
    static const char* const kNames[kShaderChannelCount] = {"VERTEX",    "NORMAL",    "COLOR",     "TEXCOORD",
                                                            "TEXCOORD1", "TEXCOORD2", "TEXCOORD3", "TANGENT"};
    if (!name)
        return kShaderChannelNone;
    char upper[16];
    size_t n = 0;
    for (; name[n]; ++n)
    {
        // Keeps room for the terminator: 15 characters fit, and the longest known name has 9.
        if (n + 1 >= sizeof(upper))
            return kShaderChannelNone;
        const char c = name[n];
        upper[n] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    upper[n] = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
        if (std::strcmp(upper, kNames[i]) == 0)
            return ShaderChannel(i);
    return kShaderChannelNone;
}

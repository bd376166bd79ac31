#pragma once
// Which mesh channel feeds which numbered input of a vertex program; every mesh draw passes
// one to the device.
#include <cstdint>

#include "Runtime/Graphics/Mesh/ChannelInfo.h"

class ShaderChannelBindings
{
public:
    enum
    {
        kMaxInputSlots = 28,
    };

    uint32_t targetMask = 0; ///< bit per bound program input slot
    uint32_t sourceMask = 0; ///< bit per mesh channel the program reads
    int8_t slots[kMaxInputSlots];

    ShaderChannelBindings() { Reset(); }
    /// Both masks 0, every slot -1.
    void Reset();
    /// Slot -1 records a channel the program reads without a fixed slot.
    void Bind(ShaderChannel channel, int slot);
    ShaderChannel GetSlotChannel(int slot) const { return ShaderChannel(slots[slot]); }
};
static_assert(sizeof(ShaderChannelBindings) == 36);

/// The channel of a semantic name ("VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1" to
/// "TEXCOORD3", "TANGENT"), compared in ASCII upper case; -1 for any other name.
ShaderChannel GetShaderChannelFromName(const char* name);

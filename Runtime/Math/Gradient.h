#pragma once
// Gradient value type: up to eight colour keys and eight alpha keys sharing one key array.
#include <cstdint>

#include "Runtime/Math/Color.h"

struct Gradient
{
    enum
    {
        kMaxKeys = 8,
        kMaxTime = 65535, ///< key times 0..65535 mean 0..1
    };

    ColorRGBA32 m_Keys[kMaxKeys]; ///< colour keys use r, g, b; alpha keys use a of the same entries
    uint16_t m_ColorTimes[kMaxKeys];
    uint16_t m_AlphaTimes[kMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;

    /// Two opaque white keys at times 0 and 1.
    Gradient();

    /// Runs after every read: a colour or alpha key count below 2 becomes 2, key 1 takes key 0's value
    /// and the times become 0 and 65535. Counts above 8 are cut to 8 so readers stay inside the arrays.
    void RepairKeyCounts();

    /// Serialized as "Gradient": "key0".."key7", "ctime0".."ctime7", "atime0".."atime7", "m_NumColorKeys",
    /// "m_NumAlphaKeys", aligned. In files of the other byte order the times are swapped while each key
    /// keeps its stored bytes r, g, b, a. Instantiated by the transfer kinds, which call RepairKeyCounts.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
